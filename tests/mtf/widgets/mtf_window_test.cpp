#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include "common/paths.h"
#include "mtf/widgets/mtf_window.h"
#include "plotting/figure/figure.h"
#include "plotting/figure/layout_check.h"
#include "plotting/widgets/clr_dlg.h"
#include "plotting/widgets/navigation_toolbar_new.h"
#include "plotting/widgets/opts_window.h"
#include "state/npy.h"
#include "tests/mtf/synthetic_frames.h"
#include "tests/support/busy_machine.h"
#include "tests/support/fresh_home.h"
#include "tests/support/full_disk.h"
#include "tests/support/gui_helpers.h"
#include "tests/support/wiring_rows.h"

namespace kv {
namespace {

QDoubleSpinBox* dbl(QAbstractSpinBox* b) { return qobject_cast<QDoubleSpinBox*>(b); }
QSpinBox* whole(QAbstractSpinBox* b) { return qobject_cast<QSpinBox*>(b); }

// Runs make() with standard output captured; returns what it printed.
template <class F>
std::string printed(F&& make) {
  testing::internal::CaptureStdout();
  make();
  return testing::internal::GetCapturedStdout();
}

std::unique_ptr<mtfWindow> makeTool() { return std::make_unique<mtfWindow>(qApp, false); }

QString stateFile() { return QDir(userFolder()).filePath(QStringLiteral("Saved Tabs/defaultMTF.npy")); }
QString dataFile(const char* name) { return QDir(userFolder()).filePath(QStringLiteral("Data/") + name); }

// A slanted edge of the given blur, W x H, written as frame_<n>.bin.
void writeEdgeFrame(const QString& folder, int n, int w, int h, double sigma, double noise = 0) {
  kvtest::Blur b;
  b.sigma = sigma;
  b.at = w * 0.4;
  b.noise = noise;
  b.seed = unsigned(n);
  ASSERT_TRUE(kvtest::writeFrameFile(mtf::framePath(folder, n), kvtest::blurredFrame(w, h, b)));
}

void pointAt(mtfWindow& t, const QString& folder, int frames) {
  t.filesLoc->clear();
  t.filesLoc->addItem(folder);
  whole(t.noOfFramesSaved)->setValue(frames);
  dbl(t.darkValue)->setValue(100);
  t.xminValue->setValue(1);
  t.xmaxValue->setValue(64);
  t.yminValue->setValue(1);
  t.ymaxValue->setValue(48);
}

// The frames a case streams: count slanted edges of w x h, frame n blurred by sigma(n).
struct EdgeFrames {
  int count = 1;
  int w = 64, h = 48;
  std::function<double(int)> sigma = [](int) { return 1.0; };
  double noise = 0;
};

// Each case has a fresh user folder and a folder of its own for its frames.
class ImageTool : public testing::Test {
 protected:
  // The tool pointed at the frames, written in dir first.
  std::unique_ptr<mtfWindow> toolOnEdges(const EdgeFrames& frames = {}) {
    for (int n = 1; n <= frames.count; ++n)
      writeEdgeFrame(dir.path(), n, frames.w, frames.h, frames.sigma(n), frames.noise);
    auto t = makeTool();
    pointAt(*t, dir.path(), frames.count);
    return t;
  }

