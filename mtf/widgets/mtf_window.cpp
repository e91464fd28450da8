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
#include <QTimer>

#include "common/exception_log.h"
#include "common/local_dependencies/ui_loader.h"
#include "common/my_functions.h"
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

// What one run of the streaming loop owns: its lines, its sums and its align trace.
struct mtfWindow::Run {
  int generation = 0;
  long long i = 0;
  Line* profile = nullptr;   // profile, or the row profile
  Line* residual = nullptr;
  Line* smoothed = nullptr;
  Line* right = nullptr;     // MTF, the latest align trace copy, or the column profile
  Line* resSpec = nullptr;
  Line* smSpec = nullptr;
  std::optional<Eigen::ArrayXd> profileSum;
  std::optional<mtf::Frame> frameSum;
  std::vector<double> traceK, traceV;
};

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

  updateSliderLoc();
  m2D->draw();

  // A restored ticked lens box needs its lens MTF, which only the box's handler reads.
  if (lensMTFcb->isChecked()) correctForLens(Qt::Checked);

  if (needShowed) show();
  mainSplitterVert->setSizes({1, static_cast<int>(0.15 * currWindowSize.height())});
  splitterMovedAction();
}

mtfWindow::~mtfWindow() {
  // A stream still running inside a handler must not outlive the window's figures.
  plotImage = false;
  ++runGeneration_;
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

  c_map_ax = fig2D->addAxes(QRectF(0.96, 0.3, 0.01, 0.5));
  c_map_ax->setYLabel(ztoplb);
  c_map_ax->setLabelRotation(AxisWhich::Y, 0);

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
      mtf::LensMtf lens = mtf::readLensMtf(lensMTFloc->currentText());
      lensMTF_y = lens.mtf;
      setNumber(lpmmStep, lens.step);
      lpmmStep->setEnabled(false);
      lensMTF = std::move(lens);
    } catch (...) {
      genLogforException_bypass();
    }
  } else {
    lpmmStep->setEnabled(true);
    setNumber(lpmmStep, 1);
  }
}

mtf::Spectrum mtfWindow::mtfOfCurve(const Eigen::ArrayXd& x, const Eigen::ArrayXd& y) const {
  const bool lens = lensMTFcb->isChecked();
  if (lens && !lensMTF) throw Error(QStringLiteral("Lens correction is on but no lens MTF has been loaded"));
  return mtf::mtfOf(x, y, numberValue(lpmmStep), lens ? &*lensMTF : nullptr);
}

mtf::CookSettings mtfWindow::cookSettings() const {
  mtf::CookSettings s;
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
  s.pixelSize = pixelSize;
  return s;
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
  c_map_ax->setTicks(AxisWhich::X, {});
  c_map_ax->setTicks(AxisWhich::Y, hi > lo ? std::vector<double>{lo, hi} : std::vector<double>{lo});
  TickParams off;
  off.axis = AxisWhich::X;
  off.bottom = off.top = off.labelBottom = off.labelTop = false;
  c_map_ax->tickParams(off);
  TickParams y;
  y.axis = AxisWhich::Y;
  y.left = y.labelLeft = true;
  y.right = y.labelRight = false;
  y.color = QColor(Qt::white);
  y.labelColor = QColor(Qt::white);
  c_map_ax->tickParams(y);
  c_map_ax->setFrameColor(Qt::white);
}

MapArtist* mtfWindow::plot2D(const Eigen::ArrayXd& cols, const Eigen::ArrayXd& rows, const mtf::Frame& frame) {
  const long long xmin = xminValue->value(), xmax = xmaxValue->value();
  const long long ymin = yminValue->value(), ymax = ymaxValue->value();
  const auto [r0, rn] = mtf::sliceRange(ymin - 1, ymax - 1, frame.rows());
  const auto [c0, cn] = mtf::sliceRange(xmin - 1, xmax - 1, frame.cols());
  const auto [ri0, rin] = mtf::sliceRange(ymin - 1, ymax - 1, rows.size());
  const auto [ci0, cin] = mtf::sliceRange(xmin - 1, xmax - 1, cols.size());
  if (rn == 0 || cn == 0) throw Error(QStringLiteral("The region of interest holds no pixel"));
  auto scaled = std::make_shared<mtf::Frame>(frame.block(r0, c0, rn, cn));
  auto nanRange = [](const mtf::Frame& f) {
    double lo = std::numeric_limits<double>::quiet_NaN(), hi = lo;
    for (Eigen::Index k = 0; k < f.size(); ++k) {
      const double v = f.data()[k];
      if (std::isnan(v)) continue;
      if (std::isnan(lo) || v < lo) lo = v;
      if (std::isnan(hi) || v > hi) hi = v;
    }
    return std::pair{lo, hi};
  };
  *scaled = *scaled / nanRange(*scaled).second * 255.0;
  auto [low, high] = nanRange(*scaled);
  if (!std::isfinite(low) || !std::isfinite(high)) low = 0, high = 255;

  customAxClear(ax2D);
  // Negative extent height: the region's first row at the bottom.
  MapArtist* img = ax2D->imshow(std::span<const double>(scaled->data(), size_t(scaled->size())), int(rn), int(cn),
                                QStringLiteral("gray"), QRectF(double(xmin), double(ymax), double(xmax - xmin), double(ymin - ymax)),
                                0.0, 255.0);
  ax2D->setXLim(double(xmin), double(xmax));
  ax2D->setYLim(double(ymin), double(ymax));

  auto rowSlice = std::make_shared<Eigen::ArrayXd>(rows.segment(ri0, rin));
  auto colSlice = std::make_shared<Eigen::ArrayXd>(cols.segment(ci0, cin));
  ax2D->setCoordFormatter([scaled, rowSlice, colSlice](double x, double y) {
    const QString xy = QStringLiteral("x=%1 y=%2").arg(qpyFormat("%1.4f", x), qpyFormat("%1.4f", y));
    try {
      const Eigen::Index r = mtf::nearestIndex(*rowSlice, y), c = mtf::nearestIndex(*colSlice, x);
      if (r >= scaled->rows() || c >= scaled->cols()) return xy;
      return xy + QStringLiteral(" z=") + qpyFormat("%1.5f", (*scaled)(r, c));
    } catch (...) {
      return xy;
    }
  });

  drawColourBar(low, high);
  return img;
}

