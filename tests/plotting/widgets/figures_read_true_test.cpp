// The workspace's figures as a reader sees them: power-of-ten factors shown, no text over
// another or cut at an edge, data stored high to low plotted at once, and notes that name why a
// plot failed or what it warned about.
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <cmath>

#include "analysis/widgets/fft_window.h"
#include "analysis/widgets/fit_area.h"
#include "analysis/widgets/fit_window.h"
#include "analysis/widgets/param_slider.h"
#include "common/number_text.h"
#include "decorator/decor_reader.h"
#include "decorator/widgets/decorate_area.h"
#include "decorator/widgets/plot_decorator.h"
#include "import/widgets/formulas_area.h"
#include "import/widgets/fun_options_window.h"
#include "import/widgets/mult_window.h"
#include "plotting/figure/layout_check.h"
#include "tests/plotting/widgets/plot_fixture.h"
#include "tests/support/gui_helpers.h"

namespace kv {
namespace {

// Prefix of every red failure note; TheRedNoteNamesTheCause expects it followed by the cause in
// parentheses.
const QString kBad = QStringLiteral("Make sure that the data loaded with correct preset!");
const QSize kDefaultSize(1165, 540);  // the project window as it opens on a 1920 x 1080 screen

// A Raman spectrum as instruments write it: wavenumbers from high to low, counts -210 to 871.
DataSet raman(const QString& key) {
  // 311 values from 3200 down to 100, so 1600 is among them and the peak value 871 is reached
  // exactly.
  const Eigen::ArrayXd x = ramp(311, 3200, 100);
  // A Gaussian of width 40 at 1600 on a base of -210: at x = 1600 y is -210 + 1081 = 871, far from
  // it y stays near -210.
  const Eigen::ArrayXd y = -210 + 1081 * (-((x - 1600) / 40).square()).exp();
  return DataSet::curve(key, x, y);
}

// z(x, y) = offset + scale * a smooth bump, over x 400..800 and y -5..20.
DataSet mapOf(const QString& key, double offset, double scale, bool xDown = false) {
  // xDown runs the same 41 x values from 800 down to 400, so a map can be stored high to low.
  const Eigen::ArrayXd t = xDown ? ramp(41, 800, 400) : ramp(41, 400, 800);
  const Eigen::ArrayXd w = ramp(26, -5, 20);
  // Rows follow y and columns follow x, which is the order mapFile below writes them in.
  RowMajorArray d(w.size(), t.size());
  for (Eigen::Index i = 0; i < w.size(); ++i)
    for (Eigen::Index j = 0; j < t.size(); ++j)
      d(i, j) = offset + scale * std::sin((t[j] - 400) / 60) * std::exp(-std::abs(w[i]) / 8);
  // sin spans its whole range over (t - 400) / 60 = 0 to 6.7 and the exponential is 1 at y = 0, so
  // z runs about from offset - scale to offset + scale; mapOf("counts", 1000, 800) spans about 200
  // to 1800.
  return DataSet::map(key, t, w, d);
}

class FiguresReadTrue : public PlotWindow {
 public:
  // The window is shown and sized before each test so layout checks measure the canvases at a real
  // size; the legend starts off.
  void SetUp() override {
    PlotWindow::SetUp();
    ASSERT_TRUE(dir.isValid());
    pw->show();
    resize(kDefaultSize);
    ws->legcb->setChecked(false);
  }
  // The modified flag is cleared before the window is destroyed, as
  // SubWindowsCloseWithTheProjectWindow also does before it expects close() to succeed.
  void TearDown() override {
    if (pw) pw->anythingModified = false;
    pw.reset();
  }

  // Pending events are processed so the new size has reached every canvas before anything is
  // measured.
  void resize(QSize s) {
    pw->resize(s);
    QApplication::processEvents();
  }
  // The mode button is clicked only when it is not already checked, so calling this twice leaves
  // the mode as it is.
  void xyMode() {
    if (!ws->impw()->xy->isChecked()) ws->impw()->xy->click();
  }
  void xyzMode() {
    if (!ws->impw()->xyz->isChecked()) ws->impw()->xyz->click();
  }
  // Stores the set under its key, adds a box entry only for a new key (a repeated key replaces the
  // data and reuses its entry), then selects it.
  void use(const DataSet& s) {
    ws->d[s.a] = s;
    if (ws->dataBox->findText(s.a) < 0) ws->dataBox->addItem(s.a);
    kvtest::chooseEntry(ws->dataBox, s.a);
  }
  // Picks the target figure by its entry text, such as "plot left" or "plot right", before
  // plotting.
  void plotOn(const char* figure) {
    kvtest::chooseEntry(ws->graphsel, QString::fromLatin1(figure));
    plot();
  }
  QString statusColour() const { return pw->statusBar()->styleSheet(); }

