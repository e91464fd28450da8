/*
 * Reads and writes the Decorate page's settings as one comma-separated preset line with fixed
 * field positions, and edits the preset list. The list is a first line of comma-separated names,
 * one line per name in that order, and a last line with the default's shown name. Text fields are
 * escaped so they cannot split a line. On/off fields take their words from switchWords and their
 * setting from switchOf, which must agree on indices.
 */
#include "decorator/decor_presets.h"

#include <cmath>

#include "common/errors.h"
#include "common/number_text.h"
#include "common/paths.h"
#include "import/preset_list.h"

namespace kv {

namespace {

const QString kAnd = QStringLiteral("_and_");
const QString kSpace = QStringLiteral("_space_");
const QString kHash = QStringLiteral("_hash_");
// Joins marker items, which already hold _and_ between marker and line style: "o_and_-_+_s_and_--"
// splits into "o_and_-" and "s_and_--".
const QString kMarkerJoin = QStringLiteral("_+_");

struct Switch {
  const char* on;
  const char* off;
};

// Fields 23 to 38 but 29, 32 and 33: the word written when checked and when not.
std::optional<Switch> switchWords(int i) {
  switch (i) {
    case 23: return Switch{"minorOn", "minorOff"};
    case 24:
    case 25:
    case 26:
    case 27:
    case 28: return Switch{"bold", "normal"};
    case 30: return Switch{"custColors", "autoColors"};
    case 31: return Switch{"custMarkers", "autoMarkers"};
    case 34: return Switch{"labelOn", "none"};
    case 35: return Switch{"titleOn", "none"};
    case 36: return Switch{"xOn", "none"};
    case 37: return Switch{"yOn", "none"};
    case 38: return Switch{"legendsOn", "none"};
    default: return std::nullopt;
  }
}

bool& switchOf(DecorSettings& s, int i) {
  if (i == 23) return s.minorTicks;
  if (i >= 24 && i <= 28) return s.bold[static_cast<size_t>(i - 24)];
  if (i == 30) return s.custColors;
  if (i == 31) return s.custMarkers;
  // Only for indices switchWords knows; 34 to 38 map to shows[0] to shows[4].
  return s.shows[static_cast<size_t>(i - 34)];
}

QString sizeText(int v) { return QString::fromLatin1(std::to_string(v)); }

QStringList namesOf(const QStringList& list) {
  if (list.isEmpty() || list.first().isEmpty()) return {};
  return list.first().split(QLatin1Char(','));
}

}  // namespace

QString escapeDecorText(const QString& text) {
  QString s = text;
  s.replace(QLatin1Char(','), kAnd);
  s.replace(QLatin1Char(' '), kSpace);
  // "#" starts a comment in a preset list file.
  s.replace(QLatin1Char('#'), kHash);
  return s;
}

QString unescapeDecorText(const QString& stored) {
  QString s = stored;
  s.replace(kSpace, QStringLiteral(" "));
  s.replace(kAnd, QStringLiteral(","));
  s.replace(kHash, QStringLiteral("#"));
  return s;
}

QString writeDecorPresetLine(const DecorSettings& s) {
  QStringList f;
  // Field order: 0 ratio, 1 to 7 label, places, title, axis labels and legends, 8 to 11 fonts, 12
  // to 22 sizes, 23 to 28 switches, 29 colour mode, 30 and 31 switches, 32 colours, 33 markers, 34
  // to 38 switches; the reader uses these positions, so fontNames and sizes must keep four and
  // eleven entries.
  f << s.ratio << escapeDecorText(s.figLabel) << sizeText(s.loc1Coef) << sizeText(s.loc2Coef)
    << escapeDecorText(s.title) << escapeDecorText(s.xLabel) << escapeDecorText(s.yLabel)
    << escapeDecorText(s.legends);
  for (const QString& n : s.fontNames) f << n;
  for (int v : s.sizes) f << sizeText(v);
  // switchOf needs a non-const settings object, so the switch words are read from a copy.
  DecorSettings copy = s;
  for (int i = 23; i <= 28; ++i) {
    const Switch w = *switchWords(i);
    f << QLatin1String(switchOf(copy, i) ? w.on : w.off);
  }
  // Any other colour mode is written as none.
  f << (s.colourMode == QLatin1String("rgb") || s.colourMode == QLatin1String("cmy") ? s.colourMode
                                                                                      : QStringLiteral("none"));
  for (int i = 30; i <= 31; ++i) {
    const Switch w = *switchWords(i);
    f << QLatin1String(switchOf(copy, i) ? w.on : w.off);
  }
  // An empty list is written as none; the reader skips none and keeps the base's list.
  f << (s.colours.isEmpty() ? QStringLiteral("none") : s.colours.join(kAnd));
  f << (s.markers.isEmpty() ? QStringLiteral("none") : s.markers.join(kMarkerJoin));
  for (int i = 34; i <= 38; ++i) {
    const Switch w = *switchWords(i);
    f << QLatin1String(switchOf(copy, i) ? w.on : w.off);
  }
  return f.join(QLatin1Char(','));
}

QStringList decorPresetFields(const QString& line) {
  QStringList f = line.split(QLatin1Char(','));
  // Extra fields are dropped; with a short line, readDecorPresetLine leaves the missing fields at
  // the base's values.
  if (f.size() > kDecorPresetFields) f.resize(kDecorPresetFields);
  return f;
}

int decorSizeNumber(const QString& text) {
  const std::optional<double> v = pyFloat(text);
  // The 2e9 bound keeps the truncated value within int; "12.7" gives 12 and "-3.9" gives -3.
  if (!v || !std::isfinite(*v) || std::fabs(*v) > 2e9)
    throw Error(QStringLiteral("The preset size \"%1\" is not a whole number").arg(text));
  return static_cast<int>(std::trunc(*v));
}

bool readDecorPresetField(DecorSettings& s, int i, const QString& t) {
  switch (i) {
    case 0: s.ratio = t; return true;
    case 1: s.figLabel = unescapeDecorText(t); return true;
    case 2: s.loc1Coef = decorSizeNumber(t); return true;
    case 3: s.loc2Coef = decorSizeNumber(t); return true;
    case 4: s.title = unescapeDecorText(t); return true;
    case 5: s.xLabel = unescapeDecorText(t); return true;
    case 6: s.yLabel = unescapeDecorText(t); return true;
    case 7: s.legends = unescapeDecorText(t); return true;
    case 29:
      if (t != QLatin1String("rgb") && t != QLatin1String("cmy") && t != QLatin1String("none")) return false;
      s.colourMode = t;
      return true;
    case 32:
      // Returning false leaves the setting as it was: for none here, an unknown colour mode and an
      // unknown switch word; a bad size throws instead.
      if (t == QLatin1String("none")) return false;
      s.colours = t.split(kAnd);
      return true;
    case 33:
      if (t == QLatin1String("none")) return false;
      s.markers = t.split(kMarkerJoin);
      return true;
    default: break;
  }
  if (i >= 8 && i <= 11) {
    s.fontNames[static_cast<size_t>(i - 8)] = t;
    return true;
  }
  if (i >= 12 && i <= 22) {
    s.sizes[static_cast<size_t>(i - 12)] = decorSizeNumber(t);
    return true;
  }
  if (const std::optional<Switch> w = switchWords(i)) {
    if (t == QLatin1String(w->on)) return (switchOf(s, i) = true), true;
    if (t == QLatin1String(w->off)) return (switchOf(s, i) = false), true;
  }
  return false;
}

DecorSettings readDecorPresetLine(const QString& line, DecorSettings base) {
  const QStringList f = decorPresetFields(line);
  // Each field is applied onto base; a size that is not a number throws out of here, while other
  // unreadable fields keep the base's value.
  for (int i = 0; i < f.size(); ++i) readDecorPresetField(base, i, f[i]);
  return base;
}

std::array<double, 4> decorColourFractions(const QString& item) {
  QString s = item;
  s.remove(QLatin1Char('(')).remove(QLatin1Char(')'));
  const QStringList parts = s.split(QLatin1Char('-'));
  if (parts.size() != 3 && parts.size() != 4)
    throw Error(QStringLiteral("The colour \"%1\" is not (red-green-blue)").arg(item));
  std::array<double, 4> out{0, 0, 0, 1};
  for (qsizetype i = 0; i < parts.size(); ++i) {
    const std::optional<double> v = pyFloat(parts[i]);
    // Strict where decorColourItem falls back: "(255.0-127.0-14.0)" gives 1, about 0.498 and about
    // 0.055, with opacity 1.
    if (!v || !(*v >= 0 && *v <= 255))
      throw Error(QStringLiteral("The colour \"%1\" needs numbers from 0 to 255").arg(item));
    out[static_cast<size_t>(i)] = *v / 255.0;
  }
  return out;
}

QStringList decorPresetNames(const QStringList& list) { return namesOf(list); }

std::optional<QString> decorPresetLineOf(const QStringList& list, const QString& name) {
  if (list.isEmpty()) return std::nullopt;
  const qsizetype i = namesOf(list).indexOf(name);
  // The last line is the default's name, never a preset line.
  if (i < 0 || i + 1 >= list.size() - 1) throw Error(QStringLiteral("No decorator preset named %1").arg(name));
  return list[i + 1];
}

bool addDecorPreset(QStringList& list, const QString& name, const QString& line, const QString& shownName) {
  // A list without names starts over as names, line and default; false means no preset was
  // replaced.
  if (list.isEmpty() || namesOf(list).isEmpty()) {
    list = QStringList{name, line, shownName};
    return false;
  }
  const qsizetype i = namesOf(list).indexOf(name);
  // An existing name has its line replaced and returns true; in every branch the last line becomes
  // shownName.
  if (i >= 0 && i + 1 < list.size() - 1) {
    list[i + 1] = line;
    list.last() = shownName;
    return true;
  }
  // The default line comes off so the new preset line follows the last preset line; it is then put
  // back as shownName.
  list.removeLast();
  list.append(line);
  list.first() += QLatin1Char(',') + name;
  list.append(shownName);
  return false;
}

void removeDecorPreset(QStringList& list, const QString& name) {
  QStringList names = namesOf(list);
  const qsizetype i = names.indexOf(name);
  if (i < 0 || i + 1 >= list.size() - 1) throw Error(QStringLiteral("No decorator preset named %1").arg(name));
  names.removeAt(i);
  if (names.isEmpty()) {
    // Removing the only preset clears the whole list, default line included, so decorDefaultName
    // then throws.
    list.clear();
    return;
  }
  list.removeAt(i + 1);
  // The default line stays, even when it shows the removed preset's name.
  list.first() = names.join(QLatin1Char(','));
}

void setDecorDefault(QStringList& list, const QString& shownName) {
  // An empty list has no default line to change; it is saved empty.
  if (!list.isEmpty()) list.last() = shownName;
}

QString decorDefaultName(const QStringList& list) {
  if (list.isEmpty()) throw Error("The decorator preset list has no default line");
  return list.last();
}

QStringList readDecorPresetFile(const QString& path) {
  return readPresetListFile(path, PresetTextEncoding::Latin1OrUtf8);
}

void writeDecorPresetFile(const QString& path, const QStringList& list) {
  writePresetListFile(path, list, PresetTextEncoding::Latin1OrUtf8);
}

QStringList codedDecorPresetItems() {
  // Built in the same layout: the names, one preset line, and the default's shown name.
  return {
      QStringLiteral("default"),
      QStringLiteral("3:2,(a),12,16,,,,,Arial,Arial,Arial,Arial,12,12,12,12,12,12,6,8,15,12,12,minorOn,bold,normal,"
                     "normal,normal,normal,none,autoColors,autoMarkers,(0.0-0.0-0.0)_and_(214.0-39.0-40.0)_and_(31.0-"
                     "119.0-180.0)_and_(44.0-160.0-44.0)_and_(255.0-127.0-14.0),o_and_-_+_s_and_--_+_^_and_-.,none,"
                     "none,xOn,yOn,legendsOn"),
      QStringLiteral("default"),
  };
}

QString userDecorPresetPath() {
  return makeFolderinDocuments(QStringLiteral("Decorator")) + QStringLiteral("/decors_default.txt");
}

QString builtinDecorPresetPath() { return getResourcePath(QStringLiteral("prs/decors_default.txt")); }

}  // namespace kv
