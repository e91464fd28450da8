#include "import/preset_list.h"

#include <algorithm>

#include "common/errors.h"
#include "common/paths.h"

namespace kv {

QStringList readPresetListFile(const QString& path, PresetTextEncoding encoding) {
  ListFileForm form;
  form.encoding = encoding;
  return readListFile(path, form);
}

void writePresetListFile(const QString& path, const QStringList& items, PresetTextEncoding encoding) {
  ListFileForm form;
  form.encoding = encoding;
  writeListFile(path, items, form);
}

QStringList sortedPresetNames(const QStringList& list, const QString& separator) {
  // An empty first line yields no names, rather than the single empty name split would give.
  if (list.isEmpty() || list.first().isEmpty()) return {};
  QStringList names = list.first().split(separator);
  std::sort(names.begin(), names.end());  // QString's operator< compares character codes
  return names;
}

void removeNamedPreset(QStringList& list, const QString& name, const QString& separator, const QString& kind) {
  QStringList names = list.isEmpty() || list.first().isEmpty() ? QStringList() : list.first().split(separator);
  const qsizetype k = names.indexOf(name);
  // The name at index k pairs with the record at k+1; the size check rejects a names line longer
  // than its records.
  if (k < 0 || k + 1 >= list.size()) throw Error(QStringLiteral("No %1 preset named %2").arg(kind, name));
  names.removeAt(k);
  list.removeAt(k + 1);
  list.first() = names.join(separator);
}

namespace {

QStringList namesOf(const QStringList& list) {
  if (list.isEmpty() || list.first().isEmpty()) return {};
  return list.first().split(QLatin1Char(','));
}

}  // namespace

QStringList normalizedImportList(QStringList items) {
  if (items.isEmpty()) throw Error("The preset list is empty");
  // A list without presets was written as an empty names line, which reading drops.
  if (items.size() == 1) items.prepend(QString());
  const qsizetype names = namesOf(items).size();
  // Names "a,b" need four lines: names, two records, default.
  if (items.size() != names + 2)
    throw Error(QStringLiteral("The preset list names %1 presets but holds %2").arg(names).arg(items.size() - 2));
  return items;
}

QString importDefaultName(const QStringList& list) {
  return list.size() >= 2 ? list.last() : kFallbackImportPreset;
}

QString importRecordOf(const QStringList& list, const QString& name) {
  const qsizetype k = namesOf(list).indexOf(name);
  if (k < 0 || k + 1 >= list.size()) throw Error(QStringLiteral("No import preset named %1").arg(name));
  return list[k + 1];
}

bool addImportPreset(QStringList& list, const QString& name, const QString& record, const QString& shownName) {
  // A list without a trailer is started afresh, dropping any single line it held.
  if (list.size() < 2) list = QStringList{QString(), shownName};
  const qsizetype k = namesOf(list).indexOf(name);
  if (k >= 0) {
    list[k + 1] = record;
    // The record keeps its position; only its text and the default change.
    list.last() = shownName;
    return true;
  }
  // The default is lifted off so the record lands after the last record. For example, {"a", ra,
  // def} plus b gives {"a,b", ra, rb, shownName}.
  list.removeLast();
  list.append(record);
  list.first() = list.first().isEmpty() ? name : list.first() + QLatin1Char(',') + name;
  list.append(shownName);
  return false;
}

void removeImportPreset(QStringList& list, const QString& name) {
  removeNamedPreset(list, name, QStringLiteral(","), QStringLiteral("import"));
}

void setImportDefault(QStringList& list, const QString& shownName) {
  // value(0) keeps an existing names line, or gives an empty one when the list is empty.
  if (list.size() < 2) list = QStringList{list.value(0), shownName};
  else list.last() = shownName;
}

QString defaultImportListPath() {
  return makeFolderinDocuments(QStringLiteral("Instrument Presets")) + QStringLiteral("/presets_default.txt");
}

QString builtinImportListPath() { return getResourcePath(QStringLiteral("prs/presets_default.txt")); }

QStringList loadImportList(const QString& path) { return normalizedImportList(readPresetListFile(path)); }

// Six lines: the names line, four records in that order, and the default name.
QStringList builtinImportPresetItems() {
  return {
      QStringLiteral("XY-column,XY-space,XY-tab,XYZ-map"),
      QStringLiteral("col,1,1,1,col,1,2,1,comma,csv,xy,1,1,not-flipped,X,Y,Z,x-Exist,y-Exist"),
      QStringLiteral("col,1,1,1,col,1,2,1,space,dat,xy,1,1,not-flipped,X,Y,Z,x-Exist,y-Exist"),
      QStringLiteral("col,1,1,1,col,1,2,1,tab,txt,xy,1,1,not-flipped,X,Y,Z,x-Exist,y-Exist"),
      QStringLiteral("row,1,2,1,col,2,1,1,comma,csv,xyz,2,2,not-flipped,X,Y,Z,x-Exist,y-Exist"),
      kFallbackImportPreset,
  };
}

StartList loadImportListAtStart() {
  StartList out;
  try {
    const QString path = defaultImportListPath();
    out.items = loadImportList(path);
    out.location = path;
    out.fromDefault = true;
    return out;
  } catch (const std::exception& e) {
    out.failures << QString::fromStdString(e.what());
  }
  // The bare name is set before the built-in attempt, so it stays even when the hard-coded list is
  // used.
  out.location = QStringLiteral("presets_default.txt");
  try {
    out.items = loadImportList(builtinImportListPath());
  } catch (const std::exception& e) {
    out.failures << QString::fromStdString(e.what());
    // The hard-coded list is taken without going through normalizedImportList.
    out.items = builtinImportPresetItems();
  }
  return out;
}

}  // namespace kv
