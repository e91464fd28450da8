/*
 * Runs the PlotWindow fixture's workspace through its plot path. A test adds maps with addMap or
 * gridMap, sets the x, y and limit fields with setFields and a mode with setMode, then calls
 * plot() and reads the status bar. Results are read from two places: ws->figures() holds the
 * canvases, axes, toolbars, sliders and option widgets, and ws->drawn() holds what the last plot
 * recorded, such as its lines, data names and ranges. Data and fields must be set before plot().
 * Some boxes, such as the dark style box, plot again as soon as they are toggled.
 */
#include <cmath>

#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QComboBox>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include "plotting/colour_wheel.h"
#include "plotting/figure/figure.h"
#include "plotting/widgets/navigation_toolbar_new.h"
#include "plotting/widgets/new_figure.h"
#include "tests/plotting/widgets/plot_fixture.h"
#include "tests/support/gui_helpers.h"

namespace kv {
namespace {

// Builds a grid map with value z = x + 10y, so any cell can be checked by hand: at x = 3, y = 2 it
// is 23, and over the recorded grid (x 0..10, y 0..5) it runs from 0 to 60.
DataSet linearMap(const QString& key) { return PlotWindow::gridMap(key, [](double x, double y) { return x + 10 * y; }); }

// The toolbars ask the workspace's legend columns when they release a figure, wherever it is laid out.
TEST_F(PlotWindow, AReleasedSliceFigureTakesTheLegendColumnsOfItsWorkspace) {
  // Set before any plot, so the released figures can only take the count from the workspace field.
  ws->legCols->setValue(3);
  for (NavigationToolbar_new* tb : {ws->figures().mdynTlb, ws->figures().mspecTlb}) {
    tb->ax->plot(std::vector<double>{0, 1}, std::vector<double>{1, 2});
    tb->ax->legend({QStringLiteral("one")});
    // releaseFigure hands over a figure; the unique_ptr owns it, so each pass of the loop deletes
    // it before the next toolbar is tried.
    std::unique_ptr<newFigure> nf(tb->releaseFigure());
    // Stops the test before props() is read if the released figure has no legend; the toolbar name
    // tells which of the two failed.
    ASSERT_NE(nf->axes->currentLegend(), nullptr) << tb->objectName().toStdString();
    EXPECT_EQ(nf->axes->currentLegend()->props().columns, 3) << tb->objectName().toStdString();
  }
}

TEST_F(PlotWindow, CanvasesToolbarsAndControlFramesSitInTheirCells) {
  // One expected grid placement per widget: the canvas sits in row 1 spanning two columns, and the
  // toolbar and control frame share row 0.
  struct Cell {
    QGridLayout* grid;
    QWidget* widget;
    int row, col, rowSpan, colSpan;
  };
  const Cell cells[] = {{ws->layout2D, ws->figures().m2D, 1, 1, 1, 2},
                        {ws->layout2D, ws->figures().m2DTlb, 0, 1, 1, 1},
                        {ws->layout2D, ws->figures().controlsFrame2D, 0, 2, 1, 1},
                        {ws->layoutDyn, ws->figures().mdyn, 1, 0, 1, 2},
                        {ws->layoutDyn, ws->figures().mdynTlb, 0, 0, 1, 1},
                        {ws->layoutDyn, ws->figures().controlsFrameDyn, 0, 1, 1, 1},
                        {ws->layoutSpec, ws->figures().mspec, 1, 0, 1, 2},
                        {ws->layoutSpec, ws->figures().mspecTlb, 0, 0, 1, 1},
                        {ws->layoutSpec, ws->figures().controlsFrameSpec, 0, 1, 1, 1}};
  for (const Cell& c : cells) {
    ASSERT_NE(c.widget, nullptr);
    // indexOf gives -1 when the widget is not in that grid, and the next check rejects that before
    // getItemPosition reads it.
    const int index = c.grid->indexOf(c.widget);
    ASSERT_GE(index, 0) << c.widget->objectName().toStdString();
    int r, col, rs, cs;
    c.grid->getItemPosition(index, &r, &col, &rs, &cs);
    // Comparing tuples puts all four numbers into one failure message.
    EXPECT_EQ(std::tuple(r, col, rs, cs), std::tuple(c.row, c.col, c.rowSpan, c.colSpan)) << c.widget->objectName().toStdString();
  }
  // These handles are aliases: navDyn is the dynamics toolbar itself, and fig2D and axdyn are the
  // figure and axes of their canvases.
  EXPECT_EQ(ws->figures().navDyn, ws->figures().mdynTlb);
  EXPECT_EQ(ws->figures().fig2D, ws->figures().m2D->figure);
  EXPECT_EQ(ws->figures().axdyn, ws->figures().mdyn->axes);
  // The map axes fill the whole figure, while the colour bar axes start at 0.96 of the width and
  // have half the height.
  EXPECT_EQ(ws->figures().ax2D->position(), QRectF(0, 0, 1, 1));
  EXPECT_NEAR(ws->figures().c_map_ax->position().left(), 0.96, 1e-9);
  EXPECT_NEAR(ws->figures().c_map_ax->position().height(), 0.5, 1e-9);
  EXPECT_NEAR(ws->figures().fig2D->sizeInches().width(), 7.41, 1e-9);
  EXPECT_EQ(ws->figures().optleft->toolTip(), "Press for more Options");
  EXPECT_EQ(ws->figures().opt2D->toolTip(), "Press for more Options");
  EXPECT_EQ(ws->figures().clrCbdyn->toolTip(), "Check this to use custom colors");
  // Only the start of each style sheet is fixed: the dynamics colour button has a red top border,
  // the spectrum button a plain 1px border.
  EXPECT_TRUE(ws->figures().clrBtndyn->styleSheet().startsWith("border :1.5px solid ;border-top-color : red;"));
  EXPECT_TRUE(ws->figures().clrBtnspec->styleSheet().startsWith("border :1px solid ;"));
  EXPECT_EQ(ws->figures().clrBtndyn->text(), "Colors");
}

TEST_F(PlotWindow, EmptyDataBoxGivesTheRedNoteUnlessTheLegendBoxSilencesIt) {
  // No map has been added, so the plot stops at the data check.
  plot();
  EXPECT_TRUE(status().startsWith("Please 'Find' and 'Load/Add' the 'Data' before plotting!"));
  // The note does not disable the x slider.
  EXPECT_TRUE(ws->figures().sliderx->isEnabled());
  pw->statusBar()->clearMessage();
  // Checking the legend box plots again, but on this path the status bar stays empty.
  ws->legcb->setChecked(true);
  EXPECT_TRUE(status().isEmpty());
}

TEST_F(PlotWindow, SelectedDrawsOneSliceEachWithCursorsInTheFixedOrder) {
  addMap(linearMap("lin"));
  setFields("3", "2");
  setMode(ws->singleMode);
  plot();
  EXPECT_EQ(status(), "Success!");

  // Left axes: the slice along x at y = 2 comes first, then the vertical cursor at x = 3; the
  // slice starts at x = 0, so its first value is 0 + 10·2 = 20.
  const auto left = ws->figures().axdyn->lines();
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0]->role(), LineRole::Data);
  EXPECT_EQ(left[0], ws->drawn().lineplotdyn);
  EXPECT_EQ(left[0]->ydata().front(), 20);
  EXPECT_EQ(left[1], ws->drawn().linedyn);
  EXPECT_EQ(left[1]->role(), LineRole::VerticalCursor);
  EXPECT_EQ(left[1]->xdata().front(), 3);
  // The y limits reach past the slice's own range of 20..30, to 19 below and 31.5 above.
  EXPECT_NEAR(ws->figures().axdyn->ylim().first, 19, 1e-12);
  EXPECT_NEAR(ws->figures().axdyn->ylim().second, 31.5, 1e-12);

