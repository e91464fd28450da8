#pragma once
// Named styles, colours, colour maps and line format strings of the figure layer.
#include <optional>
#include <vector>

#include <QChar>
#include <QColor>
#include <QString>

namespace kv {

struct FigureStyle {
  QString name;
  QColor figureFace;
  QColor axesFace;
  QColor foreground;  // text, ticks, frame
  QColor grid;
  std::vector<QColor> cycle;
};

// "default" or "dark_background"; throws kv::Error for any other name.
FigureStyle namedStyle(const QString& name);
// The style figures take when they are built.
void setCurrentStyle(const QString& name);
const FigureStyle& currentStyle();

// Colour from a name ("r", "red", "C3", "#ff7f0e", "#rrggbbaa", "0.5" grey); nullopt if unknown.
std::optional<QColor> parseColor(const QString& text);

// What a format string such as "o-", "r:" or "s" asks for.
struct FormatSpec {
  QChar marker;          // null: no marker
  QString lineStyle;     // "-", "--", "-.", ":" or "" for no line
  std::optional<QColor> color;
};
// Throws kv::Error for an unknown character.
FormatSpec parseFormat(const QString& format);
bool isMarkerChar(QChar c);

// Colour maps: "jet", "twilight", "gray", "Greys", each also with "_r". Throws for other names.
class ColorMap {
 public:
  explicit ColorMap(const QString& name);
  QColor at(double t) const;  // t in [0, 1], clamped
  QRgb rgbAt(double t) const;
  const QString& name() const { return name_; }

 private:
  QString name_;
  std::vector<QRgb> lut_;  // 1024 samples
};

}  // namespace kv
