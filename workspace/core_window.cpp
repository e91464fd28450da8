#include "workspace/core_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScreen>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>

#include "analysis/widgets/fft_window.h"
#include "analysis/widgets/fit_area.h"
#include "analysis/widgets/fit_window.h"
#include "common/widgets/ui_loader.h"
#include "common/widgets/my_functions.h"
#include "common/paths.h"
#include "decorator/widgets/decorate_area.h"
#include "import/preset_list.h"
#include "import/widgets/fun_options_window.h"
#include "import/widgets/imp_options_window.h"
#include "import/widgets/mult_window.h"
#include "import/widgets/py_fun_window.h"
#include "import/widgets/xyz_maker_window.h"
#include "mtf/widgets/mtf_window.h"
#include "plotting/widgets/clr_dlg.h"
#include "plotting/widgets/opts_window.h"
#include "workspace/workspace_host.h"

namespace kv {

template <class T, class... Args>
T* coreWindow::own(Args&&... args) {
  T* w = new T(std::forward<Args>(args)...);
  owned_.emplace_back(w);
  return w;
}

coreWindow::coreWindow(QApplication* a, QRect size, workspaceHost* pw)
    : QDialog(nullptr), app(a), uisize_main(size), parentWindow(pw) {
  try {
    build();
  } catch (const FormError& e) {
    showMessageBox(QString::fromStdString(e.what()));
    throw;
  }
}

coreWindow::~coreWindow() {
  // Newest first: the Decorate page shares the preset list of this window's form.
  decorate_.reset();
  while (!owned_.empty()) {
    delete owned_.back().data();
    owned_.pop_back();
  }
}

void coreWindow::build() {
  wiring.setStatusBar(statusBar());
  wiring.nameOwner(this, QString());
  loadForm(QStringLiteral("korvella.ui"), this);
  bindForm();

  const QScreen* screen = app ? app->primaryScreen() : QGuiApplication::primaryScreen();
  currWindowSize = screen->geometry();
  settings = std::make_unique<QSettings>(QStringLiteral("korvella"), QStringLiteral("savedParameters"));
  setAcceptDrops(true);

  plotLimits->setMaximumWidth(static_cast<int>(0.15 * currWindowSize.width()));

  mbar = menuAdder();
  mbar->setMaximumHeight(50);
  mbar->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Maximum);
  menuLayout->addWidget(mbar);

  impw = own<impOptionsWindow>();
  wiring.nameOwner(impw, QStringLiteral("impw"));
  impw->detailsFrame->hide();
  impw->saveFrame->hide();
  presetHidden = true;
  // Before the main wiring, so Preview shows the details before the data preview opens.
  guardedConnect(wiring, impw->showHideSettings, &QPushButton::clicked, this, "showHidePreset", &coreWindow::showHidePreset);
  guardedConnect(wiring, impw->previewButton, &QPushButton::clicked, this, "showPreset", &coreWindow::showPreset);

  funw = own<funOptionsWindow>();
  wiring.nameOwner(funw, QStringLiteral("funw"));
  xyzmaker = own<xyzMakerWindow>();
  wiring.nameOwner(xyzmaker, QStringLiteral("xyzmaker"));
  mtfWindow_ = own<mtfWindow>(app, false);

  makeFitArea();
  x_fit_global = Eigen::ArrayXd::Zero(1);
  y_fit_global = Eigen::ArrayXd::Zero(1);
  y_fitData_global = Eigen::ArrayXd::Zero(1);

  pyFunsDlg = own<pyFunWindow>();
  wiring.nameOwner(pyFunsDlg, QStringLiteral("pyFunsDlg"));
  fftw = own<fftWindow>(app, this);
  wiring.nameOwner(fftw, QStringLiteral("fftw"));

  makeDecorateArea();

  const QString refreshIcon = getResourcePath(QStringLiteral("icns/refresh.png"));
  const QIcon refresh(refreshIcon);
  if (!QFile::exists(refreshIcon) || refresh.isNull())
    throw FormError(QStringLiteral("Cannot load the icon refresh.png"));
  refreshButton->setIcon(refresh);
  refreshAllButton->setIcon(refresh);

  clxdlgL = std::make_unique<clrDlg>(QStringLiteral("Left Figure"), uisize_main, QStringLiteral("#000000"), QStringList{});
  clxdlgR = std::make_unique<clrDlg>(QStringLiteral("Right Figure"), uisize_main, QStringLiteral("#000000"), QStringList{});