  // Right axes: the slice along y at x = 3, whose first value is 3 + 10·0 = 3, then the cursor at
  // y = 2 and last the zero line.
  const auto right = ws->figures().axspec->lines();
  ASSERT_EQ(right.size(), 3u);
  EXPECT_EQ(right[0]->role(), LineRole::Data);
  EXPECT_EQ(right[0]->ydata().front(), 3);
  EXPECT_EQ(right[1], ws->drawn().linespec);
  EXPECT_EQ(right[1]->xdata().front(), 2);
  EXPECT_EQ(right[2], ws->drawn().linespec0);
  EXPECT_EQ(right[2]->role(), LineRole::ZeroLine);

  // The map axes hold only the two cursor lines; the map itself is counted in maps() and drawn
  // with 100 levels.
  const auto map = ws->figures().ax2D->lines();
  ASSERT_EQ(map.size(), 2u);
  EXPECT_EQ(map[0], ws->figures().line2Dx);
  EXPECT_EQ(map[1], ws->figures().line2Dy);
  ASSERT_EQ(ws->figures().ax2D->maps().size(), 1u);
  EXPECT_EQ(ws->figures().ax2D->maps()[0]->levels(), 100);
  EXPECT_EQ(ws->figures().ax2D->maps()[0]->colorMapName(), "jet");
  ASSERT_NE(ws->drawn().cb2D, nullptr);
  // The colour bar ticks run from 0 to the map's largest value, 10 + 10·5 = 60.
  EXPECT_EQ(ws->figures().c_map_ax->ticks(AxisWhich::Y), (std::vector<double>{0, 60}));