  // A data file in a folder of its own, read with Load through the import preset named.
  void load(const QString& name, const QByteArray& text, const QString& preset) {
    // The file is written into the temporary folder under the given name, so a second load of the
    // same name overwrites it.
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.close();
    kvtest::chooseEntry(ws->listprefs_main, preset);
    ws->prefimp_main();
    // Files mode with a cleared location list, so only the file passed next is loaded and none
    // from an earlier call.
    ws->findFiles->setChecked(true);
    ws->filesLoc->clear();
    ws->executeFiles({dir.filePath(name)});
    ws->refreshButton->click();
    ASSERT_EQ(status(), "Data loaded!");
  }

  // Where a text of the figure stands (the first whose description holds what).
  static QRectF placed(PlotCanvas* c, const QString& what) {
    // Returns the first matching text; with no match it returns a null QRectF, which callers test
    // with isNull.
    for (const PlacedText& t : placedTexts(*c->figure))
      if (t.what.contains(what)) return t.rect;
    return {};
  }
  // Each problem is prefixed with where, so one failure message can list problems from many
  // figures apart.
  static QStringList problems(const QString& where, PlotCanvas* c) {
    QStringList out;
    for (const QString& p : layoutProblemTexts(*c)) out << where + QStringLiteral(": ") + p;
    return out;
  }

  // The map as the Map-XYZ layout stores it: x along the first row, y down the first column.
  static QByteArray mapFile(const DataSet& m) {
    // The top-left cell holds 0; row i of the file then starts with y[i] followed by d(i, j) for
    // every x.
    QByteArray text = "0";
    for (double x : m.t) text += "," + QByteArray::fromStdString(pyRepr(x));
    for (Eigen::Index i = 0; i < m.w.size(); ++i) {
      text += "\n" + QByteArray::fromStdString(pyRepr(m.w[i]));
      for (Eigen::Index j = 0; j < m.t.size(); ++j) text += "," + QByteArray::fromStdString(pyRepr(m.d(i, j)));
    }
    return text + "\n";
  }

  // A map of counts plotted, then each page run over its left slice as a tab beside the workspace.
  void plotCounts() {
    // Slices at x = 600 and y = 0 over the whole range of the map, so later pages have a slice to
    // run on.
    xyzMode();
    use(mapOf("counts", 1000, 800));
    setFields("600", "0", "400", "800", "-5", "20");
    plot();
    ASSERT_EQ(status(), "Success!");
  }
  void runFitPage() {
    plotCounts();
    // Triggering the action opens the fit page as a tab over the plotted map.
    emit ws->fitter->triggered();
    fitWindow* fit = ws->fitw;
    fit->fValue->setText("p[0]+p[1]*sin((x-400)/60)");
    fit->parsValue->setText("2");
    // Two parameters are asked for, so exactly two sliders must exist before they are set.
    ws->addremparam();
    ASSERT_EQ(ws->fit().psliders.size(), 2);
    for (sliderObj* s : ws->fit().psliders) {
      s->slmax->setText("5000");
      s->slmin->setText("-5000");
      // Each slider gets the range -5000 to 5000 and a start value of 900.
      s->slval->setText("900");
    }
    // Only the fit box ends checked; none, simulate and try are unchecked.
    for (QCheckBox* b : {fit->nonecb, fit->simulatecb, fit->trycb, fit->fitcb}) b->setChecked(b == fit->fitcb);
    fit->ydatabox->setCurrentText("yleft");
    fit->fitSubmitBtn->click();
    // Pending events are handled so the page has redrawn before its canvases are checked.
    QApplication::processEvents();
  }
  void runFftPage() {
    plotCounts();
    emit ws->fftTaker->triggered();
    ws->fftPageWindow()->fftSubmitBtn->click();
    QApplication::processEvents();
  }
  void runDecoratePage() {
    emit ws->plotDecAction->triggered();
    DecorDataSet set;
    set.a = QStringLiteral("run     /data");
    for (int k = 0; k < 3; ++k) {
      set.xAll.push_back(ramp(50, 400, 800));
      // Three sine curves around -500 with amplitudes 1000, 2000 and 3000, so the last spans -3500
      // to 2500.
      set.yAll.push_back(-500 + 1e3 * (k + 1) * (ramp(50, 0, 6)).sin());
      // Two title entries are added per curve: a name and an empty string.
      set.plotTitles << QStringLiteral("sample %1").arg(k + 1) << QString();
    }
    set.xyLabels = {QStringLiteral("Wavelength (nm)"), QStringLiteral("Counts")};
    ws->decorate().dDec()[set.a] = set;
    plotDecorator* dec = ws->decorate().page();
    dec->dataBox->clear();
    dec->dataBox->addItem(set.a);
    // Every entry of the rc list is selected before the submit.
    for (int r = 0; r < dec->rcList->count(); ++r) dec->rcList->item(r)->setSelected(true);
    ws->decorate().decSubmitButton();
    QApplication::processEvents();
  }

