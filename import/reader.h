#pragma once
// The delimited-text reader: files written by instruments into data sets, through the import
// layout the import options window shows.
#include <vector>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "import/data_set.h"
#include "import/import_preset.h"

namespace kv {

// "multiple": every file of a folder with the extension; "Files": one file; "single": the
// sample file with the fixed layout of the data preview.
enum class ReadMode { Multiple, Files, Single };

struct ReadResult {
  DataDict data;             // this read's data sets by key, in reading order
  QStringList names;         // data name of each data set (first part of its key)
  QStringList folders;       // folder name of each data set
  std::vector<RowMajorArray> tables;  // cleaned table of each file in the one-set-per-file paths
  QStringList warnings;      // orange notes: rows dropped, unclosed quotes
};

// Whether the cleaned tables come back too: each costs a copy of its file's numbers, and only the
// data preview needs them (it always gets them).
enum class Tables { Keep, Drop };

// Throws kv::Error with a message naming the file for every failure the layout or a file
// causes; nothing is returned then. In the map layouts (x along the first row and y down the
// first column, or the other way round) the corner cell takes no part in the cleaning.
ReadResult readDelimited(const ImportLayout& layout, const QString& path, ReadMode mode = ReadMode::Multiple,
                         Tables tables = Tables::Keep);
inline ReadResult readFolder(const ImportLayout& l, const QString& folder) { return readDelimited(l, folder, ReadMode::Multiple); }
inline ReadResult readFile(const ImportLayout& l, const QString& file) { return readDelimited(l, file, ReadMode::Files); }
inline ReadResult readSampleFile(const ImportLayout& l, const QString& file) { return readDelimited(l, file, ReadMode::Single); }

// One file's text as its cleaned numeric table (the clean-up of nonfloatRemover, done while
// parsing). Throws kv::Error naming fileName when no cell is a number.
struct NumberTable {
  RowMajorArray values;
  int droppedRows = 0;      // rows of minority length
  bool unclosedQuote = false;
};
NumberTable parseNumberTable(const QByteArray& bytes, Delimiter delimiter, const QString& fileName);
// The file is read in pieces of pieceBytes (small ones test the seams); a file of at least two
// parts of partBytes is read by several threads taking its parts in turn, with the same result.
NumberTable readNumberTable(const QString& path, Delimiter delimiter, size_t pieceBytes = size_t(1) << 20,
                            size_t partBytes = size_t(1) << 20);

// The same parse kept as text (Mac Roman), for readers that need the cells themselves.
using TextTable = QList<QStringList>;
TextTable parseDelimitedText(const QByteArray& bytes, Delimiter delimiter, bool* unclosedQuote = nullptr);
// Python float() syntax; an empty cell is not a number.
bool isNumberText(QStringView cell);
// Drops non-number cells (the rest of the row moves left), then empty rows, then rows whose
// length is not the most common one (of equally common lengths the first met wins). Throws
// kv::Error when no cell is a number.
TextTable& nonfloatRemover(TextTable& table, int* droppedRows = nullptr);

}  // namespace kv
