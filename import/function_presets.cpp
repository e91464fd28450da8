/*
 * Reads, writes and edits function preset lists, held in memory as a QStringList: the first item
 * joins the preset names with kFunctionSeparator, then comes one record per name in the same
 * order, then the path line, and last the default function name. Reading goes through
 * readListFile, maps the kNoPathLine marker back to an empty path and checks that the record count
 * matches the names line. Writing undoes that mapping and fills an empty default with
 * kFallbackFunction. The adding functions strip the two trailer lines, append records while
 * extending the names line, and then put the trailer back.
 */
#include "import/function_presets.h"

#include <algorithm>

#include <QFileInfo>

#include "common/errors.h"
#include "common/paths.h"
#include "import/list_file.h"
#include "import/preset_list.h"

namespace kv {

namespace {

// The path line (second to last) is taken whole: a path may hold blanks and "#".
ListFileForm functionListForm() {
  ListFileForm form;
  form.kind = QStringLiteral("function list");
  form.wholeFromEnd = 2;
  form.wholeName = QStringLiteral("path");
  return form;
}

}  // namespace

QStringList readFunctionListFile(const QString& path) {
  QStringList items = readListFile(path, functionListForm());
  // The path line is second from last; the marker written for an empty path becomes an empty
  // string again.
  QString& pathLine = items[items.size() - 2];
  if (pathLine == kNoPathLine) pathLine.clear();
  // A list without functions was written with an empty names line, which reading drops.
  if (items.size() == 2) items.prepend(QString());
  const qsizetype names = functionNames(items).size();
  // Expected: names line, one record per name, path and default. For example, two names need five
  // items.
  if (items.size() != names + 3)
    throw Error(QStringLiteral("The function list %1 names %2 functions but holds %3 records")
                    .arg(QFileInfo(path).fileName())
                    .arg(names)
                    .arg(items.size() - 3));
  return items;
}

void writeFunctionListFile(const QString& path, const QStringList& list) {
  if (list.size() < 3) throw Error("The function list has no path and default lines to save");
  QStringList out = list;
  QString& pathLine = out[out.size() - 2];
  // A blank path is written as the marker so that the line survives reading, which turns it back
  // into an empty string.
  if (pathLine.trimmed().isEmpty()) pathLine = kNoPathLine;
  if (out.last().isEmpty()) out.last() = kFallbackFunction;
  writeListFile(path, out, functionListForm());
}

QStringList functionNames(const QStringList& list) {
  if (list.isEmpty() || list.first().isEmpty()) return {};
  return list.first().split(kFunctionSeparator);
}

// Only an empty list falls back to kFallbackFunction; a present but empty last line is returned as
// it is.
QString functionDefaultName(const QStringList& list) { return list.isEmpty() ? kFallbackFunction : list.last(); }

QString functionPathLine(const QStringList& list) { return list.size() >= 2 ? list.at(list.size() - 2) : QString(); }

QStringList functionRecordFields(const QStringList& list, const QString& name) {
  const qsizetype k = functionNames(list).indexOf(name);
  // The names line is item 0, so the k-th name's record is item k + 1.
  if (k < 0 || k + 1 >= list.size()) throw Error(QStringLiteral("No function preset named %1").arg(name));
  return list.at(k + 1).split(kFunctionSeparator);
}

// Removes all whitespace, so "a * x + b" is stored as "a*x+b".
QString storedFunctionText(const QString& typed) {
  QString out;
  out.reserve(typed.size());
  for (QChar c : typed)
    if (!c.isSpace()) out += c;
  return out;
}

// An empty result means the name is acceptable.
QString functionNameProblem(const QString& storedName) {
  if (storedName.isEmpty()) return QStringLiteral("Type a name for the function");
  if (storedName.contains(kFunctionSeparator) || storedName.contains(QLatin1Char('#')))
    return QStringLiteral("A function name may not hold \",/\" or \"#\"");
  return {};
}

namespace {

// Drops the trailer (default name and path); a list that has none yet gets an empty names line.
void dropTrailer(QStringList& list) {
  // A list without a full trailer is replaced whole by a single empty names line.
  if (list.size() < 3) {
    list = QStringList{QString()};
    return;
  }
  list.removeLast();
  list.removeLast();
}

void appendPreset(QStringList& list, const QString& name, const QString& record) {
  list.append(record);
  // The record and the name are both appended at the end, so the order of records keeps matching
  // the names line.
  list.first() = list.first().isEmpty() ? name : list.first() + kFunctionSeparator + name;
}

}  // namespace

void addFunctionPreset(QStringList& list, const QString& name, const QString& expression, const QString& count,
                       const QString& pyPath, const QString& shownName) {
  dropTrailer(list);
  // No duplicate check is made here, unlike in addUserFunctionPresets.
  appendPreset(list, name, expression + kFunctionSeparator + count);
  list << pyPath << shownName;
}

void removeFunctionPreset(QStringList& list, const QString& name) {
  removeNamedPreset(list, name, kFunctionSeparator, QStringLiteral("function"));
}

QStringList addUserFunctionPresets(QStringList& list, const std::vector<std::pair<QString, QString>>& rows,
                                   const QString& pyPath, const QString& shownName) {
  dropTrailer(list);
  QStringList added;
  for (const auto& [term, count] : rows) {
    // The name is the term without its first four characters: the term "pyF.peak" gives "peak".
    const QString name = term.mid(4);
    // Names already present are skipped, including a repeat earlier in rows, since the list grows
    // as each row is added.
    if (functionNames(list).contains(name)) continue;
    appendPreset(list, name, term + kFunctionSeparator + storedFunctionText(count));
    added << name;
  }
  list << pyPath << shownName;
  return added;
}

void setFunctionTrailer(QStringList& list, const QString& pyPath, const QString& shownName) {
  dropTrailer(list);
  list << pyPath << shownName;
}

QString defaultFunctionListPath() {
  return makeFolderinDocuments(QStringLiteral("Functions")) + QStringLiteral("/functions_default.txt");
}

QString builtinFunctionListPath() { return getResourcePath(QStringLiteral("funs/functions_default.txt")); }

}  // namespace kv