  kvtest::FreshHome home;
  QTemporaryDir dir;
};

// Clicks Run, lets the stream go until stopWhen holds, then clicks Run again, which stops and
// exports. Returns whether stopWhen came true.
bool streamUntil(mtfWindow& t, const std::function<bool()>& stopWhen) {
  t.submitButton->click();
  const bool met = kvtest::waitUntil([&] { return t.plotImage && t.streamTimer->isActive() && stopWhen(); }, 10000);
  if (t.plotImage) t.submitButton->click();
  return met;
}

// Types a number into a field as a user does: its text selected, the digits typed.
void typeInto(QAbstractSpinBox* box, const QString& text) {
  auto* field = box->findChild<QLineEdit*>();
  ASSERT_NE(field, nullptr);
  field->selectAll();
  QTest::keyClicks(field, text);
}

QStringList legendOf(Axes* ax) { return ax->currentLegend() ? ax->currentLegend()->texts() : QStringList(); }

QStringList csvRows(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

TEST_F(ImageTool, FirstStartCannotLoadAndKeepsTheFormValues) {
  std::unique_ptr<mtfWindow> t;
  const std::string out = printed([&] { t = makeTool(); });
  EXPECT_NE(out.find("could not load"), std::string::npos);
  EXPECT_TRUE(QFileInfo(QDir(userFolder()).filePath("Saved Tabs")).isDir());
  EXPECT_TRUE(QFileInfo(QDir(userFolder()).filePath("Data")).isDir());
  EXPECT_FALSE(t->isVisible());
  EXPECT_EQ(t->xmaxValue->value(), 200);
  EXPECT_EQ(t->submitButton->text(), "Run");
  EXPECT_EQ(t->lensMTF_y.size(), 1);
  EXPECT_DOUBLE_EQ(t->pixelSize, 5.0);
  // Sliders from the form's bounds and fields: 1..200 columns, 1..200 rows, at 100.
  EXPECT_EQ(t->sliderx->minimum(), 100);
  EXPECT_EQ(t->sliderx->maximum(), 20000);
  EXPECT_EQ(t->sliderx->value(), 10000);
  EXPECT_EQ(t->slidery->minimum(), 20);
  EXPECT_EQ(t->slidery->maximum(), 4000);
  EXPECT_EQ(t->slidery->value(), 2000);
  EXPECT_EQ(t->ax2D->xlabel(), "Columns");
  EXPECT_EQ(t->ax2D->ylabel(), "Rows");
  EXPECT_EQ(t->axspec->xlabel(), "Spatial Frequency(lp/mm)");
  EXPECT_EQ(t->axspec->ylabel(), "Contrast");
  EXPECT_EQ(t->c_map_ax->ylabel(), "Counts");
  ASSERT_NE(t->line2Dx, nullptr);
  EXPECT_DOUBLE_EQ(t->line2Dx->xdata().front(), 100);
  // The bound buttons do nothing before a frame has been read.
  t->getxmaxButton->click();
  EXPECT_EQ(t->xmaxValue->value(), 200);
}

TEST_F(ImageTool, StateFileRoundTripsAndRestoresWithoutHandlers) {
  const QString lens = dir.filePath("lens.txt");
  {
    QFile f(lens);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    for (int i = 0; i < 10; ++i) f.write(QStringLiteral("%1, 0.9\n").arg(i).toUtf8());
  }
  {
    auto t = makeTool();
    dbl(t->yValue)->setValue(12.25);
    t->xmaxValue->setValue(640);
    dbl(t->angleValue)->setValue(-3.5);
    whole(t->noOfFramesSaved)->setValue(7);
    whole(t->smWindow)->setValue(21);
    t->filesLoc->clear();  // an empty folder text
    t->lensMTFloc->addItem(lens);
    t->filesLocDark->addItem("/dark");
    t->showESF->setChecked(false);
    t->showDerESF->setChecked(false);  // unticks smoothing too
    t->rgbMode->setChecked(true);
    t->aligncb->setChecked(true);
    t->lensMTFcb->blockSignals(true);
    t->lensMTFcb->setChecked(true);
    t->lensMTFcb->blockSignals(false);
    t->saveBtn();
  }
  const ValueList items = readNpy(stateFile(), kSettingsKinds);
  ASSERT_EQ(items.size(), 26u);
  EXPECT_TRUE(items[0].is(Value::Kind::Float));  // yValue: a decimal field
  EXPECT_TRUE(items[5].is(Value::Kind::Int));    // xmaxValue: a whole-number field
  EXPECT_EQ(items[5].toInt(), 640);
  EXPECT_EQ(items[17].text(), "");
  EXPECT_EQ(items[18].text(), lens);
  EXPECT_TRUE(items[20].toBool());

  std::unique_ptr<mtfWindow> t;
  const std::string out = printed([&] { t = makeTool(); });
  EXPECT_EQ(out.find("could not load"), std::string::npos) << out;
  EXPECT_DOUBLE_EQ(dbl(t->yValue)->value(), 12.25);
  EXPECT_EQ(t->xmaxValue->value(), 640);
  EXPECT_DOUBLE_EQ(dbl(t->angleValue)->value(), -3.5);
  EXPECT_EQ(whole(t->noOfFramesSaved)->value(), 7);
  EXPECT_EQ(t->filesLoc->count(), 1);
  EXPECT_EQ(t->filesLoc->currentText(), "");
  EXPECT_EQ(t->filesLocDark->currentText(), "/dark");
  EXPECT_FALSE(t->showESF->isChecked());
  EXPECT_FALSE(t->showDerESF->isChecked());
  EXPECT_FALSE(t->smoothCb->isChecked());
  EXPECT_TRUE(t->rgbMode->isChecked());
  // The ticked lens box brings its lens MTF with it: 9 lp/mm over 9 steps.
  EXPECT_TRUE(t->lensMTFcb->isChecked());
  ASSERT_TRUE(t->lensMTF);
  EXPECT_DOUBLE_EQ(dbl(t->lpmmStep)->value(), 1.0);
  EXPECT_FALSE(t->lpmmStep->isEnabled());
  // The slider ranges follow the restored bounds.
  EXPECT_EQ(t->sliderx->maximum(), 64000);
}

TEST_F(ImageTool, RestoredLensBoxWithoutItsFileIsUntickedWithANote) {
  {
    auto t = makeTool();
    t->lensMTFloc->addItem(dir.filePath("gone.txt"));
    t->lensMTFloc->setCurrentIndex(t->lensMTFloc->count() - 1);
    const QSignalBlocker quiet(t->lensMTFcb);
    t->lensMTFcb->setChecked(true);
    t->saveBtn();
  }
  std::unique_ptr<mtfWindow> t;
  printed([&] { t = makeTool(); });
  EXPECT_FALSE(t->lensMTFcb->isChecked());
  EXPECT_TRUE(t->lpmmStep->isEnabled());
  EXPECT_EQ(kvtest::lastStatus(t->statusBar), "Lens correction is off: Could not read the lens MTF file " + dir.filePath("gone.txt"));
  // A run then measures without the lens instead of failing.
  writeEdgeFrame(dir.path(), 1, 64, 48, 1.0);
  pointAt(*t, dir.path(), 1);
  const std::string out = printed([&] { EXPECT_TRUE(streamUntil(*t, [&] { return t->stream().framesRead() >= 2; })); });
  EXPECT_EQ(out.find("error has occured"), std::string::npos) << out;
}

// A file of the right layout whose pickle asks to run a program, and one that stops early.
TEST_F(ImageTool, HostileOrShortStateFilesAreRefused) {
  makeFolderinDocuments("Saved Tabs");
  QByteArray good = encodeNpy(ValueList{Value(1.0)});
  const int headerLen = int(uchar(good[8])) | (int(uchar(good[9])) << 8);
  QByteArray hostile = good.left(10 + headerLen);
  hostile += QByteArray("\x80\x02" "cos\nsystem\n" "X\x05\x00\x00\x00touch\x85R.", 2 + 11 + 10 + 3);
  {
    QFile f(stateFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(hostile);
  }
  std::unique_ptr<mtfWindow> t;
  std::string out = printed([&] { t = makeTool(); });
  EXPECT_NE(out.find("could not load"), std::string::npos);
  EXPECT_DOUBLE_EQ(dbl(t->yValue)->value(), 100);
  EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath("touch")));

  // A list inside is not a settings value either.
  writeNpy(stateFile(), ValueList{Value(ValueList{Value(1.0)})});
  out = printed([&] { t = makeTool(); });
  EXPECT_NE(out.find("could not load"), std::string::npos);

  // Three items: those three are restored, the rest keep the form's values.
  writeNpy(stateFile(), ValueList{Value(7.5), Value(3), Value(9)});
  out = printed([&] { t = makeTool(); });
  EXPECT_NE(out.find("could not load"), std::string::npos);
  EXPECT_DOUBLE_EQ(dbl(t->yValue)->value(), 7.5);
  EXPECT_EQ(t->yminValue->value(), 3);
  EXPECT_EQ(t->ymaxValue->value(), 9);
  EXPECT_DOUBLE_EQ(dbl(t->xValue)->value(), 100);
}

TEST_F(ImageTool, ClosePromptSavesOnlyOnSave) {
  auto t = makeTool();
  t->show();
  auto answer = [](QMessageBox::StandardButton which, QString* title) {
    kvtest::answerNextModal([which, title](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      ASSERT_NE(box, nullptr);
      *title = box->windowTitle() + "|" + box->text();
      box->button(which)->click();
    });
  };
  QString seen;
  answer(QMessageBox::Cancel, &seen);
  t->close();
  EXPECT_EQ(seen, "Save current state?|Do you want to save this project?");
  EXPECT_TRUE(t->isVisible());
  EXPECT_FALSE(QFileInfo::exists(stateFile()));

  answer(QMessageBox::Discard, &seen);
  t->close();
  EXPECT_FALSE(t->isVisible());
  EXPECT_FALSE(QFileInfo::exists(stateFile()));

  t->show();
  t->xmaxValue->setValue(321);
  answer(QMessageBox::Save, &seen);
  t->close();
  EXPECT_FALSE(t->isVisible());
  ASSERT_TRUE(QFileInfo::exists(stateFile()));
  EXPECT_EQ(readNpy(stateFile(), kSettingsKinds)[5].toInt(), 321);
}

TEST_F(ImageTool, StreamUpdatesTheFiguresAndASecondClickStopsAndExports) {
  auto t = toolOnEdges({.count = 3, .sigma = [](int n) { return 1.0 + n; }});

  int leftLines = -1, rightLines = -1;
  std::string out = printed([&] {
    EXPECT_TRUE(streamUntil(*t, [&] {
      leftLines = int(t->axdyn->lines().size());
      rightLines = int(t->axspec->lines().size());
      return t->stream().framesRead() >= 5 && !t->ax2D->maps().empty() && t->line2Dx && t->line2Dy;
    }));
  });
  EXPECT_EQ(out.find("error has occured"), std::string::npos) << out;
  EXPECT_FALSE(t->plotImage);
  EXPECT_FALSE(t->streamTimer->isActive());
  EXPECT_EQ(t->submitButton->text(), "Run");
  // Profile, residual and smoothed curve; MTF, residual and smoothed spectra, each named.
  EXPECT_EQ(leftLines, 3);
  EXPECT_EQ(rightLines, 3);
  EXPECT_EQ(legendOf(t->axdyn), (QStringList{"profile", "residual d/dx", "LSF (smoothed d/dx)"}));
  EXPECT_EQ(legendOf(t->axspec), (QStringList{"profile spectrum", "residual spectrum", "MTF (LSF spectrum)"}));
  const std::vector<Line*> right = t->axspec->lines();
  ASSERT_EQ(right.size(), 3u);
  EXPECT_DOUBLE_EQ(right[0]->ydata().front(), 1.0);  // normalised at zero frequency
  EXPECT_EQ(right[0]->color(), QColor(Qt::black));
  EXPECT_EQ(right[2]->color(), QColor(Qt::red));
  // The image spans the region: columns 1..63 and rows 1..47, each pixel one unit wide.
  EXPECT_EQ(t->ax2D->xlim(), std::make_pair(1.0, 64.0));
  EXPECT_EQ(t->ax2D->ylim(), std::make_pair(1.0, 48.0));
  EXPECT_EQ(t->ax2D->xlabel(), "Columns");

  const QStringList lsf = csvRows(dataFile("data_LSF_ESF.csv"));
  const QStringList mtfRows = csvRows(dataFile("data_MTF.csv"));
  ASSERT_GE(lsf.size(), 102);
  EXPECT_EQ(lsf[0], "nan,,nan,,nan,");
  EXPECT_EQ(lsf[1], "Distance(microns),Counts,Distance(microns),Counts,Distance(microns),Counts");
  EXPECT_EQ(lsf.size(), qsizetype(t->axdyn->lines()[0]->xdata().size()) + 2);
  ASSERT_GE(mtfRows.size(), 102);
  EXPECT_EQ(mtfRows[1], "Spatial frequency(lp/mm),Contrast,Spatial frequency(lp/mm),Contrast,"
                        "Spatial frequency(lp/mm),Contrast");
  EXPECT_TRUE(mtfRows[2].startsWith("0.0,1.0,")) << mtfRows[2].toStdString();

  // The bound buttons now know the frame: 64 columns, 48 rows.
  t->getxminButton->click();
  t->getxmaxButton->click();
  t->getyminButton->click();
  t->getymaxButton->click();
  EXPECT_EQ(t->xminValue->value(), 0);
  EXPECT_EQ(t->xmaxValue->value(), 64);
  EXPECT_EQ(t->yminValue->value(), 0);
  EXPECT_EQ(t->ymaxValue->value(), 48);
}

// With the form's settings the red curve is the MTF of the edge, shown up to one cycle per pixel.
TEST_F(ImageTool, DefaultSettingsMeasureTheEdgeMtf) {
  auto t = toolOnEdges({.sigma = [](int) { return 1.5; }, .noise = 3});
  printed([&] { EXPECT_TRUE(streamUntil(*t, [&] { return t->stream().framesRead() >= 2; })); });
  const std::vector<Line*> right = t->axspec->lines();
  ASSERT_EQ(right.size(), 3u);
  EXPECT_EQ(legendOf(t->axspec)[2], "MTF (LSF spectrum)");
  EXPECT_NEAR(kvtest::mtf50(right[2]->xdata(), right[2]->ydata()) / kvtest::trueMtf50(1.5, 5), 1, 0.01);
  // Up to 200 lp/mm at 5 um pixels, not the resampled Nyquist frequency of 400.
  EXPECT_EQ(t->axspec->xlim(), std::make_pair(0.0, 200.0));
}

// After a frame every text can be read: the lower figures' y labels inside their canvases, and
// the colour bar's tick labels over a white image.
TEST_F(ImageTool, LabelsStayReadableOverTheImageAndInsideTheFigures) {
  mtf::RawFrame white;
  white.width = 64;
  white.height = 48;
  white.pixels.assign(64 * 48, 3000);
  ASSERT_TRUE(kvtest::writeFrameFile(mtf::framePath(dir.path(), 1), white));
  writeEdgeFrame(dir.path(), 2, 64, 48, 1.0);
  auto t = makeTool();
  pointAt(*t, dir.path(), 2);
  dbl(t->xValue)->setValue(-50);  // cursors off the image
  dbl(t->yValue)->setValue(-50);
  printed([&] { streamUntil(*t, [&] { return t->stream().framesRead() >= 3; }); });
  for (Axes* ax : {t->axdyn, t->axspec}) {
    const QRectF label = ax->ylabelText()->boundingRect();
    EXPECT_GE(label.left(), 0) << ax->ylabel().toStdString();
    EXPECT_GT(label.width(), 0);
  }
  // The first frame is white all over: the bar's labels left of it must still show.
  t->plot2D(mtf::analyseFrame(white, t->readSettings()).image);
  const QImage img = t->fig2D->toImage();
  const QRect bar = t->c_map_ax->pixelRect().toRect();
  int visible = 0;
  for (int y = bar.top(); y <= bar.bottom(); ++y)
    for (int x = std::max(0, bar.left() - 60); x < bar.left() - 2; ++x) {
      const QColor c = img.pixelColor(x, y);
      if (c.red() > 150 && c.green() < 120 && c.blue() < 120) ++visible;
    }
  EXPECT_GT(visible, 20);
}

// Bounds of 0 and the frame's size (what Min and Max write) take the whole frame on every path.
TEST_F(ImageTool, MinAndMaxThenRunTakesTheWholeFrame) {
  auto t = toolOnEdges();
  for (bool edge : {false, true}) {
    t->supRes->setChecked(edge);
    dbl(t->yValue)->setValue(10);
    std::string out = printed([&] { EXPECT_TRUE(streamUntil(*t, [&] { return t->stream().framesRead() > 0; })); });
    for (QPushButton* b : {t->getxminButton, t->getxmaxButton, t->getyminButton, t->getymaxButton}) b->click();
    ASSERT_EQ(t->xminValue->value(), 0);
    ASSERT_EQ(t->ymaxValue->value(), 48);
    const long long before = t->stream().framesRead();
    out = printed([&] { EXPECT_TRUE(streamUntil(*t, [&] { return t->stream().framesRead() > before + 2; })); });
    EXPECT_EQ(out.find("error has occured"), std::string::npos) << out;
    EXPECT_EQ(kvtest::lastStatus(t->statusBar), "");
    EXPECT_EQ(t->submitButton->text(), "Run");
    EXPECT_EQ(t->ax2D->xlim(), std::make_pair(0.0, 64.0));
    EXPECT_EQ(t->ax2D->ylim(), std::make_pair(0.0, 48.0));
    // The line profile: row 10 from column 0 to 63, at 5 um a pixel.
    if (!edge) {
      const std::vector<double>& x = t->axdyn->lines()[0]->xdata();
      ASSERT_EQ(x.size(), 64u);
      EXPECT_EQ(x.back(), 63 * 5);
    }
  }
}

// Closing the window stops the stream at once: no frame is read afterwards.
TEST_F(ImageTool, ClosingTheWindowStopsTheStream) {
  auto t = toolOnEdges();
  t->show();
  printed([&] {
    t->submitButton->click();
    ASSERT_TRUE(kvtest::waitUntil([&] { return t->stream().framesRead() >= 3; }));
    kvtest::answerNextMessageBox("Discard");
    t->close();
  });
  EXPECT_FALSE(t->isVisible());
  const long long atClose = t->stream().framesRead();
  // Nothing is left to read a frame: the stream's timer is stopped and what it had queued goes by.
  EXPECT_FALSE(t->streamTimer->isActive());
  QCoreApplication::processEvents();
  EXPECT_EQ(t->stream().framesRead(), atClose);
  EXPECT_FALSE(t->plotImage);
  EXPECT_EQ(t->submitButton->text(), "Run");
  EXPECT_TRUE(QFileInfo::exists(dataFile("data_MTF.csv")));  // the stop exported
}

// Escape closes the window as its close button does: the stream stops and the prompt asks first,
// so Cancel keeps the window and Discard hides it.
TEST_F(ImageTool, EscapeClosesThroughTheSavePromptAndStopsTheStream) {
  auto t = toolOnEdges();
  t->show();
  const auto escapeAnswered = [&](QMessageBox::StandardButton answer) {
    t->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(t.get()));
    QString asked;
    kvtest::answerNextModal([&asked, answer](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      ASSERT_NE(box, nullptr);
      asked = box->windowTitle() + "|" + box->text();
      box->button(answer)->click();
    });
    QWidget* focus = QApplication::focusWidget();
    EXPECT_TRUE(focus && t->isAncestorOf(focus));
    // The stop's export tells the console about the titles it lacks.
    printed([&] { QTest::keyClick(focus ? focus : t.get(), Qt::Key_Escape); });
    kvtest::waitUntil([&] { return !asked.isEmpty() || !t->isVisible(); });
    return asked.toStdString();
  };
  t->submitButton->click();
  ASSERT_TRUE(kvtest::waitUntil([&] { return t->stream().framesRead() >= 3; }));
  EXPECT_EQ(escapeAnswered(QMessageBox::Cancel), "Save current state?|Do you want to save this project?");
  EXPECT_TRUE(t->isVisible());
  EXPECT_FALSE(t->plotImage);
  EXPECT_FALSE(t->streamTimer->isActive());
  EXPECT_EQ(t->submitButton->text().toStdString(), "Run");