  EXPECT_EQ(ws->drawn().nd, QStringList{"lin"});
  EXPECT_EQ(ws->drawn().t, std::vector<double>{3});
  EXPECT_EQ(ws->drawn().w, std::vector<double>{2});
  // twr holds x min, x max, y min and y max of the data: 0..10 and 0..5.
  EXPECT_EQ(ws->drawn().twr, (std::vector<double>{0, 10, 0, 5}));
  // The x slider holds the field scaled to its integer range: 3 of 0..10 gives 300.
  EXPECT_EQ(ws->figures().sliderx->value(), 300);
  EXPECT_EQ(ws->figures().slidery->value(), 40);
  EXPECT_EQ(ws->drawn().legendtext_dyn, QStringList{"lin"});
  // The read-out at (3.2, 1.9) gives 23, the value at grid point (3, 2), not the 22.2 the formula
  // gives at that point.
  EXPECT_EQ(ws->figures().ax2D->formatCoord(3.2, 1.9), "x=3.2000 y=1.9000 z=23.00000");
}

// The map's read-out reads the map as drawn: a Load that replaces the data set leaves it reading
// the old values until the next plot, which reads the new ones.
TEST_F(PlotWindow, MapReadOutOutlivesItsDataSetAndFollowsTheNextPlot) {
  addMap(linearMap("lin"));
  setFields("3", "2");
  setMode(ws->singleMode);
  plot();
  ASSERT_EQ(status(), "Success!");
  // The same grid with every value doubled, stored under the same key in a fresh dictionary.
  const DataSet doubled = gridMap("lin", [](double x, double y) { return 2 * (x + 10 * y); });
  ws->d = DataDict();
  ws->d[doubled.a] = doubled;
  // Still 23, because the read-out keeps the values of the map as drawn.
  EXPECT_EQ(ws->figures().ax2D->formatCoord(3.2, 1.9), "x=3.2000 y=1.9000 z=23.00000");
  plot();
  ASSERT_EQ(status(), "Success!");
  // After the plot the read-out gives 2·23 = 46, and the colour bar top becomes 2·60 = 120.
  EXPECT_EQ(ws->figures().ax2D->formatCoord(3.2, 1.9), "x=3.2000 y=1.9000 z=46.00000");
  EXPECT_EQ(ws->figures().c_map_ax->ticks(AxisWhich::Y), (std::vector<double>{0, 120}));
}

