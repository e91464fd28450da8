// Every data set a user loads is drawn, whichever way its axes run and whichever order the range
// fields hold; a plot that cannot draw a figure leaves it empty and says what to do.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "common/number_text.h"
#include "plotting/slices.h"
#include "plotting/widgets/navigation_toolbar_new.h"
#include "tests/plotting/widgets/plot_fixture.h"
#include "tests/support/gui_helpers.h"

namespace kv {
namespace {

QByteArray curveFile(const Eigen::ArrayXd& x) {
  QByteArray text;
  for (double v : x) text += QByteArray::fromStdString(pyRepr(v) + "," + pyRepr(1 + std::sin(v / 300)) + "\n");
  return text;
}

// The map as the Map-XYZ layout stores it: x along the first row, y down the first column.
QByteArray mapFile(const Eigen::ArrayXd& t, const Eigen::ArrayXd& w) {
  QByteArray text = "0";
  for (double x : t) text += "," + QByteArray::fromStdString(pyRepr(x));
  for (double y : w) {
    text += "\n" + QByteArray::fromStdString(pyRepr(y));
    for (double x : t) text += "," + QByteArray::fromStdString(pyRepr(x / 100 + y));
  }
  return text + "\n";
}

class DataSetsDrawn : public PlotWindow {
 public:
  void SetUp() override {
    PlotWindow::SetUp();
    ASSERT_TRUE(dir.isValid());
    ws->legcb->setChecked(false);
  }
  void TearDown() override {
    if (pw) pw->anythingModified = false;
    pw.reset();
  }

  QString folder(const QString& name, const std::vector<std::pair<QString, QByteArray>>& files) {
    QDir(dir.path()).mkpath(name);
    const QString path = QDir(dir.path()).filePath(name);
    for (const auto& [file, text] : files) {
      QFile f(QDir(path).filePath(file));
      EXPECT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(text);
    }
    return path;
  }
  // Data > Find > Folder, then Load, through the import preset named.
  void loadFolder(const QString& path, const QString& preset) {
    kvtest::chooseEntry(ws->listprefs_main, preset);
    ws->prefimp_main();
    ws->findFolder->setChecked(true);
    ws->executeFiles({path});
    ws->refreshButton->click();
    ASSERT_EQ(status(), "Data loaded!");
  }
  // The data box entry of a file, picked as a user picks it.
  void pick(const QString& file) {
    for (int i = 0; i < ws->dataBox->count(); ++i)
      if (ws->dataBox->itemText(i).startsWith(file + "     /")) {
        ws->dataBox->setCurrentIndex(i);
        emit ws->dataBox->activated(i);
        return;
      }
    ADD_FAILURE() << "no data set of " << file.toStdString();
  }
  QStringList keysOf(const QStringList& files) const {
    QStringList out;
    for (const QString& f : files)
      for (int i = 0; i < ws->dataBox->count(); ++i)
        if (ws->dataBox->itemText(i).startsWith(f + "     /")) out << ws->dataBox->itemText(i);
    return out;
  }
  QString colour() const { return pw->statusBar()->styleSheet(); }

