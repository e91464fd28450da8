// The import and sources area in the workspace: what it is given of the other areas, and the
// workspace's handlers for it, each forwarded to the area.
#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenuBar>
#include <QMimeData>
#include <QUrl>

#include "analysis/widgets/fit_window.h"
#include "common/widgets/my_functions.h"
#include "decorator/widgets/decorate_area.h"
#include "import/widgets/imp_options_window.h"
#include "import/widgets/import_area.h"
#include "import/widgets/mult_window.h"
#include "plotting/figure/figure.h"
#include "plotting/widgets/map_slices_frame.h"
#include "plotting/widgets/plot_drawn.h"
#include "workspace/core_window.h"

namespace kv {

void coreWindow::makeImportArea() {
  importNeeds n;
  n.mainDialog = this;
  n.uisize_main = uisize_main;
  n.statusBar = [this] { return statusBar(); };
  n.mbar = mbar;
  n.settings = settings.get();
  n.fileDialog = &file_dialog;
  n.filesLoc = filesLoc;
  n.dataBox = dataBox;
  n.listprefs_main = listprefs_main;
  n.sourceButton = sourceButton;
  n.refreshButton = refreshButton;
  n.refreshAllButton = refreshAllButton;
  n.addButton = addButton;
  n.addallButton = addallButton;
  n.dataButton = dataButton;
  n.impOptionsBtn = impOptionsBtn;
  n.xminValue = xminValue;
  n.xmaxValue = xmaxValue;
  n.yminValue = yminValue;
  n.ymaxValue = ymaxValue;
  n.dataList = dataList;
  n.importTypes = importTypes;
  n.findFolder = findFolder;
  n.findFolders = findFolders;
  n.findFiles = findFiles;
  n.cleanSourcesAction = cleanSourcesAction;
  n.xyzMakerAction = xyzMakerAction;
  n.plotControlsAction = plotControlsAction;
  n.d = &d;
  n.modechanged = [this] { modechanged(); };
  n.dataSetChosen = [this](const QString& key) { importDataSetChosen(key); };
  n.legshorten = [this](const QStringList& texts) { return legshorten(texts); };
  n.submitButtonPushed = [this] { submitButtonPushed(); };
  n.fftSubmitButtonPushed = [this] { fftSubmitButtonPushed(); };
  n.fitSubmitButtonPushed = [this] { fitSubmitButtonPushed(); };
  n.fitcbChecked = [this] { return fitw->fitcb->isChecked(); };
  import_ = std::make_unique<importArea>(std::move(n), wiring);
}

// A data set picked in the data box becomes the plotted one; in XYZ the map is drawn again.
void coreWindow::importDataSetChosen(const QString& key) {
  drawn().nd = QStringList{key};
  if (!importLayout().isXYZ()) return;
  if (figures().ax2D) customAxClear(figures().ax2D);
  // Only after an XYZ plot action are the slice values, range and background points there.
  if (figures().ax2D && !drawn().t.empty() && !drawn().twr.empty()) {
    const QString colours = darkCheck->isChecked() ? QStringLiteral("twilight") : QStringLiteral("jet");
    plotxyz(d, 0, drawn().nd, drawn().t, drawn().twr, figures().ax2D, QStringLiteral("-"), colours, true, drawn().tsc);
  }
  if (figures().m2D) figures().m2D->draw();
}

void coreWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls())
    event->accept();
  else
    event->ignore();
}

void coreWindow::dropEvent(QDropEvent* event) {
  QStringList paths;
  for (const QUrl& url : event->mimeData()->urls()) paths << url.toLocalFile();
  if (paths.isEmpty()) return;
  const QFileInfo first(paths.first());
  if (first.isFile())
    findFiles->setChecked(true);
  else if (first.isDir())
    findFolders->setChecked(true);
  QAction* checked = importTypes->checkedAction();
  if (checked != findFiles && checked != findFolders) return;
  executeFiles(paths);
  event->acceptProposedAction();
  showPopInfo(false, statusBar(), QStringLiteral("All sources dropped successfully!"), nullptr, 0.5,
              QStringLiteral("green"));
}