  t->submitButton->click();
  ASSERT_TRUE(t->plotImage);
  EXPECT_EQ(escapeAnswered(QMessageBox::Discard), "Save current state?|Do you want to save this project?");
  EXPECT_FALSE(t->isVisible());
  EXPECT_FALSE(t->plotImage);
  EXPECT_FALSE(t->streamTimer->isActive());
  EXPECT_FALSE(QFileInfo::exists(stateFile()));
}

// Return in a field of the tool presses no button: no options window opens and nothing streams.
TEST_F(ImageTool, ReturnInAFieldPressesNoButton) {
  auto t = makeTool();
  t->show();
  t->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(t.get()));
  for (QAbstractSpinBox* field : {static_cast<QAbstractSpinBox*>(t->darkValue), static_cast<QAbstractSpinBox*>(t->pixelValue)}) {
    SCOPED_TRACE(field->objectName().toStdString());
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    for (QWidget* w : {static_cast<QWidget*>(t->optsDynW.get()), static_cast<QWidget*>(t->optsSpecW.get()),
                       static_cast<QWidget*>(t->opts2DW.get()), static_cast<QWidget*>(t->clxdlgL.get()),
                       static_cast<QWidget*>(t->clxdlgR.get())})
      EXPECT_FALSE(w->isVisible()) << w->windowTitle().toStdString();
    EXPECT_FALSE(t->plotImage);
    EXPECT_TRUE(t->isVisible());
  }
}

