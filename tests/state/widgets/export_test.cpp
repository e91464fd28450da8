#include <QClipboard>
#include <functional>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QSvgRenderer>
#include <QUrl>

#include "analysis/widgets/fft_window.h"
#include "analysis/widgets/fit_window.h"
#include "common/number_text.h"
#include "common/paths.h"
#include "tests/plotting/widgets/plot_fixture.h"

namespace kv {
namespace {

using Table = QList<QStringList>;

QString repr(double v) { return QString::fromStdString(pyRepr(v)); }

Table readCsv(const QString& name) {
  QFile f(QDir(userFolder()).filePath(QStringLiteral("Data/") + name));
  if (!f.open(QIODevice::ReadOnly)) return {};
  Table rows;
  for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
    rows << line.split(QLatin1Char(','));
  return rows;
}

bool csvExists(const QString& name) { return QFile::exists(QDir(userFolder()).filePath(QStringLiteral("Data/") + name)); }

// Points known beforehand: n of them from x0 by dx, y = f(x).
struct Points {
  std::vector<double> x, y;
};
Points pointsOf(double x0, double dx, int n, const std::function<double(double)>& f) {
  Points p;
  for (int i = 0; i < n; ++i) {
    p.x.push_back(x0 + dx * i);
    p.y.push_back(f(p.x.back()));
  }
  return p;
}
// What drawOn draws: x = i / 2, y = scale * i.
Points drawnPoints(int n, double scale) {
  return pointsOf(0, 0.5, n, [scale](double x) { return 2 * scale * x; });
}

// Column pair `pair` of the table holds the title, the labels and the points, then "nan".
void expectPair(const Table& t, int pair, const QString& title, const QString& hl, const QString& vl, const Points& p) {
  const int c = 2 * pair;
  EXPECT_EQ(t[0][c], title);
  EXPECT_EQ(t[0][c + 1], QString());
  EXPECT_EQ(t[1][c], hl);
  EXPECT_EQ(t[1][c + 1], vl);
  for (int r = 2; r < t.size(); ++r) {
    const size_t i = static_cast<size_t>(r - 2);
    ASSERT_EQ(t[r].size(), t[0].size()) << "row " << r;
    EXPECT_EQ(t[r][c], i < p.x.size() ? repr(p.x[i]) : QStringLiteral("nan")) << "row " << r;
    EXPECT_EQ(t[r][c + 1], i < p.y.size() ? repr(p.y[i]) : QStringLiteral("nan")) << "row " << r;
  }
}

class Export : public PlotWindow {
 protected:
  void exportNow() {
    pw->statusBar()->clearMessage();
    ws->dataExporterAction->trigger();
  }
  bool noteIsRed() const { return pw->statusBar()->styleSheet().contains(QStringLiteral("color:red")); }
  void drawOn(Axes* ax, int n, double scale) {
    std::vector<double> x(static_cast<size_t>(n)), y(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) x[static_cast<size_t>(i)] = i * 0.5, y[static_cast<size_t>(i)] = scale * i;
    ax->plot(x, y);
  }
  static const QString failed;
};
const QString Export::failed = QStringLiteral("Data export failed! Make sure to Submit and Plot first!");

TEST_F(Export, NothingPlottedWritesNothing) {
  exportNow();
  EXPECT_EQ(status(), failed);
  EXPECT_TRUE(noteIsRed());
  EXPECT_FALSE(csvExists("dataxz.csv"));
  EXPECT_FALSE(csvExists("datayz.csv"));
}

// One map in "Selected": each file holds one pair, the cursor (and zero) lines are left out.
TEST_F(Export, XyzSlicesWithoutTheirCursorLines) {
  addMap(gridMap("T-10K_scan", [](double x, double y) { return x * 10 + y; }));
  setFields("3", "1");
  setMode(ws->singleMode);
  plot();
  ASSERT_EQ(status(), QStringLiteral("Success!"));
  ws->figures().optsDynW->graphHlabel->setText("Energy");
  ws->figures().optsDynW->graphVlabel->setText("Counts");
  ws->figures().optsSpecW->graphHlabel->setText("Delay");
  ws->figures().optsSpecW->graphVlabel->setText("Counts R");
  const auto left = ws->figures().axdyn->lines();
  const auto right = ws->figures().axspec->lines();
  ASSERT_EQ(left.size(), 2u);
  ASSERT_EQ(right.size(), 3u);
  ASSERT_EQ(ws->drawn().legendtext_dyn.size(), 1);
  ASSERT_EQ(ws->drawn().legendtext_spec.size(), 1);

  exportNow();
  EXPECT_EQ(status(), QStringLiteral("Raw data (dataxz.csv and datayz.csv) is succesfully saved in Username/Documents/Korvella"));
  EXPECT_FALSE(noteIsRed());
  const Table xz = readCsv("dataxz.csv");
  const Table yz = readCsv("datayz.csv");
  ASSERT_EQ(xz.size(), 102);
  ASSERT_EQ(yz.size(), 102);
  ASSERT_EQ(xz[0].size(), 2);
  ASSERT_EQ(yz[0].size(), 2);
  // z = 10x + y on the grid: along x (0 to 10 by 1) at y = 1, and along y (0 to 5 by 0.5) at x = 3.
  expectPair(xz, 0, ws->drawn().legendtext_dyn[0], "Energy", "Counts",
             pointsOf(0, 1, 11, [](double x) { return 10 * x + 1; }));
  expectPair(yz, 0, ws->drawn().legendtext_spec[0], "Delay", "Counts R",
             pointsOf(0, 0.5, 11, [](double y) { return 30 + y; }));
  EXPECT_EQ(xz[12][1], QStringLiteral("101.0"));

  // Fewer legend texts than lines: the titles are "nan" and both files are still written.
  drawOn(ws->figures().axdyn, 5, 1);  // now the last line, so it stands for the cursor
  ws->drawn().legendtext_dyn.clear();
  ws->drawn().legendtext_spec.clear();
  exportNow();
  EXPECT_FALSE(noteIsRed());
  const Table xz2 = readCsv("dataxz.csv");
  ASSERT_EQ(xz2[0].size(), 4);
  EXPECT_EQ(xz2[0][0], QStringLiteral("nan"));
  EXPECT_EQ(xz2[0][2], QStringLiteral("nan"));
  expectPair(xz2, 0, QStringLiteral("nan"), "Energy", "Counts", pointsOf(0, 1, 11, [](double x) { return 10 * x + 1; }));
  // The earlier cursor line is a pair like any: at x = 3 across the figure's height.
  expectPair(xz2, 1, QStringLiteral("nan"), "Energy", "Counts", Points{{3, 3}, {0, 1}});
  EXPECT_EQ(readCsv("datayz.csv")[0][0], QStringLiteral("nan"));
}

// The right figure holding only its cursor and zero lines: dataxz.csv is written and stays.
TEST_F(Export, XyzFailureAfterTheLeftFileKeepsIt) {
  drawOn(ws->figures().axdyn, 3, 1);
  drawOn(ws->figures().axdyn, 3, 2);
  ws->drawn().legendtext_dyn = QStringList{"only"};
  drawOn(ws->figures().axspec, 3, 1);
  drawOn(ws->figures().axspec, 3, 2);
  exportNow();
  EXPECT_EQ(status(), failed);
  EXPECT_TRUE(noteIsRed());
  EXPECT_EQ(readCsv("dataxz.csv").size(), 102);
  EXPECT_FALSE(csvExists("datayz.csv"));
}

TEST_F(Export, XyModeWritesTheChosenFigure) {
  ws->impw()->xy->click();
  ASSERT_FALSE(ws->impw()->xyz->isChecked());
  ws->figures().optsDynW->graphHlabel->setText("X left");
  ws->figures().optsDynW->graphVlabel->setText("Y left");
  ws->figures().optsSpecW->graphHlabel->setText("X right");
  ws->figures().optsSpecW->graphVlabel->setText("Y right");

  // Curves on the right figure while "plot left" is chosen: nothing to write.
  ws->graphsel->setCurrentText("plot left");
  drawOn(ws->figures().axspec, 10, 1);
  ws->drawn().legendtext_spec = QStringList{"r"};
  exportNow();
  EXPECT_EQ(status(), failed);
  EXPECT_FALSE(csvExists("dataleft.csv"));

  ws->graphsel->setCurrentText("plot right");
  exportNow();
  EXPECT_EQ(status(), QStringLiteral("Raw data (dataright.csv) is succesfully saved in Username/Documents/Korvella"));
  const Table right = readCsv("dataright.csv");
  ASSERT_EQ(right.size(), 102);
  expectPair(right, 0, "r", "X right", "Y right", drawnPoints(10, 1));

  // Two lines of 30 and 250 points, every line written: 252 rows.
  ws->graphsel->setCurrentText("plot left");
  drawOn(ws->figures().axdyn, 30, 1);
  drawOn(ws->figures().axdyn, 250, 3);
  ws->drawn().legendtext_dyn = QStringList{"short", "long"};
  exportNow();
  EXPECT_EQ(status(), QStringLiteral("Raw data (dataleft.csv) is succesfully saved in Username/Documents/Korvella"));
  const Table left = readCsv("dataleft.csv");
  ASSERT_EQ(left.size(), 252);
  ASSERT_EQ(left[0].size(), 4);
  expectPair(left, 0, "short", "X left", "Y left", drawnPoints(30, 1));
  expectPair(left, 1, "long", "X left", "Y left", drawnPoints(250, 3));
  EXPECT_EQ(left[31][0], repr(14.5));
  EXPECT_EQ(left[32][0], QStringLiteral("nan"));

  // A legend text missing in XY mode fails the export and the earlier file stays as it was.
  ws->drawn().legendtext_dyn = QStringList{"short"};
  exportNow();
  EXPECT_EQ(status(), failed);
  EXPECT_TRUE(noteIsRed());
  EXPECT_EQ(readCsv("dataleft.csv"), left);
}

// ---- figure copy ----

QString tempSvg() { return QDir(userFolder()).filePath(QStringLiteral("Saved Figures/tempimg.svg")); }

QByteArray fileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The file covers the whole figure: its shape is the canvas's.
void expectCanvasShape(PlotCanvas* canvas) {
  const QSizeF file = QSvgRenderer(tempSvg()).defaultSize();
  const QSizeF shown = canvas->figure->plotWidget()->size();
  EXPECT_NEAR(file.width() / file.height(), shown.width() / shown.height(), 0.01);
}

QImage rendered(const QString& svgPath, QSize size) {
  QSvgRenderer r(svgPath);
  QImage img(size, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  r.render(&p);
  return img;
}

TEST_F(Export, FigureCopyPutsOnlyTheFileUrlOnTheClipboard) {
  ASSERT_NE(ws->fitw->fitfigcanvas, nullptr);
  ASSERT_NE(ws->fftPageWindow()->fitfigcanvas, nullptr);
  PlotCanvas* fit = ws->fitw->fitfigcanvas;
  PlotCanvas* fft = ws->fftPageWindow()->fitfigcanvas;
  fit->axes->plot(std::vector<double>{0, 1, 2}, std::vector<double>{0, 1, 4});

  // Through the Fit page's copy button.
  ws->fitw->cpfitbtn->click();
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(mime, nullptr);
  EXPECT_EQ(mime->urls(), QList<QUrl>{QUrl::fromLocalFile(QFileInfo(tempSvg()).absoluteFilePath())});
  EXPECT_EQ(mime->formats(), QStringList{"text/uri-list"});
  ASSERT_TRUE(QFile::exists(tempSvg()));
  const QByteArray fitBytes = fileBytes(tempSvg());
  expectCanvasShape(fit);

  // No background fill: a corner outside the axes stays see-through.
  const QImage img = rendered(tempSvg(), QSize(200, 150));
  EXPECT_EQ(qAlpha(img.pixel(1, 1)), 0);

  // The FFT figure overwrites the same file.
  ws->fftPageWindow()->cpfftbtn->click();
  EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->urls(),
            QList<QUrl>{QUrl::fromLocalFile(QFileInfo(tempSvg()).absoluteFilePath())});
  EXPECT_NE(fileBytes(tempSvg()), fitBytes);
  expectCanvasShape(fft);
  EXPECT_EQ(QDir(QFileInfo(tempSvg()).path()).entryList(QDir::Files), QStringList{"tempimg.svg"});
}

TEST_F(Export, FigureCopyThatCannotWriteKeepsTheClipboard) {
  QFile::remove(tempSvg());
  ASSERT_TRUE(QDir().mkpath(tempSvg()));  // a folder where the file would go
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  pw->statusBar()->clearMessage();
  ws->copyfig(ws->figures().mdyn);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
  EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasUrls());
  EXPECT_TRUE(status().isEmpty());
  // A format the figure layer does not write fails the same way.
  ws->copyfig(ws->figures().mdyn, QStringLiteral("bmpx"));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
}

}  // namespace
}  // namespace kv