// ---- streaming loop ----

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

}  // namespace

void mtfWindow::startRun(Run& run) {
  run.traceK.clear();
  run.traceV.clear();
  pixelSize = numberValue(pixelValue);
  const mtf::CookSettings s = cookSettings();
  mtf::CookedFrame c = mtf::cookData(mtf::framePath(filesLoc->currentText(), 1), s);
  rowIndices = c.rows;
  colIndices = c.cols;

  customAxClear(ax2D);
  customAxClear(axdyn);
  customAxClear(axspec);
  figdyn->tightLayout();
  figspec->tightLayout();

  const QString mx = markerx->currentText(), lsx = lineStyleOf(markerlsx);
  const QString my = markery->currentText(), lsy = lineStyleOf(markerlsy);
  if (showESF->isChecked()) {
    run.profile = axdyn->plot(spanOf(c.distances), spanOf(c.intensities), lineLook(mx, lsx, Qt::black));
    std::optional<mtf::Spectrum> smSpec, resSpec;
    if (smoothCb->isChecked()) {
      const mtf::Smoothed sm = mtf::smoothenData(c.distances, c.intensities, windowMode->currentText(),
                                                 numberValue(smWindow), showDerESF->isChecked());
      smSpec = mtfOfCurve(sm.x, sm.smooth);
      resSpec = mtfOfCurve(sm.x, sm.residual);
      run.residual = axdyn->plot(spanOf(sm.x), spanOf(sm.residual), lineLook(mx, lsx, kGrey, 0.5));
      run.smoothed = axdyn->plot(spanOf(sm.x), spanOf(sm.smooth), lineLook(QStringLiteral("."), lsx, Qt::red));
    }
    const mtf::Spectrum m = mtfOfCurve(c.distances, c.intensities);
    if (aligncb->isChecked()) {
      run.traceK.push_back(1);
      run.traceV.push_back(m.mag[mtf::nearestIndex(m.freq, numberValue(alignValue))]);
      run.right = axspec->plot(run.traceK, run.traceV, lineLook(my, lsy, Qt::black));
    } else {
      run.right = axspec->plot(spanOf(m.freq), spanOf(m.mag), lineLook(my, lsy, Qt::black));
      if (smoothCb->isChecked()) {
        run.resSpec = axspec->plot(spanOf(resSpec->freq), spanOf(resSpec->mag), lineLook(mx, lsx, kGrey, 0.5));
        run.smSpec = axspec->plot(spanOf(smSpec->freq), spanOf(smSpec->mag), lineLook(QStringLiteral("."), lsx, Qt::red));
      }
    }
    if (showFoot->isChecked()) {
      const Eigen::ArrayXd foot = mtf::pixelFootprint(m.freq, pixelSize);
      axspec->plot(spanOf(m.freq), spanOf(foot), lineLook(my, lsy, kGrey));
    }
  } else {
    const auto [rx, ry] = mtf::lineProfile(c.frame, c.rows, c.cols, s, true);
    const auto [cx, cy] = mtf::lineProfile(c.frame, c.rows, c.cols, s, false);
    run.profile = axdyn->plot(spanOf(rx), spanOf(ry), lineLook(mx, lsx, Qt::black));
    run.right = axspec->plot(spanOf(cx), spanOf(cy), lineLook(my, lsy, Qt::black));
  }
  axdyn->autoscale();
  axspec->autoscale();
  mdyn->draw();
  mspec->draw();
  plot2D(c.cols, c.rows, c.frame);
  m2D->draw();
}

