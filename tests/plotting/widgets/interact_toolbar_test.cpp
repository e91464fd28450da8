/*
 * Exercises the navigation toolbar of plot canvases: which buttons and context-menu entries each
 * configuration builds, how the copy entries write a file under the user folder and put only its
 * URL on the clipboard, how a failed copy is reported, and how releasing a figure clones lines,
 * labels and legend into a new window. It also covers how leaving zoom or pan writes the view
 * back, into region spin boxes in image mode or into the workspace's range fields. The WriteBack
 * fixture builds a workspace and three canvases, gives each toolbar the workspace's range fields
 * with the left and right axes replaced, and drives zoom and pan as enter, change, leave toggles.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QComboBox>
#include <QCheckBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <QTimer>
#include <QKeyEvent>
#include <QContextMenuEvent>
#include <QPointer>
#include "common/number_text.h"

#include "common/paths.h"
#include "import/widgets/imp_options_window.h"
#include "plotting/figure/figure.h"
#include "plotting/widgets/map_slices_frame.h"
#include "plotting/widgets/navigation_toolbar_new.h"
#include "plotting/widgets/new_figure.h"
#include "tests/support/fresh_home.h"
#include "workspace/core_window.h"

namespace kv {
namespace {

// Path of the exception log inside the user folder; tests compare its size before and after an
// action to tell whether anything was logged.
QString logPath() { return QDir(userFolder()).filePath(QStringLiteral(".logs/Exception logs.txt")); }
// Reports zero when the log does not exist yet, so a first logged error still makes the size grow.
qint64 logSize() { return QFileInfo(logPath()).exists() ? QFileInfo(logPath()).size() : 0; }

// Collects the texts of a freshly built context menu in order, so a test can compare the whole
// entry list at once.
QStringList entries(NavigationToolbar_new& tb) {
  QStringList out;
  auto menu = tb.makeContextMenu();
  for (QAction* a : menu->actions()) out << a->text();
  return out;
}

// The default toolbar has every standard button and four menu entries; an equation toolbar without
// release drops the navigation buttons and the release entry.
TEST(InteractToolbar, ButtonSetsAndContextMenus) {
  PlotCanvas c;
  NavigationToolbar_new std(&c, c.axes, qApp);
  for (auto b : NavigationToolbar::standardButtons()) EXPECT_NE(std.action(b), nullptr);
  EXPECT_EQ(entries(std), QStringList({"Copy (.svg)", "Copy (.png)", "Copy (.png transparent)", "Release figure"}));

  // Equation, non-graph configuration without auto zoom range or release.
  NavigationToolbar_new eq(&c, c.axes, qApp,
                         {.isGraph = false, .isEquation = true, .autoZoomRange = false, .needReleaseFigure = false});
  EXPECT_EQ(eq.action(NavigationToolbar::Button::Zoom), nullptr);
  EXPECT_EQ(eq.action(NavigationToolbar::Button::Back), nullptr);
  // Expected tooltips for the three buttons an equation toolbar keeps.
  const std::pair<NavigationToolbar::Button, const char*> tips[] = {
      {NavigationToolbar::Button::Home, "Lorem ipsum dolor sit amet"},
      {NavigationToolbar::Button::Pan, "tincidunt ut laoreet"},
      {NavigationToolbar::Button::Save, "sollemnes in futurum"}};
  int buttons = 0;
  // Counts plain buttons only: separators and widget actions add zero.
  for (QAction* a : eq.actions()) buttons += a->isSeparator() || qobject_cast<QWidgetAction*>(a) ? 0 : 1;
  EXPECT_EQ(buttons, 3);
  for (const auto& [b, tip] : tips) {
    ASSERT_NE(eq.action(b), nullptr);
    EXPECT_EQ(eq.action(b)->toolTip(), QString::fromLatin1(tip));
  }
  EXPECT_EQ(entries(eq), QStringList({"Copy (.svg)", "Copy (.png)", "Copy (.png transparent)"}));
}

// The menu runs its own loop inside sendEvent, so the choice is made from a timer that fires once
// the popup is open.
TEST(InteractToolbar, RightClickOpensTheMenuAndRunsTheChoice) {
  kvtest::FreshHome home;
  PlotCanvas c;
  // A line gives the figure something to render before it is copied.
  c.axes->plot(std::vector<double>{0, 1}, std::vector<double>{0, 1});
  NavigationToolbar_new tb(&c, c.axes, qApp);
  tb.show();
  // Fires after 50 ms from inside the menu's loop; it makes the png copy entry active and presses
  // Return to trigger it.
  QTimer::singleShot(50, [] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    for (QAction* a : menu->actions())
      if (a->text() == QLatin1String("Copy (.png)")) menu->setActiveAction(a);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(menu, &enter);
  });
  // Right click at (5, 5) in toolbar coordinates; the global position is where the menu pops up.
  QContextMenuEvent ev(QContextMenuEvent::Mouse, QPoint(5, 5), tb.mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(&tb, &ev);
  // Reached only after the menu has closed, so the file's existence shows the chosen entry ran.
  EXPECT_TRUE(QFile::exists(QDir(userFolder()).filePath(QStringLiteral("Saved Figures/tempimg.png"))));
}

TEST(InteractToolbar, CopiesPutOnlyTheFileUrlOnTheClipboard) {
  kvtest::FreshHome home;
  // The figure is 5 by 4 inches, so a copy at 300 dpi measures 5*300 by 4*300, that is 1500 by
  // 1200 pixels.
  PlotCanvas c(nullptr, qApp, 5, 4, 100);
  c.axes->plot(std::vector<double>{0, 1, 2}, std::vector<double>{1, 3, 2});
  // This label is later searched for in the svg text.
  c.axes->setXLabel(QStringLiteral("Energy (eV)"));
  NavigationToolbar_new tb(&c, c.axes, qApp);
  const QString png = QDir(userFolder()).filePath(QStringLiteral("Saved Figures/tempimg.png"));
  const QString svg = QDir(userFolder()).filePath(QStringLiteral("Saved Figures/tempimg.svg"));

  // runMenuEntry triggers an entry by its text without opening the menu.
  tb.runMenuEntry(QStringLiteral("Copy (.png)"));
  QImage opaque(png);
  EXPECT_EQ(opaque.size(), QSize(1500, 1200));  // 300 dpi, the whole figure
  // The pixel at (2, 2) is background and fully opaque in the plain png.
  EXPECT_EQ(qAlpha(opaque.pixel(2, 2)), 255);
  // The clipboard carries only a uri-list with the file's absolute path, no image data.
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  ASSERT_EQ(mime->urls().size(), 1);
  EXPECT_EQ(mime->urls().front().toLocalFile(), QFileInfo(png).absoluteFilePath());
  EXPECT_FALSE(mime->hasImage());
  EXPECT_EQ(mime->formats(), QStringList({"text/uri-list"}));

  tb.runMenuEntry(QStringLiteral("Copy (.png transparent)"));
  EXPECT_EQ(qAlpha(QImage(png).pixel(2, 2)), 0);  // the same file, overwritten
  // After the two png copies the folder holds one file.
  EXPECT_EQ(QDir(QFileInfo(png).path()).entryList(QDir::Files).size(), 1);

  // Before any svg copy the family for svg copies is empty.
  EXPECT_TRUE(NavigationToolbar_new::svgCopyFontFamily().isEmpty());
  tb.runMenuEntry(QStringLiteral("Copy (.svg)"));
  QFile f(svg);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(f.readAll());
  // A <text element shows labels are written as svg text, which is why the label's words can be
  // found in the file.
  EXPECT_TRUE(text.contains(QLatin1String("<text")));
  EXPECT_TRUE(text.contains(QLatin1String("Energy (eV)")));
  // The svg copy replaces the clipboard URL with the svg file's path.
  EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->urls().front().toLocalFile(), QFileInfo(svg).absoluteFilePath());
  // Figures made afterwards take the serif family.
  EXPECT_EQ(NavigationToolbar_new::svgCopyFontFamily(), QStringLiteral("Times"));
  // svgCopyFontFamily is read through the class, not through tb, so a figure unrelated to this
  // toolbar sees the family too.
  newFigure later(qApp, QSizeF(3, 2));
  EXPECT_EQ(later.figure->fontFamily(), QStringLiteral("Times"));
}

// A copy whose target folder cannot be made must leave the clipboard alone, add to the log and
// show a red message in the owning main window's status bar.
TEST(InteractToolbar, FailingCopyIsLoggedShownRedAndKeepsTheClipboard) {
  kvtest::FreshHome home;
  // A plain file named Saved Figures takes the path the copy needs as a folder, so writing the
  // image fails.
  QFile blocker(QDir(userFolder()).filePath(QStringLiteral("Saved Figures")));
  // The user folder must exist before the blocking file can be created inside it.
  QDir().mkpath(userFolder());
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a file where the folder should be
  blocker.close();
  // Known clipboard text, to check the failed copy does not replace it.
  QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
  QMainWindow win;
  // Canvas and toolbar belong to the main window, whose status bar receives the failure message.
  PlotCanvas* c = new PlotCanvas(&win);
  win.setCentralWidget(c);
  NavigationToolbar_new* tb = new NavigationToolbar_new(c, c->axes, qApp);
  win.addToolBar(tb);
  const qint64 before = logSize();
  tb->copyFig(QStringLiteral("png"), false);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
  EXPECT_GT(logSize(), before);
  EXPECT_EQ(win.statusBar()->currentMessage(), QStringLiteral("Could not copy the figure"));
  EXPECT_TRUE(win.statusBar()->styleSheet().contains(QLatin1String("red")));
}

// Release builds a new window from the canvas: the same lines and styles except transparency, the
// same labels, and a draggable, frameless legend with the toolbar's column count.
TEST(InteractToolbar, ReleaseCopiesLinesLabelsAndLegend) {
  PlotCanvas c(nullptr, qApp, 6, 3, 100);
  // A styled line with open circle markers, dashes and half transparency, to see which properties
  // survive release.
  LineProps p{.format = QStringLiteral("o"), .color = QColor(Qt::blue), .alpha = 0.5, .markerSize = 5,
              .fillStyle = QStringLiteral("none"), .markerEdgeWidth = 1.5, .lineStyle = QStringLiteral("--")};
  c.axes->plot(std::vector<double>{0, 1, 2}, std::vector<double>{1, 3, 2}, p);
  c.axes->plot(std::vector<double>{0, 1, 2}, std::vector<double>{2, 2, 0}, {.format = QStringLiteral("r-")});
  // A vertical cursor line whose role is not Data; it is still among the copied lines, since the
  // source and copy counts must match.
  c.axes->axvline(1.5, {.format = QStringLiteral(":"), .color = QColor(Qt::red), .alpha = 0.25,
                        .role = LineRole::VerticalCursor});
  c.axes->setXLabel(QStringLiteral("Energy (eV)"));
  // The 12.7 given with the y label shows up in the copy as 12 for the x label size and the y tick
  // labels, and as 12.7 for the legend font.
  c.axes->setYLabel(QStringLiteral("Counts"), 12.7);
  c.axes->legend({QStringLiteral("first"), QStringLiteral("second")});
  QWidget owner;
  // The legend column count the toolbar reads through its legendColumns callback at release; 2
  // here.
  auto* legCols = new QSpinBox(&owner);
  legCols->setObjectName(QStringLiteral("legCols"));
  legCols->setValue(2);
  NavigationToolbar_new tb(&c, c.axes, qApp);
  tb.legendColumns = [legCols] { return legCols->value(); };
  // QPointer lets the test see the window become null once it is deleted.
  QPointer<newFigure> nf = tb.releaseFigure();
  ASSERT_TRUE(nf);
  EXPECT_TRUE(nf->isVisible());
  // Width in inches within 0.02 of the source figure.
  EXPECT_NEAR(nf->figure->sizeInches().width(), c.figure->sizeInches().width(), 0.02);
  const auto src = c.axes->lines(), dst = nf->axes->lines();
  ASSERT_EQ(dst.size(), src.size());
  for (size_t i = 0; i < src.size(); ++i) {
    EXPECT_EQ(dst[i]->xdata(), src[i]->xdata()) << i;
    EXPECT_EQ(dst[i]->ydata(), src[i]->ydata()) << i;
    EXPECT_EQ(dst[i]->marker(), src[i]->marker()) << i;
    EXPECT_EQ(dst[i]->lineStyle(), src[i]->lineStyle()) << i;
    EXPECT_EQ(dst[i]->markerSize(), src[i]->markerSize()) << i;
    EXPECT_EQ(dst[i]->markerEdgeWidth(), src[i]->markerEdgeWidth()) << i;
    EXPECT_EQ(dst[i]->fillStyle(), src[i]->fillStyle()) << i;
    EXPECT_EQ(dst[i]->color().rgb(), src[i]->color().rgb()) << i;
    EXPECT_EQ(dst[i]->color().alpha(), 255) << i;  // transparency is not carried over
  }
  EXPECT_EQ(nf->axes->xlabel(), QStringLiteral("Energy (eV)"));
  EXPECT_EQ(nf->axes->ylabel(), QStringLiteral("Counts"));
  EXPECT_EQ(nf->axes->labelFontSize(AxisWhich::X), 12);
  EXPECT_EQ(nf->axes->tickLabelSize(AxisWhich::Y), 12);
  ASSERT_NE(nf->axes->currentLegend(), nullptr);
  EXPECT_EQ(nf->axes->currentLegend()->texts(), QStringList({"first", "second"}));
  EXPECT_EQ(nf->axes->currentLegend()->props().columns, 2);
  EXPECT_NEAR(nf->axes->currentLegend()->props().fontSize, 12.7, 1e-9);
  EXPECT_TRUE(nf->axes->currentLegend()->props().draggable);
  EXPECT_EQ(nf->axes->currentLegend()->props().frameAlpha, 0);
  // The released window copies and never releases further; its zoom writes nothing back.
  EXPECT_EQ(entries(*nf->navigation_toolbar), QStringList({"Copy (.svg)", "Copy (.png)", "Copy (.png transparent)"}));
  EXPECT_FALSE(nf->navigation_toolbar->autoZoomRange);
  // Independent of its source.
  c.axes->lines().front()->setYData(std::vector<double>{9, 9, 9});
  EXPECT_EQ(nf->axes->lines().front()->ydata(), (std::vector<double>{1, 3, 2}));
  // Close schedules deletion; flushing DeferredDelete events lets the QPointer turn null, which
  // shows the released window deletes itself on close.
  nf->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(nf.isNull());
}

TEST(InteractToolbar, ReleaseWithoutLegendAndInTheImageFlavour) {
  PlotCanvas c;
  // Square markers with dashes, size 9, so the image flavour can be seen to drop the marker.
  c.axes->plot(std::vector<double>{0, 1}, std::vector<double>{1, 2}, {.format = QStringLiteral("s--"), .markerSize = 9});
  c.axes->setXLabel(QStringLiteral("X"));
  NavigationToolbar_new tb(&c, c.axes, qApp);
  // Here the caller owns the released window through unique_ptr.
  std::unique_ptr<newFigure> a(tb.releaseFigure());
  ASSERT_EQ(a->axes->lines().size(), 1u);
  EXPECT_EQ(a->axes->currentLegend(), nullptr);
  EXPECT_EQ(a->axes->xlabel(), QStringLiteral("X"));

  c.axes->legend({QStringLiteral("one")});
  tb.imageFlavour = true;  // data and colour only, no legend
  std::unique_ptr<newFigure> b(tb.releaseFigure());
  ASSERT_EQ(b->axes->lines().size(), 1u);
  EXPECT_EQ(b->axes->lines()[0]->ydata(), (std::vector<double>{1, 2}));
  EXPECT_EQ(b->axes->lines()[0]->color().rgb(), c.axes->lines()[0]->color().rgb());
  // A null marker: the source's square markers were not carried over.
  EXPECT_TRUE(b->axes->lines()[0]->marker().isNull());
  EXPECT_EQ(b->axes->currentLegend(), nullptr);
  // The x label still carries over in the image flavour.
  EXPECT_EQ(b->axes->xlabel(), QStringLiteral("X"));
}

// In image mode, leaving zoom writes the new view into the four region spin boxes as whole
// numbers.
TEST(InteractToolbar, ImageZoomWritesTheRegionAsWholeNumbers) {
  PlotCanvas c;
  QWidget owner;
  std::map<QString, QSpinBox*> boxes;
  // Four spin boxes named xmin, xmax, ymin and ymax, with a range wide enough for every value
  // written.
  for (const char* n : {"xminValue", "xmaxValue", "yminValue", "ymaxValue"}) {
    auto* s = new QSpinBox(&owner);
    s->setObjectName(QString::fromLatin1(n));
    s->setRange(0, 4000);
    boxes[QString::fromLatin1(n)] = s;
  }
  NavigationToolbar_new tb(&c, c.axes, qApp, {.autoZoomRange = false, .imageMode = true});
  // regionFields takes the boxes in that same order.
  tb.regionFields = {boxes["xminValue"], boxes["xmaxValue"], boxes["yminValue"], boxes["ymaxValue"]};
  c.axes->setXLim(0, 100);
  c.axes->setYLim(0, 100);
  // The first call enters zoom mode; after the limits change, the second call leaves it and writes
  // the region.
  tb.zoom();
  c.axes->setXLim(10.7, 50.2);
  c.axes->setYLim(5.9, 30.1);
  tb.zoom();
  // 10.7 gives 10 and 5.9 gives 5, so the fraction is dropped rather than rounded to nearest.
  EXPECT_EQ(boxes["xminValue"]->value(), 10);
  EXPECT_EQ(boxes["xmaxValue"]->value(), 50);
  EXPECT_EQ(boxes["yminValue"]->value(), 5);
  EXPECT_EQ(boxes["ymaxValue"]->value(), 30);
  // Pan writes no region.
  tb.pan();
  c.axes->setXLim(20, 60);
  tb.pan();
  // Still 10 from the zoom, not 20 from the pan.
  EXPECT_EQ(boxes["xminValue"]->value(), 10);
}

// The write-back of a workspace toolbar, on canvases of the test's own standing in for the figures.
class WriteBack : public ::testing::Test {
 protected:
  // The workspace comes first because its toolbar's range fields are copied into each test
  // toolbar.
  void SetUp() override {
    ws = std::make_unique<coreWindow>(qApp, QRect(0, 0, 800, 500), nullptr);
    // Every canvas starts at x 0..10 and y 0..1, the baseline the write-back measures changes
    // against.
    for (PlotCanvas* c : {&left, &right, &top}) {
      c->axes->setXLim(0, 10);
      c->axes->setYLim(0, 1);
    }
    tbLeft = std::make_unique<NavigationToolbar_new>(&left, left.axes, qApp);
    tbRight = std::make_unique<NavigationToolbar_new>(&right, right.axes, qApp);
    tbTop = std::make_unique<NavigationToolbar_new>(&top, top.axes, qApp);
    // The workspace's write-back, with these canvases as its left and right figures.
    zoomRangeFields f = ws->figures().mdynTlb->rangeFields;
    // With left and right replaced, these two canvases take the left and right parts of the
    // write-back; top matches neither.
    f.left = left.axes;
    f.right = right.axes;
    for (NavigationToolbar_new* tb : {tbLeft.get(), tbRight.get(), tbTop.get()}) tb->rangeFields = f;
  }
  // Releases the toolbars, which point at the canvases and at fields of the workspace, before any
  // member destructor runs.
  void TearDown() override {
    tbLeft.reset();
    tbRight.reset();
    tbTop.reset();
  }
  // Sets the workspace's four range fields as text, in xmin, xmax, ymin, ymax order.
  void setFields(const char* xmin, const char* xmax, const char* ymin, const char* ymax) {
    ws->xminValue->setText(QString::fromLatin1(xmin));
    ws->xmaxValue->setText(QString::fromLatin1(xmax));
    ws->yminValue->setText(QString::fromLatin1(ymin));
    ws->ymaxValue->setText(QString::fromLatin1(ymax));
  }
  QStringList fields() const {
    return {ws->xminValue->text(), ws->xmaxValue->text(), ws->yminValue->text(), ws->ymaxValue->text()};
  }
  // Installs one data set of 11 points over 0..10, as a map for xyz or a curve for xy, and makes
  // it the data box's only entry.
  void useData(bool xyz, bool downward = false) {
    // The key joins a.txt, f and p with kKeyJoiner.
    const QString key = QStringLiteral("a.txt") + kKeyJoiner + QStringLiteral("f") + kKeyJoiner + QStringLiteral("p");
    Eigen::ArrayXd axis = Eigen::ArrayXd::LinSpaced(11, 0, 10);
    // Downward data runs from 10 to 0, for checking the write-back on reversed data.
    if (downward) axis.reverseInPlace();
    if (xyz) {
      ws->impw()->xyz->setChecked(true);
      ws->d[key] = DataSet::map(key, axis, axis, RowMajorArray::Zero(11, 11));
    } else {
      ws->impw()->xy->setChecked(true);
      ws->d[key] = DataSet::curve(key, axis, axis);
    }
    ws->dataBox->clear();
    ws->dataBox->addItem(key);
  }
  // Enters the mode, changes the view, leaves it.
  static void zoomTo(NavigationToolbar_new& tb, double l, double r) {
    tb.zoom();
    tb.ax->setXLim(l, r);
    tb.zoom();
  }
  // The same enter, change, leave sequence for pan.
  static void panTo(NavigationToolbar_new& tb, double l, double r) {
    tb.pan();
    tb.ax->setXLim(l, r);
    tb.pan();
  }

  kvtest::FreshHome home;
  std::unique_ptr<coreWindow> ws;
  PlotCanvas left, right, top;
  std::unique_ptr<NavigationToolbar_new> tbLeft, tbRight, tbTop;
};

// With map data the left figure's view goes to xmin and xmax, the right figure's to ymin and ymax,
// and the top figure writes neither by zoom or pan.
TEST_F(WriteBack, MapModeWritesTheFigureOwnPairOnly) {
  useData(true);
  setFields("0", "10", "0", "10");
  zoomTo(*tbLeft, 2, 8);
  // Written values use two-decimal scientific notation; fields not written keep their text.
  EXPECT_EQ(fields(), QStringList({"2.00e+00", "8.00e+00", "0", "10"}));
  setFields("0", "10", "0", "10");
  zoomTo(*tbRight, 2, 8);
  EXPECT_EQ(fields(), QStringList({"0", "10", "2.00e+00", "8.00e+00"}));
  setFields("0", "10", "0", "10");
  zoomTo(*tbTop, 2, 8);
  panTo(*tbTop, 3, 9);
  EXPECT_EQ(fields(), QStringList({"0", "10", "0", "10"}));
}

// With curve data both pairs move together: x takes the view, y moves by the same fractions of its
// own range.
TEST_F(WriteBack, CurveModeMovesBothPairsAndFollowsDownwardData) {
  useData(false);
  setFields("0", "10", "0", "1");
  zoomTo(*tbLeft, 2, 8);
  // Zooming x from 0..10 to 2..8 keeps 20% to 80%, so the y fields 0..1 become 0.2 and 0.8.
  EXPECT_EQ(fields(), QStringList({"2.00e+00", "8.00e+00", "2.00e-01", "8.00e-01"}));
  left.axes->setXLim(0, 10);
  setFields("0", "10", "0", "1");
  // Panning the right figure to 3..13 shifts by 30% of the width: x fields 3 and 13, y fields 0.3
  // and 1.3.
  panTo(*tbRight, 3, 13);
  EXPECT_EQ(fields(), QStringList({"3.00e+00", "1.30e+01", "3.00e-01", "1.30e+00"}));

  useData(false, true);
  left.axes->setXLim(0, 10);
  // With downward data the x fields run from 10 to 0.
  setFields("10", "0", "0", "1");
  zoomTo(*tbLeft, 2, 9);
  // Zoom to 2..9 writes 9 then 2, keeping the fields' downward order.
  EXPECT_EQ(fields().mid(0, 2), QStringList({"9.00e+00", "2.00e+00"}));
}

// A narrow view near 800 must not give both ends the same text; in the two-decimal form above,
// 800.12 and 800.45 would both read 8.00e+02.
TEST_F(WriteBack, NarrowZoomKeepsTheTwoEndsApart) {
  useData(true);
  left.axes->setXLim(800, 801);
  setFields("800", "801", "0", "1");
  zoomTo(*tbLeft, 800.12, 800.45);
  const QStringList f = fields();
  EXPECT_NE(f[0], f[1]);
  EXPECT_NEAR(pyFloat(f[0]).value(), 800.12, 0.06);
  EXPECT_NEAR(pyFloat(f[1]).value(), 800.45, 0.06);
}

// Cases where fields are left alone: fycb checked, an empty data box, and a field that is not a
// number partway through.
TEST_F(WriteBack, FormulasSwitchesAndMissingDataWriteNothing) {
  useData(true);
  setFields("0", "10", "0", "10");
  // With fycb checked the zoom writes no field.
  ws->fycb->setChecked(true);
  zoomTo(*tbLeft, 2, 8);
  EXPECT_EQ(fields(), QStringList({"0", "10", "0", "10"}));
  ws->fycb->setChecked(false);

  // Pan then zoom directly: only the zoom's own change reaches the fields.
  left.axes->setXLim(0, 10);
  tbLeft->pan();
  left.axes->setXLim(5, 15);
  // Zoom called while in pan switches straight to zoom; the view at that moment, 5..15, is what
  // the leaving zoom measures against.
  tbLeft->zoom();
  EXPECT_EQ(tbLeft->mode(), NavigationToolbar::Mode::Zoom);
  left.axes->setXLim(6, 14);
  tbLeft->zoom();
  // 6..14 inside 5..15, a width of 10, keeps 10% to 90%; on fields 0..10 that is 1 and 9.
  EXPECT_EQ(fields(), QStringList({"1.00e+00", "9.00e+00", "0", "10"}));

  // An empty data box: the modes switch, fields stay, each toggle is logged.
  ws->dataBox->clear();
  setFields("0", "10", "0", "10");
  const qint64 before = logSize();
  // Entering the mode logs once, with no data set to look up.
  tbLeft->zoom();
  EXPECT_EQ(tbLeft->mode(), NavigationToolbar::Mode::Zoom);
  const qint64 once = logSize();
  EXPECT_GT(once, before);
  left.axes->setXLim(2, 8);
  tbLeft->zoom();
  // Leaving logs again and writes nothing.
  EXPECT_GT(logSize(), once);
  EXPECT_EQ(fields(), QStringList({"0", "10", "0", "10"}));

  // A field that is not a number stops the write-back there.
  useData(false);
  left.axes->setXLim(0, 10);
  // ymin is not a number: the x pair is written, then the write-back stops before the y pair and
  // both y fields keep their text.
  setFields("0", "10", "zero", "1");
  zoomTo(*tbLeft, 2, 8);
  EXPECT_EQ(fields(), QStringList({"2.00e+00", "8.00e+00", "zero", "1"}));
}

}  // namespace
}  // namespace kv
