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

#include "common/exception_log.h"
#include "common/widgets/ui_loader.h"
#include "common/widgets/my_functions.h"
#include "common/number_text.h"
#include "common/paths.h"
#include "plotting/figure/figure.h"
#include "plotting/widgets/clr_dlg.h"
#include "plotting/widgets/navigation_toolbar_new.h"
#include "plotting/widgets/opts_window.h"
#include "state/column_csv.h"
#include "state/npy.h"

namespace kv {

namespace {

void console(const char* line) {
  std::fputs(line, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

double numberValue(const QAbstractSpinBox* box) {
  if (auto* d = qobject_cast<const QDoubleSpinBox*>(box)) return d->value();
  if (auto* i = qobject_cast<const QSpinBox*>(box)) return i->value();
  return 0;
}

void setNumber(QAbstractSpinBox* box, double v) {
  if (auto* d = qobject_cast<QDoubleSpinBox*>(box)) d->setValue(v);
  else if (auto* i = qobject_cast<QSpinBox*>(box)) i->setValue(int(std::clamp(std::trunc(v), double(INT_MIN), double(INT_MAX))));
}

QPushButton* plotButton(QWidget* parent, const char* name, const QString& text, int w) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setMaximumSize(w, 32);
  return b;
}

std::span<const double> spanOf(const Eigen::ArrayXd& a) { return {a.data(), size_t(a.size())}; }

// The line style combos offer "None" for no line.
QString lineStyleOf(const QComboBox* box) {
  const QString t = box->currentText();
  return t == QLatin1String("None") ? QString() : t;
}

QString stateFilePath() {
  return QDir(makeFolderinDocuments(QStringLiteral("Saved Tabs"))).filePath(QStringLiteral("defaultMTF.npy"));
}

const QColor kGrey = QColor::fromRgbF(0.5, 0.5, 0.5);

}  // namespace

mtfWindow::mtfWindow(QApplication* a, bool needShowed) : QDialog(nullptr), app(a) {
  loadForm(QStringLiteral("mtf.ui"), this);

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

  statusBar = new QStatusBar(plotLimits);
  statusBar->setObjectName(QStringLiteral("statusBar"));
  statusBar->setSizeGripEnabled(false);
  child<QVBoxLayout>(this, "plotLimitsLayout")->addWidget(statusBar);
  streamTimer = new QTimer(this);
  streamTimer->setObjectName(QStringLiteral("streamTimer"));
  streamTimer->setInterval(0);

  try {
    loadBtn();
  } catch (...) {
    console("could not load");
  }

  plotImage = false;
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
  lensMTF_y = Eigen::ArrayXd::Ones(1);
  pixelSize = numberValue(pixelValue);

  addPlotCanvas();

  sliderx = new QSlider(Qt::Horizontal, this);
  sliderx->setObjectName(QStringLiteral("sliderx"));
  layout2D->addWidget(sliderx, 2, 1, 1, 2);
  slidery = new QSlider(Qt::Vertical, this);
  slidery->setObjectName(QStringLiteral("slidery"));
  layout2D->addWidget(slidery, 1, 0);
  prepSliders();

  addMenuToPlots();
  connectControls();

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
  splitterMovedAction();
}

mtfWindow::~mtfWindow() {
  // No frame is read once the window goes.
  streamTimer->stop();
  plotImage = false;
}

// ---- figures and controls ----

void mtfWindow::addPlotCanvas() {
  setCurrentStyle(QStringLiteral("default"));
  m2D = new PlotCanvas(this, app, 7.41, 4.61, 100, 0, 0, 1, 1);
  m2D->setObjectName(QStringLiteral("m2D"));
  layout2D->addWidget(m2D, 1, 1, 1, 2);
  mdyn = new PlotCanvas(this, app, 7.41, 4.61, 100);
  mdyn->setObjectName(QStringLiteral("mdyn"));
  layoutDyn->addWidget(mdyn, 1, 0, 1, 2);
  mspec = new PlotCanvas(this, app, 7.41, 4.61, 100);
  mspec->setObjectName(QStringLiteral("mspec"));
  layoutSpec->addWidget(mspec, 1, 0, 1, 2);
  fig2D = m2D->figure;
  figdyn = mdyn->figure;
  figspec = mspec->figure;
  ax2D = m2D->axes;
  axdyn = mdyn->axes;
  axspec = mspec->axes;

  connect(m2D, &PlotCanvas::buttonPressed, this, [this](const FigureMouseEvent& e) { onClick2D(e); });

  ax2D->clear();
  axdyn->clear();
  axspec->clear();

  m2DTlb = new NavigationToolbar_new(m2D, ax2D, this, nullptr, app, true, false, false, true, true);
  layout2D->addWidget(m2DTlb, 0, 1);
  mdynTlb = new NavigationToolbar_new(mdyn, axdyn, this, nullptr, app, true, false, false, true, false);
  layoutDyn->addWidget(mdynTlb, 0, 0);
  navDyn = mdynTlb;
  mspecTlb = new NavigationToolbar_new(mspec, axspec, this, nullptr, app, true, false, false, true, false);
  layoutSpec->addWidget(mspecTlb, 0, 0);

  // Pointer read-out: the scaled value of the pixel under the pointer in the image last drawn.
  ax2D->setCoordFormatter([this](double x, double y) {
    const QString xy = QStringLiteral("x=%1 y=%2").arg(qpyFormat("%1.4f", x), qpyFormat("%1.4f", y));
    if (!rowIndices || !colIndices) return xy;
    const auto z = stream_.shownValue(mtf::pixelAt(y, rowIndices->size() - 1), mtf::pixelAt(x, colIndices->size() - 1));
    return z ? xy + QStringLiteral(" z=") + qpyFormat("%1.5f", *z) : xy;
  });

  c_map_ax = fig2D->addAxes(QRectF(0.96, 0.3, 0.01, 0.5));
  c_map_ax->setYLabel(ztoplb);
  c_map_ax->setLabelRotation(AxisWhich::Y, 0);
  c_map_ax->setLabelColor(AxisWhich::Y, QColor(Qt::red));
  styleColourBar();

  axspec->setXLabel(xrightlb);
  axspec->setYLabel(yrightlb);
  axdyn->setXLabel(xleftlb);
  axdyn->setYLabel(yleftlb);
  style2D();
  figdyn->tightLayout();
  figspec->tightLayout();
}

// The image's look: inward ticks with red labels inside the image, red axis labels placed inside.
void mtfWindow::style2D() {
  TickParams tp;
  tp.direction = QStringLiteral("in");
  tp.pad = -25;
  tp.labelColor = QColor(Qt::red);
  if (fontPt_ > 0) tp.labelSize = fontPt_;
  ax2D->tickParams(tp);
  ax2D->setYLabel(ytoplb, fontPt_);
  ax2D->setXLabel(xtoplb, fontPt_);
  ax2D->setLabelColor(AxisWhich::Both, QColor(Qt::red));
  ax2D->setYLabelCoords(0.075, 0.5);
  ax2D->setXLabelCoords(0.5, 0.125);
}

void mtfWindow::addMenuToPlots() {
  const QString optTip = QStringLiteral("Press for more Options");
  const QString colorsStyle = QStringLiteral(
      "border :%1px solid ;border-top-color : red; border-left-color :pink;border-right-color :yellow;"
      "border-bottom-color : green");

  auto sliceFrame = [&](const char* frameName, QGridLayout* host, const char* optName, const char* cbName,
                        const char* btnName, const QString& border, QPushButton*& opt, QCheckBox*& cb,
                        QPushButton*& btn) {
    auto* frame = new QFrame(this);
    frame->setObjectName(QString::fromLatin1(frameName));
    auto* grid = new QGridLayout(frame);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(0);
    grid->setHorizontalSpacing(10);
    opt = plotButton(frame, optName, QStringLiteral("..."), 40);
    opt->setToolTip(optTip);
    grid->addWidget(opt, 0, 0);
    cb = new QCheckBox(frame);
    cb->setObjectName(QString::fromLatin1(cbName));
    cb->setToolTip(QStringLiteral("Check this to use custom colors"));
    cb->setMaximumSize(21, 30);
    grid->addWidget(cb, 0, 3);
    btn = plotButton(frame, btnName, QStringLiteral("Colors"), 75);
    btn->setStyleSheet(colorsStyle.arg(border));
    grid->addWidget(btn, 0, 4);
    host->addWidget(frame, 0, 1);
    return frame;
  };
  controlsFrameDyn = sliceFrame("controlsFrameDyn", layoutDyn, "optleft", "clrCbdyn", "clrBtndyn", QStringLiteral("1.5"),
                                optleft, clrCbdyn, clrBtndyn);
  controlsFrameSpec = sliceFrame("controlsFrameSpec", layoutSpec, "optright", "clrCbspec", "clrBtnspec",
                                 QStringLiteral("1"), optright, clrCbspec, clrBtnspec);

  controlsFrame2D = new QFrame(this);
  controlsFrame2D->setObjectName(QStringLiteral("controlsFrame2D"));
  auto* grid = new QGridLayout(controlsFrame2D);
  grid->setContentsMargins(0, 0, 0, 0);
  opt2D = plotButton(controlsFrame2D, "opt2D", QStringLiteral("..."), 40);
  opt2D->setToolTip(optTip);
  grid->addWidget(opt2D, 0, 0);
  layout2D->addWidget(controlsFrame2D, 0, 2);
}

void mtfWindow::connectControls() {
  connect(selectBtn, &QPushButton::clicked, this, [this] { getFolderLoc(); });
  connect(lensMTFSelect, &QPushButton::clicked, this, [this] { getLensLoc(); });
  connect(getxminButton, &QPushButton::clicked, this, [this] { adjustlimits(Bound::XMin); });
  connect(getxmaxButton, &QPushButton::clicked, this, [this] { adjustlimits(Bound::XMax); });
  connect(getyminButton, &QPushButton::clicked, this, [this] { adjustlimits(Bound::YMin); });
  connect(getymaxButton, &QPushButton::clicked, this, [this] { adjustlimits(Bound::YMax); });
  connect(submitButton, &QPushButton::clicked, this, [this] { runBtn(); });
  connect(resetAxBtn, &QPushButton::clicked, this, [this] { resetAxes(); });
  connect(lensMTFcb, &QCheckBox::stateChanged, this, [this](int s) { correctForLens(s); });
  connect(showDerESF, &QCheckBox::stateChanged, this,
          [this](int s) { smoothCb->setCheckState(static_cast<Qt::CheckState>(s)); });
  if (auto* i = qobject_cast<QSpinBox*>(fontsizeval))
    connect(i, &QSpinBox::valueChanged, this, [this](int v) { fontBtn(v); });
  else if (auto* d = qobject_cast<QDoubleSpinBox*>(fontsizeval))
    connect(d, &QDoubleSpinBox::valueChanged, this, [this](double v) { fontBtn(v); });
  connect(mainSplitterVert, &QSplitter::splitterMoved, this, [this](int, int) { splitterMovedAction(); });
  connect(optleft, &QPushButton::clicked, this, [this] { optsDyn(); });
  connect(optright, &QPushButton::clicked, this, [this] { optsSpec(); });
  connect(opt2D, &QPushButton::clicked, this, [this] { opts2D(); });
  connect(clrBtndyn, &QPushButton::clicked, this, [this] { clrDlgOpendyn(); });
  connect(clrBtnspec, &QPushButton::clicked, this, [this] { clrDlgOpenspec(); });
  connect(sliderx, &QSlider::valueChanged, this, [this](int p) { sliderxvaluechange(p); });
  connect(sliderx, &QSlider::sliderReleased, this, [this] { sliderxvaluereleased(); });
  connect(slidery, &QSlider::valueChanged, this, [this](int p) { slideryvaluechange(p); });
  connect(slidery, &QSlider::sliderReleased, this, [this] { slideryvaluereleased(); });
  connect(streamTimer, &QTimer::timeout, this, [this] { streamTurn(); });

  // The stream reads the controls again only after one of them changed.
  auto stale = [this] { settingsStale_ = true; };
  for (QAbstractSpinBox* b : findChildren<QAbstractSpinBox*>()) {
    if (auto* i = qobject_cast<QSpinBox*>(b)) connect(i, &QSpinBox::valueChanged, this, stale);
    else if (auto* d = qobject_cast<QDoubleSpinBox*>(b)) connect(d, &QDoubleSpinBox::valueChanged, this, stale);
  }
  for (QCheckBox* c : findChildren<QCheckBox*>()) connect(c, &QCheckBox::toggled, this, stale);
  for (QComboBox* c : findChildren<QComboBox*>()) connect(c, &QComboBox::currentTextChanged, this, stale);
}

// ---- small handlers ----

void mtfWindow::getFolderLoc() {
  const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Select Directory"));
  if (folder.isEmpty()) return;
  filesLoc->addItem(folder);
  filesLoc->setCurrentIndex(filesLoc->count() - 1);
}

void mtfWindow::getLensLoc() {
  const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Select Lens MTF"));
  if (path.isEmpty()) return;
  lensMTFloc->addItem(path);
  lensMTFloc->setCurrentIndex(lensMTFloc->count() - 1);
}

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
  plotImage = !plotImage;
  runBtn();
}

void mtfWindow::splitterMovedAction() {
  try {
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
  } catch (...) {
    genLogforException_bypass();
  }
}

void mtfWindow::optsDyn() {
  optsDynW->resize(int(width() / 12.0), int(height() / 3.5));
  optsDynW->move(optleft->mapToGlobal(QPoint(0, 0)));
  windowRaiser(optsDynW.get());
  optsDynW->show();
}

void mtfWindow::optsSpec() {
  const QPoint p = optright->mapToGlobal(QPoint(0, 0));
  optsSpecW->resize(int(width() / 12.0), int(height() / 3.5));
  optsSpecW->move(int(p.x() - 0.05 * uisize_main.width()), p.y());
  windowRaiser(optsSpecW.get());
  optsSpecW->show();
}

void mtfWindow::opts2D() {
  const QPoint p = opt2D->mapToGlobal(QPoint(0, 0));
  opts2DW->resize(int(width() / 12.0), int(height() / 3.5));
  opts2DW->move(int(p.x() - 0.075 * uisize_main.width()), p.y());
  windowRaiser(opts2DW.get());
  opts2DW->show();
}

void mtfWindow::clrDlgOpendyn() {
  clxdlgL->move(optleft->mapToGlobal(QPoint(0, 0)));
  windowRaiser(clxdlgL.get());
  clxdlgL->show();
}

void mtfWindow::clrDlgOpenspec() {
  const QPoint p = optright->mapToGlobal(QPoint(0, 0));
  clxdlgR->move(int(p.x() - 0.05 * uisize_main.width()), p.y());
  windowRaiser(clxdlgR.get());
  clxdlgR->show();
}

void mtfWindow::fontBtn(double value) {
  const double s = std::trunc(value);
  fontPt_ = s;
  TickParams tp;
  tp.labelSize = s;
  for (Axes* ax : {axspec, axdyn, ax2D, c_map_ax}) {
    ax->tickParams(tp);
    ax->setLabelFontSize(AxisWhich::Both, s);
  }
  if (Legend* leg = axspec->currentLegend()) legendtext_spec = leg->texts();
  else console("The right figure has no legend");
  axdyn->setTitle(axdyn->title(), s);
  axspec->setTitle(axspec->title(), s);
  legendDyn_.clear();
  legendSpec_.clear();
  updateLegends();
  try {
    figdyn->tightLayout();
    figspec->tightLayout();
  } catch (...) {
    genLogforException_bypass();
  }
  mspec->draw();
  mdyn->draw();
  m2D->draw();
}

// ---- lens correction ----

void mtfWindow::correctForLens(int state) {
  if (state == Qt::Checked) {
    try {
      auto lens = std::make_shared<mtf::LensMtf>(mtf::readLensMtf(lensMTFloc->currentText()));
      lensMTF_y = lens->mtf;
      setNumber(lpmmStep, lens->step);
      lpmmStep->setEnabled(false);
      lensMTF = std::move(lens);
    } catch (...) {
      // Without a lens MTF every run would fail: the box goes off again, the step stays.
      const QString reason = failureMessage(std::current_exception());
      genLogforException_bypass();
      const QSignalBlocker quiet(lensMTFcb);
      lensMTFcb->setChecked(false);
      showPopInfo(false, statusBar, QStringLiteral("Lens correction is off: ") + reason, nullptr, 0.0,
                  QStringLiteral("orange"));
    }
  } else {
    lpmmStep->setEnabled(true);
    setNumber(lpmmStep, 1);
  }
  settingsStale_ = true;
}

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

void mtfWindow::refreshSettings() {
  if (settingsStale_) {
    settings_ = readSettings();
    settingsStale_ = false;
  }
  pixelSize = settings_.cook.pixelSize;
  // The image needs no more cells than it has screen pixels.
  const QRectF box = ax2D->pixelRect();
  const double dpr = m2D->devicePixelRatioF();
  settings_.displayCols = std::max(1, int(std::ceil(box.width() * dpr)));
  settings_.displayRows = std::max(1, int(std::ceil(box.height() * dpr)));
}

// ---- cursors and sliders ----

void mtfWindow::prepSliders() {
  const double x = numberValue(xValue), y = numberValue(yValue);
  sliderx->setMinimum(int(xminValue->value() * double(sliderxPrec)));
  sliderx->setMaximum(int(xmaxValue->value() * double(sliderxPrec)));
  sliderx->setSingleStep(1);
  const int a = int(yminValue->value() * double(slideryPrec)), b = int(ymaxValue->value() * double(slideryPrec));
  slidery->setMinimum(std::min(a, b));
  slidery->setMaximum(std::max(a, b));
  slidery->setSingleStep(1);
  sliderx->setValue(int(x * sliderxPrec));
  slidery->setValue(int(y * slideryPrec));
}

void mtfWindow::replaceCursor(Line*& line, bool vertical, double at, const QColor& color, double alpha) {
  if (line) {
    const auto ls = ax2D->lines();
    if (std::find(ls.begin(), ls.end(), line) != ls.end()) ax2D->removeLine(line);
    line = nullptr;
  }
  LineProps p;
  p.format = QStringLiteral(":");
  p.color = color;
  p.alpha = alpha;
  p.role = vertical ? LineRole::VerticalCursor : LineRole::HorizontalCursor;
  line = vertical ? ax2D->axvline(at, p) : ax2D->axhline(at, p);
}

void mtfWindow::updateSliderLoc() {
  const double x = numberValue(xValue), y = numberValue(yValue);
  replaceCursor(line2Dx, true, x, Qt::red, 0.35);
  replaceCursor(line2Dy, false, y, Qt::red, 0.35);
}

void mtfWindow::draw_blit(PlotCanvas* canvas, Axes*, Line*) {
  // The cursor layer is redrawn over the buffered image; the rest of the figure is not touched.
  canvas->figure->drawCursors();
  QCoreApplication::processEvents();
}

void mtfWindow::sliderxvaluechange(int position) {
  try {
    setNumber(xValue, std::trunc(position / double(sliderxPrec)));
    replaceCursor(line2Dx, true, position / double(sliderxPrec), Qt::red, 1.0);
    mdyn->draw();
    mspec->draw();
    draw_blit(m2D, ax2D, line2Dx);
  } catch (...) {
    genLogforException_bypass();
  }
}

void mtfWindow::slideryvaluechange(int position) {
  try {
    setNumber(yValue, std::trunc(position / double(slideryPrec)));
    replaceCursor(line2Dy, false, position / double(slideryPrec), Qt::red, 1.0);
    mspec->draw();
    mdyn->draw();
    draw_blit(m2D, ax2D, line2Dy);
  } catch (...) {
    genLogforException_bypass();
  }
}

void mtfWindow::sliderxvaluereleased() {
  try {
    setNumber(xValue, std::trunc(sliderx->value() / double(sliderxPrec)));
    replaceCursor(line2Dy, false, numberValue(yValue), Qt::red, 0.35);
    // The released vertical line stays white until it is drawn again.
    replaceCursor(line2Dx, true, numberValue(xValue), Qt::white, 0.35);
    m2D->draw();
    mdyn->draw();
  } catch (...) {
    genLogforException_bypass();
  }
}

void mtfWindow::slideryvaluereleased() {
  try {
    setNumber(yValue, std::trunc(slidery->value() / double(slideryPrec)));
    replaceCursor(line2Dx, true, numberValue(xValue), Qt::red, 0.35);
    replaceCursor(line2Dy, false, numberValue(yValue), Qt::red, 0.35);
    m2D->draw();
    mspec->draw();
  } catch (...) {
    genLogforException_bypass();
  }
}

void mtfWindow::onClick2D(const FigureMouseEvent& e) {
  if (!e.inaxes || !std::isfinite(e.xdata) || !std::isfinite(e.ydata)) return;
  setNumber(xValue, std::trunc(e.xdata));
  setNumber(yValue, std::trunc(e.ydata));
}

void mtfWindow::customAxClear(Axes* ax) {
  ax->removeLegend();
  if (!ax->title().isEmpty()) ax->setTitle(QString());
  for (Line* l : ax->lines()) ax->removeLine(l);
  for (Text* t : ax->texts()) ax->removeText(t);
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
  const double top = hi > lo ? hi : lo + 1;
  std::vector<double> bar(256);
  for (int k = 0; k < 256; ++k) bar[size_t(k)] = top - (top - lo) * k / 255.0;
  c_map_ax->imshow(bar, 256, 1, QStringLiteral("Greys"), QRectF(0, lo, 1, top - lo), lo, top);
  c_map_ax->setXLim(0, 1);
  c_map_ax->setYLim(lo, top);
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

MapArtist* mtfWindow::plot2D(const mtf::DisplayImage& im) {
  const mtf::Region& g = im.region;
  customAxClear(ax2D);
  // The region's first row at the bottom; frame pixel c spans c to c + 1.
  MapArtist* img = ax2D->imshow(im.cells, im.rows, im.cols, QStringLiteral("gray"),
                                QRectF(double(g.c0), double(g.r1), double(g.cols()), double(g.r0 - g.r1)), 0.0, 255.0);
  ax2D->setXLim(double(g.c0), double(g.c1));
  ax2D->setYLim(double(g.r0), double(g.r1));
  const bool range = std::isfinite(im.low) && std::isfinite(im.high);
  drawColourBar(range ? im.low : 0, range ? im.high : 255);
  return img;
}

// ---- streaming ----

namespace {

LineProps lineLook(const QString& marker, const QString& lineStyle, const QColor& color, std::optional<double> alpha = {}) {
  LineProps p;
  p.format = marker;
  p.lineStyle = lineStyle;
  p.color = color;
  p.alpha = alpha;
  p.markerSize = 5;
  p.fillStyle = QStringLiteral("none");
  p.markerEdgeWidth = 1.5;
  return p;
}

bool alive(Axes* ax, Line* l) {
  if (!l) return false;
  const auto ls = ax->lines();
  return std::find(ls.begin(), ls.end(), l) != ls.end();
}

}  // namespace

void mtfWindow::showFailure(const QString& reason, double ms) {
  showPopInfo(false, statusBar, reason, nullptr, ms, QStringLiteral("red"));
}

void mtfWindow::updateLines(const mtf::FrameResult& r, bool first) {
  const mtf::AnalysisSettings& s = settings_;
  const QString mx = markerx->currentText(), lsx = lineStyleOf(markerlsx);
  const QString my = markery->currentText(), lsy = lineStyleOf(markerlsy);
  auto put = [](Axes* ax, Line*& l, std::span<const double> x, std::span<const double> y, const LineProps& look) {
    if (alive(ax, l)) l->setData(x, y);
    else l = ax->plot(x, y, look);
  };
  using Right = RunLines::Right;
  const Right was = lines_.rightShows;
  if (s.showProfile) {
    put(axdyn, lines_.profile, spanOf(r.profile.distances), spanOf(r.profile.intensities), lineLook(mx, lsx, Qt::black));
    if (r.hasSmoothed) {
      put(axdyn, lines_.residual, spanOf(r.smoothed.x), spanOf(r.smoothed.residual), lineLook(mx, lsx, kGrey, 0.5));
      put(axdyn, lines_.smoothed, spanOf(r.smoothed.x), spanOf(r.smoothed.smooth),
          lineLook(QStringLiteral("."), lsx, Qt::red));
    }
    if (s.align) {
      put(axspec, lines_.right, r.traceK, r.traceV, lineLook(my, lsy, Qt::black));
      lines_.rightShows = Right::Trace;
    } else {
      put(axspec, lines_.right, spanOf(r.mtf.freq), spanOf(r.mtf.mag), lineLook(my, lsy, Qt::black));
      lines_.rightShows = Right::Mtf;
      if (r.hasSmoothed) {
        put(axspec, lines_.resSpec, spanOf(r.residualSpectrum.freq), spanOf(r.residualSpectrum.mag),
            lineLook(mx, lsx, kGrey, 0.5));
        put(axspec, lines_.smSpec, spanOf(r.smoothedSpectrum.freq), spanOf(r.smoothedSpectrum.mag),
            lineLook(QStringLiteral("."), lsx, Qt::red));
      }
    }
    if (first && r.footprint.size() > 0)
      lines_.footprint = axspec->plot(spanOf(r.mtf.freq), spanOf(r.footprint), lineLook(my, lsy, kGrey));
  } else if (r.hasCursorProfiles) {
    put(axdyn, lines_.profile, spanOf(r.rowX), spanOf(r.rowY), lineLook(mx, lsx, Qt::black));
    put(axspec, lines_.right, spanOf(r.columnX), spanOf(r.columnY), lineLook(my, lsy, Qt::black));
    lines_.rightShows = Right::Column;
  }
  if (first) axdyn->autoscale();
  if (first || lines_.rightShows != was) {
    axspec->autoscale();
    // The MTF up to one cycle per pixel, twice the sensor's Nyquist frequency; the toolbar widens it.
    if (lines_.rightShows == Right::Mtf && r.mtf.freq.size() > 1) {
      const double top = std::min(1000.0 / s.cook.pixelSize, r.mtf.freq[r.mtf.freq.size() - 1]);
      if (top > 0) axspec->setXLim(0, top);
    }
  }
  updateLegends();
}

// Each curve named as it is measured, so the MTF of the edge profile is not read for the MTF.
void mtfWindow::updateLegends() {
  const bool der = settings_.derivative;
  auto nameOf = [&](Line* l) -> QString {
    if (l == lines_.profile) return settings_.showProfile ? QStringLiteral("profile") : QStringLiteral("row profile");
    if (l == lines_.residual) return der ? QStringLiteral("residual d/dx") : QStringLiteral("residual");
    if (l == lines_.smoothed) return der ? QStringLiteral("LSF (smoothed d/dx)") : QStringLiteral("smoothed");
    if (l == lines_.right) {
      switch (lines_.rightShows) {
        case RunLines::Right::Trace: return QStringLiteral("align trace");
        case RunLines::Right::Column: return QStringLiteral("column profile");
        default: return QStringLiteral("profile spectrum");
      }
    }
    if (l == lines_.resSpec) return QStringLiteral("residual spectrum");
    if (l == lines_.smSpec) return der ? QStringLiteral("MTF (LSF spectrum)") : QStringLiteral("smoothed spectrum");
    if (l == lines_.footprint) return QStringLiteral("pixel footprint");
    return QString();
  };
  auto rebuild = [&](Axes* ax, QStringList& shown) {
    QStringList texts;
    bool ours = false;
    for (Line* l : ax->lines()) {
      texts << nameOf(l);
      ours = ours || !texts.back().isEmpty();
    }
    // A figure without lines of a run keeps whatever legend it has.
    if (!ours || texts == shown) return;
    shown = texts;
    // Smaller than the axis texts, so it leaves the small figures' curves in view.
    LegendProps p;
    p.fontSize = 0.75 * (fontPt_ > 0 ? fontPt_ : ax->figure()->defaultFontSize());
    p.frameAlpha = 0.6;
    ax->legend(texts, p);
  };
  rebuild(axdyn, legendDyn_);
  rebuild(axspec, legendSpec_);
}

void mtfWindow::drawFrame(const mtf::FrameResult& r, bool first) {
  rowIndices = Eigen::ArrayXd::LinSpaced(r.frameHeight + 1, 0, double(r.frameHeight));
  colIndices = Eigen::ArrayXd::LinSpaced(r.frameWidth + 1, 0, double(r.frameWidth));
  if (r.linesUpdated) {
    updateLines(r, first);
    figdyn->tightLayout();
    figspec->tightLayout();
    mdyn->draw();
    mspec->draw();
  }
  plot2D(r.image);
  updateSliderLoc();
  m2D->draw();
}

void mtfWindow::streamTurn() {
  if (!plotImage) {
    streamTimer->stop();
    return;
  }
  refreshSettings();
  const mtf::FrameResult& r = stream_.next(settings_);
  if (r.cycleEnd) return;
  if (!r.failure.isEmpty()) {
    console("error has occured");
    // Stays a while, so a frame that fails once a cycle is seen; a lasting failure keeps it up.
    showFailure(QStringLiteral("Frame %1: %2").arg(r.frame).arg(r.failure), 3000);
    return;
  }
  drawFrame(r, false);
}

void mtfWindow::runBtn() {
  plotImage = !plotImage;
  if (!plotImage) {
    streamTimer->stop();
    dataExporter();
    submitButton->setText(QStringLiteral("Run"));
    return;
  }
  submitButton->setText(QStringLiteral("Streaming..."));
  settingsStale_ = true;
  refreshSettings();
  const mtf::FrameResult& r = stream_.start(settings_);
  if (!r.failure.isEmpty()) {
    // The flag stays on without a stream: the next click stops and exports.
    streamTimer->stop();
    console("Error");
    genLogforException(QStringLiteral("Error"), r.failure);
    showFailure(r.failure, 0);
    return;
  }
  statusBar->clearMessage();
  customAxClear(ax2D);
  customAxClear(axdyn);
  customAxClear(axspec);
  lines_ = {};
  legendDyn_.clear();
  legendSpec_.clear();
  drawFrame(r, true);
  streamTimer->start();
}

// ---- state file and export ----

QMessageBox::StandardButton mtfWindow::maybeSave() {
  QMessageBox box(this);
  box.setIcon(QMessageBox::Information);
  box.setWindowTitle(QStringLiteral("Save current state?"));
  box.setText(QStringLiteral("Do you want to save this project?"));
  box.addButton(QMessageBox::Save);
  box.addButton(QMessageBox::Cancel);
  box.addButton(QMessageBox::Discard);
  box.exec();
  return box.standardButton(box.clickedButton());
}

void mtfWindow::closeEvent(QCloseEvent* event) {
  // The stream stops (and exports) before anything else, also while the prompt is open.
  if (plotImage) runBtn();
  const QMessageBox::StandardButton b = maybeSave();
  if (b == QMessageBox::Save) {
    try {
      saveBtn();
    } catch (...) {
      // The state was not written: stay open so the user can try again or discard.
      genLogforException_bypass();
      event->ignore();
      return;
    }
    event->accept();
  } else if (b == QMessageBox::Discard) {
    event->accept();
  } else {
    event->ignore();
  }
}

namespace {

// The number fields of the state file, in its order.
std::array<QAbstractSpinBox*, 17> numberFields(const mtfWindow* w) {
  return {w->yValue, w->yminValue, w->ymaxValue, w->xValue, w->xminValue, w->xmaxValue, w->angleValue,
         w->pixelValue, w->lpmmStep, w->darkValue, w->bValue, w->g1Value, w->g2Value, w->rValue,
         w->noOfFramesSaved, w->alignValue, w->smWindow};
}

}  // namespace

void mtfWindow::saveBtn() {
  const std::array<QAbstractSpinBox*, 17> numbers = numberFields(this);
  ValueList items;
  items.reserve(26);
  for (QAbstractSpinBox* box : numbers) {
    if (auto* i = qobject_cast<QSpinBox*>(box)) items.emplace_back(static_cast<long long>(i->value()));
    else items.emplace_back(numberValue(box));
  }
  for (QComboBox* c : {filesLoc, lensMTFloc, filesLocDark}) items.emplace_back(c->currentText());
  for (QCheckBox* c : {lensMTFcb, showESF, showDerESF, aligncb, smoothCb, rgbMode}) items.emplace_back(c->isChecked());
  writeNpy(stateFilePath(), items);
}

void mtfWindow::loadBtn() {
  const ValueList items = readNpy(stateFilePath(), kSettingsKinds);
  auto item = [&items](size_t k) -> const Value& {
    if (k >= items.size()) throw Error(QStringLiteral("The state file holds %1 items, not 26").arg(items.size()));
    return items[k];
  };
  const std::array<QAbstractSpinBox*, 17> numbers = numberFields(this);
  for (size_t k = 0; k < numbers.size(); ++k) {
    const Value& v = item(k);
    double d;
    if (v.is(Value::Kind::Int)) d = double(v.toInt());
    else d = v.toFloat();  // anything else is refused here
    if (qobject_cast<QSpinBox*>(numbers[k]) && d != std::trunc(d))
      throw Error(QStringLiteral("A whole-number field cannot take %1").arg(d));
    setNumber(numbers[k], d);
  }
  size_t k = numbers.size();
  for (QComboBox* c : {filesLoc, lensMTFloc, filesLocDark}) {
    const QString& t = item(k++).text();
    c->clear();
    c->addItem(t);
    c->setCurrentIndex(0);
  }
  for (QCheckBox* c : {lensMTFcb, showESF, showDerESF, aligncb, smoothCb, rgbMode}) {
    const Value& v = item(k++);
    c->setChecked(v.is(Value::Kind::Int) ? v.toInt() != 0 : v.toBool());
  }
}

void mtfWindow::dataExporter() {
  try {
    const QDir data(makeFolderinDocuments(QStringLiteral("Data")));
    auto pairsOf = [](Axes* ax, const QString& xl, const QString& yl, const QStringList* titles) {
      const std::vector<Line*> lines = ax->lines();
      if (lines.empty()) throw Error(QStringLiteral("The figure has no lines to export"));
      std::vector<ColumnPair> pairs;
      for (size_t i = 0; i < lines.size(); ++i) {
        ColumnPair p;
        if (titles && qsizetype(i) < titles->size()) {
          p.title = titles->at(qsizetype(i));
        } else {
          console("Error");  // no legend text for this line
        }
        p.xLabel = xl;
        p.yLabel = yl;
        const auto& x = lines[i]->xdata();
        const auto& y = lines[i]->ydata();
        p.x = Eigen::Map<const Eigen::ArrayXd>(x.data(), Eigen::Index(x.size()));
        p.y = Eigen::Map<const Eigen::ArrayXd>(y.data(), Eigen::Index(y.size()));
        pairs.push_back(std::move(p));
      }
      return pairs;
    };
    writeColumnPairCsv(data.filePath(QStringLiteral("data_LSF_ESF.csv")),
                       pairsOf(axdyn, QStringLiteral("Distance(microns)"), QStringLiteral("Counts"), nullptr));
    writeColumnPairCsv(data.filePath(QStringLiteral("data_MTF.csv")),
                       pairsOf(axspec, QStringLiteral("Spatial frequency(lp/mm)"), QStringLiteral("Contrast"),
                               legendtext_spec ? &*legendtext_spec : nullptr));
  } catch (...) {
    genLogforException_bypass();
  }
}

}  // namespace kv