  QTemporaryDir dir;
};

// Joins problem texts one per line for the failure output.
std::string lines(const QStringList& l) { return l.join(QLatin1Char('\n')).toStdString(); }

TEST_F(FiguresReadTrue, TheFactorShowsInsideTheCanvasAtTheDefaultWindowSize) {
  struct Case {
    const char* name;
    std::function<void(FiguresReadTrue&)> plot;
    const char* factor;
  };
  // Each case plots data whose y values need a power-of-ten factor: 0.01 to 0.06 gives 10^-2, -210
  // to 871 gives 10^2, a map of about -0.06 to 0.06 gives 10^-2 on its left slice.
  const Case cases[] = {
      {"XY curve of 0.01 to 0.06",
       [](FiguresReadTrue& t) {
         t.xyMode();
         t.use(DataSet::curve("small", ramp(21, 0, 10), ramp(21, 0.01, 0.06)));
         t.setFields("0", "0", "0", "10", "0", "1");
         t.plotOn("plot left");
       },
       "$\\times10^{-2}$"},
      {"XY Raman counts -210 to 871",
       [](FiguresReadTrue& t) {
         t.xyMode();
         t.use(raman("raman"));
         t.setFields("0", "0", "3200", "100", "0", "1");
         t.plotOn("plot left");
       },
       "$\\times10^{2}$"},
      {"left slice of a map of +-0.06",
       [](FiguresReadTrue& t) {
         t.xyzMode();
         t.use(mapOf("map", 0, 0.06));
         t.setFields("600", "0", "400", "800", "-5", "20");
         t.plot();
       },
       "$\\times10^{-2}$"},
  };
  for (const Case& k : cases) {
    k.plot(*this);
    ASSERT_EQ(status(), "Success!") << k.name;
    EXPECT_EQ(ws->figures().axdyn->offsetText(AxisWhich::Y), QString::fromLatin1(k.factor)) << k.name;
    // Read its place: inside the canvas, above the axes box.
    const QRectF factor = placed(ws->figures().mdyn, QStringLiteral("y offset"));
    ASSERT_FALSE(factor.isNull()) << k.name;
    // The factor's rectangle must lie wholly inside the canvas, measured from its own origin.
    EXPECT_TRUE(QRectF(QPointF(0, 0), QSizeF(ws->figures().mdyn->size())).contains(factor)) << k.name;
    // The factor must sit above the axes box, with one pixel allowed for rounding.
    EXPECT_LE(factor.bottom(), ws->figures().axdyn->pixelRect().top() + 1) << k.name;
    EXPECT_TRUE(problems("left", ws->figures().mdyn).isEmpty()) << k.name << "\n"
                                                                << lines(problems("left", ws->figures().mdyn));
  }
}

TEST_F(FiguresReadTrue, AxesStoredHighToLowLoadInTheirOwnOrderAndPlotAtOnce) {
  // An infrared export: two columns, wavenumbers falling.
  QByteArray spectrum;
  const DataSet r = raman("raman");
  for (Eigen::Index i = 0; i < r.x.size(); ++i)
    spectrum += QByteArray::fromStdString(pyRepr(r.x[i]) + "," + pyRepr(r.y[i]) + "\n");
  load(QStringLiteral("raman.csv"), spectrum, QStringLiteral("XY-column"));
  // The x fields keep the file's order, 3200 first, while the y fields below are sorted because
  // they bound values, not an axis.
  EXPECT_EQ(ws->xminValue->text(), "3.20e+03");
  EXPECT_EQ(ws->xmaxValue->text(), "1.00e+02");
  EXPECT_EQ(ws->yminValue->text(), "-2.10e+02");  // values, not an axis: low to high
  EXPECT_EQ(ws->ymaxValue->text(), "8.71e+02");
  plotOn("plot left");
  EXPECT_EQ(status(), "Success!");
  ASSERT_EQ(dataLines(ws->figures().axdyn).size(), 1u);
  // All 311 points fall inside 3200 to 100 and are drawn.
  EXPECT_EQ(dataLines(ws->figures().axdyn)[0]->xdata().size(), 311u);

  // The other order selects the same points.
  ws->xminValue->setText("1.00e+02");
  ws->xmaxValue->setText("3.20e+03");
  plotOn("plot left");
  EXPECT_EQ(status(), "Success!");
  ASSERT_EQ(dataLines(ws->figures().axdyn).size(), 1u);
  EXPECT_EQ(dataLines(ws->figures().axdyn)[0]->xdata().size(), 311u);

  // A map with x falling and y rising: the min fields take each axis' first value.
  load(QStringLiteral("map.csv"), mapFile(mapOf("m", 0, 0.01, true)), QStringLiteral("Map-XYZ"));
  ASSERT_TRUE(ws->impw()->xyz->isChecked());
  // The map's x fields take its falling order, 800 then 400, and y keeps its rising -5 to 20.
  EXPECT_EQ(ws->xminValue->text(), "8.0e+02");
  EXPECT_EQ(ws->xmaxValue->text(), "4.0e+02");
  EXPECT_EQ(ws->yminValue->text(), "-5.0e+00");
  EXPECT_EQ(ws->ymaxValue->text(), "2.0e+01");
  ws->xValue->setText("600");
  ws->yValue->setText("0");
  plot();
  EXPECT_EQ(status(), "Success!");
  ASSERT_EQ(dataLines(ws->figures().axdyn).size(), 1u);
  EXPECT_EQ(dataLines(ws->figures().axdyn)[0]->xdata().size(), 41u);
  // The left slice keeps the falling x, so its limits run from high to low.
  EXPECT_GT(ws->figures().axdyn->xlim().first, ws->figures().axdyn->xlim().second);  // drawn high to low
}

TEST_F(FiguresReadTrue, TheRedNoteNamesTheCause) {
  struct Case {
    const char* name;
    std::function<void(FiguresReadTrue&)> setUp;
    const char* reason;
  };
  const auto map = [](FiguresReadTrue& t) {
    t.xyzMode();
    t.use(mapOf("map", 0, 1));
    t.setFields("600", "0", "400", "800", "-5", "20");
  };
  const Case cases[] = {
      {"missing formula row",
       [&](FiguresReadTrue& t) {
         map(t);
         t.ws->fycb->setChecked(true);
       },
       "no row 1 in the f(y) list"},
      {"formula that cannot be indexed",
       [&](FiguresReadTrue& t) {
         map(t);
         t.fill(t.ws->flzList, {"z[0][0]"});
         t.ws->flzcb->setChecked(true);
       },
       "a single number cannot be indexed"},
      {"formula typo",
       [&](FiguresReadTrue& t) {
         map(t);
         t.fill(t.ws->flzList, {"foo(z)"});
         t.ws->flzcb->setChecked(true);
       },
       "unknown name 'foo'"},
      {"empty data list in XY mode",
       [](FiguresReadTrue& t) {
         t.xyMode();
         t.use(raman("raman"));
         t.setFields("0", "0", "3200", "100", "0", "1");
         t.setMode(t.ws->multD);
         // Multiple mode with an empty data list raises a message box; it is answered ahead so the
         // plot does not wait on it.
         kvtest::answerNextMessageBox();
       },
       "the data list is empty"},
      {"map plotted in XY mode",
       [](FiguresReadTrue& t) {
         t.xyMode();
         t.use(mapOf("map", 0, 1));
         t.setFields("0", "0", "400", "800", "0", "1");
       },
       "the data set is a map: choose XYZ"},
  };
  for (const Case& k : cases) {
    k.setUp(*this);
    plotOn("plot left");
    // The note must be the fixed prefix plus the cause in parentheses, for example "(unknown name
    // 'foo')".
    EXPECT_EQ(status(), kBad + " (" + QString::fromLatin1(k.reason) + ")") << k.name;
    EXPECT_TRUE(statusColour().contains("red")) << k.name;
    // Both formula boxes and the mode are reset so each case starts from the same state.
    for (QCheckBox* b : {ws->fycb, ws->flzcb}) b->setChecked(false);
    setMode(ws->singleMode);
  }
}

TEST_F(FiguresReadTrue, AnOrangeNoteIsNotWipedByTheSuccess) {
  xyMode();
  use(DataSet::curve("short", ramp(5, 0, 4), ramp(5, 1, 5)));
  use(DataSet::curve("long", ramp(11, 0, 10), ramp(11, 1, 11)));
  setFields("0", "0", "0", "10", "0", "1");
  ws->formulas().bgdataCb->setEnabled(true);
  ws->formulas().bgdataCb->setChecked(true);
  // Subtracting the 5-point set from the 11-point one mismatches their lengths, which must give an
  // orange note after the success.
  fill(ws->formulas().bgdataList, {"Subtract -> short"});
  plotOn("plot left");
  EXPECT_EQ(status(), "Success! Make sure the operated data have same length");
  EXPECT_TRUE(statusColour().contains("orange"));
}

TEST_F(FiguresReadTrue, SubWindowsCloseWithTheProjectWindow) {
  ws->impOptionsBtn->click();
  ws->formulas().funOptBtnClicked();
  ws->figures().optleft->click();
  ws->figures().clrBtndyn->click();
  use(mapOf("map", 0, 1));
  ws->dataButton->click();
  // The data chooser is not a member; it is found among the import windows by its title, making
  // five windows in all.
  std::vector<QWidget*> opened{ws->impw(), ws->formulas().funw, ws->figures().optsDynW.get(),
                               ws->figures().clxdlgL.get()};
  for (QWidget* w : ws->importWindows())
    if (w->windowTitle() == "Choose multiple data to add") opened.push_back(w);
  ASSERT_EQ(opened.size(), 5u) << "the data chooser";
  for (QWidget* w : opened) ASSERT_TRUE(w->isVisible()) << w->metaObject()->className();
  // Minimising keeps them; closing the project takes them along.
  pw->showMinimized();
  QApplication::processEvents();
  pw->showNormal();
  // The modified flag is cleared so close() is expected to succeed and take the sub-windows with
  // it.
  pw->anythingModified = false;
  EXPECT_TRUE(pw->close());
  EXPECT_FALSE(pw->isVisible());
  for (QWidget* w : opened) EXPECT_FALSE(w->isVisible()) << w->metaObject()->className();
}

// Every figure of the workspace with real-looking values, at the size a project window opens
// with and at the smallest the form allows: no text over another, none beyond its canvas.
TEST_F(FiguresReadTrue, NoTextCollidesOrLeavesTheWorkspaceFigures) {
  ws->legcb->setChecked(true);
  ws->figures().optsDynW->needShortLeg->setChecked(false);
  ws->figures().optsSpecW->needShortLeg->setChecked(false);
  const std::vector<DataSet> curves{
      DataSet::curve("absorbance", ramp(201, 400, 800),
                     0.01 + 0.05 * (-((ramp(201, 400, 800) - 550) / 30).square()).exp()),
      raman("raman"),
      DataSet::curve("photon counts", ramp(101, 0, 100), 2.5e6 + 1e6 * ramp(101, 0, 100).sin()),
      DataSet::curve("heat flow", ramp(101, -50, 300), -1200 + 3 * ramp(101, 0, 350))};
  const std::vector<DataSet> maps{mapOf("transmission", 0.002, 0.012), mapOf("counts", 1000, 800, true),
                                  mapOf("photons", 2e6, 1e6), mapOf("loss", -2600, 2400)};
  QStringList found;
  // QSize(1, 1) is below any size the window allows, so it settles at its minimum; at reads the
  // real size back for the messages.
  for (const QSize size : {kDefaultSize, QSize(1, 1)}) {
    resize(size);
    const QString at = QStringLiteral("%1 x %2 ").arg(pw->width()).arg(pw->height());
    xyMode();
    for (const DataSet& c : curves) {
      use(c);
      // The x fields follow the curve's own order: the Raman curve gets 3200 to 100, the rising
      // curves low to high.
      const auto [lo, hi] = std::minmax(c.x[0], c.x[c.x.size() - 1]);
      const bool down = c.x[0] > c.x[c.x.size() - 1];
      setFields("0", "0", qpyRepr(down ? hi : lo), qpyRepr(down ? lo : hi), "0", "1");
      plotOn("plot left");
      plotOn("plot right");
      EXPECT_EQ(status(), "Success!") << c.a.toStdString();
      found << problems(at + "XY " + c.a + " left", ws->figures().mdyn)
            << problems(at + "XY " + c.a + " right", ws->figures().mspec);
    }
    xyzMode();
    for (const DataSet& m : maps) {
      use(m);
      // The map fields take t from first to last, so the map stored with falling x gets 800 to
      // 400.
      setFields("600", "2.5", qpyRepr(m.t[0]), qpyRepr(m.t[m.t.size() - 1]), "-5", "20");
      plot();
      EXPECT_EQ(status(), "Success!") << m.a.toStdString();
      found << problems(at + "XYZ " + m.a + " map", ws->figures().m2D)
            << problems(at + "XYZ " + m.a + " left", ws->figures().mdyn)
            << problems(at + "XYZ " + m.a + " right", ws->figures().mspec);
    }
  }
  EXPECT_TRUE(found.isEmpty()) << lines(found);
}

// The Fit, FFT and Decorate pages as tabs of the project window, after a run over a slice.
TEST_F(FiguresReadTrue, NoTextCollidesOrLeavesThePageFigures) {
  QStringList found;
  runFitPage();
  found << problems("fit", ws->fitw->mFit) << problems("fit formula", ws->fitw->mFun);
  ws->fitw->residShow->click();
  found << problems("fit residuals", ws->fitw->mFit);
  runFftPage();
  found << problems("FFT signal", ws->fftPageWindow()->mMain) << problems("FFT", ws->fftPageWindow()->mFFT);
  runDecoratePage();
  found << problems("Decorate", ws->decorate().page()->mMain);
  EXPECT_TRUE(found.isEmpty()) << lines(found);
}

// The windows as a user sees them after loading and plotting: every figure on screen at each
// step is free of colliding texts and texts beyond its canvas. With $KV_GALLERY_DIR set each step
// is also written there as a picture for a person to look at.
class WindowGallery : public FiguresReadTrue {
 public:
  // The gallery folder is created only when KV_GALLERY_DIR is set.
  void SetUp() override {
    FiguresReadTrue::SetUp();
    if (!gallery().isEmpty()) QDir().mkpath(gallery());
  }
  static QString gallery() { return qEnvironmentVariable("KV_GALLERY_DIR"); }
  void shoot(const QString& name) {
    QApplication::processEvents();
    QStringList found;
    // Only canvases visible at that moment are checked, since hidden figures are not on screen.
    for (PlotCanvas* c : pw->findChildren<PlotCanvas*>())
      if (c->isVisible()) found << problems(name + QStringLiteral(" ") + c->objectName(), c);
    EXPECT_TRUE(found.isEmpty()) << lines(found);
    // With the gallery set, the whole window is saved as a PNG named after the step.
    if (!gallery().isEmpty()) pw->grab().save(QDir(gallery()).filePath(name + QStringLiteral(".png")));
  }
};

TEST_F(WindowGallery, WorkspaceAndPages) {
  for (const QSize size : {kDefaultSize, QSize(1, 1)}) {
    resize(size);
    // The label tells the default size from the minimum size in the picture names.
    const QString at = size == kDefaultSize ? QStringLiteral("default") : QStringLiteral("smallest");
    // A descending-x Raman spectrum, loaded as a user loads it, on both figures.
    QByteArray spectrum;
    const DataSet r = raman("raman");
    for (Eigen::Index i = 0; i < r.x.size(); ++i)
      spectrum += QByteArray::fromStdString(pyRepr(r.x[i]) + "," + pyRepr(r.y[i]) + "\n");
    load(QStringLiteral("raman.csv"), spectrum, QStringLiteral("XY-column"));
    ws->legcb->setChecked(true);
    plotOn("plot left");
    plotOn("plot right");
    shoot(QStringLiteral("w1_xy_raman_") + at);
    // A map of values near 1e-2 with its slices.
    load(QStringLiteral("map.csv"), mapFile(mapOf("m", 0.002, 0.012)), QStringLiteral("Map-XYZ"));
    ws->xValue->setText("600");
    ws->yValue->setText("2.5");
    plot();
    shoot(QStringLiteral("w2_xyz_map_") + at);
  }
  // The pages are shot only at the default size.
  resize(kDefaultSize);
  runFitPage();
  shoot(QStringLiteral("w3_fit"));
  ws->fitw->residShow->click();
  shoot(QStringLiteral("w4_fit_residuals"));
  runFftPage();
  shoot(QStringLiteral("w5_fft"));
  runDecoratePage();
  shoot(QStringLiteral("w6_decorate"));
}

}  // namespace
}  // namespace kv