TEST_F(ImageTool, SmoothingTickedDuringARunMakesItsLines) {
  auto t = toolOnEdges({.sigma = [](int) { return 1.5; }});
  t->showDerESF->setChecked(false);  // unticks smoothing as well
  ASSERT_FALSE(t->smoothCb->isChecked());
  long long ticked = -1;
  const std::string out = printed([&] {
    streamUntil(*t, [&] {
      if (ticked < 0 && t->stream().framesRead() >= 2) {
        t->smoothCb->setChecked(true);
        ticked = t->stream().framesRead();
      }
      return ticked > 0 && t->stream().framesRead() >= ticked + 3;
    });
  });
  EXPECT_EQ(out.find("error has occured"), std::string::npos) << out;
  EXPECT_EQ(t->axdyn->lines().size(), 3u);
  EXPECT_EQ(t->axspec->lines().size(), 3u);
  EXPECT_EQ(legendOf(t->axspec), (QStringList{"profile spectrum", "residual spectrum", "smoothed spectrum"}));
}

TEST_F(ImageTool, AlignTraceIsOneLineThatGrows) {
  auto t = toolOnEdges({.count = 3, .sigma = [](int n) { return 0.8 * n; }});
  t->aligncb->setChecked(true);
  dbl(t->alignValue)->setValue(40);
  t->showFoot->setChecked(true);
  streamUntil(*t, [&] { return !t->axspec->lines().empty() && t->axspec->lines()[0]->xdata().size() >= 8; });
  const std::vector<Line*> right = t->axspec->lines();
  ASSERT_EQ(right.size(), 2u);  // the trace and the footprint curve
  EXPECT_EQ(legendOf(t->axspec), (QStringList{"align trace", "pixel footprint"}));
  // The footprint comes second: undefined at zero frequency.
  EXPECT_TRUE(std::isnan(right[1]->ydata().front()));
  const std::vector<double>& v = right[0]->ydata();
  ASSERT_GE(v.size(), 5u);
  EXPECT_EQ(right[0]->xdata()[4], 5);
  EXPECT_DOUBLE_EQ(v[0], v[1]);  // the start and the first turn both read frame 1
  EXPECT_NE(v[1], v[2]);
  EXPECT_NE(v[2], v[3]);
  EXPECT_DOUBLE_EQ(v[4], v[1]);  // frame 1 again after frame 3
  // The export holds the trace once.
  EXPECT_EQ(csvRows(dataFile("data_MTF.csv"))[1].count("Contrast"), 2);
  EXPECT_EQ(csvRows(dataFile("data_MTF.csv")).size(), qsizetype(std::max(v.size(), right[1]->xdata().size())) + 2);
}

TEST_F(ImageTool, FailedStartStaysStreamingUntilTheNextClickWhichExportsNothing) {
  auto t = makeTool();
  pointAt(*t, dir.filePath("missing"), 3);
  std::string out = printed([&] { t->submitButton->click(); });
  EXPECT_NE(out.find("Error"), std::string::npos);
  EXPECT_TRUE(t->plotImage);
  EXPECT_EQ(t->submitButton->text(), "Streaming...");
  EXPECT_TRUE(kvtest::lastStatus(t->statusBar).contains("Could not read the frame file")) << kvtest::lastStatus(t->statusBar).toStdString();
  out = printed([&] { t->submitButton->click(); });
  EXPECT_NE(out.find("Error"), std::string::npos);
  EXPECT_FALSE(t->plotImage);
  EXPECT_EQ(t->submitButton->text(), "Run");
  EXPECT_FALSE(QFileInfo::exists(dataFile("data_LSF_ESF.csv")));

  // Lens correction without a loaded lens MTF fails the start as well.
  writeEdgeFrame(dir.path(), 1, 64, 48, 1.0);
  pointAt(*t, dir.path(), 1);
  t->lensMTFcb->blockSignals(true);
  t->lensMTFcb->setChecked(true);
  t->lensMTFcb->blockSignals(false);
  out = printed([&] { t->submitButton->click(); });
  EXPECT_NE(out.find("Error"), std::string::npos);
  EXPECT_TRUE(t->plotImage);
  EXPECT_EQ(t->submitButton->text(), "Streaming...");
  EXPECT_EQ(kvtest::lastStatus(t->statusBar), "Lens correction is on but no lens MTF has been loaded");
  printed([&] { t->submitButton->click(); });
}

