/*
 * Checks the plot option windows: each slice-window check box against what the next plot draws,
 * short and hand-written legends, label and title placement, option window captions per data mode,
 * where the option and colour windows open and how large they are, and the colour list window's
 * wiring and its add, remove and close rules.
 */
#include <algorithm>
#include <cmath>

#include <QCloseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>

#include "plotting/colour_wheel.h"
#include "tests/plotting/widgets/plot_fixture.h"
#include "tests/support/wiring_rows.h"

namespace kv {
namespace {

// Every box of the slice windows, by what the next plot draws.
struct BoxCase {
  const char* name;
  // Picks the check box out of a fresh workspace.
  std::function<QCheckBox*(coreWindow*)> box;
  // The state the box is set to before plotting.
  bool on;
  // Checks run on the plotted workspace.
  std::function<void(coreWindow*)> expect;
};

// y data of the first data line; at() throws if nothing was drawn.
std::vector<double> ys(Axes* ax) { return PlotWindow::dataLines(ax).at(0)->ydata(); }

TEST_F(PlotWindow, EachSliceWindowBoxChangesTheDrawingAsItShould) {
  // z = x + 10y - 40: the left slice at y = 2 runs from -20 to -10, the right one at x = 3 from -37 to 13.
  const BoxCase cases[] = {
      {"left |Z|", [](coreWindow* w) { return w->figures().optsDynW->absz; }, true,
       [](coreWindow* w) { EXPECT_EQ(ys(w->figures().axdyn).front(), 20); }},
      {"right |Z| has no effect", [](coreWindow* w) { return w->figures().optsSpecW->absz; }, true,
       [](coreWindow* w) { EXPECT_EQ(ys(w->figures().axspec).front(), -37); }},
      {"right -Z", [](coreWindow* w) { return w->figures().optsSpecW->flipz; }, true,
       [](coreWindow* w) { EXPECT_EQ(ys(w->figures().axspec).front(), 37); }},
      {"left -Z has no effect", [](coreWindow* w) { return w->figures().optsDynW->flipz; }, true,
       [](coreWindow* w) { EXPECT_EQ(ys(w->figures().axdyn).front(), -20); }},
      {"auto Z on: the whole map cut", [](coreWindow* w) { return w->figures().optsSpecW->auto_zlimcb; }, true,
       [](coreWindow* w) { EXPECT_EQ(w->figures().axspec->ylim(), std::make_pair(-40.0, 20.0)); }},
      {"auto Z off: not set by the slice", [](coreWindow* w) { return w->figures().optsSpecW->auto_zlimcb; }, false,
       [](coreWindow* w) { EXPECT_NE(w->figures().axspec->ylim(), std::make_pair(-40.0, 20.0)); }},
      {"scientific left on", [](coreWindow* w) { return w->figures().optsDynW->sciCb; }, true,
       [](coreWindow* w) { EXPECT_FALSE(w->figures().axdyn->offsetText(AxisWhich::Y).isEmpty()); }},
      {"scientific left off", [](coreWindow* w) { return w->figures().optsDynW->sciCb; }, false,
       [](coreWindow* w) { EXPECT_TRUE(w->figures().axdyn->offsetText(AxisWhich::Y).isEmpty()); }},
  };
  // Each case gets its own project window so no box state carries into the next case.
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto local = std::make_unique<projectWindow>(qApp, nullptr, QStringLiteral("Options"));
    coreWindow* w = local->tbw->wdg;
    if (!w->impw()->xyz->isChecked()) w->impw()->xyz->click();
    const bool sci = QString::fromLatin1(c.name).startsWith("scientific");
    // The scientific cases scale z by 1e5, so with the box on the y axis shows an offset text.
    DataSet s = gridMap("m", [sci](double x, double y) { return (x + 10 * y - 40) * (sci ? 1e5 : 1); });
    w->d[s.a] = s;
    w->dataBox->addItem(s.a);
    c.box(w)->setChecked(c.on);
    // x = 3 gives the right slice and y = 2 the left one, as traced in the comment above.
    w->xValue->setText("3");
    w->yValue->setText("2");
    w->xminValue->setText("0");
    w->xmaxValue->setText("10");
    w->yminValue->setText("0");
    w->ymaxValue->setText("5");
    w->xbgValue->setText("0");
    w->submitButton->click();
    ASSERT_EQ(kvtest::lastStatus(local->statusBar()), "Success!");
    c.expect(w);
  }
}

TEST_F(PlotWindow, ShortLegendsKeepOnlyTheWordsThatTellTheDataSetsApart) {
  ws->legcb->setChecked(true);
  addMap(gridMap("T-10K_scan", [](double x, double y) { return x + y; }));
  addMap(gridMap("T-20K_scan", [](double x, double y) { return x - y; }));
  fill(ws->dataList, {"T-10K_scan", "T-20K_scan"});
  fill(ws->yList, {"2"});
  fill(ws->xList, {"3"});
  setFields("3", "2");
  setMode(ws->multD);
  for (bool shortOn : {true, false}) {
    ws->figures().optsDynW->needShortLeg->setChecked(shortOn);
    plot();
    ASSERT_NE(ws->figures().axdyn->currentLegend(), nullptr);
    // Short legends drop what the names share, T- and _scan, leaving 10K and 20K.
    const QStringList expected = shortOn ? QStringList{"10K", "20K"} : QStringList{"T-10K_scan", "T-20K_scan"};
    EXPECT_EQ(ws->figures().axdyn->currentLegend()->texts(), expected);
    EXPECT_EQ(ws->drawn().legendtext_dyn, expected);
  }
}

TEST_F(PlotWindow, LabelTitleAndHandWrittenLegendsLandOnTheirFigureOnly) {
  addMap(gridMap("a", [](double x, double y) { return x + 10 * y; }));
  addMap(gridMap("b", [](double x, double y) { return x + 20 * y; }));
  fill(ws->dataList, {"a", "b"});
  fill(ws->yList, {"2"});
  fill(ws->xList, {"3"});
  setFields("3", "2");
  setMode(ws->multD);
  ws->figures().optsDynW->graphLabel->setText("(a)");
  ws->figures().optsDynW->graphTitle->setText("Left title");
  // Commas split the legend texts; the empty middle entry yields no text, and cursor is paired
  // with the cursor line linedyn.
  ws->figures().optsDynW->graphLegends->setText("first,,cursor");
  // Texts set in the 2D options must show on no figure.
  ws->figures().opts2DW->graphLabel->setText("never");
  ws->figures().opts2DW->graphTitle->setText("never");
  plot();
  ASSERT_EQ(status(), "Success!");
  EXPECT_EQ(ws->figures().axdyn->title(), "Left title");
  ASSERT_EQ(ws->figures().axdyn->texts().size(), 1u);
  Text* label = ws->figures().axdyn->texts()[0];
  EXPECT_EQ(label->text(), "(a)");
  const auto [x0, x1] = ws->figures().axdyn->xlim();
  // The label sits 12.5% of the x span left of the lower x limit and at 1.05 times the top y
  // limit.
  EXPECT_NEAR(label->position().x(), x0 - 0.125 * (x1 - x0), 1e-9);
  EXPECT_NEAR(label->position().y(), 1.05 * ws->figures().axdyn->ylim().second, 1e-9);
  const Legend* lg = ws->figures().axdyn->currentLegend();
  ASSERT_NE(lg, nullptr);
  EXPECT_EQ(lg->texts(), (QStringList{"first", "cursor"}));
  EXPECT_EQ(lg->entryLines()[1], ws->drawn().linedyn);
  EXPECT_TRUE(ws->figures().axspec->title().isEmpty());
  EXPECT_TRUE(ws->figures().axspec->texts().empty());
  EXPECT_TRUE(ws->figures().ax2D->title().isEmpty());
  EXPECT_TRUE(ws->figures().ax2D->texts().empty());
}

TEST_F(PlotWindow, OptionWindowCaptionsFollowTheDataMode) {
  struct Caption {
    bool xyz;
    const char* kind;
    // Pointer to the member check box whose caption is checked.
    QCheckBox* optsWindow::*box;
    const char* text;
  };
  const Caption rows[] = {
      {true, "Left Figure", &optsWindow::absz, "|Z|"},          {false, "Left Figure", &optsWindow::absz, "|Y|"},
      {true, "Right Figure", &optsWindow::flipz, "-Z"},         {false, "Right Figure", &optsWindow::flipz, "-Y"},
      {true, "Right Figure", &optsWindow::semilogx, "semilog(Y)"}, {true, "Left Figure", &optsWindow::semilogx, "semilog(X)"},
      {true, "Right Figure", &optsWindow::auto_xlimcb, "Auto Adjust Limits: Y"},
      {false, "Right Figure", &optsWindow::auto_zlimcb, "Auto Adjust Limits: Y"},
      {true, "Top Figure", &optsWindow::mirrorX, "Mirror in X"}};
  for (const Caption& r : rows) {
    optsWindow w(QString::fromLatin1(r.kind), r.xyz);
    EXPECT_EQ(w.windowTitle(), "Graph Options");
    ASSERT_NE(w.*r.box, nullptr) << r.kind;
    EXPECT_EQ((w.*r.box)->text(), r.text) << r.kind;
  }
  // An FFT window has legend text but no |Z| box and no graphVlabel.
  optsWindow fft(QStringLiteral("FFT"), false);
  EXPECT_NE(fft.graphLegends, nullptr);
  EXPECT_EQ(fft.absz, nullptr);
  EXPECT_EQ(fft.graphVlabel, nullptr);
  optsWindow left(QStringLiteral("Left Figure"), true);
  // Defaults of a left window: auto Z, short legends and scientific notation on, hold off, one
  // peak.
  EXPECT_TRUE(left.auto_zlimcb->isChecked());
  EXPECT_TRUE(left.needShortLeg->isChecked());
  EXPECT_TRUE(left.sciCb->isChecked());
  EXPECT_FALSE(left.holdcb->isChecked());
  EXPECT_EQ(left.peaksNo->value(), 1);
}

TEST_F(PlotWindow, OptionsAndColourWindowsOpenBesideTheirButtons) {
  ws->resize(1200, 700);
  // p, the width of uisize_main, scales the leftward shifts below.
  const int p = ws->uisize_main.width();
  struct Open {
    std::function<void()> open;
    QWidget* window;
    QWidget* anchor;
    double dx;
    QSize size;  // empty: not resized
  };
  // Left windows open at their button, right ones 0.05*p to its left, the 2D window 0.075*p.
  const Open rows[] = {
      {[&] { ws->figures().optleft->click(); }, ws->figures().optsDynW.get(), ws->figures().optleft, 0,
       QSize(1200 / 4, int(700 / 3.5))},
      {[&] { ws->figures().optright->click(); }, ws->figures().optsSpecW.get(), ws->figures().optright, -0.05 * p,
       QSize(300, 200)},
      {[&] { ws->figures().opt2D->click(); }, ws->figures().opts2DW.get(), ws->figures().opt2D, -0.075 * p,
       QSize(100, 200)},
      {[&] { ws->figures().clrBtndyn->click(); }, ws->figures().clxdlgL.get(), ws->figures().optleft, 0, QSize()},
      {[&] { ws->figures().clrBtnspec->click(); }, ws->figures().clxdlgR.get(), ws->figures().optright, -0.05 * p,
       QSize()},
  };
  for (const Open& r : rows) {
    const QSize before = r.window->size();
    r.open();
    EXPECT_TRUE(r.window->isVisible()) << r.window->windowTitle().toStdString();
    // Beside its button, truncated after the shift; against the screen's right edge, frame and all,
    // where it would run past it (the right figure's windows on the 800 px wide screen).
    const QPoint at = r.anchor->mapToGlobal(QPoint(0, 0));
    // rightmost is the largest x that keeps the whole frame on the screen.
    const int rightmost = r.anchor->screen()->availableGeometry().right() + 1 - r.window->frameGeometry().width();
    EXPECT_EQ(r.window->pos(), QPoint(std::min(int(at.x() + r.dx), rightmost), at.y()))
        << r.window->windowTitle().toStdString();
    // A size below the window's layout minimum is raised to it; the colour lists keep theirs.
    const QSize want = (r.size.isEmpty() ? before : r.size).expandedTo(r.window->minimumSizeHint());
    EXPECT_EQ(r.window->size(), want) << r.window->windowTitle().toStdString();
    r.window->hide();
  }
}

// The dialog's connections must match these sender, signal and slot rows; compareRows returns
// empty text on a match.
TEST(ColourList, WiringIsItsTable) {
  clrDlg dlg(QStringLiteral("Right Figure"), QRect(0, 0, 1200, 700), QStringLiteral("#000000"), {});
  EXPECT_EQ(kvtest::compareRows(kvtest::madeRows(dlg.wiring), {"chooseBtn clicked openColorDialog",
                                                               "addBtn clicked claddBtn", "remBtn clicked clremBtn"})
                .toStdString(),
            "");
}

TEST(ColourList, AddRemoveAndCloseFollowTheListRules) {
  clrDlg dlg(QStringLiteral("Left Figure"), QRect(0, 0, 1200, 700), QStringLiteral("#000000"), {});
  EXPECT_EQ(dlg.windowTitle(), "Left Figure");
  EXPECT_EQ(dlg.size(), QSize(100, 200));
  EXPECT_EQ(dlg.clrtext->text(), "(0.0, 0.0, 0.0)");
  dlg.close();
  // Closing an untouched window stores no colours.
  EXPECT_TRUE(dlg.cListItems.isEmpty());

  auto texts = [&] { return clrDlg::getItems(dlg.cList); };
  dlg.clrtext->setText("(255.0, 0.0, 0.0)");
  dlg.addBtn->click();  // empty list: appended
  dlg.clrtext->setText("(0.0, 255.0, 0.0)");
  dlg.addBtn->click();  // nothing selected: at the top
  EXPECT_EQ(texts(), (QStringList{"(0.0, 255.0, 0.0)", "(255.0, 0.0, 0.0)"}));
  dlg.clrtext->setText("(0.0, 0.0, 255.0)");
  dlg.cList->setCurrentRow(0);
  dlg.addBtn->click();  // after the selected one
  EXPECT_EQ(texts(), (QStringList{"(0.0, 255.0, 0.0)", "(0.0, 0.0, 255.0)", "(255.0, 0.0, 0.0)"}));
  dlg.clrtext->setText("(0,0,255)");  // no blank after the commas: does not parse
  dlg.cList->setCurrentRow(2);
  dlg.addBtn->click();
  dlg.close();
  ASSERT_EQ(dlg.cListItems.size(), 4);
  EXPECT_EQ(dlg.cListItems[0], (std::array<double, 3>{0, 1, 0}));
  EXPECT_EQ(dlg.cListItems[1], (std::array<double, 3>{0, 0, 1}));
  EXPECT_EQ(dlg.cListItems[2], (std::array<double, 3>{1, 0, 0}));
  // The entry that did not parse, fourth of four, is stored as h2rgb(3/4, 1.0).
  const Rgb fallback = h2rgb(3 / 4.0, 1.0);
  EXPECT_EQ(dlg.cListItems[3], (std::array<double, 3>{fallback[0], fallback[1], fallback[2]}));

  dlg.cList->clearSelection();
  dlg.remBtn->click();  // nothing selected: the first goes
  EXPECT_EQ(texts().first(), "(0.0, 0.0, 255.0)");
  dlg.cList->setCurrentRow(1);
  dlg.remBtn->click();
  EXPECT_EQ(texts(), (QStringList{"(0.0, 0.0, 255.0)", "(0,0,255)"}));
  // Edits reach the drawing only when the window closes.
  EXPECT_EQ(dlg.cListItems.size(), 4);

  // addItems replaces the list with named or hex colours and paints each item's background in its
  // colour.
  clrDlg::addItems(dlg.cList, {"red", "#00ff00"});
  EXPECT_EQ(texts(), (QStringList{"red", "#00ff00"}));
  EXPECT_EQ(dlg.cList->item(0)->background().color(), QColor(Qt::red));
}

}  // namespace
}  // namespace kv
