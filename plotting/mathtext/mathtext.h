#pragma once
// Typesetting of texts holding $...$ math (a TeX subset), drawn with QPainter so that raster and
// SVG output both work. Outside the dollar signs the text is plain; "\$" is a literal dollar.
#include <memory>
#include <vector>

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>

#include "common/errors.h"

class QPainter;

namespace kv {

struct MathTextError : Error {
  using Error::Error;
};

// True when the text has a pair of unescaped dollar signs, that is, math to typeset.
bool containsMath(const QString& text);

namespace mathtext {
struct Box;
}

class MathTextLayout {
 public:
  MathTextLayout();
  // Throws MathTextError for unbalanced braces, two superscripts or subscripts on one nucleus,
  // an unknown command, or a \left without \right.
  static MathTextLayout layout(const QString& text, const QFont& font);

  double width() const { return width_; }
  double height() const { return height_; }
  // Distance from the top of the block to the baseline of its first line.
  double firstAscent() const { return firstAscent_; }
  // Distance from the bottom of the block up to the baseline of its last line.
  double lastDescent() const { return lastDescent_; }
  // Draws the block with its top-left corner at topLeft; lines aligned by hAlign (left, centre, right).
  void draw(QPainter& painter, QPointF topLeft, const QColor& color, Qt::Alignment hAlign = Qt::AlignLeft) const;

 private:
  struct Row {
    std::shared_ptr<mathtext::Box> box;
    double y = 0;  // baseline from the block's top
  };
  std::vector<Row> rows_;
  double width_ = 0, height_ = 0, firstAscent_ = 0, lastDescent_ = 0;
};

// A tight image of the typeset text on a transparent background.
QImage renderMathText(const QString& text, const QFont& font, const QColor& color = Qt::black);

}  // namespace kv