TEST_F(PlotWindow, MultipleAtSingleXAndYTakesTheFirstYOfTheListForEveryDataSet) {
  addMap(linearMap("a"));
  // b doubles a, so at the same slice its values are twice those of a.
  addMap(gridMap("b", [](double x, double y) { return 2 * (x + 10 * y); }));
  fill(ws->dataList, {"a", "b"});
  // Two y values are listed, but this mode at one x and y uses only the first, 2, for both sets: a
  // starts at 20 and b at 40.
  fill(ws->yList, {"2", "5"});
  fill(ws->xList, {"3"});
  setFields("3", "2");
  setMode(ws->multD);
  plot();
  EXPECT_EQ(status(), "Success!");
  const auto left = dataLines(ws->figures().axdyn);
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0]->ydata().front(), 20);
  EXPECT_EQ(left[1]->ydata().front(), 40);
  // The right figure also gets one slice per data set.
  EXPECT_EQ(dataLines(ws->figures().axspec).size(), 2u);
}

TEST_F(PlotWindow, SingleAtMultipleDrawsEveryValueOfEveryDataSetOnTheWheel) {
  addMap(linearMap("a"));
  addMap(linearMap("b"));
  fill(ws->dataList, {"a", "b"});
  // Two sets times three y values give six slices.
  fill(ws->yList, {"1", "2", "3"});
  fill(ws->xList, {"4"});
  ws->impw()->ylabel->setText("Delay (ps)");
  // With rgbcol checked, slice k of six takes the wheel colour h2rgb(k/6), as the loop below
  // checks.
  ws->rgbcol->setChecked(true);
  ws->legcb->setChecked(true);
  setFields("3", "2");
  setMode(ws->multXY);
  plot();
  EXPECT_EQ(status(), "Success!");
  const auto left = dataLines(ws->figures().axdyn);
  ASSERT_EQ(left.size(), 6u);
  for (int k = 0; k < 6; ++k) {
    const Rgb c = h2rgb(k / 6.0);
    EXPECT_NEAR(left[size_t(k)]->color().redF(), c[0], 1e-3) << k;
    EXPECT_NEAR(left[size_t(k)]->color().greenF(), c[1], 1e-3) << k;
  }
  ASSERT_EQ(ws->drawn().legendtext_dyn.size(), 6);
  // The legend text ends with the y value to one decimal and a unit matching the y label: y = 1
  // gives @1.0ps.
  EXPECT_TRUE(ws->drawn().legendtext_dyn[0].endsWith("@1.0ps")) << ws->drawn().legendtext_dyn[0].toStdString();
  ASSERT_NE(ws->figures().axdyn->currentLegend(), nullptr);
  EXPECT_EQ(ws->figures().axdyn->currentLegend()->texts().size(), 6);
}

TEST_F(PlotWindow, MatchedModeWithAnEmptyDataListWarnsAndStillSucceeds) {
  addMap(linearMap("a"));
  setFields("3", "2");
  setMode(ws->matchD);
  QString seen;
  // Answers the next message box and stores its text in seen, so plot() can run to its end.
  kvtest::answerNextMessageBox({}, &seen);
  plot();
  EXPECT_TRUE(seen.startsWith("Match mode: Make sure equal number of")) << seen.toStdString();
  EXPECT_EQ(status(), "Success!");
  // No slices come from the empty list, yet the map is still drawn.
  EXPECT_TRUE(dataLines(ws->figures().axdyn).empty());
  EXPECT_EQ(ws->figures().ax2D->maps().size(), 1u);
}

