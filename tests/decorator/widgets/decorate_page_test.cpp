/*
 * Drives the plot-decorator page of a project window through its widgets and checks the figure,
 * lists, fields and status bar that result. The fixture builds a fresh projectWindow for each test
 * and keeps raw pointers to its core workspace, that workspace's decorate area and the decorator
 * page. Most tests load a synthetic data set into the area's data map, pick curve rows and press
 * submit, then read the drawn lines from the main axes. The tests cover aspect-ratio sizing,
 * section toggles, the per-curve colour, marker, range and formula lists, background and
 * normalisation, legend, limits, title and label, font and marker passes, redraw counts, the
 * layout of the built-in look, and the SVG copy. One test outside the fixture checks
 * calculate_aspect alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QStatusBar>
#include <QSplitter>
#include <QTest>
#include <QAction>

#include "app/project_window.h"
#include "app/tab_window.h"
#include "common/errors.h"
#include "common/paths.h"
#include "decorator/decor_draw.h"
#include "decorator/decor_reader.h"
#include "decorator/widgets/decorate_area.h"
#include "decorator/widgets/plot_decorator.h"
#include "plotting/widgets/navigation_toolbar_new.h"
#include "plotting/widgets/new_figure.h"
#include "plotting/colour_wheel.h"
#include "plotting/figure/figure.h"
#include "plotting/widgets/navigation_toolbar_new.h"
#include "tests/support/fresh_home.h"
#include "tests/support/gui_helpers.h"
#include "workspace/core_window.h"

namespace kv {
namespace {

// The same key is used for the area's data map and for the only dataBox entry, so the page finds
// the stored set when that entry is added.
const QString kKey = QStringLiteral("run     /data");

// Copies the list into an Eigen array of the same length in list order, so arr({0, 1, 2}) gives
// [0, 1, 2].
Eigen::ArrayXd arr(std::initializer_list<double> v) {
  Eigen::ArrayXd a(static_cast<Eigen::Index>(v.size()));
  Eigen::Index i = 0;
  for (double d : v) a[i++] = d;
  return a;
}

// Each test gets its own window, so widget state from one test never carries into the next.
class DecoratePage : public ::testing::Test {
 public:
  // A fatal ASSERT here stops the test body from running, so the tests can dereference ws and page
  // without checking them.
  void SetUp() override {
    pw = std::make_unique<projectWindow>(qApp, nullptr, QStringLiteral("Project"));
    ws = pw->tbw->wdg;
    ASSERT_NE(ws, nullptr);
    area = &ws->decorate();
    page = ws->decorate().page();
    ASSERT_NE(page, nullptr);
  }
  // Destroying the window also destroys everything that ws, area and page point to, so those
  // pointers are only valid between SetUp and TearDown.
  void TearDown() override { pw.reset(); }

  // A file of `curves` curves titled A, B, C, ...: x = 0..4, y of curve k = (k + 1) * (1..5).
  void loadCurves(int curves) {
    DecorDataSet set;
    set.a = kKey;
    for (int k = 0; k < curves; ++k) {
      set.xAll.push_back(arr({0, 1, 2, 3, 4}));
      set.yAll.push_back(arr({1, 2, 3, 4, 5}) * (k + 1));
      // Two titles are appended for each curve, the letter and then an empty string.
      set.plotTitles << QString(QChar('A' + k)) << QString();
    }
    set.xyLabels = {QStringLiteral("X"), QStringLiteral("Y")};
    // The set has to be in the data map before the dataBox entry is added, because adding the
    // entry is what fills rcList, as the count check below shows.
    ws->decorate().dDec()[kKey] = set;
    // Clearing first makes kKey the only entry, so it becomes the current one.
    page->dataBox->clear();
    page->dataBox->addItem(kKey);
    ASSERT_EQ(page->rcList->count(), curves);
  }
  // The old selection is cleared before the new rows are picked, and the draw is started through
  // submit. An empty list draws with no row selected.
  void select(std::initializer_list<int> rows) {
    page->rcList->clearSelection();
    for (int r : rows) page->rcList->item(r)->setSelected(true);
    page->submitButton->click();
  }
  QString status() const { return kvtest::lastStatus(pw->statusBar()); }
  // These are the lines on the main axes after the latest draw.
  std::vector<Line*> lines() const { return page->axMain->lines(); }
  // Replaces the list's items, so slot k of the list is texts[k].
  void addItems(QListWidget* list, const QStringList& texts) {
    list->clear();
    list->addItems(texts);
  }

  // Owns the whole window. The three pointers below are not owned and point into it.
  std::unique_ptr<projectWindow> pw;
  coreWindow* ws = nullptr;
  decorateArea* area = nullptr;
  plotDecorator* page = nullptr;
};

TEST_F(DecoratePage, BuildsCanvasToolbarCopyButtonAndStartSizes) {
  const QRect screen = qApp->primaryScreen()->geometry();
  EXPECT_EQ(page->windowTitle(), QStringLiteral("Plot Decorator"));
  ASSERT_NE(page->mainfigcanvas, nullptr);
  EXPECT_EQ(page->mMain, page->mainfigcanvas);
  EXPECT_EQ(page->findChild<PlotCanvas*>(QStringLiteral("mainfigcanvas")), page->mainfigcanvas);
  EXPECT_DOUBLE_EQ(page->mMain->figure->dpi(), 150);
  // The toolbar is capped at 3% of the screen height. On a 1080-pixel screen that is 32.
  EXPECT_LE(page->mainTlb->maximumHeight(), static_cast<int>(screen.height() * 0.03));
  EXPECT_EQ(page->cpmainbtn->text(), QStringLiteral("C"));
  EXPECT_EQ(page->cpmainbtn->toolTip(), QStringLiteral("Press to Copy to Clipboard"));
  EXPECT_EQ(page->filesLoc->itemText(0), makeFolderinDocuments(QStringLiteral("Data")));
  // After its workspace is built, fW holds the height of the right slice-figure frame.
  EXPECT_EQ(page->fW->value(), ws->frameSpec->height());
  // The start height is screen height * 0.517 / 1.25. On a 1080-pixel screen that is 558.36 /
  // 1.25, which gives 446.
  EXPECT_EQ(page->fH->value(), static_cast<int>(screen.height() * 0.517 / 1.25));
}

// The ratio is reduced by the greatest common divisor: 1920:1080 has divisor 120 and gives 16:9,
// and 1200:800 has divisor 400 and gives 3:2. 887 and 446 share no factor, so 887:446 stays as it
// is. A zero height gives divisor 600, so 600:0 becomes 1:0. Both sides zero throws Error.
TEST(DecorateAspect, ReducedRatios) {
  struct Case {
    long long w, h;
    const char* text;
  };
  for (const Case& c : {Case{1920, 1080, "16:9"}, Case{1200, 800, "3:2"}, Case{887, 446, "887:446"},
                        Case{600, 0, "1:0"}})
    EXPECT_EQ(decorateArea::calculate_aspect(c.w, c.h), QString::fromLatin1(c.text));
  EXPECT_THROW(decorateArea::calculate_aspect(0, 0), Error);
}

// With the ratio kept, moving one size sets the other from wAspect:hAspect. A width of 900 at 3:2
// gives 900 * 2 / 3 = 600, and 401 gives 267.33, shown as 267.
TEST_F(DecoratePage, KeptRatioSetsTheOtherSize) {
  page->keepRatio->setChecked(true);
  page->wAspect->setText(QStringLiteral("3"));
  page->hAspect->setText(QStringLiteral("2"));
  area->splitterMoved(page->fW, 900, QStringLiteral("width"));
  EXPECT_EQ(page->fW->value(), 900);
  EXPECT_EQ(page->fH->value(), 600);
  area->splitterMoved(page->fW, 401, QStringLiteral("width"));
  EXPECT_EQ(page->fH->value(), 267);

  // A zero height part stops the height step after fH took its value; the width step gives 0.
  page->hAspect->setText(QStringLiteral("0"));
  area->splitterMoved(page->fH, 500, QStringLiteral("height"));
  EXPECT_EQ(page->fH->value(), 500);
  EXPECT_EQ(page->fW->value(), 401);
  // The height part is now 0, so the width step gives 700 * 0 / 3 = 0.
  area->splitterMoved(page->fW, 700, QStringLiteral("width"));
  EXPECT_EQ(page->fH->value(), 0);

  // The width part is not a number, so fW still takes 800 while fH stays at 0.
  page->wAspect->setText(QStringLiteral("x"));
  area->splitterMoved(page->fW, 800, QStringLiteral("width"));
  EXPECT_EQ(page->fW->value(), 800);
  EXPECT_EQ(page->fH->value(), 0);
}

// Without a kept ratio, each move rewrites the aspect fields as the reduced fW:fH. 1200 by 800
// gives 3:2, and 887 by 446 cannot be reduced.
TEST_F(DecoratePage, FreeRatioRewritesTheAspectFields) {
  page->keepRatio->setChecked(false);
  page->fH->setValue(800);
  area->splitterMoved(page->fW, 1200, QStringLiteral("width"));
  EXPECT_EQ(page->wAspect->text(), QStringLiteral("3"));
  EXPECT_EQ(page->hAspect->text(), QStringLiteral("2"));
  page->fW->setValue(887);
  area->splitterMoved(page->fH, 446, QStringLiteral("height"));
  EXPECT_EQ(page->wAspect->text(), QStringLiteral("887"));
  EXPECT_EQ(page->hAspect->text(), QStringLiteral("446"));
}

TEST_F(DecoratePage, ChosenRatioWithoutKeepingOnlyRefreshesFromTheFrame) {
  // The page is shown and events are processed so that framePlot has real geometry to copy.
  page->show();
  QApplication::processEvents();
  page->keepRatio->setChecked(false);
  // The chosen 16:9 is not applied. fW and fH take the frame's current size, and the fields take
  // that size's reduced ratio.
  kvtest::chooseEntry(page->ratioBox, QStringLiteral("16:9"));
  const int w = page->framePlot->width(), h = page->framePlot->height();
  EXPECT_EQ(page->fW->value(), w);
  EXPECT_EQ(page->fH->value(), h);
  const QStringList reduced = decorateArea::calculate_aspect(w, h).split(QLatin1Char(':'));
  EXPECT_EQ(page->wAspect->text(), reduced[0]);
  EXPECT_EQ(page->hAspect->text(), reduced[1]);

  // With the ratio kept the figure takes it: the height follows the frame's width.
  page->keepRatio->setChecked(true);
  // With keepRatio checked, the chosen entry itself is split into the two aspect fields.
  kvtest::chooseEntry(page->ratioBox, QStringLiteral("2:1"));
  EXPECT_EQ(page->wAspect->text(), QStringLiteral("2"));
  EXPECT_EQ(page->hAspect->text(), QStringLiteral("1"));
}

TEST_F(DecoratePage, TypedWidthWaitsForTheNextResize) {
  page->resize(1400, 900);
  page->show();
  QApplication::processEvents();
  // Records the first pane's width before the typed width arrives. value(0) gives 0 if the
  // splitter had no sizes.
  const int before = page->mainSplitter->sizes().value(0);
  // Typing a width does not move the splitter by itself. Only the next resize of the page applies
  // it.
  page->fW->setValue(before - 100);
  QApplication::processEvents();
  EXPECT_EQ(page->mainSplitter->sizes().value(0), before);
  page->resize(1450, 900);
  QApplication::processEvents();
  // The second pane gets the frame's size less the first, so the splitter's own margins and
  // handle are shared out between the panes.
  EXPECT_NEAR(page->mainSplitter->sizes().value(0), before - 100, 2);
  // After the same resize, the plot splitter's first pane follows fH.
  EXPECT_NEAR(page->plotSplitter->sizes().value(0), page->fH->value(), 2);
}

// Each section checkbox shows or hides its own frame. allcb drives only the fonts, labels and
// colours sections, and unticking it also unticks their boxes.
TEST_F(DecoratePage, SectionsFollowTheirBoxesAndAllTogglesThree) {
  page->fontscb->setChecked(true);
  EXPECT_FALSE(page->fonts->isHidden());
  page->fontscb->setChecked(false);
  EXPECT_TRUE(page->fonts->isHidden());
  page->misccb->setChecked(true);
  EXPECT_FALSE(page->misc->isHidden());

  page->allcb->setChecked(true);
  for (QWidget* w : {page->fonts, page->labels, page->colorsFrame}) EXPECT_FALSE(w->isHidden());
  // These states are recorded so the test can show that allcb leaves these two sections as they
  // were.
  const bool imports = page->imports->isHidden(), decorations = page->decorations->isHidden();
  page->allcb->setChecked(false);
  for (QWidget* w : {page->fonts, page->labels, page->colorsFrame}) EXPECT_TRUE(w->isHidden());
  for (QCheckBox* b : {page->fontscb, page->labelscb, page->colorscb}) EXPECT_FALSE(b->isChecked());
  EXPECT_EQ(page->imports->isHidden(), imports);
  EXPECT_EQ(page->decorations->isHidden(), decorations);
  EXPECT_FALSE(page->misc->isHidden());
}

// Curves with no item in cList fall back to the hue of k / 3 for curve k of three.
TEST_F(DecoratePage, CustomColoursFallBackToHues) {
  loadCurves(3);
  page->custColors->setChecked(true);
  addItems(page->cList, {QStringLiteral("(255.0-0.0-0.0)")});
  select({0, 1, 2});
  const auto l = lines();
  ASSERT_EQ(l.size(), 3u);
  // The first item gives red, because each number is divided by 255.
  EXPECT_EQ(l[0]->color(), QColor::fromRgbF(1, 0, 0));
  for (int k : {1, 2}) {
    const Rgb hue = h2rgb(k / 3.0);
    EXPECT_EQ(l[static_cast<size_t>(k)]->color(), QColor::fromRgbF(hue[0], hue[1], hue[2])) << k;
  }
  // plotDecLines keeps one entry for each drawn curve.
  EXPECT_EQ(ws->decorate().plotDecLines.size(), 3);

  // A colour of numbers out of range ends the draw at that curve; the lines before it stay, and the
  // red note says why.
  addItems(page->cList, {QStringLiteral("(0-0-255)"), QStringLiteral("(0-0-300)")});
  // The first colour is valid and draws curve 0. The 300 in the second one stops the draw at curve
  // 1.
  select({0, 1, 2});
  EXPECT_EQ(lines().size(), 1u);
  EXPECT_EQ(status(), QStringLiteral("A colour number is outside 0 to 255"));
  EXPECT_TRUE(pw->statusBar()->styleSheet().contains(QStringLiteral("color:red;")));
}

// Rows 2 and 3 are selected, so slot 0 of every list applies to row 2 (curve C) and slot 1 applies
// to row 3.
TEST_F(DecoratePage, SlotsFollowTheSelectionNotTheRow) {
  loadCurves(4);
  page->custColors->setChecked(true);
  page->custMarkers->setChecked(true);
  page->xrCb->setChecked(true);
  page->fxcb->setChecked(true);
  page->fycb->setChecked(true);
  addItems(page->cList, {QStringLiteral("(0-0-255)"), QStringLiteral("(0-255-0)")});
  // "s_and_--" is split at "_and_" into the marker s and the line style "--".
  addItems(page->mList, {QStringLiteral("s_and_--"), QStringLiteral("x")});
  addItems(page->xrList, {QStringLiteral("1,3")});
  addItems(page->fxList, {QStringLiteral("x*2")});
  // The second formula does not parse, yet slot 1's y comes back as row 3's own 4, 8, ..., 20.
  addItems(page->fyList, {QStringLiteral("y+1"), QStringLiteral("not a formula(")});
  select({2, 3});
  const auto l = lines();
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[0]->label(), QStringLiteral("C"));
  EXPECT_EQ(l[0]->color(), QColor::fromRgbF(0, 0, 1));
  EXPECT_EQ(l[1]->color(), QColor::fromRgbF(0, 1, 0));
  EXPECT_EQ(l[0]->marker(), QChar('s'));
  EXPECT_EQ(l[0]->lineStyle(), QStringLiteral("--"));
  // An item without "_and_" gives circles and a solid line.
  EXPECT_EQ(l[1]->marker(), QChar('o'));
  EXPECT_EQ(l[1]->lineStyle(), QStringLiteral("-"));
  // Slot 0: cut to 1..3, x doubled, y + 1. Slot 1: no range item, so the extent of row 1.
  EXPECT_EQ(l[0]->xdata(), (std::vector<double>{2, 4, 6}));
  // Row 2's y is 3 * (1..5). Keeping x from 1 to 3 leaves 6, 9, 12, and adding 1 gives 7, 10, 13.
  EXPECT_EQ(l[0]->ydata(), (std::vector<double>{7, 10, 13}));
  EXPECT_EQ(l[1]->xdata(), (std::vector<double>{0, 1, 2, 3, 4}));
  EXPECT_EQ(l[1]->ydata(), (std::vector<double>{4, 8, 12, 16, 20}));
}

// A minimum of 3 above a maximum of 1 keeps no points.
TEST_F(DecoratePage, RangeBackgroundAndNormalisation) {
  loadCurves(1);
  page->custcb->setChecked(true);
  page->xlimcb->setChecked(true);
  page->xminValue->setText(QStringLiteral("3"));
  page->xmaxValue->setText(QStringLiteral("1"));
  page->xbgValue->setText(QStringLiteral("0"));
  select({0});
  EXPECT_TRUE(lines().at(0)->xdata().empty());

  page->xminValue->setText(QStringLiteral("0"));
  page->xmaxValue->setText(QStringLiteral("4"));
  select({0});
  // The background text "0" leaves y as it is.
  EXPECT_EQ(lines().at(0)->ydata(), (std::vector<double>{1, 2, 3, 4, 5}));
  page->xbgValue->setText(QStringLiteral("0.0"));
  select({0});
  // "0.0" takes the y at x = 0, which is 1, off every point.
  EXPECT_EQ(lines().at(0)->ydata(), (std::vector<double>{0, 1, 2, 3, 4}));
  page->xbgValue->setText(QStringLiteral("0,4"));
  select({0});
  // "0,4" takes 3 off every point, giving -2 to 2.
  EXPECT_EQ(lines().at(0)->ydata(), (std::vector<double>{-2, -1, 0, 1, 2}));

  page->xbgValue->setText(QStringLiteral("0"));
  // The background is back to "0", so only the normalisation changes y.
  page->xnormcb->setChecked(true);
  page->xnormValue->setText(QStringLiteral("0"));
  select({0});
  // A norm point of "0" divides by the largest y, 5: 1..5 becomes 0.2..1.0.
  EXPECT_EQ(lines().at(0)->ydata(), (std::vector<double>{0.2, 0.4, 0.6, 0.8, 1.0}));
  page->xnormValue->setText(QStringLiteral("1"));
  select({0});
  // A norm point of "1" divides by the y at x = 1, which is 2: 1..5 becomes 0.5..2.5.
  EXPECT_EQ(lines().at(0)->ydata(), (std::vector<double>{0.5, 1, 1.5, 2, 2.5}));

  // A field that is not a number ends the draw before any line.
  page->xnormValue->setText(QStringLiteral("one"));
  select({0});
  EXPECT_TRUE(lines().empty());
  // The message names the field and repeats its text.
  EXPECT_EQ(status(), QStringLiteral("The field xnormValue does not hold a number: one"));
}

TEST_F(DecoratePage, FinishingStepsLegendLimitsTitleAndLabel) {
  loadCurves(3);
  page->titlecb->setChecked(true);
  page->title->setText(QStringLiteral("Kept"));
  page->legendscb->setChecked(true);
  // The empty middle entry is dropped, so the legend holds only "one" and "three".
  page->legends->setText(QStringLiteral("one,,three"));
  page->labelcb->setChecked(true);
  page->figLabel->setText(QStringLiteral("(a)"));
  page->ylimcb->setChecked(true);
  page->yminValue->setText(QStringLiteral("-1"));
  page->ymaxValue->setText(QStringLiteral("20"));
  select({0, 1, 2});
  ASSERT_EQ(lines().size(), 3u);
  ASSERT_NE(page->axMain->currentLegend(), nullptr);
  EXPECT_EQ(page->axMain->currentLegend()->texts(), (QStringList{"one", "three"}));
  EXPECT_EQ(page->axMain->title(), QStringLiteral("Kept"));
  EXPECT_EQ(page->axMain->ylim(), (std::pair<double, double>{-1, 20}));
  ASSERT_EQ(page->axMain->texts().size(), 1u);
  // The figure label is the only text on the axes, and the area keeps a pointer to it as ann.
  EXPECT_EQ(area->ann, page->axMain->texts().front());
  EXPECT_EQ(area->ann->text(), QStringLiteral("(a)"));
  // The label starts loc1Coef and loc2Coef half-percents left of and above the view's top left.
  const auto [x0, x1] = page->axMain->xlim();
  EXPECT_DOUBLE_EQ(area->ann->position().x(), x0 - (x1 - x0) * page->loc1Coef->value() / 200.0);
  // The top of the view is 20 and its span is 20 - (-1) = 21, so the label sits coef / 200 of that
  // span above the top.
  EXPECT_DOUBLE_EQ(area->ann->position().y(), 20 + 21 * page->loc2Coef->value() / 200.0);

  // A NaN limit is refused: the view stays as the scaling gave it.
  page->ymaxValue->setText(QStringLiteral("nan"));
  select({0});
  EXPECT_NE(page->axMain->ylim().second, 20);
  // The refused limit does not add a second label.
  EXPECT_EQ(page->axMain->texts().size(), 1u);

  // No row selected: the axes are emptied and the finishing steps still run.
  select({});
  EXPECT_TRUE(lines().empty());
  EXPECT_EQ(page->axMain->title(), QStringLiteral("Kept"));
  EXPECT_EQ(page->axMain->texts().size(), 1u);

  // Unticking the title or legend box clears it straight away, without a new submit.
  page->titlecb->setChecked(false);
  EXPECT_TRUE(page->axMain->title().isEmpty());
  page->legendscb->setChecked(false);
  EXPECT_EQ(page->axMain->currentLegend(), nullptr);
}

TEST_F(DecoratePage, MarkerPassSizesAndCustomMarkersKept) {
  loadCurves(2);
  // Each spin value is scaled for the lines. 10 gives a marker size of 3.5, an edge width of 0.5
  // and a line width of 1, which is 0.35, 0.05 and 0.1 per step.
  page->mS->setValue(10);
  page->mE->setValue(10);
  page->mL->setValue(10);
  page->marker->setCurrentText(QStringLiteral("s"));
  page->markerLine->setCurrentText(QStringLiteral(":"));
  page->markerFilled->setCurrentText(QStringLiteral("none"));
  select({0, 1});
  for (Line* l : lines()) {
    EXPECT_DOUBLE_EQ(l->markerSize(), 3.5);
    EXPECT_DOUBLE_EQ(l->markerEdgeWidth(), 0.5);
    EXPECT_DOUBLE_EQ(l->lineWidth(), 1);
    EXPECT_EQ(l->marker(), QChar('s'));
    EXPECT_EQ(l->lineStyle(), QStringLiteral(":"));
    EXPECT_EQ(l->fillStyle(), QStringLiteral("none"));
  }
  // Changing the edge width remakes the lines in their order.
  page->mE->setValue(20);
  ASSERT_EQ(lines().size(), 2u);
  EXPECT_EQ(lines()[0]->label(), QStringLiteral("A"));
  EXPECT_EQ(lines()[1]->label(), QStringLiteral("B"));
  EXPECT_DOUBLE_EQ(lines()[0]->markerEdgeWidth(), 1);
  EXPECT_EQ(ws->decorate().plotDecLines.size(), 2);
  // plotDecLines follows the remade lines in the same order.
  EXPECT_EQ(ws->decorate().plotDecLines[0], lines()[0]);

  // A custom marker item outlives a later change of the marker box. The size still follows mS: 20
  // * 0.35 = 7.
  page->custMarkers->setChecked(true);
  addItems(page->mList, {QStringLiteral("D_and_-.")});
  select({0});
  page->marker->setCurrentText(QStringLiteral("x"));
  page->mS->setValue(20);
  EXPECT_EQ(lines()[0]->marker(), QChar('D'));
  EXPECT_EQ(lines()[0]->lineStyle(), QStringLiteral("-."));
  EXPECT_DOUBLE_EQ(lines()[0]->markerSize(), 7);
}

TEST_F(DecoratePage, FontPassAndAllFonts) {
  loadCurves(1);
  page->titlecb->setChecked(true);
  page->title->setText(QStringLiteral("T"));
  // The title size is 1.2 times the box, cut to an integer: 11 gives 13.2, shown as 13, and 9
  // gives 10.8, shown as 10. Each change applies without a submit.
  page->titleFont->setValue(11);
  EXPECT_EQ(page->axMain->titleText()->props().fontSize, 13);
  page->titleFont->setValue(9);
  EXPECT_EQ(page->axMain->titleText()->props().fontSize, 10);
  page->titleBold->setChecked(true);
  EXPECT_TRUE(page->axMain->titleText()->props().bold);
  page->xyFname->setCurrentText(QStringLiteral("Times"));
  EXPECT_EQ(page->axMain->xlabelText()->props().fontFamily, QStringLiteral("Times"));
  page->legendsFname->setCurrentText(QStringLiteral("Courier"));
  page->legendsBold->setChecked(true);
  ASSERT_NE(page->axMain->currentLegend(), nullptr);
  EXPECT_EQ(page->axMain->currentLegend()->props().fontFamily, QStringLiteral("Courier"));
  EXPECT_TRUE(page->axMain->currentLegend()->props().bold);
  page->xyTickBold->setChecked(true);
  EXPECT_TRUE(page->axMain->tickLabelBold(AxisWhich::X));
  EXPECT_TRUE(page->axMain->tickLabelBold(AxisWhich::Y));

  page->xyMinorTicksL->setValue(7);
  // allFonts writes its value into every listed box but leaves the minor tick length at 7.
  page->allFonts->setValue(10);
  for (QSpinBox* b : {page->labelFont, page->titleFont, page->xyFont, page->legFont, page->frameW, page->xyTicks,
                      page->xyTicksL, page->xyTicksW, page->mS, page->mE, page->mL})
    EXPECT_EQ(b->value(), 10) << b->objectName().toStdString();
  EXPECT_EQ(page->xyMinorTicksL->value(), 7);
  // 10 * 1.2 gives a title size of 12. The marker values of 10 give the same sizes as in the
  // marker test.
  EXPECT_EQ(page->axMain->titleText()->props().fontSize, 12);
  EXPECT_EQ(page->axMain->labelFontSize(AxisWhich::X), 10);
  EXPECT_EQ(page->axMain->tickLabelSize(AxisWhich::Y), 10);
  EXPECT_DOUBLE_EQ(lines().at(0)->markerSize(), 3.5);
  EXPECT_DOUBLE_EQ(lines().at(0)->markerEdgeWidth(), 0.5);
  EXPECT_DOUBLE_EQ(lines().at(0)->lineWidth(), 1);
}

TEST_F(DecoratePage, ListInsertionAndRemovalRules) {
  QListWidget* list = page->fxList;
  list->clear();
  page->fxyValue->setText(QStringLiteral("a"));
  page->fxaddButton->click();
  page->fxyValue->setText(QStringLiteral("b"));
  // A new item goes to the top while nothing is selected, so adding a and then b gives b, a.
  page->fxaddButton->click();
  auto texts = [list] {
    QStringList t;
    for (int i = 0; i < list->count(); ++i) t << list->item(i)->text();
    return t;
  };
  EXPECT_EQ(texts(), (QStringList{"b", "a"}));
  list->setSelectionMode(QAbstractItemView::MultiSelection);
  list->item(0)->setSelected(true);
  list->item(1)->setSelected(true);
  page->fxyValue->setText(QStringLiteral("c"));
  // With several items selected, a copy of the new text is put after each of them, and each copy
  // can be edited.
  page->fxaddButton->click();
  EXPECT_EQ(texts(), (QStringList{"b", "c", "a", "c"}));
  EXPECT_TRUE(list->item(1)->flags() & Qt::ItemIsEditable);
  // Both formula lists take their new items from fxyValue.
  page->fyList->clear();
  // fyaddButton also reads fxyValue, which still holds c.
  page->fyaddButton->click();
  EXPECT_EQ(page->fyList->item(0)->text(), QStringLiteral("c"));

  list->clearSelection();
  // Removing with nothing selected drops the first item.
  page->fxremButton->click();
  EXPECT_EQ(texts(), (QStringList{"c", "a", "c"}));
  list->item(0)->setSelected(true);
  list->item(2)->setSelected(true);
  // Removing with items selected drops exactly those items.
  page->fxremButton->click();
  EXPECT_EQ(texts(), (QStringList{"a"}));
  page->fxremButton->click();
  // The second click acts on an empty list and leaves it empty.
  page->fxremButton->click();
  EXPECT_EQ(list->count(), 0);

  page->xrList->clear();
  page->xminValue->setText(QStringLiteral("1"));
  page->xmaxValue->setText(QStringLiteral("2"));
  // A range item is stored as "min,max".
  page->xraddButton->click();
  EXPECT_EQ(page->xrList->item(0)->text(), QStringLiteral("1,2"));
  page->mList->clear();
  page->mcust1->setCurrentText(QStringLiteral("s"));
  page->mcust2->setCurrentText(QStringLiteral("--"));
  // A marker item joins the marker and the line style with "_and_", the same form the draw splits.
  page->mAdd->click();
  EXPECT_EQ(page->mList->item(0)->text(), QStringLiteral("s_and_--"));
}

TEST_F(DecoratePage, ColourFieldAndDialog) {
  page->clrtext->setText(QStringLiteral("(255-165-0)"));
  // Valid text tints the field with its hex, so 255-165-0 gives #ffa500.
  EXPECT_TRUE(page->clrtext->styleSheet().contains(QStringLiteral("#ffa500")));
  page->clrtext->setText(QStringLiteral("(0-0-300)"));
  // 300 is out of range, so the field keeps its earlier tint.
  EXPECT_TRUE(page->clrtext->styleSheet().contains(QStringLiteral("#ffa500")));

  // A cancelled dialog writes the last chosen colour (white at first) again.
  kvtest::answerNextModal([](QWidget* w) {
    if (auto* d = qobject_cast<QColorDialog*>(w)) d->reject();
  });
  page->chooseColor->click();
  EXPECT_EQ(page->clrtext->text(), QStringLiteral("(255.0-255.0-255.0)"));
  // The dialog path writes the hex in upper case at the end of the style sheet.
  EXPECT_TRUE(page->clrtext->styleSheet().endsWith(QStringLiteral("#FFFFFF")));

  kvtest::answerNextModal([](QWidget* w) {
    if (auto* d = qobject_cast<QColorDialog*>(w)) {
      d->setCurrentColor(QColor(255, 165, 0));
      d->accept();
    }
  });
  page->chooseColor->click();
  EXPECT_EQ(page->clrtext->text(), QStringLiteral("(255.0-165.0-0.0)"));
  // An accepted dialog writes the numbers as decimals and stores the hex in clrgen_hex.
  EXPECT_EQ(area->clrgen_hex, QStringLiteral("#ffa500"));
  page->clrtext->setText(QStringLiteral("(0-0-255)"));
  page->cList->clear();
  // The new item takes its text from clrtext (blue) but its background from the last dialog colour
  // (orange).
  page->clrAdd->click();
  ASSERT_EQ(page->cList->count(), 1);
  EXPECT_EQ(page->cList->item(0)->text(), QStringLiteral("(0-0-255)"));
  EXPECT_EQ(page->cList->item(0)->background().color(), QColor(255, 165, 0));
}

TEST_F(DecoratePage, EachActionRedrawsOnceWithAtMostOneTightLayout) {
  pw->resize(1400, 900);
  pw->show();
  ws->plotDecAction->trigger();
  QApplication::processEvents();
  loadCurves(3);
  page->rcList->selectAll();
  QApplication::processEvents();
  // The two presets differ in title, font size and minor ticks, so switching between them changes
  // several settings at once.
  page->newPreset->setText(QStringLiteral("one"));
  page->addpresetButton->click();
  page->title->setText(QStringLiteral("changed"));
  page->allFonts->setValue(page->allFonts->value() + 2);
  page->minorTickcb->setChecked(!page->minorTickcb->isChecked());
  page->newPreset->setText(QStringLiteral("two"));
  page->addpresetButton->click();
  QApplication::processEvents();
  Figure* f = page->mMain->figure;
  auto pick = [&](const QString& name) {
    kvtest::chooseEntry(page->listprefs, name);
    // activated is emitted directly so the page's handler for choosing a preset runs.
    emit page->listprefs->activated(page->listprefs->currentIndex());
  };
  struct Step {
    const char* what;
    std::function<void()> act;
  };
  const std::vector<Step> steps{
      {"draw", [&] { page->submitButton->click(); }},
      {"preset", [&] { pick(QStringLiteral("one")); }},
      {"other preset", [&] { pick(QStringLiteral("two")); }},
      {"marker size", [&] { page->mS->setValue(page->mS->value() + 1); }},
      {"font size", [&] { page->labelFont->setValue(page->labelFont->value() + 1); }},
      {"all fonts", [&] { page->allFonts->setValue(page->allFonts->value() + 1); }},
      {"legend", [&] { page->legendscb->setChecked(!page->legendscb->isChecked()); }},
      {"colour mode", [&] { (page->rgbMode->isChecked() ? page->cmyMode : page->rgbMode)->click(); }},
      {"title", [&] { page->title->setText(QStringLiteral("again")); }},
  };
  for (const Step& s : steps) {
    // Counts are read from the figure before each step. processEvents after the step lets any
    // queued redraw land inside that step's count.
    const int draws = f->replotCount(), tights = f->tightLayoutCount();
    s.act();
    QApplication::processEvents();
    EXPECT_EQ(f->replotCount() - draws, 1) << s.what;
    EXPECT_LE(f->tightLayoutCount() - tights, 1) << s.what;
  }
  // After all steps the three selected curves are still drawn.
  EXPECT_EQ(page->axMain->lines().size(), 3u);
}

// The built-in preset's figure as a journal would take it: the label "(a)" in the top left
// corner clear of the title and the frame, the legend on no data.
TEST_F(DecoratePage, TheBuiltInLookKeepsLabelTitleAndLegendApart) {
  pw->resize(1700, 1000);
  pw->show();
  ws->plotDecAction->trigger();
  page->keepRatio->setChecked(false);
  page->fW->setValue(887);
  page->fH->setValue(446);
  // The typed 887 by 446 only takes effect on the next resize, which is why the window is resized
  // a second time.
  pw->resize(1710, 1000);
  QApplication::processEvents();
  DecorDataSet set;
  set.a = kKey;
  for (int k = 0; k < 3; ++k) {
    // Each curve has 200 points on 0..10: a peak of height 1 + 0.3k and width 0.8 centred at 3 +
    // 2k, on a slope of 0.05x.
    Eigen::ArrayXd x = Eigen::ArrayXd::LinSpaced(200, 0, 10), y(200);
    for (int i = 0; i < 200; ++i) y[i] = (1 + 0.3 * k) * std::exp(-std::pow((x[i] - 3 - 2 * k) / 0.8, 2)) + 0.05 * x[i];
    set.xAll.push_back(x);
    set.yAll.push_back(y);
    set.plotTitles << QStringLiteral("sample %1").arg(k) << QString();
  }
  ws->decorate().dDec()[kKey] = set;
  page->dataBox->clear();
  page->dataBox->addItem(kKey);
  page->title->setText(QStringLiteral("Photoluminescence at 10 K"));
  page->titlecb->setChecked(true);
  page->figLabel->setText(QStringLiteral("(a)"));
  page->labelcb->setChecked(true);
  page->rcList->selectAll();
  // The layout is checked both without a y label and with one.
  for (const char* yLabel : {"", "Counts"}) {
    page->yLabel->setText(QString::fromLatin1(yLabel));
    QApplication::processEvents();
    ASSERT_NE(area->ann, nullptr);
    const QRectF label = area->ann->boundingRect(), title = page->axMain->titleText()->boundingRect();
    const QRectF box = page->axMain->pixelRect();
    ASSERT_FALSE(label.isEmpty());
    EXPECT_TRUE(QRectF(page->mMain->rect()).contains(label)) << yLabel;
    EXPECT_FALSE(label.intersects(title)) << yLabel;
    // Above the frame and its top tick label (half a tick label reaches above the frame).
    EXPECT_LT(label.bottom(), box.top() - 0.5 * page->xyTicks->value() * 150 / 72) << yLabel;
    Legend* legend = page->axMain->currentLegend();
    ASSERT_NE(legend, nullptr);
    // Each data point is mapped to pixels, and none of them may fall inside the legend's box.
    for (Line* l : lines())
      for (size_t i = 0; i < l->xdata().size(); ++i)
        EXPECT_FALSE(legend->boundingRect().contains(page->axMain->dataToPixel(l->xdata()[i], l->ydata()[i])));
  }
}

TEST_F(DecoratePage, CopyWritesTheSvgAndPutsOnlyItsUrlOnTheClipboard) {
  loadCurves(1);
  page->xLabel->setText(QStringLiteral("Energy"));
  select({0});
  const QString path = QDir(makeFolderinDocuments(QStringLiteral("Saved Figures"))).filePath(QStringLiteral("tempimg.svg"));
  // The old file is removed so the existence check only passes for a file written by this copy.
  QFile::remove(path);
  page->cpmainbtn->click();
  ASSERT_TRUE(QFileInfo::exists(path));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray svg = f.readAll();
  // The SVG must hold the axis label as a text element.
  EXPECT_TRUE(svg.contains("<text"));
  EXPECT_TRUE(svg.contains("Energy"));
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(mime, nullptr);
  ASSERT_EQ(mime->urls().size(), 1);
  // The clipboard gets exactly one URL, the file's absolute path.
  EXPECT_EQ(mime->urls().front().toLocalFile(), QFileInfo(path).absoluteFilePath());
  // Figures made afterwards are set in Times at the workspace's font size.
  EXPECT_EQ(NavigationToolbar_new::svgCopyFontFamily(), QStringLiteral("Times"));
  EXPECT_EQ(NavigationToolbar_new::svgCopyFontSize(), ws->fontsizeval->value());
  // A new figure of 4 by 3 must pick up the family and size that the copy set.
  newFigure later(qApp, QSizeF(4, 3), QString());
  EXPECT_EQ(later.figure->fontFamily(), QStringLiteral("Times"));
  EXPECT_EQ(later.figure->defaultFontSize(), ws->fontsizeval->value());
}

}  // namespace
}  // namespace kv
