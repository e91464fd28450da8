// The import and sources area in the workspace: what it is given of the other areas, and the
// workspace's handlers for it, each forwarded to the area.
#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMimeData>
#include <QUrl>

#include "analysis/widgets/fit_window.h"
#include "common/widgets/my_functions.h"
#include "decorator/widgets/decorate_area.h"
#include "import/widgets/imp_options_window.h"
#include "import/widgets/import_area.h"
#include "import/widgets/mult_window.h"
#include "plotting/widgets/plot_area.h"
#include "workspace/area_links.h"
#include "workspace/core_window.h"

namespace kv {

namespace {

// A data set picked in the data box becomes the plotted one; in XYZ the map is drawn again.
void showChosenDataSet(coreWindow& ws, const QString& key) {
  // The picked key becomes the only plotted data set. In XY nothing else happens, and in XYZ its
  // map is drawn.
  plotArea& plot = ws.plot();
  plot.nd = QStringList{key};
  if (!ws.importLayout().isXYZ()) return;
  plot.drawPickedMap(key);
}

}  // namespace

// Builds the import area's needs from callbacks and from widget and action pointers. The pointers
// are copied as they stand now, so bindForm and the menu bar must be done before this runs.
void coreWindow::makeImportArea() {
  importNeeds n;
  n.workspaceSize = [this] { return size(); };
  n.chooseFolder = [this](const QString& caption) { return QFileDialog::getExistingDirectory(this, caption); };
  // The size is copied by value, so later changes to uisize_main do not reach the import area.
  n.uisize_main = uisize_main;
  n.statusBar = [this] { return statusBar(); };
  n.mbar = mbar;
  // Only a raw pointer is passed, and the workspace keeps ownership of the settings.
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
  n.setLimits = [this](const RangeTexts& r) {
    xminValue->setText(r.xmin);
    xmaxValue->setText(r.xmax);
    yminValue->setText(r.ymin);
    ymaxValue->setText(r.ymax);
  };
  n.addToDataList = [this](const QString& key) {
    // A key is added only when no item matches it exactly and case-sensitively, so "run1" and
    // "Run1" can both be listed but "run1" cannot appear twice.
    if (dataList->findItems(key, Qt::MatchExactly | Qt::MatchCaseSensitive).isEmpty()) dataList->addItem(key);
  };
  n.importTypes = importTypes;
  n.findFolder = findFolder;
  n.findFolders = findFolders;
  n.findFiles = findFiles;
  n.cleanSourcesAction = cleanSourcesAction;
  n.xyzMakerAction = xyzMakerAction;
  n.plotControlsAction = plotControlsAction;
  n.d = &d;
  n.modechanged = [this] { modechanged(); };
  n.dataSetChosen = [this](const QString& key) { showChosenDataSet(*this, key); };
  n.legshorten = [this](const QStringList& texts) { return legshorten(texts); };
  n.submitButtonPushed = [this] { submitButtonPushed(); };
  n.fftSubmitButtonPushed = [this] { kv::fftSubmitButtonPushed(*this); };
  n.fitSubmitButtonPushed = [this] { kv::fitSubmitButtonPushed(*this); };
  // Reads the Fit page's checkbox when called, so fitw must be set by then.
  n.fitcbChecked = [this] { return fitw->fitcb->isChecked(); };
  import_ = std::make_unique<importArea>(std::move(n), wiring);
}


void coreWindow::dragEnterEvent(QDragEnterEvent* event) {
  // Only drags that carry URLs are accepted, so the drop below is reached only for those.
  if (event->mimeData()->hasUrls())
    event->accept();
  else
    event->ignore();
}

void coreWindow::dropEvent(QDropEvent* event) {
  QStringList paths;
  // Each dropped URL becomes a local path. The list is empty only when the drop carries no URLs.
  for (const QUrl& url : event->mimeData()->urls()) paths << url.toLocalFile();
  if (paths.isEmpty()) return;
  // Only the first path sets the import type: a file selects findFiles and a folder selects
  // findFolders. A first path that is neither leaves the current type, and the drop goes on only
  // if that type is one of the two.
  const QFileInfo first(paths.first());
  if (first.isFile())
    findFiles->setChecked(true);
  else if (first.isDir())
    findFolders->setChecked(true);
  QAction* checked = importTypes->checkedAction();
  if (checked != findFiles && checked != findFolders) return;
  // All paths go to the import area under the one type, so a folder dropped first makes every path
  // be read as a folder.
  executeFiles(paths);
  event->acceptProposedAction();
  showPopInfo(false, statusBar(), QStringLiteral("All sources dropped successfully!"), nullptr, 0.5,
              QStringLiteral("green"));
}

void coreWindow::connectImportArea() { import_->connectPage(); }

importArea& coreWindow::import() const { return *import_; }
// Falls back to a default layout, and impw and presetList to nullptr, before the import area
// exists. import(), importWindows and the forwarders below dereference it without a check.
ImportLayout coreWindow::importLayout() const { return import_ ? import_->importLayout() : ImportLayout{}; }
impOptionsWindow* coreWindow::impw() const { return import_ ? import_->impw : nullptr; }
// The data mode switch follows the import options' mode.
void coreWindow::modechangedMain() { import_->setDataMode(importLayout().mode); }
std::vector<QWidget*> coreWindow::importWindows() const { return import_->windows(); }
QComboBox* coreWindow::presetList() const { return import_ ? import_->impw->listprefs : nullptr; }

void impOptBtnClicked(coreWindow& ws, QWidget* buttonClicked) { ws.import().impOptBtnClicked(buttonClicked); }
void coreWindow::prefimp_main() { import_->prefimp_main(); }
// Imports the preset currently chosen in the decorator area, so the decorator must exist when this
// runs.
void prefimp_Dec(coreWindow& ws) { ws.import().prefimp_Dec(ws.decorate().importPresetChoice()); }

void coreWindow::executeFiles(const QStringList& paths) { import_->executeFiles(paths); }
void coreWindow::addallBtn(bool loadMode, bool initialRun) { import_->addallBtn(loadMode, initialRun); }
void multSourceBtn(coreWindow& ws, QObject* combo, QObject* chooser) { ws.import().multSourceBtn(combo, chooser); }
void coreWindow::multSourceRemBtn(QObject* chooser, QObject* combo) { import_->multSourceRemBtn(chooser, combo); }

}  // namespace kv