  xleftlb = QStringLiteral("X");
  yleftlb = QStringLiteral("Z");
  xrightlb = QStringLiteral("Y");
  yrightlb = QStringLiteral("Z");
  xtoplb = QStringLiteral("X");
  ytoplb = QStringLiteral("Y");
  ztoplb = QStringLiteral("Z");
  cb2D = nullptr;
  legendtext_dyn.clear();
  legendtext_spec.clear();
  minmax_xy.clear();
  dfPrevDlg = std::make_unique<QDialog>();
  dfPrevDlg->setObjectName(QStringLiteral("dfPrevDlg"));
  view = new QTableView(dfPrevDlg.get());
  view->setObjectName(QStringLiteral("view"));
  d.clear();
  dGr.clear();
  dGrnames.clear();
  grdatanames.clear();
  dGrtemp.clear();
  xlistGr.clear();

  for (QPushButton* b : {addButton, addallButton, refreshButton, refreshAllButton}) b->setEnabled(false);

  loadStartImportPresets();
  decorate().followImportPresets(listprefs_main);
  loadStartFunctionPresets();

  contStyleToUse = QStringLiteral("default");
  axcolor2D = QStringLiteral("k");

  addPlotCanvas();
  makeSliders();
  addMenuToPlots();

  multDataChooser = std::make_unique<multWindow>(QStringList{QStringLiteral(" data"), QStringLiteral("Add")});
  multSourceChooser = std::make_unique<multWindow>(QStringList{QStringLiteral(" sources"), QStringLiteral("Remove")});
  multSourceChooserDec = std::make_unique<multWindow>(QStringList{QStringLiteral(" sources"), QStringLiteral("Remove")});
  wiring.nameOwner(multDataChooser.get(), QStringLiteral("multDataChooser"));
  wiring.nameOwner(multSourceChooser.get(), QStringLiteral("multSourceChooser"));
  wiring.nameOwner(multSourceChooserDec.get(), QStringLiteral("multSourceChooserDec"));

  initMainConnections();
  connectPageShortcuts();

  fdValue->hide();
  applyPanelVisibility();

  const bool xyzMode = impw->xyz->isChecked();
  optsDynW = std::make_unique<optsWindow>(QStringLiteral("Left Figure"), xyzMode);
  optsSpecW = std::make_unique<optsWindow>(QStringLiteral("Right Figure"), xyzMode);
  opts2DW = std::make_unique<optsWindow>(QStringLiteral("Top Figure"), xyzMode);
  optsFFTW = std::make_unique<optsWindow>(QStringLiteral("FFT"), false);
  optsFFTMainW = std::make_unique<optsWindow>(QStringLiteral("FFT"), false);

  modechangedMain();
  modechanged();
  importAxesLabels();

  sliderx->setEnabled(false);
  slidery->setEnabled(false);

  show();

  saveBtn3(makeFolderinDocuments(QStringLiteral("Saved Tabs")) + QStringLiteral("/reset"), true, false, false);

  mainSplitterVert->setSizes({1, static_cast<int>(0.15 * currWindowSize.height())});
  aspectFigure->setCurrentText(QStringLiteral("3:2"));
  splitterMovedAction();

  reportModifiedConnections();
}