  QTemporaryDir dir;
};

// A line as drawn: its number of points and its first and last x.
struct Drawn {
  size_t points;
  double first, last;
  bool operator==(const Drawn&) const = default;
};
void PrintTo(const Drawn& d, std::ostream* os) { *os << d.points << " from " << pyRepr(d.first) << " to " << pyRepr(d.last); }
std::vector<Drawn> drawnOn(Axes* ax) {
  std::vector<Drawn> out;
  for (Line* l : PlotWindow::dataLines(ax))
    out.push_back({l->xdata().size(), l->xdata().empty() ? NAN : l->xdata().front(),
                   l->xdata().empty() ? NAN : l->xdata().back()});
  return out;
}
// Spectra from 400 to 4000 written either way; the fields select 1000 to 3000 in either order, and
// every data set is drawn there in its own order.
TEST_F(DataSetsDrawn, CurvesOfEitherDirectionAreDrawnForFieldsInEitherOrder) {
  const Eigen::ArrayXd up = ramp(37, 400, 4000);
  const QString spectra = folder("spectra", {{"down.csv", curveFile(up.reverse())}, {"up.csv", curveFile(up)}});
  if (!ws->impw()->xy->isChecked()) ws->impw()->xy->click();
  loadFolder(spectra, "XY-column");
  // The first key runs high to low: the fields take its order, and it plots at once.
  EXPECT_EQ(ws->xminValue->text(), "4.00e+03");
  plot();
  EXPECT_EQ(status().toStdString(), "Success!");

  const Drawn upCut{21, 1000, 3000}, downCut{21, 3000, 1000};
  struct Case {
    const char* mode;
    QStringList current, dataList;
    const char *xmin, *xmax;
    std::vector<Drawn> drawn;
  } cases[] = {
      {"Selected", {"up"}, {}, "1000", "3000", {upCut}},
      {"Selected", {"up"}, {}, "3000", "1000", {upCut}},
      {"Selected", {"down"}, {}, "1000", "3000", {downCut}},
      {"Selected", {"down"}, {}, "3000", "1000", {downCut}},
      {"Multiple", {"up"}, {"down", "up"}, "1000", "3000", {downCut, upCut}},
      {"Multiple", {"down"}, {"down", "up"}, "3000", "1000", {downCut, upCut}},
      {"Multiple", {"up"}, {"up", "down"}, "3000", "1000", {upCut, downCut}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " of " + c.current.join(",").toStdString() + " and " +
                 c.dataList.join(",").toStdString() + ", x " + c.xmin + " to " + c.xmax);
    setMode(QString::fromLatin1(c.mode) == "Selected" ? ws->singleMode : ws->multD);
    pick(c.current.first());
    fill(ws->dataList, keysOf(c.dataList));
    ws->xminValue->setText(c.xmin);
    ws->xmaxValue->setText(c.xmax);
    plot();
    EXPECT_EQ(status().toStdString(), "Success!");
    EXPECT_TRUE(colour().contains("green"));
    EXPECT_EQ(drawnOn(ws->figures().axdyn), c.drawn);
    const auto [a, b] = ws->figures().axdyn->xlim();
    EXPECT_EQ(std::min(a, b), 1000);
    EXPECT_EQ(std::max(a, b), 3000);
  }
}

// Maps whose x and y axes both run one way or the other, in the three plot modes: every data set
// gets its left and right slice over the same interval, in its own order, and the map is drawn.
TEST_F(DataSetsDrawn, MapsOfEitherDirectionAreSlicedForFieldsInEitherOrder) {
  const Eigen::ArrayXd t = ramp(41, 400, 800), w = ramp(26, -5, 20);
  const QString maps =
      folder("maps", {{"down.csv", mapFile(t.reverse(), w.reverse())}, {"up.csv", mapFile(t, w)}});
  loadFolder(maps, "Map-XYZ");
  ASSERT_TRUE(ws->impw()->xyz->isChecked());
  setFields("600", "5", ws->xminValue->text(), ws->xmaxValue->text(), ws->yminValue->text(), ws->ymaxValue->text());
  plot();
  EXPECT_EQ(status().toStdString(), "Success!");

  const Drawn xUp{21, 500, 700}, xDown{21, 700, 500}, yUp{11, 0, 10}, yDown{11, 10, 0};
  const QStringList both = keysOf({"down", "up"});
  for (QAction* mode : {ws->singleMode, ws->multD, ws->matchD})
    for (const char* current : {"up", "down"})
      for (const bool xUpward : {true, false})
        for (const bool yUpward : {true, false}) {
          SCOPED_TRACE(mode->text().toStdString() + " with " + current + (xUpward ? ", x 500 to 700" : ", x 700 to 500") +
                       (yUpward ? ", y 0 to 10" : ", y 10 to 0"));
          setMode(mode);
          pick(current);
          fill(ws->dataList, both);
          fill(ws->xList, {"600", "600"});
          fill(ws->yList, {"5", "5"});
          setFields("600", "5", xUpward ? "500" : "700", xUpward ? "700" : "500", yUpward ? "0" : "10",
                    yUpward ? "10" : "0");
          plot();
          EXPECT_EQ(status().toStdString(), "Success!");
          EXPECT_TRUE(colour().contains("green"));
          const bool selected = mode == ws->singleMode;
          const bool currentUp = QString::fromLatin1(current) == "up";
          const std::vector<Drawn> left = selected ? std::vector{currentUp ? xUp : xDown} : std::vector{xDown, xUp};
          const std::vector<Drawn> right = selected ? std::vector{currentUp ? yUp : yDown} : std::vector{yDown, yUp};
          EXPECT_EQ(drawnOn(ws->figures().axdyn), left);
          EXPECT_EQ(drawnOn(ws->figures().axspec), right);
          ASSERT_EQ(ws->figures().ax2D->maps().size(), 1u);
          const QRectF e = ws->figures().ax2D->maps()[0]->extent();
          EXPECT_EQ(std::tuple(e.left(), e.right(), e.top(), e.bottom()), std::tuple(500.0, 700.0, 0.0, 10.0));
        }
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// The strongly coloured pixels of a figure as its canvas shows them: a map and the slices' lines
// have many, an empty figure (black frame, ticks and texts on white) none.
int colouredPixels(Figure* fig) {
  const QImage shown = fig->plotWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  int n = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) {
      const QRgb c = shown.pixel(x, y);
      n += std::max({qRed(c), qGreen(c), qBlue(c)}) - std::min({qRed(c), qGreen(c), qBlue(c)}) > 96;
    }
  return n;
}

// Two maps over different x: the second, picked in the data box, keeps the first one's range (the
// fields stay on a pick). Neither the pick nor the plot can draw its map there: the map figure is
// left empty, and after the pick the slice figures too, so the first map and its slices never
// stand under the second's name; the note says how to get a range that works.
TEST_F(DataSetsDrawn, AMapOutsideTheRangeLeavesItsFigureEmptyAndSaysHowToFillTheRange) {
  const QString maps = folder("maps", {{"a.csv", mapFile(ramp(41, 400, 800), ramp(26, -5, 20))},
                                       {"b.csv", mapFile(ramp(11, 1000, 2000), ramp(26, -5, 20))}});
  loadFolder(maps, "Map-XYZ");
  // Shown, so the canvases show what they last drew, as on a desktop.
  pw->show();
  ASSERT_TRUE(kvtest::waitUntil([this] { return pw->windowHandle() && pw->windowHandle()->isExposed(); }));
  setFields("600", "5", ws->xminValue->text(), ws->xmaxValue->text(), ws->yminValue->text(), ws->ymaxValue->text());
  plot();
  ASSERT_EQ(status().toStdString(), "Success!");
  ASSERT_EQ(ws->figures().ax2D->maps().size(), 1u);
  const mapSlicesFrame& figs = ws->figures();
  for (Figure* fig : {figs.fig2D, figs.figdyn, figs.figspec}) ASSERT_GT(colouredPixels(fig), 0);

  // Picked as a user picks it, by the arrow key on the box.
  ASSERT_TRUE(ws->dataBox->currentText().startsWith("a     /"));
  pw->statusBar()->clearMessage();
  QTest::keyClick(ws->dataBox, Qt::Key_Down);
  ASSERT_TRUE(ws->dataBox->currentText().startsWith("b     /"));
  EXPECT_EQ(status().toStdString(),
            "The x range 400.0 to 800.0 holds no column of b: the Get buttons fill the range from the data");
  EXPECT_TRUE(colour().contains("red"));
  EXPECT_EQ(ws->xminValue->text(), "4.0e+02");
  EXPECT_TRUE(figs.ax2D->maps().empty());
  EXPECT_EQ(figs.c_map_ax->colorBar(), nullptr);
  EXPECT_TRUE(dataLines(figs.axdyn).empty());
  EXPECT_TRUE(dataLines(figs.axspec).empty());
  for (Figure* fig : {figs.fig2D, figs.figdyn, figs.figspec}) EXPECT_EQ(colouredPixels(fig), 0);
  plot();
  EXPECT_EQ(status().toStdString(),
            "Make sure that the data loaded with correct preset! (the x range 400.0 to 800.0 holds no column of "
            "b: the Get buttons fill the range from the data)");
  EXPECT_TRUE(colour().contains("red"));
  EXPECT_TRUE(ws->figures().ax2D->maps().empty());
  EXPECT_EQ(ws->figures().c_map_ax->colorBar(), nullptr);
  EXPECT_EQ(colouredPixels(figs.fig2D), 0);

  for (QPushButton* get : {ws->getxminButton, ws->getxmaxButton, ws->getyminButton, ws->getymaxButton}) get->click();
  ws->xValue->setText("1500");
  plot();
  EXPECT_EQ(status().toStdString(), "Success!");
  ASSERT_EQ(ws->figures().ax2D->maps().size(), 1u);
  EXPECT_EQ(ws->figures().ax2D->maps()[0]->extent().left(), 1000);
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// A formula that leaves no finite x or no finite y draws nothing to scale to: the same orange note
// for either, the limits as they were. One that leaves only the range's ends without a value
// scales to the x it drew.
TEST_F(DataSetsDrawn, FormulasLeavingNothingFiniteGiveTheOrangeNoteForXAsForY) {
  const QString spectra = folder("spectra", {{"up.csv", curveFile(ramp(37, 400, 4000))}});
  if (!ws->impw()->xy->isChecked()) ws->impw()->xy->click();
  loadFolder(spectra, "XY-column");
  plot();
  ASSERT_EQ(status().toStdString(), "Success!");
  const auto limits = ws->figures().axdyn->xlim();
  const struct {
    const char *x, *y, *xmin;
    std::string note;
    const char* colour;
  } cases[] = {
      {"x%0", "y", "400", std::string("Success! ") + kNothingFiniteNote, "orange"},
      {"x", "y%0", "400", std::string("Success! ") + kNothingFiniteNote, "orange"},
      {"log(x-1050)", "y", "400", "Success!", "green"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.x) + ", " + c.y);
    fill(ws->fyList, {c.x});
    fill(ws->flzList, {c.y});
    ws->fycb->setChecked(true);
    ws->flzcb->setChecked(true);
    ws->xminValue->setText(c.xmin);
    plot();
    EXPECT_EQ(status().toStdString(), c.note);
    EXPECT_TRUE(colour().contains(c.colour));
    ASSERT_EQ(dataLines(ws->figures().axdyn).size(), 1u);
    if (c.colour == std::string("orange")) {
      EXPECT_EQ(ws->figures().axdyn->xlim(), limits);
    }
  }
  // The finite x drawn: log of 1100 - 1050 to 4000 - 1050.
  const auto [a, b] = ws->figures().axdyn->xlim();
  EXPECT_NEAR(a, std::log(50.0), 1e-9);
  EXPECT_NEAR(b, std::log(2950.0), 1e-9);
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// Peak marks follow a zoom made with the mouse: a mark whose peak lies outside the new limits is
// not drawn (its arrow would point out of the axes), and it comes back with Home.
TEST_F(DataSetsDrawn, PeakMarksShowOnlyWherePeaksLieInsideTheLimits) {
  QByteArray text;
  for (int x = 400; x <= 4000; x += 10)
    text += QByteArray::number(x) + "," +
            QByteArray::number(std::exp(-std::pow((x - 1000) / 50.0, 2)) + 0.8 * std::exp(-std::pow((x - 3000) / 50.0, 2))) + "\n";
  if (!ws->impw()->xy->isChecked()) ws->impw()->xy->click();
  loadFolder(folder("peaks", {{"two.csv", text}}), "XY-column");
  pw->resize(1165, 540);
  pw->show();
  QApplication::processEvents();
  ws->figures().optsDynW->showPeaksCb->setChecked(true);
  ws->figures().optsDynW->peaksNo->setValue(2);
  plot();
  ASSERT_EQ(status().toStdString(), "Success!");
  Axes* ax = ws->figures().axdyn;
  const auto drawnMarks = [ax] {
    ax->figure()->draw();
    QStringList out;
    for (Text* t : ax->texts())
      if (t->hasArrow() && !t->boundingRect().isEmpty()) out << t->text();
    return out.join(QLatin1Char(' ')).toStdString();
  };
  ASSERT_EQ(drawnMarks(), "1000.0 3000.0");

  // A zoom rectangle dragged from x 500 to 1500 over the whole height.
  PlotCanvas* canvas = ws->figures().mdyn;
  QWidget* surface = canvas->findChild<QWidget*>();
  ASSERT_NE(surface, nullptr);
  NavigationToolbar_new* toolbar = ws->figures().mdynTlb;
  toolbar->action(NavigationToolbar::Button::Zoom)->trigger();
  const auto [y0, y1] = ax->ylim();
  const QPoint from = ax->dataToPixel(500, y1 - 0.01 * (y1 - y0)).toPoint(), to = ax->dataToPixel(1500, y0).toPoint();
  QTest::mousePress(surface, Qt::LeftButton, {}, from);
  QTest::mouseMove(surface, (from + to) / 2);
  QTest::mouseMove(surface, to);
  QTest::mouseRelease(surface, Qt::LeftButton, {}, to);
  QApplication::processEvents();
  ASSERT_NEAR(ax->xlim().first, 500, 10);
  ASSERT_NEAR(ax->xlim().second, 1500, 10);
  EXPECT_EQ(drawnMarks(), "1000.0");

  toolbar->action(NavigationToolbar::Button::Zoom)->trigger();
  toolbar->home();
  EXPECT_EQ(drawnMarks(), "1000.0 3000.0");
}

}  // namespace
}  // namespace kv