TEST_F(ImageTool, MissingFramesOnlySkipAndResetRestartsTheStream) {
  writeEdgeFrame(dir.path(), 1, 64, 48, 1.0);
  writeEdgeFrame(dir.path(), 3, 64, 48, 2.0);  // frame 2 is missing
  auto t = makeTool();
  pointAt(*t, dir.path(), 3);
  int resets = 0;
  long long atReset = 0;
  QString note;
  const std::string out = printed([&] {
    streamUntil(*t, [&] {
      if (!resets && !t->axdyn->lines().empty()) {
        ++resets;
        atReset = t->stream().framesRead();
        t->resetAxBtn->click();  // the figures are cleared and a new run draws them again
      }
      if (note.isEmpty()) note = kvtest::lastStatus(t->statusBar);
      // Enough turns of the new run for the missing frame to come round.
      return resets == 1 && t->axdyn->lines().size() == 3 && t->stream().framesRead() > atReset + 6;
    });
  });
  EXPECT_NE(out.find("error has occured"), std::string::npos);
  EXPECT_TRUE(note.startsWith("Frame 2: Could not read the frame file")) << note.toStdString();
  EXPECT_FALSE(t->plotImage);
  EXPECT_EQ(t->submitButton->text(), "Run");
  EXPECT_EQ(t->axdyn->lines().size(), 3u);
  // After the reset the figures carry no axis labels.
  EXPECT_EQ(t->axdyn->xlabel(), "");
  EXPECT_EQ(t->axspec->ylabel(), "");

  // Reset while idle: empty figures, nothing exported, earlier files left alone.
  const QStringList before = csvRows(dataFile("data_LSF_ESF.csv"));
  ASSERT_FALSE(before.isEmpty());
  const std::string idle = printed([&] { t->resetAxBtn->click(); });
  EXPECT_NE(idle.find("Error"), std::string::npos);
  EXPECT_TRUE(t->axdyn->lines().empty());
  EXPECT_TRUE(t->axspec->lines().empty());
  EXPECT_FALSE(t->plotImage);
  EXPECT_EQ(t->submitButton->text(), "Run");
  EXPECT_EQ(csvRows(dataFile("data_LSF_ESF.csv")), before);
}

TEST_F(ImageTool, RowAndColumnProfilesWhenTheProfileDisplayIsOff) {
  auto t = toolOnEdges();
  t->showESF->setChecked(false);
  dbl(t->yValue)->setValue(10);
  dbl(t->xValue)->setValue(30);
  streamUntil(*t, [&] { return !t->axdyn->lines().empty(); });
  ASSERT_EQ(t->axdyn->lines().size(), 1u);
  ASSERT_EQ(t->axspec->lines().size(), 1u);
  // Columns 1..63 of row 10 against column indices; rows 1..47 of column 30.
  EXPECT_EQ(t->axdyn->lines()[0]->xdata().size(), 63u);
  EXPECT_EQ(t->axdyn->lines()[0]->xdata().front(), 1);
  EXPECT_EQ(t->axdyn->lines()[0]->xdata().back(), 63);
  EXPECT_EQ(t->axspec->lines()[0]->xdata().size(), 47u);
  EXPECT_EQ(t->axdyn->xlabel(), "Distance(microns)");
  EXPECT_EQ(legendOf(t->axdyn), QStringList{"row profile"});
  EXPECT_EQ(legendOf(t->axspec), QStringList{"column profile"});
}

TEST_F(ImageTool, SlidersMoveTheCursorsAndTheFieldsInWholeSteps) {
  auto t = makeTool();
  t->sliderx->setValue(1234);
  EXPECT_DOUBLE_EQ(dbl(t->xValue)->value(), 12);
  ASSERT_NE(t->line2Dx, nullptr);
  EXPECT_DOUBLE_EQ(t->line2Dx->xdata().front(), 12.34);
  EXPECT_DOUBLE_EQ(t->line2Dx->color().alphaF(), 1.0);
  emit t->sliderx->sliderReleased();
  EXPECT_DOUBLE_EQ(t->line2Dx->xdata().front(), 12);
  EXPECT_EQ(t->line2Dx->color().rgb(), QColor(Qt::white).rgb());
  EXPECT_NEAR(t->line2Dx->color().alphaF(), 0.35, 0.01);

  t->slidery->setValue(47);
  EXPECT_DOUBLE_EQ(dbl(t->yValue)->value(), 2);
  EXPECT_DOUBLE_EQ(t->line2Dy->ydata().front(), 2.35);
  emit t->slidery->sliderReleased();
  EXPECT_DOUBLE_EQ(t->line2Dy->ydata().front(), 2);
  EXPECT_EQ(t->line2Dx->color().rgb(), QColor(Qt::red).rgb());
  EXPECT_EQ(t->ax2D->lines().size(), 2u);

  // Ranges come from the bounds at construction only, with the y bounds put in order.
  t->yminValue->setValue(400);
  t->ymaxValue->setValue(100);
  EXPECT_EQ(t->slidery->minimum(), 20);
  t->prepSliders();
  EXPECT_EQ(t->slidery->minimum(), 2000);
  EXPECT_EQ(t->slidery->maximum(), 8000);
}

TEST_F(ImageTool, PressOnTheImageSetsColumnAndRow) {
  auto t = makeTool();
  FigureMouseEvent e;
  e.inaxes = t->ax2D;
  e.xdata = 123.7;
  e.ydata = 45.2;
  e.button = Qt::LeftButton;
  emit t->m2D->buttonPressed(e);
  EXPECT_DOUBLE_EQ(dbl(t->xValue)->value(), 123);
  EXPECT_DOUBLE_EQ(dbl(t->yValue)->value(), 45);
  EXPECT_DOUBLE_EQ(t->line2Dx->xdata().front(), 100);  // the cursor moves at the next frame

  e.inaxes = nullptr;
  e.xdata = 7;
  emit t->m2D->buttonPressed(e);
  EXPECT_DOUBLE_EQ(dbl(t->xValue)->value(), 123);
}

TEST_F(ImageTool, ImageReadOutColourBarAndClearing) {
  mtf::RawFrame f;
  f.width = 12;
  f.height = 10;
  f.pixels.assign(120, 50);
  f.pixels[3 * 12 + 4] = 100;  // row 3, column 4
  ASSERT_TRUE(kvtest::writeFrameFile(mtf::framePath(dir.path(), 1), f));
  auto t = makeTool();
  pointAt(*t, dir.path(), 1);
  dbl(t->darkValue)->setValue(0);
  t->xminValue->setValue(0);
  t->yminValue->setValue(0);
  t->showESF->setChecked(false);
  dbl(t->xValue)->setValue(4);
  dbl(t->yValue)->setValue(3);
  printed([&] { streamUntil(*t, [&] { return t->stream().framesRead() >= 2; }); });
  ASSERT_EQ(t->ax2D->maps().size(), 1u);
  EXPECT_EQ(t->ax2D->xlim(), std::make_pair(0.0, 12.0));
  // The colour bar runs from the region's smallest scaled value to 255.
  EXPECT_EQ(t->c_map_ax->ticks(AxisWhich::Y), (std::vector<double>{127.5, 255}));
  // The pixel under the pointer: column 4 spans 4 to 5, row 3 spans 3 to 4.
  EXPECT_EQ(t->ax2D->formatCoord(4.2, 3.9), "x=4.2000 y=3.9000 z=255.00000");
  EXPECT_EQ(t->ax2D->formatCoord(5.5, 3.5), "x=5.5000 y=3.5000 z=127.50000");
  EXPECT_EQ(t->ax2D->formatCoord(12.5, 3.5), "x=12.5000 y=3.5000");
  // The cursor profiles go through that same pixel.
  EXPECT_EQ(t->axdyn->lines()[0]->ydata()[4], 100);
  EXPECT_EQ(t->axspec->lines()[0]->ydata()[3], 100);
  t->ax2D->setTitle("t");
  t->customAxClear(t->ax2D);
  EXPECT_TRUE(t->ax2D->maps().empty());
  EXPECT_TRUE(t->ax2D->lines().empty());
  EXPECT_EQ(t->ax2D->title(), "");
  EXPECT_EQ(t->ax2D->xlabel(), "Columns");
  EXPECT_EQ(t->ax2D->xlim(), std::make_pair(0.0, 12.0));
  EXPECT_EQ(t->line2Dx, nullptr);
}