void coreWindow::bindForm() {
  frame2D = child<QFrame>(this, "frame2D");
  frameDyn = child<QFrame>(this, "frameDyn");
  frameSpec = child<QFrame>(this, "frameSpec");
  layout2D = child<QGridLayout>(this, "layout2D");
  layoutDyn = child<QGridLayout>(this, "layoutDyn");
  layoutSpec = child<QGridLayout>(this, "layoutSpec");
  mainSplitterVert = child<QSplitter>(this, "mainSplitterVert");
  menuLayout = child<QLayout>(this, "menuLayout");
  aspectFigure = child<QComboBox>(this, "aspectFigure");
  controlwindowframe = child<QWidget>(this, "controlwindowframe");

  plotLimits = child<QWidget>(this, "plotLimits");
  controlsframe = child<QWidget>(this, "controlsframe");
  dataListFrame = child<QWidget>(this, "dataListFrame");
  dataLinkFrame = child<QWidget>(this, "dataLinkFrame");
  ysliceFrame = child<QWidget>(this, "ysliceFrame");
  xsliceFrame = child<QWidget>(this, "xsliceFrame");
  ylimFrame = child<QWidget>(this, "ylimFrame");
  xlimFrame = child<QWidget>(this, "xlimFrame");
  fxyFrame = child<QWidget>(this, "fxyFrame");
  fzzFrame = child<QWidget>(this, "fzzFrame");

  filesLoc = child<QComboBox>(this, "filesLoc");
  dataBox = child<QComboBox>(this, "dataBox");
  listprefs_main = child<QComboBox>(this, "listprefs_main");
  sourceButton = child<QPushButton>(this, "sourceButton");
  refreshButton = child<QPushButton>(this, "refreshButton");
  refreshAllButton = child<QPushButton>(this, "refreshAllButton");
  addButton = child<QPushButton>(this, "addButton");
  addallButton = child<QPushButton>(this, "addallButton");
  dataButton = child<QPushButton>(this, "dataButton");
  impOptionsBtn = child<QPushButton>(this, "impOptionsBtn");

  submitButton = child<QPushButton>(this, "submitButton");
  legcb = child<QCheckBox>(this, "legcb");
  refinecb = child<QCheckBox>(this, "refinecb");
  darkCheck = child<QCheckBox>(this, "darkCheck");
  rgbcol = child<QCheckBox>(this, "rgbcol");
  multdaddcb = child<QCheckBox>(this, "multdaddcb");
  fontsizeval = child<QSpinBox>(this, "fontsizeval");
  legCols = child<QSpinBox>(this, "legCols");
  graphsel = child<QComboBox>(this, "graphsel");
  markerx = child<QComboBox>(this, "markerx");
  markerlsx = child<QComboBox>(this, "markerlsx");
  markery = child<QComboBox>(this, "markery");
  markerlsy = child<QComboBox>(this, "markerlsy");

  xValue = child<QLineEdit>(this, "xValue");
  yValue = child<QLineEdit>(this, "yValue");
  xminValue = child<QLineEdit>(this, "xminValue");
  xmaxValue = child<QLineEdit>(this, "xmaxValue");
  yminValue = child<QLineEdit>(this, "yminValue");
  ymaxValue = child<QLineEdit>(this, "ymaxValue");
  xnormValue = child<QLineEdit>(this, "xnormValue");
  ynormValue = child<QLineEdit>(this, "ynormValue");
  xbgValue = child<QLineEdit>(this, "xbgValue");
  ybgValue = child<QLineEdit>(this, "ybgValue");
  yaveValue = child<QLineEdit>(this, "yaveValue");
  fxyValue = child<QLineEdit>(this, "fxyValue");
  flrzValue = child<QLineEdit>(this, "flrzValue");
  fdValue = child<QLineEdit>(this, "fdValue");
  xlb = child<QLabel>(this, "xlb");
  ylb = child<QLabel>(this, "ylb");
  ybglb = child<QLabel>(this, "ybglb");
  ynormlb = child<QLabel>(this, "ynormlb");
  xList = child<QListWidget>(this, "xList");
  yList = child<QListWidget>(this, "yList");
  xrList = child<QListWidget>(this, "xrList");
  yrList = child<QListWidget>(this, "yrList");
  fxList = child<QListWidget>(this, "fxList");
  fyList = child<QListWidget>(this, "fyList");
  flzList = child<QListWidget>(this, "flzList");
  frzList = child<QListWidget>(this, "frzList");
  dataList = child<QListWidget>(this, "dataList");
  bgdataList = child<QListWidget>(this, "bgdataList");
  xavecb = child<QCheckBox>(this, "xavecb");
  yavecb = child<QCheckBox>(this, "yavecb");
  xrCb = child<QCheckBox>(this, "xrCb");
  yrCb = child<QCheckBox>(this, "yrCb");
  xnormcb = child<QCheckBox>(this, "xnormcb");
  ynormcb = child<QCheckBox>(this, "ynormcb");
  fxcb = child<QCheckBox>(this, "fxcb");
  fycb = child<QCheckBox>(this, "fycb");
  flzcb = child<QCheckBox>(this, "flzcb");
  frzcb = child<QCheckBox>(this, "frzcb");
  bgdataCb = child<QCheckBox>(this, "bgdataCb");
  bgvalue = child<QComboBox>(this, "bgvalue");
  xaddButton = child<QPushButton>(this, "xaddButton");
  xremButton = child<QPushButton>(this, "xremButton");
  yaddButton = child<QPushButton>(this, "yaddButton");
  yremButton = child<QPushButton>(this, "yremButton");
  xraddButton = child<QPushButton>(this, "xraddButton");
  xrremButton = child<QPushButton>(this, "xrremButton");
  yraddButton = child<QPushButton>(this, "yraddButton");
  yrremButton = child<QPushButton>(this, "yrremButton");
  fxaddButton = child<QPushButton>(this, "fxaddButton");
  fxremButton = child<QPushButton>(this, "fxremButton");
  fyaddButton = child<QPushButton>(this, "fyaddButton");
  fyremButton = child<QPushButton>(this, "fyremButton");
  flzaddButton = child<QPushButton>(this, "flzaddButton");
  flzremButton = child<QPushButton>(this, "flzremButton");
  frzaddButton = child<QPushButton>(this, "frzaddButton");
  frzremButton = child<QPushButton>(this, "frzremButton");
  dataAddButton = child<QPushButton>(this, "dataAddButton");
  dataRemButton = child<QPushButton>(this, "dataRemButton");
  bgdataAddButton = child<QPushButton>(this, "bgdataAddButton");
  bgdataRemButton = child<QPushButton>(this, "bgdataRemButton");
  xbgaddButton = child<QPushButton>(this, "xbgaddButton");
  ybgaddButton = child<QPushButton>(this, "ybgaddButton");
  xAddBtn = child<QPushButton>(this, "xAddBtn");
  yAddBtn = child<QPushButton>(this, "yAddBtn");
  getxminButton = child<QPushButton>(this, "getxminButton");
  getxmaxButton = child<QPushButton>(this, "getxmaxButton");
  getyminButton = child<QPushButton>(this, "getyminButton");
  getymaxButton = child<QPushButton>(this, "getymaxButton");
}

