/*
 * Shortens legend texts by splitting each into words and removing the words that every text
 * shares, so only the words that tell entries apart remain. words() does the splitting;
 * legshorten() picks the shared words from the first text's words and removes them from every
 * text.
 */
#include "plotting/legend_text.h"

#include <QSet>

#include "common/errors.h"

namespace kv {

namespace {

QStringList words(const QString& text) {
  QString t = text;
  for (qsizetype i = 0; i < t.size(); ++i) {
    const QChar c = t[i];
    if (c == QLatin1Char('_')) {
      t[i] = QLatin1Char(' ');
    } else if (c == QLatin1Char('-')) {
      // The check reads the unmodified text, so a '-' after a '_' still counts as starting a word.
      // For example, "T_-5" gives "T" and "-5", while "a-b" gives "a" and "b".
      const bool startsWord = i == 0 || text[i - 1] == QLatin1Char(' ') || !text[i - 1].isLetterOrNumber();
      const bool beforeNumber = i + 1 < t.size() && (t[i + 1].isDigit() || t[i + 1] == QLatin1Char('.'));
      if (!(startsWord && beforeNumber)) t[i] = QLatin1Char(' ');
    }
  }
  return t.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

}  // namespace

// Example: "run_1 temp" and "run_2 temp" give [run, 1, temp] and [run, 2, temp]; run and temp are
// removed, leaving "1" and "2". With "x x a" and "x x b", one x is removed first, and the x still
// in both is then removed entirely, leaving "a" and "b".
QStringList legshorten(const QStringList& texts) {
  if (texts.isEmpty()) throw Error("No legend texts to shorten");
  if (texts.size() == 1) return texts;
  QList<QStringList> split;
  for (const QString& t : texts) split.append(words(t));
  auto inEvery = [&](const QString& w) {
    for (const QStringList& ws : split)
      if (!ws.contains(w)) return false;
    return true;
  };
  QStringList common;
  for (const QString& w : split.first())
    if (!common.contains(w) && inEvery(w)) common.append(w);
  for (QStringList& ws : split)
    for (const QString& w : common) ws.removeOne(w);
  QSet<QString> still;
  for (const QString& w : split.first())
    if (inEvery(w)) still.insert(w);
  QStringList out;
  for (QStringList& ws : split) {
    ws.removeIf([&](const QString& w) { return still.contains(w); });
    out.append(ws.join(QLatin1Char(' ')));
  }
  return out;
}

}  // namespace kv
