#pragma once
// The function preset list (funw_list): line 1 the names joined by ",/", one record
// ("expression,/count") per name in that order, then the user function file's path, last the
// default function name.
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace kv {

inline const QString kFunctionSeparator = QStringLiteral(",/");
inline const QString kFallbackFunction = QStringLiteral("Linear");
// An empty path line would be dropped on reading and shift every record up by one.
inline const QString kNoPathLine = QStringLiteral("none");

// Reads a function list file by the container rules, except that the path line (second to last)
// is taken whole, blanks and "#" included; "none" reads as an empty path. A list without
// functions (its empty names line dropped) gets its names line back. Throws kv::Error when the
// file cannot be opened, another line holds a blank, or the lines do not match the names.
QStringList readFunctionListFile(const QString& path);
// Writes the list so that readFunctionListFile gives it back. Throws kv::Error for a line other
// than the path that would not read back.
void writeFunctionListFile(const QString& path, const QStringList& list);

QStringList functionNames(const QStringList& list);  // line 1 in stored order
QString functionDefaultName(const QStringList& list);  // the last line; kFallbackFunction if none
QString functionPathLine(const QStringList& list);     // the second-to-last line; empty if none
// Fields of the named preset's record (expression, count, ...). Throws kv::Error when absent.
QStringList functionRecordFields(const QStringList& list, const QString& name);

// What a typed name or expression becomes when stored: blanks removed.
QString storedFunctionText(const QString& typed);
// Empty when the stored name can be kept in the list, else why not.
QString functionNameProblem(const QString& storedName);

// Appends a preset (name as given, not compared with the others), then the path and the
// default name as the new trailer. A list with no trailer yet is started.
void addFunctionPreset(QStringList& list, const QString& name, const QString& expression, const QString& count,
                       const QString& pyPath, const QString& shownName);
// Removes the first preset of that name and its record; the trailer stays. Throws when absent.
void removeFunctionPreset(QStringList& list, const QString& name);
// Each (term, count) whose name (term less "pyF.") is not yet a preset is appended; returns the
// names added, in order. The trailer becomes the path and the default name.
QStringList addUserFunctionPresets(QStringList& list, const std::vector<std::pair<QString, QString>>& rows,
                                   const QString& pyPath, const QString& shownName);
// Sets the trailer's path and default name.
void setFunctionTrailer(QStringList& list, const QString& pyPath, const QString& shownName);

QString defaultFunctionListPath();  // user folder's "Functions"; the folder is made
QString builtinFunctionListPath();  // resource folder funs

}  // namespace kv