QWidget* coreWindow::fitPage() const { return fitw; }
QWidget* coreWindow::fftPage() const { return fftw; }
QComboBox* coreWindow::presetList() const { return impw ? impw->listprefs : nullptr; }

QStatusBar* coreWindow::statusBar() const { return parentWindow ? parentWindow->hostStatusBar() : nullptr; }

void coreWindow::resizeEvent(QResizeEvent* event) {
  emit screenSizeChanged(geometry());
  QDialog::resizeEvent(event);
}

void coreWindow::showPreset() {
  impw->detailsFrame->show();
  impw->saveFrame->show();
  impw->showHideSettings->setText(QStringLiteral("Hide Settings"));
  presetHidden = false;
}

void coreWindow::showHidePreset() {
  const bool show = presetHidden;
  impw->detailsFrame->setVisible(show);
  impw->saveFrame->setVisible(show);
  impw->showHideSettings->setText(show ? QStringLiteral("Hide Settings") : QStringLiteral("Show Settings"));
  presetHidden = !presetHidden;
}

void coreWindow::loadStartImportPresets() {
  // The reader falls back from the user's default file to the built-in one without a note or a log entry.
  const StartList start = loadImportListAtStart();
  impw_list = start.items;
  impw->presetloc->setText(start.location);
  const QStringList names = sortedPresetNames(impw_list);
  impw->listprefs->clear();
  listprefs_main->clear();
  impw->listprefs->addItems(names);
  listprefs_main->addItems(names);
  defPreset = importDefaultName(impw_list);
  listprefs_main->setCurrentIndex(listprefs_main->findText(defPreset));
  prefimp_main();
}

void coreWindow::loadStartFunctionPresets() {
  makeFolderinDocuments(QStringLiteral("Functions"));
  // The user's default list, else the built-in one, silently; both read the list's path line whole.
  try {
    loadDeffunBtn();
  } catch (...) {
    loadIntfunBtn();
  }
  fitw->listfuns_main->setCurrentIndex(fitw->listfuns_main->findText(defFunction));
  funimp_main();
}

void coreWindow::makeSliders() {
  sliderx = new QSlider(Qt::Horizontal, this);
  sliderx->setObjectName(QStringLiteral("sliderx"));
  layout2D->addWidget(sliderx, 2, 1, 1, 2);
  sliderxPrec = 100;
  slidery = new QSlider(Qt::Vertical, this);
  slidery->setObjectName(QStringLiteral("slidery"));
  layout2D->addWidget(slidery, 1, 0);
  slideryPrec = 20;
}

void coreWindow::applyPanelVisibility() {
  const std::pair<QAction*, QWidget*> panels[] = {
      {dataListAction, dataListFrame}, {dataLinkListAction, dataLinkFrame}, {ySliceAction, ysliceFrame},
      {xSliceAction, xsliceFrame},     {yLimsAction, ylimFrame},            {xLimsAction, xlimFrame},
      {fxyAction, fxyFrame},           {fzAction, fzzFrame},                {graphAction, controlsframe},
      {plotAction, plotLimits}};
  for (const auto& [action, panel] : panels) panel->setVisible(action->isChecked());
  // The toolbars and control frames of the figures follow Plot controls with the top map, once they exist.
  frame2D->setVisible(plotControlsAction->isChecked());
  frameSpec->setVisible(figureSpec->isChecked());
  frameDyn->setVisible(figureDyn->isChecked());
}

}  // namespace kv
