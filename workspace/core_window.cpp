/*
 * Builds one tab's workspace and tears it down. Construction loads and binds the form, then makes
 * the list family and the menu bar, then each area in turn. It then loads the start presets, holds
 * figure drawing, wires the connections, applies panel visibility, and shows the start state
 * before releasing the draws. A FormError from any step reaches both the user and the caller.
 * Destruction resets the areas newest first, then deletes the unparented sub-windows that are
 * still alive in owned_.
 */
#include "workspace/core_window.h"

#include <initializer_list>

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

#include "analysis/widgets/fft_area.h"
#include "analysis/widgets/fit_area.h"
#include "analysis/widgets/fit_window.h"
#include "common/widgets/ui_loader.h"
#include "common/widgets/my_functions.h"
#include "common/paths.h"
#include "decorator/widgets/decorate_area.h"
#include "state/widgets/tab_state_area.h"
#include "import/preset_list.h"
#include "import/widgets/import_area.h"
#include "import/widgets/mult_window.h"
#include "mtf/widgets/mtf_window.h"
#include "plotting/widgets/clr_dlg.h"
#include "plotting/widgets/opts_window.h"
#include "plotting/figure/figure.h"
#include "plotting/widgets/map_slices_frame.h"
#include "plotting/widgets/plot_area.h"
#include "workspace/workspace_host.h"

namespace kv {

namespace {

// Both the file's existence and the icon's null state are checked; either failing throws
// FormError, which the constructor shows and rethrows.
void setRefreshIcon(std::initializer_list<QPushButton*> buttons) {
  const QString path = getResourcePath(QStringLiteral("icns/refresh.png"));
  const QIcon refresh(path);
  if (!QFile::exists(path) || refresh.isNull()) throw FormError(QStringLiteral("Cannot load the icon refresh.png"));
  for (QPushButton* b : buttons) b->setIcon(refresh);
}

// Each panel starts shown only when its menu action is checked, so the first layout matches the
// check marks of the View entries.
void applyPanelVisibility(coreWindowForm& f) {
  const std::pair<QAction*, QWidget*> panels[] = {
      {f.dataListAction, f.dataListFrame}, {f.dataLinkListAction, f.dataLinkFrame}, {f.ySliceAction, f.ysliceFrame},
      {f.xSliceAction, f.xsliceFrame},     {f.yLimsAction, f.ylimFrame},            {f.xLimsAction, f.xlimFrame},
      {f.fxyAction, f.fxyFrame},           {f.fzAction, f.fzzFrame},                {f.graphAction, f.controlsframe},
      {f.plotAction, f.plotLimits}};
  for (const auto& [action, panel] : panels) panel->setVisible(action->isChecked());
  // The toolbars and control frames of the figures follow Plot controls with the top map, once they exist.
  f.frame2D->setVisible(f.plotControlsAction->isChecked());
  f.frameSpec->setVisible(f.figureSpec->isChecked());
  f.frameDyn->setVisible(f.figureDyn->isChecked());
}

}  // namespace

coreWindow::coreWindow(QApplication* a, QRect size, workspaceHost* pw)
    : QDialog(nullptr), app(a), uisize_main(size), parentWindow(pw) {
  // A FormError is shown in a message box and then rethrown, so the caller never keeps a
  // half-built workspace.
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
  import_.reset();
  fft_.reset();
  plot_.reset();
  // owned_ holds QPointers, so an object already deleted elsewhere yields null here and the delete
  // does nothing.
  while (!owned_.empty()) {
    delete owned_.back().data();
    owned_.pop_back();
  }
}

void coreWindow::build() {
  // Handler failures are reported on the project window's status bar; this is null when there is
  // no project window.
  wiring.setStatusBar(statusBar());
  wiring.nameOwner(this, QString());
  loadForm(QStringLiteral("korvella.ui"), this);
  bindForm(this);
  // Before the menu bar, which connects Clear Lists to it.
  makeListFamily();

  // Without an application object the primary screen comes from QGuiApplication; its geometry
  // sizes the panels, e.g. 1920 wide gives plotLimits a 288-pixel maximum.
  const QScreen* screen = app ? app->primaryScreen() : QGuiApplication::primaryScreen();
  currWindowSize = screen->geometry();
  settings = std::make_unique<QSettings>(QStringLiteral("korvella"), QStringLiteral("savedParameters"));
  setAcceptDrops(true);

  plotLimits->setMaximumWidth(static_cast<int>(0.15 * currWindowSize.width()));

  // The menu bar must exist before the areas, since makeDecorateArea hands mbar to the Decorate
  // area.
  mbar = menuAdder();
  mbar->setMaximumHeight(50);
  mbar->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Maximum);
  menuLayout->addWidget(mbar);