void coreWindow::connectImportArea() { import_->connectPage(); }

importArea& coreWindow::import() const { return *import_; }
ImportLayout coreWindow::importLayout() const { return import_ ? import_->importLayout() : ImportLayout{}; }
impOptionsWindow* coreWindow::impw() const { return import_ ? import_->impw : nullptr; }
QString coreWindow::importTypeChoice() const { return import_->importTypeChoice(); }
void coreWindow::setImportTypeChoice(const QString& text) { import_->setImportTypeChoice(text); }
void coreWindow::setDataMode(DataMode mode) { import_->setDataMode(mode); }
std::vector<QWidget*> coreWindow::importWindows() const { return import_->windows(); }
QComboBox* coreWindow::presetList() const { return import_ ? import_->impw->listprefs : nullptr; }
void coreWindow::loadStartImportPresets() { import_->loadStartPresets(); }

void coreWindow::impOptBtnClicked(QWidget* buttonClicked) { import_->impOptBtnClicked(buttonClicked); }
void coreWindow::prefimp_main() { import_->prefimp_main(); }
void coreWindow::prefimp_Dec() { import_->prefimp_Dec(decorate().importPresetChoice()); }
void coreWindow::addpresetBtn(bool checked) { import_->addpresetBtn(checked); }
ReadResult coreWindow::xyzdatagenerator(const QString& filesloc, const QString& addmode) {
  return import_->xyzdatagenerator(filesloc, addmode);
}
bool coreWindow::showReadWarnings(const QStringList& warnings) { return import_->showReadWarnings(warnings); }

void coreWindow::executeFiles(const QStringList& paths) { import_->executeFiles(paths); }
void coreWindow::cleanBtn(bool checked) { import_->cleanBtn(checked); }
void coreWindow::refreshBtn(bool checked) { import_->refreshBtn(checked); }
void coreWindow::addBtn(bool checked) { import_->addBtn(checked); }
void coreWindow::loadallBtn(bool checked) { import_->loadallBtn(checked); }
void coreWindow::addallBtn(bool loadMode, bool initialRun) { import_->addallBtn(loadMode, initialRun); }
void coreWindow::dataBoxActivated(int index) { import_->dataBoxActivated(index); }
void coreWindow::multDataBtn(bool checked) { import_->multDataBtn(checked); }
void coreWindow::multDataAddBtn(bool checked) { import_->multDataAddBtn(checked); }
void coreWindow::multSourceBtn(QObject* combo, QObject* chooser) { import_->multSourceBtn(combo, chooser); }
void coreWindow::multSourceRemBtn(QObject* chooser, QObject* combo) { import_->multSourceRemBtn(chooser, combo); }
void coreWindow::rangeFill(const DataSet& set) { import_->rangeFill(set); }

void coreWindow::selectPrefSampleBtn(bool checked) { import_->selectPrefSampleBtn(checked); }
void coreWindow::showPreviewDf(bool checked) { import_->showPreviewDf(checked); }
void coreWindow::xSelection(bool checked) { import_->xSelection(checked); }
void coreWindow::ySelection(bool checked) { import_->ySelection(checked); }
void coreWindow::zSelection(bool checked) { import_->zSelection(checked); }

void coreWindow::xyzmakerClicked(bool checked) { import_->xyzmakerClicked(checked); }
void coreWindow::getGrFolderLoc(bool checked) { import_->getGrFolderLoc(checked); }
void coreWindow::addGrBtn(bool checked) { import_->addGrBtn(checked); }
void coreWindow::autogenX(bool checked) { import_->autogenX(checked); }
void coreWindow::xGraddBtn(bool checked) { import_->xGraddBtn(checked); }
void coreWindow::xGrremBtn(bool checked) { import_->xGrremBtn(checked); }
void coreWindow::addtoGroup(bool checked) { import_->addtoGroup(checked); }
void coreWindow::remfrGr(bool checked) { import_->remfrGr(checked); }
void coreWindow::grtomain(bool checked) { import_->grtomain(checked); }
void coreWindow::cleanGrBtn(bool checked) { import_->cleanGrBtn(checked); }

}  // namespace kv