// Fields the sliders cannot take end the plot with a red note naming the field.
TEST_F(PlotWindow, BadFieldsEndThePlotWithANoteNamingTheField) {
  addMap(linearMap("a"));
  struct Case {
    QString x, xmin, named;
  };
  // abc is no number and zero fails the x min field; 1e300 parses but is too large for the slider,
  // so the note still names x.
  const Case cases[] = {{"abc", "0", "\"x\""}, {"3", "zero", "\"x min\""}, {"1e300", "0", "\"x\""}};
  for (const Case& c : cases) {
    // The third field is x min, and y stays 2 in every case.
    setFields(c.x, "2", c.xmin);
    plot();
    EXPECT_TRUE(status().contains(c.named)) << status().toStdString();
    EXPECT_NE(status(), "Success!");
  }
}

TEST_F(PlotWindow, DescendingXDataGetAnOrderedSliderAndAWorkingSlice) {
  DataSet s = linearMap("desc");
  // Reversing t and the columns of d together keeps z = x + 10y at each x, so only the order of x
  // changes.
  s.t = s.t.reverse().eval();
  s.d = s.d.rowwise().reverse().eval();
  addMap(s);
  // x min 10 and x max 0 are given in falling order as well.
  setFields("3", "2", "10", "0");
  plot();
  EXPECT_EQ(status(), "Success!");
  // The slider is still 0..1000 with x = 3 at 300, so its range does not follow the order of the
  // data.
  EXPECT_EQ(ws->figures().sliderx->minimum(), 0);
  EXPECT_EQ(ws->figures().sliderx->maximum(), 1000);
  EXPECT_EQ(ws->figures().sliderx->value(), 300);
  ASSERT_EQ(dataLines(ws->figures().axdyn).size(), 1u);
  // The slice keeps all 11 x points, and the x limits start from the x min field, 10.
  EXPECT_EQ(dataLines(ws->figures().axdyn)[0]->xdata().size(), 11u);
  EXPECT_EQ(ws->figures().axdyn->xlim().first, 10);
}

TEST_F(PlotWindow, HeldLinesStayAndTheLegendNamesOnlyThisPlotsLines) {
  ws->legcb->setChecked(true);  // before the data: the legend box plots as well
  addMap(linearMap("first"));
  addMap(linearMap("second"));
  // Only the left figure keeps its lines between plots.
  ws->figures().optsDynW->holdcb->setChecked(true);
  ws->dataBox->setCurrentIndex(0);
  setFields("3", "2");
  plot();
  ws->dataBox->setCurrentIndex(1);
  plot();
  const auto lines = ws->figures().axdyn->lines();
  ASSERT_EQ(lines.size(), 4u);  // first slice and cursor, second slice and cursor
  const Legend* lg = ws->figures().axdyn->currentLegend();
  ASSERT_NE(lg, nullptr);
  // The legend names only the second set and points at its slice, lines[2], not at the held first
  // slice.
  EXPECT_EQ(lg->texts(), QStringList{"second"});
  ASSERT_EQ(lg->entryLines().size(), 1u);
  EXPECT_EQ(lg->entryLines()[0], lines[2]);
  // The right figure was not held: one slice, its cursor and the zero line.
  EXPECT_EQ(ws->figures().axspec->lines().size(), 3u);
}

TEST_F(PlotWindow, AShortColourListHandsTheRestToTheWheel) {
  addMap(linearMap("a"));
  addMap(linearMap("b"));
  addMap(linearMap("c"));
  fill(ws->dataList, {"a", "b", "c"});
  fill(ws->yList, {"2"});
  fill(ws->xList, {"3"});
  // One custom colour, pure blue, for three slices.
  ws->figures().clxdlgL->cListItems = {{0, 0, 1}};
  ws->figures().clrCbdyn->setChecked(true);
  setFields("3", "2");
  setMode(ws->multD);
  plot();
  EXPECT_EQ(status(), "Success!");
  const auto left = dataLines(ws->figures().axdyn);
  ASSERT_EQ(left.size(), 3u);
  EXPECT_EQ(left[0]->color(), QColor(0, 0, 255));
  // The wheel takes over from the second slice at i/3, counting all three lines and not only the
  // two without a custom colour.
  for (int i = 1; i < 3; ++i) {
    const Rgb c = h2rgb(i / 3.0);
    EXPECT_NEAR(left[size_t(i)]->color().blueF(), c[2], 1e-3);
    EXPECT_NEAR(left[size_t(i)]->color().redF(), c[0], 1e-3);
  }
}

