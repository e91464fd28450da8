// The tab state and export area in the workspace: what it is given of the other areas, and the
// workspace's handlers for it, each forwarded to the area.
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QSettings>

#include "analysis/widgets/fft_window.h"
#include "analysis/widgets/fit_window.h"
#include "import/widgets/imp_options_window.h"
#include "plotting/figure/figure.h"
#include "plotting/widgets/map_slices_frame.h"
#include "plotting/widgets/opts_window.h"
#include "plotting/widgets/plot_drawn.h"
#include "state/widgets/tab_state_area.h"
#include "workspace/core_window.h"
#include "workspace/tab_record_entries.h"

namespace kv {

namespace {

// Packs one slice figure for export. The axes and legend texts are always set. The horizontal and
// vertical label texts are added only when an options window exists; with none, labels stays
// std::nullopt.
exportedFigure sliceFigureOf(Axes* ax, const QStringList& legends, const optsWindow* opts) {
  exportedFigure f{ax, legends, std::nullopt};
  if (opts) f.labels = std::pair{opts->graphHlabel->text(), opts->graphVlabel->text()};
  return f;
}

}  // namespace

// Fills the needs bundle, which is the set of callbacks the tab state area uses to reach back into
// the workspace. It then creates the area and joins it to the Tab menu and to both pages' default
// shortcuts. Every lambda captures this, so the area must not outlive the workspace.
void coreWindow::makeTabStateArea() {
  tabStateNeeds needs;
  needs.chooseSaveFile = [this](const QString& caption, const QString& filter) {
    return QFileDialog::getSaveFileName(this, QString(), caption, filter);
  };
  needs.statusBar = [this] { return statusBar(); };
  needs.mbar = mbar;
  needs.settings = settings.get();
  // Each call replaces the workspace's held dialog and destroys the previous one. The returned
  // pointer is valid only until the next call.
  needs.newFileDialog = [this] {
    file_dialog = std::make_unique<QFileDialog>();
    return file_dialog.get();
  };
  needs.collectRecord = [this](bool fit, bool fft, bool shareArrays) {
    return collectRecord(*this, fit, fft, shareArrays);
  };
  needs.applyRecord = [this](decodedRecord& record, recordReplay& replay, bool needLoaded, bool showPopInfo) {
    return applyRecord(*this, record, replay, needLoaded, showPopInfo);
  };
  // Passes arrayLoadMode as true, so the list is read as the record itself and not as a path to a
  // file.
  needs.loadBtn = [this](ValueList record) { kv::loadBtn(*this, Value(std::move(record)), true); };
  needs.submitButtonPushed = [this] { submitButtonPushed(); };
  // Empties all three figure axes, then redraws each canvas so the cleared state shows. Axes or
  // canvases that are absent are skipped.
  needs.clearFigures = [this] {
    for (Axes* ax : {figures().ax2D, figures().axdyn, figures().axspec})
      if (ax) ax->clear();
    for (PlotCanvas* canvas : {figures().m2D, figures().mdyn, figures().mspec})
      if (canvas) canvas->draw();
  };
  needs.xyzMode = [this] { return importLayout().isXYZ(); };
  needs.targetFigure = [this] { return graphsel->currentText(); };
  // When right is true, the figure uses axspec, legendtext_spec and optsSpecW. When it is false,
  // it uses axdyn, legendtext_dyn and optsDynW.
  needs.sliceFigure = [this](bool right) {
    return right ? sliceFigureOf(figures().axspec, drawn().legendtext_spec, figures().optsSpecW.get())
                 : sliceFigureOf(figures().axdyn, drawn().legendtext_dyn, figures().optsDynW.get());
  };
  tabState_ = std::make_unique<tabStateArea>(std::move(needs), wiring);
  // The actions passed here are the ones menuAdder creates, so the menu bar must be built before
  // this step.
  tabState_->connectMenu(resetAction, loadDefAction, saveDefAction, loadAsAction, saveAsAction, dataExporterAction);
  // The Fit page and the FFT page each get their load-default and save-default shortcuts joined to
  // the area. fftPageWindow() is read once, here, at construction.
  for (auto [loadDef, saveDef] : {std::pair{fitw->loadDefShortcut, fitw->saveDefShortcut},
                                  std::pair{fftPageWindow()->loadDefShortcut, fftPageWindow()->saveDefShortcut}})
    tabState_->connectPageShortcuts(loadDef, saveDef);
}

// Dereferences without a check, so it is valid only after makeTabStateArea has run.
tabStateArea& coreWindow::tabState() const { return *tabState_; }

std::optional<ValueList> coreWindow::saveBtn3(const QString& nameToSave, const saveOptions& how) {
  return tabState_->saveBtn3(nameToSave, how);
}
RecordApplied coreWindow::loadBtn3(Value datatoload, const loadOptions& how) {
  return tabState_->loadBtn3(std::move(datatoload), how);
}
void coreWindow::loadDefBtn() { tabState_->loadDefBtn(); }
void coreWindow::saveDefBtn() { tabState_->saveDefBtn(); }
void coreWindow::copyfig(PlotCanvas* fromcanvas, const QString& formatFig) {
  tabState_->copyfig(fromcanvas, formatFig);
}

}  // namespace kv
