/*
 * Each test builds a small figure, plants a text or changes the data, and asks layoutProblemTexts
 * for reports of texts that overlap one another or leave the canvas. The table test lays out one
 * base figure with tightLayout before each plant and passes only when a single report line holds
 * every expected word. Other tests call tightLayout once, then change data, the scientific factor
 * or the limits without asking for a new layout, and expect no problems. placedTexts gives each
 * shown text's name and pixel rectangle for the position checks.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <cmath>

#include "plotting/figure/figure.h"
#include "plotting/figure/layout_check.h"

namespace {

std::vector<double> evenlySpaced(double a, double b, int n) {
  std::vector<double> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v[size_t(i)] = a + (b - a) * i / (n - 1);
  return v;
}

// Joins the reports into one block for a failure message.
std::string joined(const QStringList& l) { return l.join(QLatin1Char('\n')).toStdString(); }

class LayoutCheck : public ::testing::Test {
 protected:
  void SetUp() override { kv::setCurrentStyle(QStringLiteral("default")); }
};

// One problem planted in an otherwise clean figure, and the words its report must hold.
TEST_F(LayoutCheck, NamesEveryCollisionAndEveryTextBeyondTheCanvas) {
  struct Case {
    const char* name;
    std::function<void(kv::PlotCanvas&)> plant;
    std::vector<const char*> words;  // empty: the figure is clean
  };
  const Case cases[] = {
      {"clean", [](kv::PlotCanvas&) {}, {}},
      {"text over a tick label",
       [](kv::PlotCanvas& c) {
         // Just left of the box at the middle y tick (0 of -1..1).
         kv::TextProps p;
         p.coords = kv::Coords::Axes;
         p.hAlign = Qt::AlignRight;
         p.vAlign = Qt::AlignVCenter;
         // Right alignment at axes x -0.01 ends the text just left of the box, over the y tick
         // labels.
         c.axes->text(-0.01, 0.5, QStringLiteral("covering"), p);
       },
       {"text \"covering\"", "overlaps", "left tick label \"0.00\""}},
      {"legend over a text",
       [](kv::PlotCanvas& c) {
         kv::TextProps p;
         p.coords = kv::Coords::Axes;
         p.hAlign = Qt::AlignHCenter;
         p.vAlign = Qt::AlignVCenter;
         c.axes->text(0.5, 0.5, QStringLiteral("middle"), p);
         kv::LegendProps lp;
         lp.loc = QStringLiteral("center");
         // A centred legend lies over the centred text.
         c.axes->legend(QStringList{QStringLiteral("a long legend entry")}, lp);
       },
       {"legend", "overlaps", "text \"middle\""}},
      {"text beyond the right edge",
       [](kv::PlotCanvas& c) {
         kv::TextProps p;
         p.coords = kv::Coords::Figure;
         // A 5-inch canvas at 100 dpi is 500 px wide, so the text starts only 10 px from the right
         // edge.
         c.axes->text(0.98, 0.5, QStringLiteral("outside"), p);
       },
       {"text \"outside\"", "leaves the canvas"}},
      {"title longer than the canvas",
       [](kv::PlotCanvas& c) {
         c.axes->setTitle(QStringLiteral("A title far too long for a figure of five inches across, it runs off"));
       },
       {"title", "leaves the canvas"}},
  };
  for (const Case& k : cases) {
    // Each case gets a fresh 500 × 400 px canvas, so no plant leaks into the next case.
    kv::PlotCanvas c(nullptr, nullptr, 5, 4, 100);
    c.axes->plot(evenlySpaced(0, 10, 11), evenlySpaced(-1, 1, 11));
    c.axes->setXLabel(QStringLiteral("Energy (eV)"));
    c.axes->setYLabel(QStringLiteral("Counts"));
    // The layout is made before the plant, so the planted item is not moved out of the way.
    c.figure->tightLayout();
    k.plant(c);
    const QStringList problems = kv::layoutProblemTexts(c);
    if (k.words.empty()) {
      EXPECT_TRUE(problems.isEmpty()) << k.name << "\n" << joined(problems);
      continue;
    }
    // All the words must appear in one line; words spread over several reports do not count.
    const bool named = std::any_of(problems.begin(), problems.end(), [&](const QString& p) {
      return std::all_of(k.words.begin(), k.words.end(),
                         [&](const char* w) { return p.contains(QString::fromUtf8(w)); });
    });
    EXPECT_TRUE(named) << k.name << "\n" << joined(problems);
  }
}

TEST_F(LayoutCheck, TightLayoutHoldsRoomForAFactorThatAppearsLater) {
  // The layout is made while the values need no factor; values of 0.01 to 0.06 then bring one.
  kv::PlotCanvas c(nullptr, nullptr, 3.83, 3.22, 100);
  kv::Line* l = c.axes->plot(evenlySpaced(0, 10, 11), evenlySpaced(1, 6, 11));
  c.axes->setXLabel(QStringLiteral("X"));
  c.axes->setYLabel(QStringLiteral("Y"));
  c.figure->tightLayout();
  c.figure->draw();
  // New values of 0.01 to 0.06 under scientific notation bring the ×10^-2 factor checked below,
  // and no new tightLayout call follows.
  l->setYData(evenlySpaced(0.01, 0.06, 11));
  c.axes->setScientific(kv::AxisWhich::Y, true, -2, 2);
  c.axes->autoscale();
  EXPECT_TRUE(kv::layoutProblemTexts(c).isEmpty()) << joined(kv::layoutProblemTexts(c));
  ASSERT_EQ(c.axes->offsetText(kv::AxisWhich::Y), QStringLiteral("$\\times10^{-2}$"));
  // Read where it stands: inside the canvas, above the axes box.
  QRectF factor;
  for (const kv::PlacedText& t : kv::placedTexts(*c.figure))
    if (t.what.contains(QLatin1String("y offset"))) factor = t.rect;
  ASSERT_FALSE(factor.isNull()) << "the factor is not among the texts shown";
  EXPECT_GE(factor.top(), 0);
  // Pixel y grows downward, so the factor must lie between the canvas top and the axes box's top.
  EXPECT_LE(factor.bottom(), c.axes->pixelRect().top());
}

TEST_F(LayoutCheck, TightLayoutFollowsNewLimitsAtTheNextDraw) {
  kv::PlotCanvas c(nullptr, nullptr, 3.83, 3.22, 100);
  c.axes->plot(evenlySpaced(0, 1, 11), evenlySpaced(0, 1, 11));
  c.axes->setYLabel(QStringLiteral("Counts"));
  c.figure->tightLayout();
  c.figure->draw();
  // Wider tick labels on both axes; nobody asks for a layout again.
  c.axes->setYLim(-123456, 678901);
  c.axes->setXLim(400, 3000);
  EXPECT_TRUE(kv::layoutProblemTexts(c).isEmpty()) << joined(kv::layoutProblemTexts(c));
}

// The workspace's map: axes edge to edge, ticks and their labels inside, the axis labels at
// axes fractions, a thin colour bar with its label just above it.
TEST_F(LayoutCheck, LabelsPlacedInsideAMapStepOffItsTickLabels) {
  // The smallest of the three canvases is 240 × 172 px.
  for (const auto& [w, h] : {std::pair{3.68, 3.06}, std::pair{2.4, 1.72}, std::pair{7.41, 4.61}}) {
    kv::PlotCanvas c(nullptr, nullptr, w, h, 100, 0, 0, 1, 1);
    const auto x = evenlySpaced(400, 800, 41), y = evenlySpaced(-500, 650, 24);
    std::vector<double> z;
    for (double yy : y)
      for (double xx : x) z.push_back(0.01 * std::sin(xx / 40) * yy / 650);
    kv::MapArtist* map = c.axes->contourf(x, y, z, 100);
    kv::TickParams tp;
    tp.direction = QStringLiteral("in");
    tp.pad = -25;
    c.axes->tickParams(tp);
    c.axes->setXLabel(QStringLiteral("Wavelength (nm)"));
    c.axes->setYLabel(QStringLiteral("Delay (ps)"));
    c.axes->setXLabelCoords(0.5, 0.125);
    c.axes->setYLabelCoords(0.075, 0.5);
    c.axes->setXLim(400, 800);
    c.axes->setYLim(-500, 650);
    // The bar is the second axes added, so its texts are named "axes 1 …".
    kv::Axes* bar = c.figure->addAxes(QRectF(0.96, 0.3, 0.01, 0.5));
    kv::ColorBarProps cb;
    cb.ticks = {map->zmin(), map->zmax()};
    cb.side = QStringLiteral("left");
    cb.label = QStringLiteral("Counts");
    cb.labelPosition = QPointF(0.1, 1.05);
    cb.labelRotation = 0;
    bar->colorbar(map, cb);
    EXPECT_TRUE(kv::layoutProblemTexts(c).isEmpty()) << w << " x " << h << "\n" << joined(kv::layoutProblemTexts(c));
    // The bar's label stands above its top value, not beside it.
    QRectF top, label;
    for (const kv::PlacedText& t : kv::placedTexts(*c.figure)) {
      const bool barValue = t.what.startsWith(QLatin1String("axes 1 left tick label"));
      // Keeps the bar value with the smallest top, which is the highest one on screen.
      if (barValue && (top.isNull() || t.rect.top() < top.top())) top = t.rect;
      if (t.what.startsWith(QLatin1String("axes 1 y label"))) label = t.rect;
    }
    ASSERT_FALSE(top.isNull());
    ASSERT_FALSE(label.isNull());
    EXPECT_LE(label.bottom(), top.top()) << w << " x " << h;
  }
}

}  // namespace