TEST_F(ImageTool, ZoomOnTheImageWritesTheRegionOnlyThere) {
  auto t = makeTool();
  t->ax2D->setXLim(10.7, 300.2);
  t->ax2D->setYLim(5.9, 120.4);
  t->mdynTlb->zoom();
  t->axdyn->setXLim(1, 2);
  t->mdynTlb->zoom();
  EXPECT_EQ(t->xminValue->value(), 1);
  t->m2DTlb->zoom();
  t->m2DTlb->zoom();
  EXPECT_EQ(t->xminValue->value(), 10);
  EXPECT_EQ(t->xmaxValue->value(), 300);
  EXPECT_EQ(t->yminValue->value(), 5);
  EXPECT_EQ(t->ymaxValue->value(), 120);
  // Every figure of the tool can be released into a window of its own.
  for (NavigationToolbar_new* tb : {t->m2DTlb, t->mdynTlb, t->mspecTlb}) {
    QStringList entries;
    const std::unique_ptr<QMenu> menu = tb->makeContextMenu();
    for (QAction* a : menu->actions()) entries << a->text();
    EXPECT_TRUE(entries.contains("Release figure"));
  }
}

TEST_F(ImageTool, FontSizeAspectAndOptionWindows) {
  auto t = makeTool();
  std::string out = printed([&] { whole(t->fontsizeval)->setValue(9); });
  EXPECT_NE(out.find("no legend"), std::string::npos);
  for (Axes* ax : {t->axdyn, t->axspec, t->ax2D}) {
    EXPECT_DOUBLE_EQ(ax->labelFontSize(AxisWhich::X), 9);
    EXPECT_DOUBLE_EQ(ax->tickLabelSize(AxisWhich::Y), 9);
  }
  EXPECT_DOUBLE_EQ(t->c_map_ax->tickLabelSize(AxisWhich::Y), 9);
  EXPECT_FALSE(t->legendtext_spec.has_value());

  t->aspectFigure->setCurrentText("3:2");
  t->frameDyn->resize(900, 300);
  t->splitterMovedAction();
  EXPECT_EQ(t->frameDyn->frameRect().size(), QSize(450, 300));

  t->optright->click();
  EXPECT_TRUE(t->optsSpecW->isVisible());
  t->clrBtndyn->click();
  EXPECT_TRUE(t->clxdlgL->isVisible());
  EXPECT_EQ(t->clxdlgL->clrtext->text(), "#000000");
  t->optsSpecW->hide();
  t->clxdlgL->hide();

  // The derivative box drives the smoothing box.
  t->showDerESF->setChecked(false);
  EXPECT_FALSE(t->smoothCb->isChecked());
  t->showDerESF->setChecked(true);
  EXPECT_TRUE(t->smoothCb->isChecked());
}

// Every connection of the tool, as its table gives them, and the stream's own.
TEST_F(ImageTool, WiringIsItsTable) {
  auto t = makeTool();
  QStringList expected = {
      "selectBtn clicked getFolderLoc",
      "lensMTFSelect clicked getLensLoc",
      // The bound each fills: x min, x max, y min, y max.
      "getxminButton clicked adjustlimits 0",
      "getxmaxButton clicked adjustlimits 1",
      "getyminButton clicked adjustlimits 2",
      "getymaxButton clicked adjustlimits 3",
      "submitButton clicked runBtn",
      "resetAxBtn clicked resetAxes",
      "lensMTFcb stateChanged correctForLens",
      // Ticking the derivative ticks smoothing, unticking it unticks smoothing.
      "showDerESF stateChanged setChecked smoothCb,<checked>",
      "fontsizeval valueChanged fontBtn",
      "mainSplitterVert splitterMoved splitterMovedAction",
      "optleft clicked optsDyn",
      "optright clicked optsSpec",
      "opt2D clicked opts2D",
      "clrBtndyn clicked clrDlgOpendyn",
      "clrBtnspec clicked clrDlgOpenspec",
      "sliderx valueChanged sliderxvaluechange",
      "sliderx sliderReleased sliderxvaluereleased",
      "slidery valueChanged slideryvaluechange",
      "slidery sliderReleased slideryvaluereleased",
      "m2D buttonPressed onClick2D",
      // The stream: one frame per turn of the event loop.
      "streamTimer timeout streamTurn",
  };
  // The stream reads the controls again only after one of them changed.
  for (const char* box : {"noOfFramesSaved", "darkValue", "g1Value", "bValue", "rValue", "g2Value", "xminValue",
                          "xmaxValue", "yminValue", "ymaxValue", "fontsizeval", "angleValue", "pixelValue", "nbin",
                          "xValue", "yValue", "smWindow", "lpmmStep", "alignValue"})
    expected << QString::fromLatin1(box) + " valueChanged markSettingsStale";
  for (const char* box : {"rgbMode", "supRes", "uniformCb", "uniformCb2", "reverseX", "smoothCb", "showDerESF",
                          "lensMTFcb", "showFoot", "aligncb", "showESF", "aveCb", "clrCbdyn", "clrCbspec"})
    expected << QString::fromLatin1(box) + " toggled markSettingsStale";
  for (const char* box : {"filesLoc", "filesLocDark", "sliderUse", "windowMode", "lensMTFloc", "markerx", "markerlsx",
                          "markery", "markerlsy", "aspectFigure"})
    expected << QString::fromLatin1(box) + " currentTextChanged markSettingsStale";
  EXPECT_EQ(kvtest::compareRows(kvtest::madeRows(t->wiring), expected).toStdString(), "");
}

