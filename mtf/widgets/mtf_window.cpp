/*
 * A dialog that measures images: it loads its layout from a form file, binds the named controls,
 * builds the image, left and right figures, and wires every control to a handler. Any change to a
 * spin box, check box or combo box only sets settingsStale_; refreshSettings turns the controls
 * into one mtf::AnalysisSettings snapshot when that flag is set. A zero-interval timer drives
 * streamTurn frame after frame, and plot2D draws each image with its colour bar. The x and y
 * sliders, the xValue and yValue fields, clicks on the image and the two cursor lines all move the
 * same cursor position.
 */
#include "mtf/widgets/mtf_window.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include "common/errors.h"
#include "common/exception_log.h"
#include "common/widgets/ui_loader.h"
#include "common/widgets/default_button.h"
#include "common/widgets/my_functions.h"
#include "common/widgets/typed_child.h"
#include "common/number_text.h"
#include "common/paths.h"
#include "mtf/widgets/mtf_window_parts.h"
#include "plotting/figure/figure.h"
#include "plotting/widgets/clr_dlg.h"
#include "plotting/widgets/navigation_toolbar_new.h"
#include "plotting/widgets/opts_window.h"
#include "state/column_csv.h"
#include "state/npy.h"

namespace kv {

using namespace mtfWindowParts;

// The order matters: the form is bound before any widget is used, saved settings load before
// pixelValue and the lens box are read, and connectControls comes after the figures, sliders and
// plot menus whose widgets it connects.
mtfWindow::mtfWindow(QApplication* a, bool needShowed) : QDialog(nullptr), app(a) {
  wiring.setPlainFailures();
  // bindForm finds every control by its object name, so the form has to be loaded first.
  loadForm(QStringLiteral("mtf.ui"), this);

  bindForm();

  // Under the figures and the controls alike: a note that names a bound and what to change is
  // longer than the controls' column.
  statusBar = new QStatusBar(this);
  statusBar->setObjectName(QStringLiteral("statusBar"));
  statusBar->setSizeGripEnabled(false);
  child<QVBoxLayout>(this, "mtfWindowLayout")->addWidget(statusBar);
  streamTimer = new QTimer(this);
  streamTimer->setObjectName(QStringLiteral("streamTimer"));
  // With interval 0 the timer fires whenever the event loop is idle, so frames follow one another
  // without waiting while input is still handled between them.
  streamTimer->setInterval(0);

  try {
    loadBtn();
  } catch (const Error&) {
    // No saved settings yet, or a file this version refuses: the form keeps what it read so far.
    console("could not load");
  }

  plotImage = false;
  // With no application the screen rectangle is empty, so every size derived from it (the limits
  // panel width, the frames' minimum size) is zero.
  currWindowSize = app ? app->primaryScreen()->geometry() : QRect();
  uisize_main = geometry();
  plotLimits->setMaximumWidth(static_cast<int>(0.35 * currWindowSize.width()));
  makeFolderinDocuments(QStringLiteral("Data"));

  xrightlb = QStringLiteral("Spatial Frequency(lp/mm)");
  yrightlb = QStringLiteral("Contrast");
  xtoplb = QStringLiteral("Columns");
  ytoplb = QStringLiteral("Rows");
  ztoplb = QStringLiteral("Counts");
  // The left figure plots intensity against the profile's position, as its export heads them.
  xleftlb = QStringLiteral("Distance(microns)");
  yleftlb = QStringLiteral("Counts");
  // A single value of 1 until correctForLens reads a lens file.
  lensMTF_y = Eigen::ArrayXd::Ones(1);
  // Read after loadBtn so that it holds the restored pixel size, not the form's default.
  pixelSize = numberValue(pixelValue);

  addPlotCanvas();

  makeSliders(this);
  prepSliders();

  addMenuToPlots();
  connectControls();
  // Return in a field presses no button: the first one made in code would open its options.
  withoutDefaultButton(this);

  optsDynW = std::make_unique<optsWindow>(QStringLiteral("Left Figure"), true, true);
  optsSpecW = std::make_unique<optsWindow>(QStringLiteral("Right Figure"), true, true);
  opts2DW = std::make_unique<optsWindow>(QStringLiteral("Top Figure"), true, true);
  clxdlgL = std::make_unique<clrDlg>(QStringLiteral("Left Figure"), uisize_main, QStringLiteral("#000000"), QStringList{});
  clxdlgR = std::make_unique<clrDlg>(QStringLiteral("Right Figure"), uisize_main, QStringLiteral("#000000"), QStringList{});
  for (clrDlg* d : {clxdlgL.get(), clxdlgR.get()}) d->clrtext->setText(d->clrgen_hex);

  // The cursors on the empty image; the canvas renders them when it is first shown, so a tool
  // built hidden with every workspace draws nothing.
  updateSliderLoc();

  // A restored ticked lens box needs its lens MTF, which only the box's handler reads.
  if (lensMTFcb->isChecked()) correctForLens(Qt::Checked);

  if (needShowed) show();
  mainSplitterVert->setSizes({1, static_cast<int>(0.15 * currWindowSize.height())});
  // Applies the figure aspect once at start, as a moved splitter would; splitterMovedAction throws
  // on an aspect that is not W:H.
  wiring.run("splitterMovedAction", [this] { splitterMovedAction(); });
}

// Most numeric fields are bound as QAbstractSpinBox because numberValue and setNumber serve either
// spin box kind. The four region bounds are QSpinBox, since readSettings reads value() and
// adjustlimits writes whole pixels.
void mtfWindow::bindForm() {
  filesLoc = child<QComboBox>(this, "filesLoc");
  selectBtn = child<QPushButton>(this, "selectBtn");
  noOfFramesSaved = child<QAbstractSpinBox>(this, "noOfFramesSaved");
  filesLocDark = child<QComboBox>(this, "filesLocDark");
  darkValue = child<QAbstractSpinBox>(this, "darkValue");
  g1Value = child<QAbstractSpinBox>(this, "g1Value");
  bValue = child<QAbstractSpinBox>(this, "bValue");
  rValue = child<QAbstractSpinBox>(this, "rValue");
  g2Value = child<QAbstractSpinBox>(this, "g2Value");
  rgbMode = child<QCheckBox>(this, "rgbMode");
  xminValue = child<QSpinBox>(this, "xminValue");
  xmaxValue = child<QSpinBox>(this, "xmaxValue");
  yminValue = child<QSpinBox>(this, "yminValue");
  ymaxValue = child<QSpinBox>(this, "ymaxValue");
  getxminButton = child<QPushButton>(this, "getxminButton");
  getxmaxButton = child<QPushButton>(this, "getxmaxButton");
  getyminButton = child<QPushButton>(this, "getyminButton");
  getymaxButton = child<QPushButton>(this, "getymaxButton");
  supRes = child<QCheckBox>(this, "supRes");
  uniformCb = child<QCheckBox>(this, "uniformCb");
  uniformCb2 = child<QCheckBox>(this, "uniformCb2");
  reverseX = child<QCheckBox>(this, "reverseX");
  angleValue = child<QAbstractSpinBox>(this, "angleValue");
  pixelValue = child<QAbstractSpinBox>(this, "pixelValue");
  nbin = child<QAbstractSpinBox>(this, "nbin");
  sliderUse = child<QComboBox>(this, "sliderUse");
  xValue = child<QAbstractSpinBox>(this, "xValue");
  yValue = child<QAbstractSpinBox>(this, "yValue");
  smoothCb = child<QCheckBox>(this, "smoothCb");
  showDerESF = child<QCheckBox>(this, "showDerESF");
  windowMode = child<QComboBox>(this, "windowMode");
  smWindow = child<QAbstractSpinBox>(this, "smWindow");
  lpmmStep = child<QAbstractSpinBox>(this, "lpmmStep");
  lensMTFcb = child<QCheckBox>(this, "lensMTFcb");
  lensMTFloc = child<QComboBox>(this, "lensMTFloc");
  lensMTFSelect = child<QPushButton>(this, "lensMTFSelect");
  showFoot = child<QCheckBox>(this, "showFoot");
  aligncb = child<QCheckBox>(this, "aligncb");
  alignValue = child<QAbstractSpinBox>(this, "alignValue");
  showESF = child<QCheckBox>(this, "showESF");
  aveCb = child<QCheckBox>(this, "aveCb");
  markerx = child<QComboBox>(this, "markerx");
  markerlsx = child<QComboBox>(this, "markerlsx");
  markery = child<QComboBox>(this, "markery");
  markerlsy = child<QComboBox>(this, "markerlsy");
  fontsizeval = child<QAbstractSpinBox>(this, "fontsizeval");
  aspectFigure = child<QComboBox>(this, "aspectFigure");
  submitButton = child<QPushButton>(this, "submitButton");
  resetAxBtn = child<QPushButton>(this, "resetAxBtn");
  mainSplitterVert = child<QSplitter>(this, "mainSplitterVert");
  frameDyn = child<QFrame>(this, "frameDyn");
  frameSpec = child<QFrame>(this, "frameSpec");
  plotLimits = child<QWidget>(this, "plotLimits");
  layout2D = child<QGridLayout>(this, "layout2D");
  layoutDyn = child<QGridLayout>(this, "layoutDyn");
  layoutSpec = child<QGridLayout>(this, "layoutSpec");
}

// Stopping the timer first means no streamTurn runs while the window's members are being
// destroyed.
mtfWindow::~mtfWindow() {
  // No frame is read once the window goes.
  streamTimer->stop();
  plotImage = false;
}

// ---- figures and controls ----

void mtfWindow::addPlotCanvas() {
  // Set before the figures are made so that they take the default style.
  setCurrentStyle(QStringLiteral("default"));
  looks how;
  how.imageTool = true;
  makeFigures(this, app, how);
  m2DTlb->regionFields = {xminValue, xmaxValue, yminValue, ymaxValue};
  KV_CONNECT(wiring, m2D, &PlotCanvas::buttonPressed, this, &mtfWindow::onClick2D);

  // Pointer read-out: the scaled value of the pixel under the pointer in the image last drawn.
  ax2D->setCoordFormatter([this](double x, double y) {
    const QString xy = QStringLiteral("x=%1 y=%2").arg(qpyFormat("%1.4f", x), qpyFormat("%1.4f", y));
    if (!rowIndices || !colIndices) return xy;
    const auto z = stream_.shownValue(mtf::pixelAt(y, rowIndices->size() - 1), mtf::pixelAt(x, colIndices->size() - 1));
    return z ? xy + QStringLiteral(" z=") + qpyFormat("%1.5f", *z) : xy;
  });

  // The colour bar's label stays horizontal and red, like the image's other texts.
  c_map_ax->setYLabel(ztoplb);
  c_map_ax->setLabelRotation(AxisWhich::Y, 0);
  c_map_ax->setLabelColor(AxisWhich::Y, QColor(Qt::red));
  styleColourBar();

  setSliceLabels(xleftlb, yleftlb, xrightlb, yrightlb);
  style2D();
  // Laid out after the labels are set, so the margins fit them.
  figdyn->tightLayout();
  figspec->tightLayout();
}

// The image's look: inward ticks with red labels inside the image, red axis labels placed inside.
void mtfWindow::style2D() {
  TickParams tp;
  tp.direction = QStringLiteral("in");
  // A negative pad moves the tick labels inward, over the image.
  tp.pad = -25;
  tp.labelColor = QColor(Qt::red);
  if (fontPt_ > 0) tp.labelSize = fontPt_;
  ax2D->tickParams(tp);
  ax2D->setYLabel(ytoplb, fontPt_);
  ax2D->setXLabel(xtoplb, fontPt_);
  ax2D->setLabelColor(AxisWhich::Both, QColor(Qt::red));
  // These label positions, given as fractions of the axes, keep both labels inside the image.
  ax2D->setYLabelCoords(0.075, 0.5);
  ax2D->setXLabelCoords(0.5, 0.125);
}

void mtfWindow::addMenuToPlots() { makeControls(this); }

void mtfWindow::connectControls() {
  using W = mtfWindow;
  const auto clicked = &QAbstractButton::clicked;
  KV_CONNECT(wiring, selectBtn, clicked, this, &W::getFolderLoc);
  KV_CONNECT(wiring, lensMTFSelect, clicked, this, &W::getLensLoc);
  KV_CONNECT(wiring, getxminButton, clicked, this, &W::adjustlimits, Bound::XMin);
  KV_CONNECT(wiring, getxmaxButton, clicked, this, &W::adjustlimits, Bound::XMax);
  KV_CONNECT(wiring, getyminButton, clicked, this, &W::adjustlimits, Bound::YMin);
  KV_CONNECT(wiring, getymaxButton, clicked, this, &W::adjustlimits, Bound::YMax);
  KV_CONNECT(wiring, submitButton, clicked, this, &W::runBtn);
  KV_CONNECT(wiring, resetAxBtn, clicked, this, &W::resetAxes);
  KV_CONNECT(wiring, lensMTFcb, &QCheckBox::stateChanged, this, &W::correctForLens);
  // Ticking the derivative box also ticks smoothing, and unticking it unticks smoothing, because
  // the new state is passed straight to smoothCb.
  KV_CONNECT(wiring, showDerESF, &QCheckBox::stateChanged, this, &QCheckBox::setChecked, smoothCb, senderChecked);
  // The font field may be either spin box kind; only the matching signal is connected, and fontBtn
  // takes the value as a double.
  if (auto* i = qobject_cast<QSpinBox*>(fontsizeval))
    KV_CONNECT(wiring, i, &QSpinBox::valueChanged, this, &W::fontBtn);
  else if (auto* d = qobject_cast<QDoubleSpinBox*>(fontsizeval))
    KV_CONNECT(wiring, d, &QDoubleSpinBox::valueChanged, this, &W::fontBtn);
  KV_CONNECT(wiring, mainSplitterVert, &QSplitter::splitterMoved, this, &W::splitterMovedAction);
  KV_CONNECT(wiring, optleft, clicked, this, &W::optsDyn);
  KV_CONNECT(wiring, optright, clicked, this, &W::optsSpec);
  KV_CONNECT(wiring, opt2D, clicked, this, &W::opts2D);
  KV_CONNECT(wiring, clrBtndyn, clicked, this, &W::clrDlgOpendyn);
  KV_CONNECT(wiring, clrBtnspec, clicked, this, &W::clrDlgOpenspec);
  KV_CONNECT(wiring, sliderx, &QSlider::valueChanged, this, &W::sliderxvaluechange);
  KV_CONNECT(wiring, sliderx, &QSlider::sliderReleased, this, &W::sliderxvaluereleased);
  KV_CONNECT(wiring, slidery, &QSlider::valueChanged, this, &W::slideryvaluechange);
  KV_CONNECT(wiring, slidery, &QSlider::sliderReleased, this, &W::slideryvaluereleased);
  KV_CONNECT(wiring, streamTimer, &QTimer::timeout, this, &W::streamTurn);

  // The stream reads the controls again only after one of them changed.
  for (QAbstractSpinBox* b : findChildren<QAbstractSpinBox*>()) {
    if (auto* i = qobject_cast<QSpinBox*>(b))
      KV_CONNECT(wiring, i, &QSpinBox::valueChanged, this, &W::markSettingsStale);
    else if (auto* d = qobject_cast<QDoubleSpinBox*>(b))
      KV_CONNECT(wiring, d, &QDoubleSpinBox::valueChanged, this, &W::markSettingsStale);
  }
  for (QCheckBox* c : findChildren<QCheckBox*>())
    KV_CONNECT(wiring, c, &QCheckBox::toggled, this, &W::markSettingsStale);
  for (QComboBox* c : findChildren<QComboBox*>())
    KV_CONNECT(wiring, c, &QComboBox::currentTextChanged, this, &W::markSettingsStale);
}

void mtfWindow::markSettingsStale() { settingsStale_ = true; }

// ---- small handlers ----

void mtfWindow::getFolderLoc() {
  // A cancelled dialog returns an empty string and changes nothing.
  const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Select Directory"));
  if (folder.isEmpty()) return;
  // The folder is appended even when the list already holds it. Selecting it changes the current
  // text, which marks the settings stale.
  filesLoc->addItem(folder);
  filesLoc->setCurrentIndex(filesLoc->count() - 1);
}

void mtfWindow::getLensLoc() {
  const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Select Lens MTF"));
  if (path.isEmpty()) return;
  lensMTFloc->addItem(path);
  lensMTFloc->setCurrentIndex(lensMTFloc->count() - 1);
}

// Sets a region bound to the smallest or largest row or column index of the image last shown.
// Before any image exists it does nothing.
void mtfWindow::adjustlimits(Bound which) {
  if (!rowIndices || !colIndices) return;
  switch (which) {
    case Bound::XMin: xminValue->setValue(int(colIndices->minCoeff())); break;
    case Bound::XMax: xmaxValue->setValue(int(colIndices->maxCoeff())); break;
    case Bound::YMin: yminValue->setValue(int(rowIndices->minCoeff())); break;
    case Bound::YMax: ymaxValue->setValue(int(rowIndices->maxCoeff())); break;
  }
}

void mtfWindow::resetAxes() {
  axdyn->clear();
  axspec->clear();
  lines_ = {};
  legendDyn_.clear();
  legendSpec_.clear();
  mdyn->draw();
  mspec->draw();
  // Flips plotImage, then runs again on the cleared figures.
  plotImage = !plotImage;
  runBtn();
}

// Gives each figure frame the width that the W:H aspect fixes for its current height: with "4:3"
// and a frame 300 high, the rect becomes 400 by 300. Text without exactly one colon, a number that
// does not parse, or H = 0 throws kv::Error.
void mtfWindow::splitterMovedAction() {
  const QStringList wh = aspectFigure->currentText().split(QLatin1Char(':'));
  if (wh.size() != 2) throw Error(QStringLiteral("The figure aspect is not W:H"));
  bool okW = false, okH = false;
  const int w = wh[0].trimmed().toInt(&okW), h = wh[1].trimmed().toInt(&okH);
  if (!okW || !okH || h == 0) throw Error(QStringLiteral("The figure aspect is not W:H"));
  for (QFrame* f : {frameDyn, frameSpec}) {
    f->setMinimumSize(int(0.2 * currWindowSize.width()), int(0.2 * currWindowSize.height()));
    const int fh = f->height();
    f->setFrameRect(QRect(0, 0, int(double(fh) * w / h), fh));
  }
}

// The option windows are sized from the dialog: a dialog of 1200 by 700 gives 100 by 200.
void mtfWindow::optsDyn() { optsShowLeft(QSize(int(width() / 12.0), int(height() / 3.5))); }

void mtfWindow::optsSpec() { optsShowRight(QSize(int(width() / 12.0), int(height() / 3.5)), uisize_main.width()); }

void mtfWindow::opts2D() { optsShowMap(QSize(int(width() / 12.0), int(height() / 3.5)), uisize_main.width()); }

void mtfWindow::clrDlgOpendyn() { clrDlgShowLeft(); }

void mtfWindow::clrDlgOpenspec() { clrDlgShowRight(uisize_main.width()); }

void mtfWindow::fontBtn(double value) {
  // The size is truncated to a whole point, so 11.7 becomes 11. fontPt_ keeps it, so that style2D
  // and styleColourBar apply it again after the axes are cleared.
  const double s = std::trunc(value);
  fontPt_ = s;
  TickParams tp;
  tp.labelSize = s;
  for (Axes* ax : {axspec, axdyn, ax2D, c_map_ax}) {
    ax->tickParams(tp);
    ax->setLabelFontSize(AxisWhich::Both, s);
  }
  // The right legend's texts are saved before the legends are cleared and rebuilt by
  // updateLegends.
  if (Legend* leg = axspec->currentLegend()) legendtext_spec = leg->texts();
  else console("The right figure has no legend");
  axdyn->setTitle(axdyn->title(), s);
  axspec->setTitle(axspec->title(), s);
  legendDyn_.clear();
  legendSpec_.clear();
  updateLegends();
  figdyn->tightLayout();
  figspec->tightLayout();
  mspec->draw();
  mdyn->draw();
  m2D->draw();
}

// ---- lens correction ----

void mtfWindow::correctForLens(int state) {
  if (state == Qt::Checked) {
    try {
      // lensMTF is replaced only after the file has been read and the step set, so a failing read
      // leaves the previous lens in place.
      auto lens = std::make_shared<mtf::LensMtf>(mtf::readLensMtf(lensMTFloc->currentText()));
      lensMTF_y = lens->mtf;
      setNumber(lpmmStep, lens->step);
      lpmmStep->setEnabled(false);
      lensMTF = std::move(lens);
    } catch (const Error&) {
      // Without a lens MTF every run would fail: the box goes off again, the step stays.
      const QString reason = failureMessage(std::current_exception());
      genLogforException_bypass();
      // Without the blocker, unchecking the box would call this handler again with Unchecked,
      // which would enable the step and reset it to 1.
      const QSignalBlocker quiet(lensMTFcb);
      lensMTFcb->setChecked(false);
      showPopInfo(false, statusBar, QStringLiteral("Lens correction is off: ") + reason, nullptr, 0.0,
                  QStringLiteral("orange"));
    }
  } else {
    // With no lens, the step can be edited again and starts over at 1.
    lpmmStep->setEnabled(true);
    setNumber(lpmmStep, 1);
  }
  // Set directly because the blocked box emitted no toggled signal that would have marked the
  // settings stale.
  settingsStale_ = true;
}

// A snapshot of every control. The lens is shared through its pointer rather than read again, and
// the frame cycle count is truncated to a whole number.
mtf::AnalysisSettings mtfWindow::readSettings() const {
  mtf::AnalysisSettings a;
  a.folder = filesLoc->currentText();
  a.cycle = static_cast<long long>(numberValue(noOfFramesSaved));
  mtf::CookSettings& s = a.cook;
  s.dark = numberValue(darkValue);
  s.g1 = numberValue(g1Value);
  s.b = numberValue(bValue);
  s.r = numberValue(rValue);
  s.g2 = numberValue(g2Value);
  s.rgbMode = rgbMode->isChecked();
  s.xmin = xminValue->value();
  s.xmax = xmaxValue->value();
  s.ymin = yminValue->value();
  s.ymax = ymaxValue->value();
  s.edgeProjection = supRes->isChecked();
  s.angleDeg = numberValue(angleValue);
  s.uniformLargestGap = uniformCb->isChecked();
  s.uniformBins = uniformCb2->isChecked();
  s.nbin = numberValue(nbin);
  // A line profile follows a row only when the combo text is exactly "y slider"; any other text
  // gives a column.
  s.rowProfile = sliderUse->currentText() == QLatin1String("y slider");
  s.xValue = numberValue(xValue);
  s.yValue = numberValue(yValue);
  s.reverse = reverseX->isChecked();
  s.pixelSize = numberValue(pixelValue);
  a.showProfile = showESF->isChecked();
  a.average = aveCb->isChecked();
  a.smooth = smoothCb->isChecked();
  a.window = windowMode->currentText();
  a.windowLength = numberValue(smWindow);
  a.derivative = showDerESF->isChecked();
  a.lpmmStep = numberValue(lpmmStep);
  a.lensOn = lensMTFcb->isChecked();
  a.lens = lensMTF;
  a.align = aligncb->isChecked();
  a.alignFreq = numberValue(alignValue);
  a.footprint = showFoot->isChecked();
  return a;
}

// The controls are read again only after a change. The display size is computed on every call,
// because resizing the window does not mark the settings stale.
void mtfWindow::refreshSettings() {
  if (settingsStale_) {
    settings_ = readSettings();
    settingsStale_ = false;
  }
  pixelSize = settings_.cook.pixelSize;
  // The image needs no more cells than it has screen pixels.
  const QRectF box = ax2D->pixelRect();
  const double dpr = m2D->devicePixelRatioF();
  // The image's on-screen size in device pixels, rounded up and at least 1: a box 400.3 wide at
  // ratio 1.5 gives 601 columns.
  settings_.displayCols = std::max(1, int(std::ceil(box.width() * dpr)));
  settings_.displayRows = std::max(1, int(std::ceil(box.height() * dpr)));
}

// ---- cursors and sliders ----

void mtfWindow::prepSliders() {
  const double x = numberValue(xValue), y = numberValue(yValue);
  // Slider positions count in steps of 1/prec: with sliderxPrec 10 and xmin 100, the minimum is
  // 1000.
  sliderx->setMinimum(int(xminValue->value() * double(sliderxPrec)));
  sliderx->setMaximum(int(xmaxValue->value() * double(sliderxPrec)));
  sliderx->setSingleStep(1);
  const int a = int(yminValue->value() * double(slideryPrec)), b = int(ymaxValue->value() * double(slideryPrec));
  slidery->setMinimum(std::min(a, b));
  slidery->setMaximum(std::max(a, b));
  slidery->setSingleStep(1);
  // The values are set after the ranges, so each is clamped into its slider's range.
  sliderx->setValue(int(x * sliderxPrec));
  slidery->setValue(int(y * slideryPrec));
}

void mtfWindow::replaceCursor(Line*& line, bool vertical, double at, const QColor& color, double alpha) {
  placeCursor(ax2D, line, at, vertical, color, alpha);
}

void mtfWindow::updateSliderLoc() {
  const double x = numberValue(xValue), y = numberValue(yValue);
  replaceCursor(line2Dx, true, x, Qt::red, 0.35);
  replaceCursor(line2Dy, false, y, Qt::red, 0.35);
}

// While the slider is dragged, the field takes the whole pixel and the cursor the exact position:
// with prec 10, position 1237 gives xValue 123 and the cursor at 123.7. draw_blit redraws only the
// cursor line on the image.
void mtfWindow::sliderxvaluechange(int position) {
  setNumber(xValue, std::trunc(position / double(sliderxPrec)));
  replaceCursor(line2Dx, true, position / double(sliderxPrec), Qt::red, 1.0);
  mdyn->draw();
  mspec->draw();
  draw_blit(m2D, ax2D, line2Dx);
}

void mtfWindow::slideryvaluechange(int position) {
  setNumber(yValue, std::trunc(position / double(slideryPrec)));
  replaceCursor(line2Dy, false, position / double(slideryPrec), Qt::red, 1.0);
  mspec->draw();
  mdyn->draw();
  draw_blit(m2D, ax2D, line2Dy);
}

void mtfWindow::sliderxvaluereleased() {
  // On release, both cursors are set to the truncated field values and drawn dimmed, and the image
  // is redrawn in full.
  setNumber(xValue, std::trunc(sliderx->value() / double(sliderxPrec)));
  replaceCursor(line2Dy, false, numberValue(yValue), Qt::red, 0.35);
  // The released vertical line stays white until it is drawn again.
  replaceCursor(line2Dx, true, numberValue(xValue), Qt::white, 0.35);
  m2D->draw();
  mdyn->draw();
}

void mtfWindow::slideryvaluereleased() {
  setNumber(yValue, std::trunc(slidery->value() / double(slideryPrec)));
  replaceCursor(line2Dx, true, numberValue(xValue), Qt::red, 0.35);
  replaceCursor(line2Dy, false, numberValue(yValue), Qt::red, 0.35);
  m2D->draw();
  mspec->draw();
}

// A click moves both cursor fields to the clicked pixel. Clicks outside the axes, or at a position
// that is not finite, are ignored.
void mtfWindow::onClick2D(const FigureMouseEvent& e) {
  if (!e.inaxes || !std::isfinite(e.xdata) || !std::isfinite(e.ydata)) return;
  setNumber(xValue, std::trunc(e.xdata));
  setNumber(yValue, std::trunc(e.ydata));
}

// Clears an axes but keeps its look: lines, texts, legend and title go, while labels, label and
// tick sizes and limits survive.
void mtfWindow::customAxClear(Axes* ax) {
  ax->removeLegend();
  if (!ax->title().isEmpty()) ax->setTitle(QString());
  for (Line* l : ax->lines()) ax->removeLine(l);
  for (Text* t : ax->texts()) ax->removeText(t);
  // The cursors were among the lines just removed; nulling them makes replaceCursor create new
  // ones.
  if (ax == ax2D) line2Dx = line2Dy = nullptr;
  if (ax->maps().empty()) return;
  // Images go only with a full clear: keep what the clear would reset and put it back.
  const QString xl = ax->xlabel(), yl = ax->ylabel();
  const double xls = ax->labelFontSize(AxisWhich::X), yls = ax->labelFontSize(AxisWhich::Y);
  const double xts = ax->tickLabelSize(AxisWhich::X), yts = ax->tickLabelSize(AxisWhich::Y);
  const auto xlim = ax->xlim(), ylim = ax->ylim();
  ax->clear();
  if (ax == ax2D) {
    style2D();
  } else {
    ax->setXLabel(xl, xls);
    ax->setYLabel(yl, yls);
  }
  TickParams tx, ty;
  tx.axis = AxisWhich::X;
  tx.labelSize = xts;
  ty.axis = AxisWhich::Y;
  ty.labelSize = yts;
  ax->tickParams(tx);
  ax->tickParams(ty);
  ax->setXLim(xlim.first, xlim.second);
  ax->setYLim(ylim.first, ylim.second);
}

// ---- image ----

void mtfWindow::drawColourBar(double lo, double hi) {
  c_map_ax->clear();
  // With no range (hi not above lo), the bar spans lo to lo + 1, so it still has height.
  const double top = hi > lo ? hi : lo + 1;
  std::vector<double> bar(256);
  // 256 values from top down to lo: with lo 0 and hi 255, bar[0] is 255 and bar[255] is 0.
  for (int k = 0; k < 256; ++k) bar[size_t(k)] = top - (top - lo) * k / 255.0;
  c_map_ax->imshow(bar, 256, 1, QStringLiteral("Greys"), QRectF(0, lo, 1, top - lo), lo, top);
  c_map_ax->setXLim(0, 1);
  c_map_ax->setYLim(lo, top);
  // A single tick at lo when there is no range.
  c_map_ax->setTicks(AxisWhich::Y, hi > lo ? std::vector<double>{lo, hi} : std::vector<double>{lo});
  styleColourBar();
}

// A vertical bar: no horizontal ticks; its ticks, labels and outline red as the image's other
// texts (white would vanish over the white end of the image and of the bar).
void mtfWindow::styleColourBar() {
  c_map_ax->setTicks(AxisWhich::X, {});
  TickParams off;
  off.axis = AxisWhich::X;
  off.bottom = off.top = off.labelBottom = off.labelTop = false;
  c_map_ax->tickParams(off);
  TickParams y;
  y.axis = AxisWhich::Y;
  y.left = y.labelLeft = true;
  y.right = y.labelRight = false;
  y.color = QColor(Qt::red);
  y.labelColor = QColor(Qt::red);
  if (fontPt_ > 0) y.labelSize = fontPt_;
  c_map_ax->tickParams(y);
  c_map_ax->setFrameColor(Qt::red);
}

// The image cells are already scaled to 0..255 and are drawn in gray over that fixed scale. The
// colour bar labels that scale with the values it stands for, im.low..im.high.
MapArtist* mtfWindow::plot2D(const mtf::DisplayImage& im) {
  const mtf::Region& g = im.region;
  customAxClear(ax2D);
  // The region's first row at the bottom; frame pixel c spans c to c + 1.
  MapArtist* img = ax2D->imshow(im.cells, im.rows, im.cols, QStringLiteral("gray"),
                                QRectF(double(g.c0), double(g.r1), double(g.cols()), double(g.r0 - g.r1)), 0.0, 255.0);
  ax2D->setXLim(double(g.c0), double(g.c1));
  ax2D->setYLim(double(g.r0), double(g.r1));
  // When either end is not finite, for example the NaN range of a region with no values, the bar
  // falls back to 0..255.
  const bool range = std::isfinite(im.low) && std::isfinite(im.high);
  drawColourBar(range ? im.low : 0, range ? im.high : 255);
  return img;
}

}  // namespace kv
