#pragma once
// Preset list files: a names line, one record line per name, trailer lines (for import presets
// the default name), read and written by the list-file codec (import/list_file.h).
#include <QString>
#include <QStringList>

#include "import/list_file.h"

namespace kv {

// The file's items by the container rules (readListFile); throws kv::Error when it cannot be
// opened or a line holds a blank.
QStringList readPresetListFile(const QString& path, PresetTextEncoding encoding = PresetTextEncoding::Local);
// Writes every item on its own line, replacing the file only once all is written. Throws
// kv::Error for an item that would not read back (a blank, "#" or a line end in it).
void writePresetListFile(const QString& path, const QStringList& items,
                         PresetTextEncoding encoding = PresetTextEncoding::Local);

// Names of line 1, sorted by character code (capitals first), as the combo boxes show them.
QStringList sortedPresetNames(const QStringList& list, const QString& separator = QStringLiteral(","));
// Removes the first preset of that name from line 1 (names joined by separator) and its record; the
// trailer stays. Throws kv::Error "No <kind> preset named <name>" when absent.
void removeNamedPreset(QStringList& list, const QString& name, const QString& separator, const QString& kind);

// The in-memory import list (impw_list): line 1 names joined by ",", the records in that
// order, last line the default name.
inline const QString kFallbackImportPreset = QStringLiteral("XY-column");

// Checks the line count against the names and brings a list whose empty names line was
// dropped on reading back to its two-line form. Throws kv::Error for a list that cannot be used.
QStringList normalizedImportList(QStringList items);
QString importDefaultName(const QStringList& list);  // the last line; kFallbackImportPreset if none
QString importRecordOf(const QStringList& list, const QString& name);  // throws kv::Error
// Adding an existing name replaces its record; returns true then. With no list yet a new one
// is started.
bool addImportPreset(QStringList& list, const QString& name, const QString& record, const QString& shownName);
void removeImportPreset(QStringList& list, const QString& name);  // throws kv::Error when absent
// Save's first step: the preset shown now becomes the default.
void setImportDefault(QStringList& list, const QString& shownName);

QString defaultImportListPath();  // user folder's "Instrument Presets"; the folder is made
QString builtinImportListPath();  // resource folder prs
QStringList loadImportList(const QString& path);  // read + normalizedImportList
// Used when even the built-in file cannot be read.
QStringList builtinImportPresetItems();

struct StartList {
  QStringList items;
  QString location;      // full path of the default file, or the built-in file's bare name
  bool fromDefault = false;
  QStringList failures;  // what went wrong on the way, for the exception log
};
// Workspace start: the default file, else the built-in file, else the list above.
StartList loadImportListAtStart();

}  // namespace kv
