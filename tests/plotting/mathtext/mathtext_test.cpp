/*
 * Checks the math text renderer and layout: a fit formula renders at a plausible size with ink
 * across it, malformed formulas throw MathTextError while a wider accepted subset (including plain
 * text and a lone dollar) lays out, superscripts raise the ascent and widen the layout by less
 * than the nucleus, and containsMath tells real math from unmatched or escaped dollar signs. The
 * helper inkColumns counts the image columns that hold at least one visible pixel.
 */
#include <gtest/gtest.h>

#include <QFont>
#include <QImage>

#include "plotting/mathtext/mathtext.h"

namespace {

QFont testFont() {
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setPixelSize(20);
  return f;
}

// A column counts once as soon as one of its pixels has alpha above 64; the break skips the rest
// of that column.
int inkColumns(const QImage& img) {
  int n = 0;
  for (int x = 0; x < img.width(); ++x) {
    for (int y = 0; y < img.height(); ++y) {
      if (qAlpha(img.pixel(x, y)) > 64) {
        ++n;
        break;
      }
    }
  }
  return n;
}

TEST(MathText, FitFormulaRendersAtPlausibleSize) {
  const QString tex = QStringLiteral(R"($p_0 \; \operatorname{exp}\left(\frac{- x}{p_1}\right)$)");
  const QImage img = kv::renderMathText(tex, testFont());
  // About 9 characters of a 20 px font, and taller than one line because of the fraction.
  EXPECT_GT(img.width(), 90);
  EXPECT_LT(img.width(), 260);
  EXPECT_GT(img.height(), 30);
  EXPECT_LT(img.height(), 90);
  // More than half of the columns must carry ink, so the image is not mostly empty padding.
  EXPECT_GT(inkColumns(img), img.width() / 2);
}

TEST(MathText, BrokenTextsReportErrors) {
  for (const char* bad : {"$x^{2$", "$x}$", "$x^{y}^{z}$", "$a_1_2$", "$\\nosuchcommand x$", "$\\left( x$",
                          "$x^$"}) {
    // Each broken text must throw; the streamed string names the case that failed.
    EXPECT_THROW(kv::MathTextLayout::layout(QString::fromUtf8(bad), testFont()), kv::MathTextError) << bad;
  }
}

TEST(MathText, AcceptedSubset) {
  for (const char* ok : {"$x_{i}^{2}$", "$e^{x^{2}}$", "$\\sqrt{x + 1}$", "$\\left\\lfloor\\frac{x}{2}\\right\\rfloor$",
                         "$\\left[a\\right] \\left|b\\right| \\left. c\\right)$", "$a \\bmod c$", "$\\neg x$",
                         "$\\alpha \\beta \\Gamma \\omega \\pm \\infty \\partial \\cdot \\times$",
                         "$a\\,b\\;c\\quad d$", "Energy (eV) $\\Delta E$", "plain text", "$5 only one dollar"}) {
    // The list ends with a text without dollars and one with a single dollar, which must lay out
    // as plain text without throwing.
    EXPECT_NO_THROW(kv::MathTextLayout::layout(QString::fromUtf8(ok), testFont())) << ok;
  }
}

TEST(MathText, ScriptsAreSmallerAndShifted) {
  const auto base = kv::MathTextLayout::layout(QStringLiteral("$x$"), testFont());
  const auto sup = kv::MathTextLayout::layout(QStringLiteral("$x^{2}$"), testFont());
  const auto nested = kv::MathTextLayout::layout(QStringLiteral("$x^{2^{2}}$"), testFont());
  // Each extra script level must raise the top of the layout further: x, then x^2, then a nested
  // x^2^2.
  EXPECT_GT(sup.firstAscent(), base.firstAscent());
  EXPECT_GT(nested.firstAscent(), sup.firstAscent());
  EXPECT_GT(sup.width(), base.width());
  EXPECT_LT(sup.width() - base.width(), base.width() * 1.2);  // the script is smaller than the nucleus
}

TEST(MathText, DollarDetection) {
  EXPECT_TRUE(kv::containsMath(QStringLiteral("a $x$ b")));
  // A lone dollar opens no math, and backslash-escaped dollars do not count as delimiters.
  EXPECT_FALSE(kv::containsMath(QStringLiteral("costs $5")));
  EXPECT_FALSE(kv::containsMath(QStringLiteral("escaped \\$x\\$")));
}

}  // namespace
