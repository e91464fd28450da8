/*
 * Reads and writes list files for every preset kind. Bytes are decoded by the form's encoding and
 * split on line feeds; comments after "#" and surrounding blanks are cut, and empty lines are
 * dropped. One item, chosen by wholeFromEnd through wholeIndex, is kept whole on both sides.
 * Writing checks every item before touching the file, then writes through QSaveFile so the old
 * file stays until commit.
 */
#include "import/list_file.h"

#include <algorithm>
#include <optional>
#include <vector>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include "common/errors.h"

namespace kv {

namespace {

// Any QChar::isSpace character counts, not only the space.
bool holdsBlank(QStringView s) {
  return std::any_of(s.begin(), s.end(), [](QChar c) { return c.isSpace(); });
}

// The text of UTF-8 bytes; none when they are not UTF-8.
std::optional<QString> utf8Text(const QByteArray& bytes) {
  QStringDecoder utf8(QStringConverter::Utf8);
  QString text = utf8(bytes);
  if (utf8.hasError()) return std::nullopt;
  return text;
}

QString decoded(const QByteArray& bytes, PresetTextEncoding encoding) {
  if (encoding == PresetTextEncoding::Local) return QString::fromLocal8Bit(bytes);
  // UTF-8 is tried first; Latin-1 is the fallback because every byte decodes in it.
  return utf8Text(bytes).value_or(QString::fromLatin1(bytes));
}

QByteArray encoded(const QString& text, PresetTextEncoding encoding) {
  if (encoding == PresetTextEncoding::Local) return text.toLocal8Bit();
  // Latin-1 is possible only when every character is below 0x100.
  const bool fits = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x100; });
  if (fits) {
    // Latin-1 bytes that also read as UTF-8 ("Ã©") would come back as other text.
    QByteArray latin1 = text.toLatin1();
    const std::optional<QString> asUtf8 = utf8Text(latin1);
    // "é" as Latin-1 is the byte 0xE9, which is not valid UTF-8, so Latin-1 is kept. "Ã©" gives C3
    // A9, which reads back as "é", so UTF-8 is written instead.
    if (!asUtf8 || *asUtf8 == text) return latin1;
  }
  return text.toUtf8();
}

struct Line {
  QString item;   // comment dropped, trimmed
  QString whole;  // the line as written, trimmed
  int number = 0;
};

// The index of the whole item among n items; -1 when there is none.
qsizetype wholeIndex(const ListFileForm& form, qsizetype n) { return form.wholeFromEnd > 0 ? n - form.wholeFromEnd : -1; }

}  // namespace

QStringList readListFile(const QString& path, const ListFileForm& form) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) throw Error(QStringLiteral("Cannot open the %1 %2").arg(form.kind, path));
  const QString text = decoded(f.readAll(), form.encoding);
  std::vector<Line> lines;
  int number = 0;
  // Only '\n' splits lines; a '\r' left by CRLF endings is removed by trimmed().
  for (QStringView raw : QStringView(text).split(QLatin1Char('\n'))) {
    ++number;
    QStringView item = raw;
    const qsizetype hash = item.indexOf(QLatin1Char('#'));
    if (hash >= 0) item = item.left(hash);
    item = item.trimmed();
    // Empty lines are dropped here, so item indexes count only non-empty lines; number keeps the
    // file's line for error messages.
    if (!item.isEmpty()) lines.push_back({item.toString(), raw.trimmed().toString(), number});
  }
  const QString file = QFileInfo(path).fileName();
  const auto n = static_cast<qsizetype>(lines.size());
  // Example: wholeFromEnd 2 with a single item fails here, since wholeIndex would be -1 beyond the
  // list.
  if (n < form.wholeFromEnd) throw Error(QStringLiteral("The %1 %2 has too few lines").arg(form.kind, file));
  const qsizetype wholeAt = wholeIndex(form, n);
  QStringList items;
  for (qsizetype i = 0; i < n; ++i) {
    const Line& line = lines[static_cast<size_t>(i)];
    if (i == wholeAt) {
      // The whole item keeps its comment and inner blanks, trimmed only at its ends.
      items << line.whole;
      continue;
    }
    if (holdsBlank(line.item)) throw Error(QStringLiteral("Line %1 of %2 holds a blank").arg(line.number).arg(file));
    items << line.item;
  }
  return items;
}

void writeListFile(const QString& path, const QStringList& items, const ListFileForm& form) {
  const qsizetype wholeAt = wholeIndex(form, items.size());
  for (qsizetype i = 0; i < items.size(); ++i) {
    const QString& item = items[i];
    if (i == wholeAt) {
      if (item.contains(QLatin1Char('\n')) || item.contains(QLatin1Char('\r')))
        throw Error(QStringLiteral("Cannot save the %1 \"%2\": it holds a line end").arg(form.wholeName, item));
    } else if (holdsBlank(item) || item.contains(QLatin1Char('#'))) {
      throw Error(QStringLiteral("Cannot save \"%1\": a preset line may hold no blank and no \"#\"").arg(item));
    }
  }
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly)) throw Error(QStringLiteral("Cannot write the %1 %2").arg(form.kind, path));
  QString text;
  // Every item, the last included, ends with a line feed.
  for (const QString& item : items) text += item + QLatin1Char('\n');
  f.write(encoded(text, form.encoding));
  if (!f.commit()) throw Error(QStringLiteral("Cannot write the %1 %2").arg(form.kind, path));
}

}  // namespace kv