  makeImportArea();

  makeFormulasArea();

  makeFitArea();

  makeFftArea();

  // The Decorate area's needs call importLayout and the import handlers, so it comes after the
  // import area.
  makeDecorateArea();

  setRefreshIcon({refreshButton, refreshAllButton});

  makePlotArea();

  d.clear();

  for (QPushButton* b : {addButton, addallButton, refreshButton, refreshAllButton}) b->setEnabled(false);

  import_->loadStartPresets();
  // The Decorate page follows the import presets, so it must come after the import area has loaded
  // them.
  decorate().followImportPresets(listprefs_main);
  loadStartFunctionPresets();

  plot_->addPlotCanvas();
  // The empty figures are drawn once at the end (a hidden canvas when it is first shown), not at
  // every step of building the workspace.
  for (PlotCanvas* canvas : {figures().m2D, figures().mdyn, figures().mspec}) canvas->figure->holdDraws();
  // Each hold here is paired with a release at the end of build, after the start state is shown.
  plot_->makeSliders();
  plot_->addMenuToPlots();

  // The chooser is named in the wiring so that failures of its handlers can be traced to it.
  multSourceChooserDec = std::make_unique<multWindow>(QStringList{QStringLiteral(" sources"), QStringLiteral("Remove")});
  wiring.nameOwner(multSourceChooserDec.get(), QStringLiteral("multSourceChooserDec"));

  // Connections are made only once every area, figure and slider they touch exists.
  initMainConnections();
  makeTabStateArea();

  applyPanelVisibility(*this);

  showStartState();
  for (PlotCanvas* canvas : {figures().m2D, figures().mdyn, figures().mspec}) canvas->figure->releaseDraws();
}

// Made on first call and recorded in owned_, so the destructor deletes it unless it has already
// been deleted.
mtfWindow* coreWindow::imageTool() {
  if (!mtfWindow_) {
    mtfWindow_ = new mtfWindow(app, false);
    owned_.emplace_back(mtfWindow_);
  }
  return mtfWindow_;
}

// The three option windows take the XYZ mode from the import layout as it stands now.
void coreWindow::showStartState() {
  const bool xyzMode = importLayout().isXYZ();
  plot_->optsDynW = std::make_unique<optsWindow>(QStringLiteral("Left Figure"), xyzMode);
  plot_->optsSpecW = std::make_unique<optsWindow>(QStringLiteral("Right Figure"), xyzMode);
  plot_->opts2DW = std::make_unique<optsWindow>(QStringLiteral("Top Figure"), xyzMode);

  modechangedMain();
  modechanged();
  importAxesLabels();

  plot_->sliderx->setEnabled(false);
  plot_->slidery->setEnabled(false);

  // The window is shown before the reset record is written, and that record is stored as
  // Documents/Saved Tabs/reset without a pop-up note.
  show();

  saveBtn3(makeFolderinDocuments(QStringLiteral("Saved Tabs")) + QStringLiteral("/reset"),
           {.showPopInfo = false, .fitneedsaved = false});

  // The second pane asks for 15% of the screen height, e.g. 162 of 1080; the first is given a
  // nominal 1.
  mainSplitterVert->setSizes({1, static_cast<int>(0.15 * currWindowSize.height())});
  aspectFigure->setCurrentText(QStringLiteral("3:2"));
  // The aspect rule runs after 3:2 is set, so the frames are sized by that ratio.
  splitterMovedAction();

  reportModifiedConnections();
}

QWidget* coreWindow::fitPage() const { return fitw; }

QStatusBar* coreWindow::statusBar() const { return parentWindow ? parentWindow->hostStatusBar() : nullptr; }

// The new geometry is emitted before the base handler runs.
void coreWindow::resizeEvent(QResizeEvent* event) {
  emit screenSizeChanged(geometry());
  QDialog::resizeEvent(event);
}


}  // namespace kv
