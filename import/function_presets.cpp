#include "import/function_presets.h"

#include <algorithm>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "common/errors.h"
#include "common/paths.h"

namespace kv {

namespace {

bool holdsBlank(QStringView s) {
  return std::any_of(s.begin(), s.end(), [](QChar c) { return c.isSpace(); });
}

struct Line {
  QString item;   // comment dropped, trimmed
  QString whole;  // the line as written, trimmed
  int number = 0;
};

}  // namespace

QStringList readFunctionListFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) throw Error(QStringLiteral("Cannot open the function list %1").arg(path));
  const QString text = QString::fromLocal8Bit(f.readAll());
  std::vector<Line> lines;
  int number = 0;
  for (QStringView raw : QStringView(text).split(QLatin1Char('\n'))) {
    ++number;
    QStringView item = raw;
    const qsizetype hash = item.indexOf(QLatin1Char('#'));
    if (hash >= 0) item = item.left(hash);
    item = item.trimmed();
    if (item.isEmpty()) continue;
    lines.push_back({item.toString(), raw.trimmed().toString(), number});
  }
  const QString file = QFileInfo(path).fileName();
  if (lines.size() < 2) throw Error(QStringLiteral("The function list %1 has too few lines").arg(file));

  QStringList items;
  const size_t pathAt = lines.size() - 2;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i == pathAt) {
      items << (lines[i].whole == kNoPathLine ? QString() : lines[i].whole);
      continue;
    }
    if (holdsBlank(lines[i].item))
      throw Error(QStringLiteral("Line %1 of %2 holds a blank").arg(lines[i].number).arg(file));
    items << lines[i].item;
  }
  // A list without functions was written with an empty names line, which reading drops.
  if (items.size() == 2) items.prepend(QString());
  const qsizetype names = functionNames(items).size();
  if (items.size() != names + 3)
    throw Error(QStringLiteral("The function list %1 names %2 functions but holds %3 records")
                    .arg(file)
                    .arg(names)
                    .arg(items.size() - 3));
  return items;
}

void writeFunctionListFile(const QString& path, const QStringList& list) {
  if (list.size() < 3) throw Error("The function list has no path and default lines to save");
  QStringList out = list;
  const qsizetype pathAt = out.size() - 2;
  if (out[pathAt].trimmed().isEmpty()) out[pathAt] = kNoPathLine;
  if (out.last().isEmpty()) out.last() = kFallbackFunction;
  for (qsizetype i = 0; i < out.size(); ++i) {
    if (i == pathAt) {
      if (out[i].contains(QLatin1Char('\n')) || out[i].contains(QLatin1Char('\r')))
        throw Error(QStringLiteral("Cannot save the path \"%1\": it holds a line end").arg(out[i]));
      continue;
    }
    if (holdsBlank(out[i]) || out[i].contains(QLatin1Char('#')))
      throw Error(QStringLiteral("Cannot save \"%1\": a preset line may hold no blank and no \"#\"").arg(out[i]));
  }
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly)) throw Error(QStringLiteral("Cannot write the function list %1").arg(path));
  QByteArray bytes;
  for (const QString& item : out) bytes += item.toLocal8Bit() + '\n';
  f.write(bytes);
  if (!f.commit()) throw Error(QStringLiteral("Cannot write the function list %1").arg(path));
}

QStringList functionNames(const QStringList& list) {
  if (list.isEmpty() || list.first().isEmpty()) return {};
  return list.first().split(kFunctionSeparator);
}

QString functionDefaultName(const QStringList& list) { return list.isEmpty() ? kFallbackFunction : list.last(); }

QString functionPathLine(const QStringList& list) { return list.size() >= 2 ? list.at(list.size() - 2) : QString(); }

QStringList functionRecordFields(const QStringList& list, const QString& name) {
  const qsizetype k = functionNames(list).indexOf(name);
  if (k < 0 || k + 1 >= list.size()) throw Error(QStringLiteral("No function preset named %1").arg(name));
  return list.at(k + 1).split(kFunctionSeparator);
}

QString storedFunctionText(const QString& typed) {
  QString out;
  out.reserve(typed.size());
  for (QChar c : typed)
    if (!c.isSpace()) out += c;
  return out;
}

QString functionNameProblem(const QString& storedName) {
  if (storedName.isEmpty()) return QStringLiteral("Type a name for the function");
  if (storedName.contains(kFunctionSeparator) || storedName.contains(QLatin1Char('#')))
    return QStringLiteral("A function name may not hold \",/\" or \"#\"");
  return {};
}

namespace {

// Drops the trailer (default name and path); a list that has none yet gets an empty names line.
void dropTrailer(QStringList& list) {
  if (list.size() < 3) {
    list = QStringList{QString()};
    return;
  }
  list.removeLast();
  list.removeLast();
}

void appendPreset(QStringList& list, const QString& name, const QString& record) {
  list.append(record);
  list.first() = list.first().isEmpty() ? name : list.first() + kFunctionSeparator + name;
}

}  // namespace

void addFunctionPreset(QStringList& list, const QString& name, const QString& expression, const QString& count,
                       const QString& pyPath, const QString& shownName) {
  dropTrailer(list);
  appendPreset(list, name, expression + kFunctionSeparator + count);
  list << pyPath << shownName;
}

void removeFunctionPreset(QStringList& list, const QString& name) {
  QStringList names = functionNames(list);
  const qsizetype k = names.indexOf(name);
  if (k < 0 || k + 1 >= list.size()) throw Error(QStringLiteral("No function preset named %1").arg(name));
  names.removeAt(k);
  list.removeAt(k + 1);
  list.first() = names.join(kFunctionSeparator);
}

QStringList addUserFunctionPresets(QStringList& list, const std::vector<std::pair<QString, QString>>& rows,
                                   const QString& pyPath, const QString& shownName) {
  dropTrailer(list);
  QStringList added;
  for (const auto& [term, count] : rows) {
    const QString name = term.mid(4);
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
