#pragma once
// The one codec of list files (import, function and decorator preset lists): one item per line.
// Reading drops everything from a "#" to the line's end, then the empty lines; no remaining line
// may hold a blank. Writing puts every item on its own line, each followed by a line end, and
// replaces the file only once all of it is written.
#include <QString>
#include <QStringList>

namespace kv {

// How a list file's text is encoded: the local encoding, or Latin-1 where every character fits
// (so that an older installation sharing the folder reads it) and UTF-8 for text that does not;
// read as UTF-8 when the bytes are UTF-8, else as Latin-1.
enum class PresetTextEncoding { Local, Latin1OrUtf8 };

// What differs between the kinds of list file.
struct ListFileForm {
  QString kind = QStringLiteral("preset list");  // names the file in errors: "Cannot open the <kind> ..."
  PresetTextEncoding encoding = PresetTextEncoding::Local;
  // 0: none. n: the n-th item from the end is taken whole, blanks and "#" included (a file path);
  // reading then needs at least n items.
  int wholeFromEnd = 0;
  QString wholeName = QStringLiteral("line");  // names that item in errors
};

// The file's items. Throws kv::Error when it cannot be opened, has too few items for its whole
// item, or a line other than the whole item holds a blank.
QStringList readListFile(const QString& path, const ListFileForm& form = {});
// Throws kv::Error for an item that would not read back (a blank or "#" in it; a line end in the
// whole item) before anything is written, or when the file cannot be written.
void writeListFile(const QString& path, const QStringList& items, const ListFileForm& form = {});

}  // namespace kv