TEST_F(PlotWindow, ReversingFormulaAndMirrorDrawAscendingWithoutGaps) {
  addMap(gridMap("f", [](double x, double y) { return x + 10 * y; }));
  // x runs 1..11 so that 1240/x stays finite for every point.
  ws->d["f"].t = Eigen::ArrayXd::LinSpaced(11, 1, 11);
  setFields("3", "2", "1", "11");
  ws->fxcb->setChecked(true);
  // The formula maps x 1..11 onto 1240/11 ≈ 112.7 up to 1240, falling as x rises.
  fill(ws->fxList, {"1240/x"});
  plot();
  EXPECT_EQ(status(), "Success!");
  const auto [lo, hi] = ws->figures().ax2D->xlim();
  EXPECT_NEAR(lo, 1240.0 / 11, 1e-9);
  EXPECT_NEAR(hi, 1240, 1e-9);
  const auto left = dataLines(ws->figures().axdyn);
  ASSERT_EQ(left.size(), 1u);
  // Although the formula reverses the order, the slice is drawn with ascending x.
  EXPECT_TRUE(std::is_sorted(left[0]->xdata().begin(), left[0]->xdata().end()));
  ws->figures().fig2D->savePng(QDir(home.path()).filePath("formula_map.png"));

  ws->fxcb->setChecked(false);
  ws->figures().opts2DW->mirrorX->setChecked(true);
  // Mirroring the x range 2..10 gives limits -10..10, with no data between -2 and 2.
  setFields("3", "2", "2", "10");
  plot();
  EXPECT_EQ(ws->figures().ax2D->xlim().first, -10);
  EXPECT_EQ(ws->figures().ax2D->xlim().second, 10);
  // The gap between -2 and 2 is bridged by the contour: the centre pixel is painted.
  const QImage img = ws->figures().fig2D->toImage();
  // dataToPixel turns the data point x = 0, y = 2.5 into the image pixel that is sampled.
  const QPointF centre = ws->figures().ax2D->dataToPixel(0, 2.5);
  const QColor c = img.pixelColor(centre.toPoint());
  EXPECT_NE(c, QColor(Qt::white));
  ws->figures().fig2D->savePng(QDir(home.path()).filePath("mirror_map.png"));
  // KV_KEEP_SHOTS names a directory that both pictures are copied to.
  if (qEnvironmentVariableIsSet("KV_KEEP_SHOTS")) {
    QFile::copy(QDir(home.path()).filePath("formula_map.png"), qEnvironmentVariable("KV_KEEP_SHOTS") + "/formula_map.png");
    QFile::copy(QDir(home.path()).filePath("mirror_map.png"), qEnvironmentVariable("KV_KEEP_SHOTS") + "/mirror_map.png");
  }
}

TEST_F(PlotWindow, MapMaximumIsDarkRedInTheDefaultStyle) {
  addMap(linearMap("a"));
  setFields("3", "2");
  plot();
  const QImage img = ws->figures().fig2D->toImage();
  // The largest z sits at x = 10, y = 5: the top right corner of the map.
  const QPointF corner = ws->figures().ax2D->dataToPixel(9.95, 4.97);
  const QColor c = img.pixelColor(corner.toPoint());
  // Dark red: red between 100 and 180, green and blue below 30.
  EXPECT_GT(c.red(), 100);
  EXPECT_LT(c.red(), 180);
  EXPECT_LT(c.green(), 30);
  EXPECT_LT(c.blue(), 30);
}

