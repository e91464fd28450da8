#pragma once
// The Decorate page's reader: a folder of multi-curve files (curves side by side as x and y
// column pairs under a row of titles and a row of axis labels) into decorator data sets.
#include <vector>

#include <Eigen/Core>
#include <QString>
#include <QStringList>

#include "common/ordered_map.h"
#include "import/import_preset.h"
#include "import/reader.h"

namespace kv {

// One multi-curve file.
struct DecorDataSet {
  QString a;                         // its key
  std::vector<Eigen::ArrayXd> xAll;  // one x array per curve, in curve order
  std::vector<Eigen::ArrayXd> yAll;  // one y array per curve
  QStringList plotTitles;            // every cell of the file's first row, empty ones included
  QStringList xyLabels;              // every cell of its second row: x label, y label, ...

  int curveCount() const { return static_cast<int>(xAll.size()); }
  // The titles at positions 0, 2, 4, ...: one per curve of the title row (its cells / 2).
  QStringList curveTitles() const;
};

// dDec of the workspace: key -> data set, in reading order.
using DecorDict = QOrderedMap<DecorDataSet>;

// File name (extension cut), five blanks and a slash, folder name; no import preset name.
QString decorKey(const QString& fileName, const QString& folderName);

struct DecorReadResult {
  DecorDict data;
  QStringList names;    // file names, extension cut, in the folder's listing order
  QStringList folders;  // the folder name once per file
  QStringList skipped;  // files of the extension that could not be read or laid out (logged)
};

// The extensions the reader takes.
bool isDecorExtension(const QString& extension);

// Curves of one file's rows through the layout (orientations, scale, generated axis, flip).
// Rows 0 and 1 are the titles and the labels; the rows below are read by position, start rows
// and columns counting from 1 there: each curve keeps its own column pair, a cell that is no
// number is NaN, and a place where neither cell of a pair holds a number is left out (the
// padding of a shorter curve). Throws kv::Error for rows it cannot take.
DecorDataSet decorDataSetOf(const ImportLayout& layout, const TextTable& rows, const QString& key);

// Reads every file of the folder whose name ends with layout.extension (case matters). A file
// that cannot be opened or laid out is logged and listed in skipped; the others are read.
// Throws kv::Error for what stops a whole folder (an extension or delimiter it does not take,
// a start field or scale that is not a number, a missing folder); nothing is returned then, so
// a caller's dictionary stays as it was.
DecorReadResult xyDecDataGenerator(const ImportLayout& layout, const QString& folder);

// Keys sorted by character codes (capitals first), as the page's data box lists them.
QStringList sortedDecorKeys(const DecorDict& data);

}  // namespace kv
