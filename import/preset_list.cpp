#include "import/preset_list.h"

#include <algorithm>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include "common/errors.h"
#include "common/paths.h"

namespace kv {

namespace {

bool holdsBlank(const QString& s) {
  return std::any_of(s.begin(), s.end(), [](QChar c) { return c.isSpace(); });
}

}  // namespace

QStringList readPresetListFile(const QString& path, PresetTextEncoding encoding) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) throw Error(QStringLiteral("Cannot open the preset list %1").arg(path));
  const QByteArray bytes = f.readAll();
  QString text;
  if (encoding == PresetTextEncoding::Utf8) {
    QStringDecoder utf8(QStringConverter::Utf8);
    text = utf8(bytes);
    if (utf8.hasError()) text = QString::fromLatin1(bytes);
  } else {
    text = QString::fromLocal8Bit(bytes);
  }
  QStringList items;
  int lineNo = 0;
  for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
    ++lineNo;
    const qsizetype hash = line.indexOf(QLatin1Char('#'));
    if (hash >= 0) line = line.left(hash);
    line = line.trimmed();
    if (line.isEmpty()) continue;
    if (holdsBlank(line.toString()))
      throw Error(QStringLiteral("Line %1 of %2 holds a blank").arg(lineNo).arg(QFileInfo(path).fileName()));
    items << line.toString();
  }
  return items;
}

void writePresetListFile(const QString& path, const QStringList& items, PresetTextEncoding encoding) {
  for (const QString& item : items)
    if (holdsBlank(item) || item.contains(QLatin1Char('#')))
      throw Error(QStringLiteral("Cannot save \"%1\": a preset line may hold no blank and no \"#\"").arg(item));
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly)) throw Error(QStringLiteral("Cannot write the preset list %1").arg(path));
  QByteArray out;
  for (const QString& item : items)
    out += (encoding == PresetTextEncoding::Utf8 ? item.toUtf8() : item.toLocal8Bit()) + '\n';
  f.write(out);
  if (!f.commit()) throw Error(QStringLiteral("Cannot write the preset list %1").arg(path));
}

QStringList sortedPresetNames(const QStringList& list, const QString& separator) {
  if (list.isEmpty() || list.first().isEmpty()) return {};
  QStringList names = list.first().split(separator);
  std::sort(names.begin(), names.end());  // QString's operator< compares character codes
  return names;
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
  if (list.size() < 2) list = QStringList{QString(), shownName};
  const qsizetype k = namesOf(list).indexOf(name);
  if (k >= 0) {
    list[k + 1] = record;
    list.last() = shownName;
    return true;
  }
  list.removeLast();
  list.append(record);
  list.first() = list.first().isEmpty() ? name : list.first() + QLatin1Char(',') + name;
  list.append(shownName);
  return false;
}

void removeImportPreset(QStringList& list, const QString& name) {
  QStringList names = namesOf(list);
  const qsizetype k = names.indexOf(name);
  if (k < 0 || k + 1 >= list.size()) throw Error(QStringLiteral("No import preset named %1").arg(name));
  names.removeAt(k);
  list.removeAt(k + 1);
  list.first() = names.join(QLatin1Char(','));
}

void setImportDefault(QStringList& list, const QString& shownName) {
  if (list.size() < 2) list = QStringList{list.value(0), shownName};
  else list.last() = shownName;
}

QString defaultImportListPath() {
  return makeFolderinDocuments(QStringLiteral("Instrument Presets")) + QStringLiteral("/presets_default.txt");
}

QString builtinImportListPath() { return getResourcePath(QStringLiteral("prs/presets_default.txt")); }

QStringList loadImportList(const QString& path) { return normalizedImportList(readPresetListFile(path)); }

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
  out.location = QStringLiteral("presets_default.txt");
  try {
    out.items = loadImportList(builtinImportListPath());
  } catch (const std::exception& e) {
    out.failures << QString::fromStdString(e.what());
    out.items = builtinImportPresetItems();
  }
  return out;
}

}  // namespace kv