TEST_F(ImageTool, LensBoxLoadsTheStepAndUntickingResetsIt) {
  QFile f(dir.filePath("lens.csv"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  for (int i = 0; i < 10; ++i) f.write(QStringLiteral("%1,0.5\n").arg(i).toUtf8());
  f.close();
  auto t = makeTool();
  dbl(t->lpmmStep)->setValue(2.5);
  t->lensMTFloc->addItem(f.fileName());
  t->lensMTFloc->setCurrentIndex(t->lensMTFloc->count() - 1);
  t->lensMTFcb->setChecked(true);
  EXPECT_DOUBLE_EQ(dbl(t->lpmmStep)->value(), 1.0);  // 9 lp/mm over 9 steps
  EXPECT_FALSE(t->lpmmStep->isEnabled());
  EXPECT_EQ(t->lensMTF_y.size(), 10);
  t->lensMTFcb->setChecked(false);
  EXPECT_DOUBLE_EQ(dbl(t->lpmmStep)->value(), 1);
  EXPECT_TRUE(t->lpmmStep->isEnabled());

  // An unreadable lens file leaves the step and the lens as they were, and the box unticked
  // with a note.
  dbl(t->lpmmStep)->setValue(2.5);
  t->lensMTFloc->addItem(dir.filePath("none.csv"));
  t->lensMTFloc->setCurrentIndex(t->lensMTFloc->count() - 1);
  const std::string out = printed([&] { t->lensMTFcb->setChecked(true); });
  EXPECT_NE(out.find("Error"), std::string::npos);
  EXPECT_FALSE(t->lensMTFcb->isChecked());
  EXPECT_TRUE(t->lpmmStep->isEnabled());
  EXPECT_DOUBLE_EQ(dbl(t->lpmmStep)->value(), 2.5);
  EXPECT_EQ(t->lensMTF_y.size(), 10);
  EXPECT_TRUE(kvtest::lastStatus(t->statusBar).startsWith("Lens correction is off: Could not read the lens MTF file"));
}

TEST_F(ImageTool, ExportPadsShorterLinesAndTakesKeptLegendTitles) {
  auto t = makeTool();
  const Eigen::ArrayXd a = Eigen::ArrayXd::LinSpaced(450, 0, 449), b = Eigen::ArrayXd::LinSpaced(405, 0, 404);
  auto span = [](const Eigen::ArrayXd& v) { return std::span<const double>(v.data(), size_t(v.size())); };
  t->axdyn->plot(span(a), span(a));
  t->axdyn->plot(span(b), span(b));
  t->axdyn->plot(span(b), span(b));
  t->axspec->plot(span(b), span(b));
  t->axspec->plot(span(b), span(b));
  t->axspec->legend(QStringList{"lens A"});
  printed([&] { whole(t->fontsizeval)->setValue(11); });
  ASSERT_TRUE(t->legendtext_spec.has_value());

  const std::string out = printed([&] { t->dataExporter(); });
  EXPECT_NE(out.find("Error"), std::string::npos);  // the left lines have no titles
  const QStringList lsf = csvRows(dataFile("data_LSF_ESF.csv"));
  ASSERT_EQ(lsf.size(), 452);
  EXPECT_EQ(lsf[0], "nan,,nan,,nan,");
  EXPECT_EQ(lsf[406].section(',', 2, 5), "404.0,404.0,404.0,404.0");
  EXPECT_EQ(lsf[407].section(',', 0, 5), "405.0,405.0,nan,nan,nan,nan");
  EXPECT_EQ(lsf[451].section(',', 0, 1), "449.0,449.0");
  const QStringList m = csvRows(dataFile("data_MTF.csv"));
  EXPECT_EQ(m[0], "lens A,,nan,");

  // A right figure without lines: only the left file is written.
  QFile::remove(dataFile("data_MTF.csv"));
  QFile::remove(dataFile("data_LSF_ESF.csv"));
  t->axspec->clear();
  printed([&] { t->dataExporter(); });
  EXPECT_TRUE(QFileInfo::exists(dataFile("data_LSF_ESF.csv")));
  EXPECT_FALSE(QFileInfo::exists(dataFile("data_MTF.csv")));
}

// Many bins and the longest smoothing window (a profile of about 83 000 samples, smoothed over all
// of them) keep the stream going: fifty frames follow one another while the user waits, where the
// direct sums took seconds each, and the click on Run that stops it is answered with the whole
// smoothed curve exported.
TEST_F(ImageTool, LongSmoothingOverManyBinsKeepsStreaming) {
  auto t = toolOnEdges({.count = 3, .w = 96, .h = 64, .sigma = [](int n) { return 1.0 + 0.5 * n; }, .noise = 3});
  t->show();
  typeInto(t->xmaxValue, "96");
  typeInto(t->ymaxValue, "64");
  typeInto(t->nbin, "836");
  typeInto(t->lpmmStep, "3");
  typeInto(t->smWindow, "100000");
  ASSERT_EQ(t->smWindow->text(), "100000");
  ASSERT_TRUE(t->supRes->isChecked() && t->uniformCb2->isChecked() && t->smoothCb->isChecked());
  long long streamed = 0;
  const std::string out = printed([&] {
    QTest::mouseClick(t->submitButton, Qt::LeftButton);
    const long long started = t->stream().framesRead();
    kvtest::waitUntil([&] { return t->stream().framesRead() >= started + 50; });
    streamed = t->stream().framesRead() - started;
    QTest::mouseClick(t->submitButton, Qt::LeftButton);
  });
  EXPECT_GE(streamed, 50);
  EXPECT_EQ(out.find("error has occured"), std::string::npos) << out;
  EXPECT_EQ(kvtest::lastStatus(t->statusBar), "");
  EXPECT_EQ(t->submitButton->text(), "Run");
  const std::vector<Line*> left = t->axdyn->lines();
  ASSERT_EQ(left.size(), 3u);
  const size_t n = left[0]->xdata().size();
  EXPECT_GT(n, 80000u);
  // The smoothed curve and the residual keep the first nine tenths of the profile.
  EXPECT_EQ(left[2]->xdata().size(), size_t(std::trunc(double(n) - 0.1 * double(n))));
  const std::vector<double>& lsf = left[2]->ydata();
  EXPECT_TRUE(std::all_of(lsf.begin(), lsf.end(), [](double v) { return std::isfinite(v); }));
  EXPECT_EQ(csvRows(dataFile("data_LSF_ESF.csv")).size(), qsizetype(n) + 2);
}

// A frequency step too fine for the profile, or a pixel so small that the step is, is refused at
// the start with a red note that names the finest step that fits; that step then streams.
TEST_F(ImageTool, AStepBeyondTheLongestTransformIsRefusedWithTheStepThatFits) {
  auto t = toolOnEdges();
  t->supRes->setChecked(false);  // one sample per pixel: the profile's highest frequency is 500 / pixel lp/mm
  dbl(t->yValue)->setValue(10);
  const struct {
    double pixel, step;
    const char* least;
  } rows[] = {{5, 0.0001, "0.0031"}, {0.001, 1, "15.2588"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.pixel);
    dbl(t->pixelValue)->setValue(r.pixel);
    dbl(t->lpmmStep)->setValue(r.step);
    ASSERT_EQ(dbl(t->lpmmStep)->value(), r.step);  // the form takes it
    QElapsedTimer clock;
    clock.start();
    printed([&] { t->submitButton->click(); });
    EXPECT_LT(clock.elapsed(), kvtest::kBusyMachineRoom * 1000);  // refused before any transform
    EXPECT_EQ(kvtest::lastStatus(t->statusBar).toStdString(),
              QStringLiteral("The frequency step gives no usable transform length: the MTF grid holds at most 32768 "
                             "frequencies, here a step of at least %1 lp/mm").arg(r.least).toStdString());
    EXPECT_TRUE(t->statusBar->styleSheet().contains("red"));
    EXPECT_EQ(t->submitButton->text(), "Streaming...");
    printed([&] { t->submitButton->click(); });  // stop

    dbl(t->lpmmStep)->setValue(QString(r.least).toDouble());
    printed([&] { EXPECT_TRUE(streamUntil(*t, [&] { return t->stream().framesRead() >= 3; })); });
    EXPECT_EQ(kvtest::lastStatus(t->statusBar).toStdString(), "");
    ASSERT_FALSE(t->axspec->lines().empty());
    EXPECT_GT(t->axspec->lines()[0]->xdata().size(), 30000u);
    EXPECT_LE(t->axspec->lines()[0]->xdata().size(), 32768u);
  }
}

// A profile longer than the tool takes is refused in red, naming its length, the bound and what
// to change: at Run before any frame is measured, and while streaming as that frame's failure;
// a smaller region streams.
TEST_F(ImageTool, AProfileBeyondTheBoundIsRefusedWithWhatToChange) {
  auto t = toolOnEdges({.count = 3, .w = 300, .h = 8, .sigma = [](int n) { return 1.0 + 0.5 * n; }});
  t->show();
  typeInto(t->angleValue, "0");
  typeInto(t->nbin, "1000");
  typeInto(t->lpmmStep, "4");
  typeInto(t->xmaxValue, "300");
  typeInto(t->ymaxValue, "8");
  ASSERT_TRUE(t->supRes->isChecked() && t->uniformCb2->isChecked() && !t->uniformCb->isChecked());
  // Columns 1 to 299 at 1000 bins a pixel: 298 pixels of distance.
  const std::string refused =
      "The profile would hold 298000 samples: the image tool takes at most 262144 a frame; choose fewer bins a "
      "pixel or a smaller region";
  QElapsedTimer clock;
  clock.start();
  printed([&] { QTest::mouseClick(t->submitButton, Qt::LeftButton); });
  EXPECT_LT(clock.elapsed(), kvtest::kBusyMachineRoom * 1000);  // refused before the profile is built
  EXPECT_EQ(kvtest::lastStatus(t->statusBar).toStdString(), refused);
  EXPECT_TRUE(t->statusBar->styleSheet().contains("red"));
  // Read whole in the window at its first size: the note runs under the figures too.
  EXPECT_LE(t->statusBar->fontMetrics().horizontalAdvance(QString::fromStdString(refused)),
            t->statusBar->contentsRect().width());
  EXPECT_EQ(t->submitButton->text(), "Streaming...");
  printed([&] { QTest::mouseClick(t->submitButton, Qt::LeftButton); });  // stop
  EXPECT_EQ(t->submitButton->text(), "Run");

  typeInto(t->xmaxValue, "250");  // 248000 samples
  const std::string out = printed([&] {
    QTest::mouseClick(t->submitButton, Qt::LeftButton);
    const long long started = t->stream().framesRead();
    EXPECT_TRUE(kvtest::waitUntil([&] { return t->stream().framesRead() >= started + 3; }, 10000));
    EXPECT_EQ(kvtest::lastStatus(t->statusBar).toStdString(), "");
    ASSERT_FALSE(t->axdyn->lines().empty());
    EXPECT_EQ(t->axdyn->lines()[0]->xdata().size(), 248000u);
    // Widened while streaming: the next frames fail with the same note, and the stream goes on.
    typeInto(t->xmaxValue, "300");
    EXPECT_TRUE(kvtest::waitUntil([&] { return kvtest::lastStatus(t->statusBar).startsWith("Frame "); }, 10000));
    const QString note = kvtest::lastStatus(t->statusBar);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Frame [123]: ")).match(note).hasMatch()) << note.toStdString();
    EXPECT_EQ(note.mid(note.indexOf(QLatin1Char(' '), 6) + 1).toStdString(), refused);
    EXPECT_TRUE(t->statusBar->styleSheet().contains("red"));
    EXPECT_TRUE(t->streamTimer->isActive());
    QTest::mouseClick(t->submitButton, Qt::LeftButton);
  });
  EXPECT_NE(out.find("error has occured"), std::string::npos);
  EXPECT_EQ(t->submitButton->text(), "Run");
}

// A stop whose export meets a full disk says so in red and leaves the last run's files whole;
// with room again the next stop writes them.
TEST_F(ImageTool, AStopThatCannotWriteItsFilesShowsARedNote) {
  auto t = toolOnEdges();
  auto bytes = [](const QString& p) {
    QFile f(p);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  printed([&] { EXPECT_TRUE(streamUntil(*t, [&] { return t->stream().framesRead() >= 2; })); });
  const QByteArray lsf = bytes(dataFile("data_LSF_ESF.csv")), mtfFile = bytes(dataFile("data_MTF.csv"));
  ASSERT_GT(lsf.size(), 1000);
  ASSERT_GT(mtfFile.size(), 1000);

  writeEdgeFrame(dir.path(), 1, 64, 48, 3.0);  // another blur: other values in every file
  t->submitButton->click();
  ASSERT_TRUE(kvtest::waitUntil([&] { return t->stream().framesRead() >= 2; }, 10000));
  const std::string out = printed([&] {
    kvtest::FullDisk full(rlim_t(std::min(lsf.size(), mtfFile.size()) / 2));
    t->submitButton->click();
  });
  EXPECT_NE(out.find("Error"), std::string::npos);
  EXPECT_EQ(t->submitButton->text(), "Run");
  const QString note = kvtest::lastStatus(t->statusBar);
  EXPECT_TRUE(note.startsWith("Export failed: cannot write ") && note.contains("data_LSF_ESF.csv")) << note.toStdString();
  EXPECT_TRUE(t->statusBar->styleSheet().contains("red")) << t->statusBar->styleSheet().toStdString();
  EXPECT_TRUE(bytes(dataFile("data_LSF_ESF.csv")) == lsf);
  EXPECT_TRUE(bytes(dataFile("data_MTF.csv")) == mtfFile);
  EXPECT_EQ(QDir(dataFile("")).entryList(QDir::Files | QDir::Hidden),
            (QStringList{"data_LSF_ESF.csv", "data_MTF.csv"}));

  printed([&] { EXPECT_TRUE(streamUntil(*t, [&] { return true; })); });
  EXPECT_FALSE(bytes(dataFile("data_LSF_ESF.csv")) == lsf);
  EXPECT_FALSE(bytes(dataFile("data_MTF.csv")) == mtfFile);
}

// The tool idle and with an edge result at the size the form opens with: no text of its three
// figures over another or beyond its canvas. With
// $KV_GALLERY_DIR set each step is also written there as a picture; KV_GALLERY_HOLD_MS keeps the
// window on screen that long for a screen grab.
TEST_F(ImageTool, NoTextCollidesOrLeavesTheToolFigures) {
  const QString gallery = qEnvironmentVariable("KV_GALLERY_DIR");
  if (!gallery.isEmpty()) QDir().mkpath(gallery);
  kvtest::Blur b;
  b.sigma = 1.5;
  b.at = 220;
  ASSERT_TRUE(kvtest::writeFrameFile(mtf::framePath(dir.path(), 1), kvtest::blurredFrame(640, 480, b)));
  auto t = makeTool();
  t->resize(1340, 720);  // the form's own size
  t->show();
  QStringList found;
  const auto look = [&](const QString& step) {
    QApplication::processEvents();
    const QString at = QStringLiteral("%1 x %2 %3").arg(t->width()).arg(t->height()).arg(step);
    for (PlotCanvas* c : {t->m2D, t->mdyn, t->mspec})
      for (const QString& p : layoutProblemTexts(*c)) found << at + QStringLiteral(" ") + c->objectName() + ": " + p;
    if (!gallery.isEmpty()) t->grab().save(QDir(gallery).filePath(QStringLiteral("mtf_tool_%1.png").arg(at)));
  };
  look(QStringLiteral("idle"));
  pointAt(*t, dir.path(), 1);
  t->xminValue->setValue(180);
  t->xmaxValue->setValue(260);
  t->yminValue->setValue(100);
  t->ymaxValue->setValue(260);
  printed([&] { EXPECT_TRUE(streamUntil(*t, [&] { return t->stream().framesRead() >= 3; })); });
  ASSERT_EQ(t->axspec->lines().size(), 3u);
  look(QStringLiteral("edge"));
  EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
  const int hold = qEnvironmentVariableIntValue("KV_GALLERY_HOLD_MS");
  if (hold > 0) {
    QElapsedTimer clock;
    clock.start();
    kvtest::waitUntil([&] { return clock.elapsed() > hold; }, hold + 1000);
  }
}

}  // namespace
}  // namespace kv
