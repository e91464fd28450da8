/*
 * Builds the figure layer's style values: two named styles with their colour cycles, one
 * process-wide current style, colour strings, line format strings and sampled colour maps. The
 * current style is created from "default" on first use and replaced whole by setCurrentStyle.
 * parseColor reads its cycle for "C<n>" names, so changing the style changes what those names
 * give. parseFormat sends each colour letter or "C<digit>" through parseColor. A ColorMap
 * evaluates its curve once per sample into a 1024-entry table when it is built, and every later
 * lookup only indexes that table.
 */
#include "plotting/figure/figure_style.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "common/errors.h"
#include "common/number_text.h"

namespace kv {

namespace {

// Each name goes through QColor's string constructor, and the list keeps the given order, which is
// the order the "C0", "C1", ... names index.
std::vector<QColor> hexList(std::initializer_list<const char*> names) {
  std::vector<QColor> out;
  for (const char* n : names) out.emplace_back(QString::fromLatin1(n));
  return out;
}

// This function-local static is built from "default" on the first call from any of the style
// functions. It is the one object that setCurrentStyle overwrites and currentStyle returns.
FigureStyle& current() {
  static FigureStyle s = namedStyle(QStringLiteral("default"));
  return s;
}

struct Stop {
  double t, v;
};

// Interpolates linearly between stops sorted by t, and stops must not be empty; outside the first
// and last stop their values are held. Example: jet's red at t = 0.5 lies between {0.35, 0} and
// {0.66, 1}, so f = 0.15 / 0.31 ≈ 0.48 and red ≈ 0.48.
double piecewise(const std::vector<Stop>& stops, double t) {
  if (t <= stops.front().t) return stops.front().v;
  for (size_t i = 1; i < stops.size(); ++i) {
    if (t <= stops[i].t) {
      const double f = (t - stops[i - 1].t) / (stops[i].t - stops[i - 1].t);
      return stops[i - 1].v + f * (stops[i].v - stops[i - 1].v);
    }
  }
  return stops.back().v;
}

// Our cyclic map: light ends, a blue half and a red half meeting in a dark middle.
const std::array<std::array<double, 4>, 9> kTwilight = {{
    {0.000, 0.886, 0.851, 0.886},
    {0.125, 0.620, 0.700, 0.790},
    {0.250, 0.380, 0.500, 0.750},
    {0.375, 0.370, 0.260, 0.600},
    {0.500, 0.190, 0.070, 0.210},
    {0.625, 0.500, 0.170, 0.310},
    {0.750, 0.730, 0.380, 0.330},
    {0.875, 0.810, 0.650, 0.570},
    {1.000, 0.886, 0.851, 0.886},
}};

}  // namespace

FigureStyle namedStyle(const QString& name) {
  FigureStyle s;
  s.name = name;
  // Fields a branch does not set keep the defaults of FigureStyle; an unknown name throws before
  // anything is returned.
  if (name == QLatin1String("default")) {
    s.figureFace = Qt::white;
    s.axesFace = Qt::white;
    s.foreground = Qt::black;
    s.grid = QColor(0xb0, 0xb0, 0xb0);
    s.cycle = hexList({"#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd", "#8c564b", "#e377c2",
                       "#7f7f7f", "#bcbd22", "#17becf"});
  } else if (name == QLatin1String("dark_background")) {
    s.figureFace = Qt::black;
    s.axesFace = Qt::black;
    s.foreground = Qt::white;
    s.grid = Qt::white;
    s.cycle = hexList({"#8dd3c7", "#feffb3", "#bfbbd9", "#fa8174", "#81b1d2", "#fdb462", "#b3de69",
                       "#bc82bd", "#ccebc4", "#ffed6f"});
  } else {
    throw Error(QStringLiteral("unknown figure style: %1").arg(name));
  }
  return s;
}

// For an unknown name namedStyle throws before the assignment, so the current style stays as it
// was.
void setCurrentStyle(const QString& name) { current() = namedStyle(name); }
const FigureStyle& currentStyle() { return current(); }

std::optional<QColor> parseColor(const QString& textIn) {
  const QString text = textIn.trimmed();
  if (text.isEmpty()) return std::nullopt;
  // Only a text of exactly one character is tried as a colour letter; a character outside the
  // eight falls through to the later rules.
  if (text.size() == 1) {
    switch (text[0].toLatin1()) {
      case 'b': return QColor(0, 0, 255);
      case 'g': return QColor(0, 128, 0);
      case 'r': return QColor(255, 0, 0);
      case 'c': return QColor(0, 191, 191);
      case 'm': return QColor(191, 0, 191);
      case 'y': return QColor(191, 191, 0);
      case 'k': return QColor(0, 0, 0);
      case 'w': return QColor(255, 255, 255);
      default: break;
    }
  }
  // The rest after "C" must parse whole as an int, and the index wraps around the current cycle:
  // with ten colours "C12" gives the same colour as "C2". "C1x" fails toInt and falls through.
  if (text.size() >= 2 && text[0] == QLatin1Char('C') && text[1].isDigit()) {
    bool ok = false;
    const int k = text.mid(1).toInt(&ok);
    if (ok) {
      const auto& cyc = currentStyle().cycle;
      return cyc[size_t(k) % cyc.size()];
    }
  }
  // Qt reads a nine-character hex as alpha first, so that length is unpacked here by hand with
  // alpha as the last byte; every other length is left to QColor, and an invalid one gives
  // nullopt.
  if (text.startsWith(QLatin1Char('#'))) {
    if (text.size() == 9) {  // #rrggbbaa, alpha last
      bool ok = false;
      const uint v = text.mid(1).toUInt(&ok, 16);
      if (!ok) return std::nullopt;
      return QColor(int((v >> 24) & 255), int((v >> 16) & 255), int((v >> 8) & 255), int(v & 255));
    }
    QColor c(text);
    if (c.isValid()) return c;
    return std::nullopt;
  }
  // A number in [0, 1] becomes a grey with equal r, g and b: "0.5" gives lround(127.5) = 128.
  // Numbers outside the range fall through to the name lookup.
  if (auto grey = pyFloat(text.toStdString()); grey && *grey >= 0 && *grey <= 1) {
    const int g = int(std::lround(*grey * 255));
    return QColor(g, g, g);
  }
  // Last resort, named colours: the text is lowercased and its spaces removed first, so "Dark Red"
  // is looked up as "darkred".
  QColor c = QColor::fromString(text.toLower().remove(QLatin1Char(' ')));
  if (c.isValid()) return c;
  return std::nullopt;
}

bool isMarkerChar(QChar c) {
  static const QString markers = QStringLiteral(".,ov^<>sp*hH+xDd|");
  return markers.contains(c);
}

// Scans left to right, and each character is taken by the first rule that matches. '-' greedily
// takes a following '-' or '.', so "-." is dash-dot with no marker, while ".-" is a point marker
// with a solid line. A second line style, marker or colour letter throws.
FormatSpec parseFormat(const QString& format) {
  FormatSpec spec;
  int i = 0;
  const int n = int(format.size());
  bool lineSeen = false;
  while (i < n) {
    const QChar c = format[i];
    if (c == QLatin1Char('-')) {
      if (lineSeen) throw Error(QStringLiteral("two line styles in format \"%1\"").arg(format));
      lineSeen = true;
      if (i + 1 < n && format[i + 1] == QLatin1Char('-')) {
        spec.lineStyle = QStringLiteral("--");
        i += 2;
      } else if (i + 1 < n && format[i + 1] == QLatin1Char('.')) {
        spec.lineStyle = QStringLiteral("-.");
        i += 2;
      } else {
        spec.lineStyle = QStringLiteral("-");
        i += 1;
      }
      continue;
    }
    if (c == QLatin1Char(':')) {
      if (lineSeen) throw Error(QStringLiteral("two line styles in format \"%1\"").arg(format));
      lineSeen = true;
      spec.lineStyle = QStringLiteral(":");
      ++i;
      continue;
    }
    if (isMarkerChar(c)) {
      if (!spec.marker.isNull()) throw Error(QStringLiteral("two markers in format \"%1\"").arg(format));
      spec.marker = c;
      ++i;
      continue;
    }
    // Exactly two characters are taken here, so only C0 to C9 are read; a colour letter after it
    // still throws, because spec.color is then set.
    if (c == QLatin1Char('C') && i + 1 < n && format[i + 1].isDigit()) {
      spec.color = parseColor(format.mid(i, 2));
      i += 2;
      continue;
    }
    if (QStringLiteral("bgrcmykw").contains(c)) {
      if (spec.color) throw Error(QStringLiteral("two colours in format \"%1\"").arg(format));
      spec.color = parseColor(QString(c));
      ++i;
      continue;
    }
    throw Error(QStringLiteral("unknown format character '%1' in \"%2\"").arg(c).arg(format));
  }
  // A marker alone draws no line; nothing at all draws a solid line.
  if (!lineSeen && spec.marker.isNull()) spec.lineStyle = QStringLiteral("-");
  return spec;
}

// A trailing "_r" is stripped and flips each sample to 1 - t when the table is filled; name_ keeps
// the full name with the suffix.
ColorMap::ColorMap(const QString& nameIn) : name_(nameIn) {
  QString base = nameIn;
  bool reversed = false;
  if (base.endsWith(QLatin1String("_r"))) {
    reversed = true;
    base.chop(2);
  }
  std::function<QColor(double)> f;
  if (base == QLatin1String("jet")) {
    static const std::vector<Stop> r = {{0, 0}, {0.35, 0}, {0.66, 1}, {0.89, 1}, {1, 0.5}};
    static const std::vector<Stop> g = {{0, 0}, {0.125, 0}, {0.375, 1}, {0.64, 1}, {0.91, 0}, {1, 0}};
    static const std::vector<Stop> b = {{0, 0.5}, {0.11, 1}, {0.34, 1}, {0.65, 0}, {1, 0}};
    f = [](double t) { return QColor::fromRgbF(float(piecewise(r, t)), float(piecewise(g, t)), float(piecewise(b, t))); };
  } else if (base == QLatin1String("twilight")) {
    // k walks to the first stop at or above t, stopping at the last segment, and u is clamped so t
    // outside [0, 1] holds the end colours. Example: for t = 0.3, k moves past 0.125 and 0.25 and
    // stops at 0.375, so u = 0.05 / 0.125 = 0.4.
    f = [](double t) {
      size_t k = 1;
      while (k + 1 < kTwilight.size() && t > kTwilight[k][0]) ++k;
      const auto& a = kTwilight[k - 1];
      const auto& b = kTwilight[k];
      const double u = std::clamp((t - a[0]) / (b[0] - a[0]), 0.0, 1.0);
      return QColor::fromRgbF(float(a[1] + u * (b[1] - a[1])), float(a[2] + u * (b[2] - a[2])),
                              float(a[3] + u * (b[3] - a[3])));
    };
  } else if (base == QLatin1String("gray") || base == QLatin1String("grey")) {
    f = [](double t) { return QColor::fromRgbF(float(t), float(t), float(t)); };
  } else if (base == QLatin1String("Greys")) {
    f = [](double t) { return QColor::fromRgbF(float(1 - t), float(1 - t), float(1 - t)); };
  } else {
    throw Error(QStringLiteral("unknown colour map: %1").arg(nameIn));
  }
  // Samples are taken at i / 1023, so the first and last land exactly on t = 0 and t = 1.
  constexpr int kN = 1024;
  lut_.resize(kN);
  for (int i = 0; i < kN; ++i) {
    double t = double(i) / (kN - 1);
    if (reversed) t = 1 - t;
    lut_[size_t(i)] = f(t).rgb();
  }
}

// NaN and negatives become 0, since !(t >= 0) is true for NaN. The index rounds to the nearest of
// the 1024 samples: t = 0.5 gives 511.5 and so entry 512.
QRgb ColorMap::rgbAt(double t) const {
  if (!(t >= 0)) t = 0;
  if (t > 1) t = 1;
  return lut_[size_t(std::lround(t * double(lut_.size() - 1)))];
}

QColor ColorMap::at(double t) const { return QColor::fromRgb(rgbAt(t)); }

}  // namespace kv