TEST_F(PlotWindow, DarkStyleRebuildsBlackFiguresAndComesBack) {
  PlotCanvas* before = ws->figures().m2D;
  ws->darkCheck->setChecked(true);
  // Toggling the dark box builds a new canvas and plots at once, which gives the same empty-data
  // note as a plain plot.
  EXPECT_NE(ws->figures().m2D, before);
  EXPECT_TRUE(status().startsWith("Please 'Find'"));
  EXPECT_TRUE(ws->figures().sliderx->isEnabled());
  EXPECT_EQ(ws->drawn().contStyleToUse, "dark_background");
  for (Figure* f : {ws->figures().fig2D, ws->figures().figdyn, ws->figures().figspec}) {
    const QImage img = f->toImage();
    // Pixel (2, 2) lies in the figure background, which is black in this style.
    EXPECT_EQ(img.pixelColor(2, 2), QColor(Qt::black));
    EXPECT_EQ(f->style().name, "dark_background");
  }
  // The rebuilt toolbar keeps the NavigationToolbar_new class.
  EXPECT_NE(qobject_cast<NavigationToolbar_new*>(ws->figures().m2DTlb), nullptr);

  addMap(linearMap("a"));
  setFields("3", "2");
  plot();
  // The dark style draws the map with twilight; turning it off brings back jet and the axes colour
  // k, with still exactly one map.
  EXPECT_EQ(ws->figures().ax2D->maps()[0]->colorMapName(), "twilight");
  ws->darkCheck->setChecked(false);
  EXPECT_EQ(ws->figures().fig2D->style().name, "default");
  EXPECT_EQ(ws->drawn().axcolor2D, "k");
  ASSERT_EQ(ws->figures().ax2D->maps().size(), 1u);
  EXPECT_EQ(ws->figures().ax2D->maps()[0]->colorMapName(), "jet");
}

TEST_F(PlotWindow, NormalisingFieldThatIsNoNumberFailsWithTheRedNote) {
  addMap(linearMap("a"));
  setFields("3", "2");
  // The normalising field gets text that is no number.
  ws->xnormValue->setText("n/a");
  plot();
  EXPECT_EQ(status(),
            "Make sure that the data loaded with correct preset! (the field \"x norm\" does not hold a number: \"n/a\")");
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

TEST_F(PlotWindow, XYModeHandsTheCurvesToTheChosenFigureOnly) {
  // click switches the preset to XY data, and the check confirms that it took.
  ws->impw()->xy->click();
  ASSERT_TRUE(ws->impw()->xy->isChecked());
  Eigen::ArrayXd x = Eigen::ArrayXd::LinSpaced(50, 0, 10);
  Eigen::ArrayXd y = x.sin();
  // A 50-point sine curve over 0..10 is put straight into the data dictionary and the data box.
  ws->d["c"] = DataSet::curve("c", x, y);
  ws->dataBox->addItem("c");
  // Fields in order: x, y, x min, x max, y min, y max.
  setFields("0", "0", "0", "10", "-1", "1");
  kvtest::chooseEntry(ws->graphsel, "plot right");
  plot();
  EXPECT_EQ(status(), "Success!");
  EXPECT_EQ(dataLines(ws->figures().axspec).size(), 1u);
  EXPECT_TRUE(ws->figures().axdyn->lines().empty());
  // xyr records the x and y limits taken from the fields.
  EXPECT_EQ(ws->drawn().xyr, (std::vector<double>{0, 10, -1, 1}));

  // The rebuilt map of an XY workspace carries no ticks, labels or colour bar decoration.
  ws->darkCheck->setChecked(true);
  // Drawing lays out the rebuilt map before its labels are read.
  ws->figures().fig2D->draw();
  EXPECT_TRUE(ws->figures().ax2D->xlabel().isEmpty());
  EXPECT_TRUE(ws->figures().c_map_ax->ylabel().isEmpty());
  // Unlike in a map workspace, the x slider is disabled here.
  EXPECT_FALSE(ws->figures().sliderx->isEnabled());
}

}  // namespace
}  // namespace kv
