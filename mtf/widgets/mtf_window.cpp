#include "mtf/widgets/mtf_window.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGridLayout>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>

#include "common/local_dependencies/ui_loader.h"
#include "common/my_functions.h"
#include "plotting/widgets/clr_dlg.h"
#include "plotting/widgets/opts_window.h"

namespace kv {

namespace {

double numberValue(const QAbstractSpinBox* box) {
  if (auto* d = qobject_cast<const QDoubleSpinBox*>(box)) return d->value();
  if (auto* i = qobject_cast<const QSpinBox*>(box)) return i->value();
  return 0;
}

QPushButton* plotButton(QWidget* parent, const char* name, const QString& text, int w) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setMaximumSize(w, 32);
  return b;
}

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

  restoreState();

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
  xleftlb = QStringLiteral("Columns");
  yleftlb = QStringLiteral("Distance(microns)");
  lensMTF_y = Eigen::ArrayXd::Ones(1);
  pixelSize = numberValue(pixelValue);

  addPlotCanvas();

  sliderx = new QSlider(Qt::Horizontal, this);
  sliderx->setObjectName(QStringLiteral("sliderx"));
  layout2D->addWidget(sliderx, 2, 1, 1, 2);
  slidery = new QSlider(Qt::Vertical, this);
  slidery->setObjectName(QStringLiteral("slidery"));
  layout2D->addWidget(slidery, 1, 0);

  addMenuToPlots();

  optsDynW = std::make_unique<optsWindow>(QStringLiteral("Left Figure"), true, true);
  optsSpecW = std::make_unique<optsWindow>(QStringLiteral("Right Figure"), true, true);
  opts2DW = std::make_unique<optsWindow>(QStringLiteral("Top Figure"), true, true);
  clxdlgL = std::make_unique<clrDlg>(QStringLiteral("Left Figure"), uisize_main, QStringLiteral("#000000"), QStringList{});
  clxdlgR = std::make_unique<clrDlg>(QStringLiteral("Right Figure"), uisize_main, QStringLiteral("#000000"), QStringList{});

  if (needShowed) show();
  mainSplitterVert->setSizes({1, static_cast<int>(0.15 * currWindowSize.height())});
}

mtfWindow::~mtfWindow() = default;

void mtfWindow::restoreState() {
  // Filled with the tool's state file: restores defaultMTF.npy, else prints "could not load".
}

void mtfWindow::addPlotCanvas() {
  // Filled by the figure layer: m2D in layout2D (row 1, columns 1-2), mdyn and mspec in layoutDyn and
  // layoutSpec (row 1, columns 0-1), their toolbars at row 0, and the colour bar axes c_map_ax.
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

}  // namespace kv