void mtfWindow::updateProfileLines(Run& run, const Eigen::ArrayXd& d, const Eigen::ArrayXd& intensity) {
  const mtf::Spectrum m = mtfOfCurve(d, intensity);
  run.profile->setData(spanOf(d), spanOf(intensity));
  const bool smooth = smoothCb->isChecked();
  std::optional<mtf::Spectrum> smSpec, resSpec;
  if (smooth) {
    const mtf::Smoothed sm =
        mtf::smoothenData(d, intensity, windowMode->currentText(), numberValue(smWindow), showDerESF->isChecked());
    smSpec = mtfOfCurve(sm.x, sm.smooth);
    resSpec = mtfOfCurve(sm.x, sm.residual);
    if (!run.residual || !run.smoothed) throw Error(QStringLiteral("This run has no smoothed lines"));
    run.residual->setData(spanOf(sm.x), spanOf(sm.residual));
    run.smoothed->setData(spanOf(sm.x), spanOf(sm.smooth));
  }
  if (aligncb->isChecked()) {
    run.traceK.push_back(double(run.traceK.size() + 1));
    run.traceV.push_back(m.mag[mtf::nearestIndex(m.freq, numberValue(alignValue))]);
    run.right = axspec->plot(run.traceK, run.traceV,
                             lineLook(markery->currentText(), lineStyleOf(markerlsy), Qt::black));
  } else {
    run.right->setData(spanOf(m.freq), spanOf(m.mag));
    if (smooth) {
      if (!run.resSpec || !run.smSpec) throw Error(QStringLiteral("This run has no smoothed spectra"));
      run.resSpec->setData(spanOf(resSpec->freq), spanOf(resSpec->mag));
      run.smSpec->setData(spanOf(smSpec->freq), spanOf(smSpec->mag));
    }
  }
}

bool mtfWindow::iterate(Run& run) {
  const long long n = static_cast<long long>(numberValue(noOfFramesSaved));
  if (n < 1) throw Error(QStringLiteral("The cycle holds no frame"));
  run.i += 1;
  if (run.i > n) {
    run.profileSum.reset();
    run.frameSum.reset();
    run.i = 0;
    return true;
  }
  pixelSize = numberValue(pixelValue);
  const mtf::CookSettings s = cookSettings();
  mtf::CookedFrame c = mtf::cookData(mtf::framePath(filesLoc->currentText(), run.i), s);
  rowIndices = c.rows;
  colIndices = c.cols;

  mtf::Frame shown;
  Eigen::ArrayXd intensity;
  bool update = true;
  if (aveCb->isChecked()) {
    if (!run.profileSum) run.profileSum = Eigen::ArrayXd::Zero(c.intensities.size());
    if (!run.frameSum) run.frameSum = mtf::Frame::Zero(c.frame.rows(), c.frame.cols());
    if (run.profileSum->size() != c.intensities.size() || run.frameSum->rows() != c.frame.rows() ||
        run.frameSum->cols() != c.frame.cols())
      throw Error(QStringLiteral("The frame differs in size from the frames averaged so far"));
    *run.profileSum += c.intensities;
    *run.frameSum += c.frame;
    intensity = *run.profileSum / double(run.i);
    shown = *run.frameSum / double(run.i);
    update = run.i == n;
  } else {
    intensity = c.intensities;
    shown = c.frame;
  }
  if (update) {
    if (showESF->isChecked()) {
      updateProfileLines(run, c.distances, intensity);
    } else {
      const auto [rx, ry] = mtf::lineProfile(shown, c.rows, c.cols, s, true);
      const auto [cx, cy] = mtf::lineProfile(shown, c.rows, c.cols, s, false);
      run.profile->setData(spanOf(rx), spanOf(ry));
      run.right->setData(spanOf(cx), spanOf(cy));
    }
    axdyn->autoscale();
    axspec->autoscale();
  }
  customAxClear(ax2D);
  plot2D(c.cols, c.rows, shown);
  updateSliderLoc();
  m2D->draw();
  mdyn->draw();
  mspec->draw();
  // The only place the loop takes in clicks and edits; nothing of the run is touched after it.
  QCoreApplication::processEvents();
  return true;
}

void mtfWindow::runBtn() {
  plotImage = !plotImage;
  if (!plotImage) {
    dataExporter();
    submitButton->setText(QStringLiteral("Run"));
    return;
  }
  submitButton->setText(QStringLiteral("Streaming..."));
  QPointer<mtfWindow> self(this);
  Run run;
  run.generation = ++runGeneration_;
  try {
    startRun(run);
  } catch (...) {
    genLogforException_bypass();
    return;
  }
  // A newer run (a restart from inside the event processing) owns the figures from then on.
  while (self && plotImage && run.generation == runGeneration_) {
    bool took = false;
    try {
      took = iterate(run);
    } catch (...) {
      console("error has occured");
    }
    if (!took && self) {
      // A failed pass took in no events; wait briefly with events going on so a stop still gets through.
      QEventLoop wait;
      QTimer::singleShot(20, &wait, &QEventLoop::quit);
      wait.exec();
    }
  }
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
