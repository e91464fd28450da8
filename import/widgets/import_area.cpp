/*
 * Runs the import side of a workspace: the import preset lists, the import options window, the
 * XY+Z maker, the data preview dialog and the two list choosers, plus the delimited data reader.
 * The constructor makes and owns these windows; connectPage then wires them and the workspace's
 * source controls, reached through importNeeds, to the handlers here. A preset list is held in
 * impw_list, and its sorted names fill both the window's listprefs and the workspace's
 * listprefs_main, which the handlers keep pointing at the same preset. prefimp applies the chosen
 * preset's record to the window's widgets, and readLayout hands the result to readDelimited.
 */
#include "import/widgets/import_area.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

#include "common/errors.h"
#include "common/widgets/my_functions.h"
#include "common/widgets/window_placement.h"
#include "import/preset_list.h"
#include "import/widgets/imp_options_window.h"
#include "import/widgets/mult_window.h"
#include "import/widgets/xyz_maker_window.h"

namespace kv {

namespace {

// The first line of a list holds its preset names separated by commas, so a first line A,B gives
// {A, B}; an empty list or an empty first line gives no names.
QStringList presetNames(const QStringList& list) {
  if (list.isEmpty() || list.first().isEmpty()) return {};
  return list.first().split(QLatin1Char(','));
}

// A list is taken only once every name has its record, so a list that cannot be used never
// replaces the one the window has.
void checkImportList(const QStringList& items) {
  // The record is thrown away; only the lookup's throw for a name that has no record matters here.
  for (const QString& name : presetNames(items)) importRecordOf(items, name);
}

// A text the box lacks gives index -1, so the box then shows no entry.
void selectByText(QComboBox* box, const QString& text) { box->setCurrentIndex(box->findText(text)); }

}  // namespace

importArea::importArea(importNeeds n, const connectionRegistry& w)
    : needs(std::move(n)), wiring(w), impw_(std::make_unique<impOptionsWindow>()),
      xyzmaker_(std::make_unique<xyzMakerWindow>()) {
  impw = impw_.get();
  xyzmaker = xyzmaker_.get();
  wiring.nameOwner(impw, QStringLiteral("impw"));
  wiring.nameOwner(xyzmaker, QStringLiteral("xyzmaker"));
  // The details start hidden, and presetHidden is set to match so that the first Show/Hide click
  // shows them.
  impw->detailsFrame->hide();
  impw->saveFrame->hide();
  presetHidden = true;

  dfPrevDlg = std::make_unique<QDialog>();
  dfPrevDlg->setObjectName(QStringLiteral("dfPrevDlg"));
  // The table is a child of the dialog, so it is deleted along with dfPrevDlg.
  view = new QTableView(dfPrevDlg.get());
  view->setObjectName(QStringLiteral("view"));
  // A number wrapped at its decimal point reads as two: a cell shows one line, cut with an
  // ellipsis where its column is too narrow (its tooltip holds the whole text).
  view->setWordWrap(false);
  view->setTextElideMode(Qt::ElideRight);

  // The two choosers are the same window type and differ only in the strings they are given.
  multDataChooser = std::make_unique<multWindow>(QStringList{QStringLiteral(" data"), QStringLiteral("Add")});
  multSourceChooser = std::make_unique<multWindow>(QStringList{QStringLiteral(" sources"), QStringLiteral("Remove")});
  wiring.nameOwner(multDataChooser.get(), QStringLiteral("multDataChooser"));
  wiring.nameOwner(multSourceChooser.get(), QStringLiteral("multSourceChooser"));
}

importArea::~importArea() = default;

// Must run after construction: it connects the windows made there and every widget pointer in
// needs, which the workspace has to have filled in by then.
void importArea::connectPage() {
  using A = importArea;
  const auto clicked = &QAbstractButton::clicked;
  const auto triggered = &QAction::triggered;
  // The three folder actions share one handler.
  for (QAction* a : {needs.findFolder, needs.findFolders, needs.findFiles})
    KV_CONNECT(wiring, a, triggered, this, &A::getFolderLoc);
  KV_CONNECT(wiring, needs.cleanSourcesAction, triggered, this, &A::cleanBtn);
  KV_CONNECT(wiring, needs.xyzMakerAction, triggered, this, &A::xyzmakerClicked);

  // The sources panel of the workspace.
  KV_CONNECT(wiring, needs.refreshButton, clicked, this, &A::refreshBtn);
  KV_CONNECT(wiring, needs.refreshAllButton, clicked, this, &A::loadallBtn);
  KV_CONNECT(wiring, needs.addButton, clicked, this, &A::addBtn);
  // The click's checked flag is the load mode; a press is never the first run.
  KV_CONNECT(wiring, needs.addallButton, clicked, this, &A::addallBtn, signalValue, false);
  // The clicked button is passed along so the options window opens beside it; the XY+Z maker
  // passes its own button below.
  KV_CONNECT(wiring, needs.impOptionsBtn, clicked, this, &A::impOptBtnClicked,
             static_cast<QWidget*>(needs.impOptionsBtn));
  KV_CONNECT(wiring, needs.dataBox, &QComboBox::activated, this, &A::dataBoxActivated);
  KV_CONNECT(wiring, needs.dataButton, clicked, this, &A::multDataBtn);
  // The source field and the source chooser go in as extra arguments; the chooser's own button
  // passes them in the reverse order.
  KV_CONNECT(wiring, needs.sourceButton, clicked, this, &A::multSourceBtn, static_cast<QObject*>(needs.filesLoc),
             static_cast<QObject*>(multSourceChooser.get()));
  KV_CONNECT(wiring, needs.listprefs_main, &QComboBox::activated, this, &A::prefimp_main);

  // The import options window; Preview shows the details before the data preview opens.
  KV_CONNECT(wiring, impw->showHideSettings, clicked, this, &A::showHidePreset);
  // Qt runs the slots of a signal in the order they were connected, so showPreset has to stay
  // connected ahead of showPreviewDf.
  KV_CONNECT(wiring, impw->previewButton, clicked, this, &A::showPreset);
  KV_CONNECT(wiring, impw->previewButton, clicked, this, &A::showPreviewDf);
  // Only xyz is connected: with xy and xyz in one exclusive group, checking xy unchecks xyz, and
  // that emits this toggled too.
  KV_CONNECT(wiring, impw->xyz, &QAbstractButton::toggled, this, needs.modechanged);
  KV_CONNECT(wiring, impw->selectimpButton, clicked, this, &A::selectimpBtn);
  KV_CONNECT(wiring, impw->loadimpButton, clicked, this, &A::loadimpBtn);
  KV_CONNECT(wiring, impw->listprefs, &QComboBox::activated, this, &A::prefimp);
  KV_CONNECT(wiring, impw->addpresetButton, clicked, this, &A::addpresetBtn);
  KV_CONNECT(wiring, impw->rempresetButton, clicked, this, &A::rempresetBtn);
  KV_CONNECT(wiring, impw->selectPrefSample, clicked, this, &A::selectPrefSampleBtn);
  KV_CONNECT(wiring, impw->selectX, clicked, this, &A::xSelection);
  KV_CONNECT(wiring, impw->selectY, clicked, this, &A::ySelection);
  KV_CONNECT(wiring, impw->selectZ, clicked, this, &A::zSelection);
  KV_CONNECT(wiring, impw->savepresetsButton, clicked, this, &A::savePresBtn);
  KV_CONNECT(wiring, impw->defpresetButton, clicked, this, &A::saveDefPresetBtn);

  // The XY+Z maker and the choosers.
  xyzMakerWindow* m = xyzmaker;
  KV_CONNECT(wiring, m->findGrButton, clicked, this, &A::getGrFolderLoc);
  KV_CONNECT(wiring, m->impGrOptionsBtn, clicked, this, &A::impOptBtnClicked,
             static_cast<QWidget*>(m->impGrOptionsBtn));
  KV_CONNECT(wiring, m->addGrButton, clicked, this, &A::addGrBtn);
  KV_CONNECT(wiring, m->dataGrAddButton, clicked, this, &A::dataGraddBtn);
  KV_CONNECT(wiring, m->dataGrRemButton, clicked, this, &A::dataGrremBtn);
  KV_CONNECT(wiring, m->xAutoButton, clicked, this, &A::autogenX);
  KV_CONNECT(wiring, m->addtoGrButton, clicked, this, &A::addtoGroup);
  KV_CONNECT(wiring, m->GrtoMainButton, clicked, this, &A::grtomain);
  KV_CONNECT(wiring, m->cleanGrButton, clicked, this, &A::cleanGrBtn);
  KV_CONNECT(wiring, m->xGraddButton, clicked, this, &A::xGraddBtn);
  KV_CONNECT(wiring, m->xGrremButton, clicked, this, &A::xGrremBtn);
  KV_CONNECT(wiring, m->remFromGr, clicked, this, &A::remfrGr);
  KV_CONNECT(wiring, multDataChooser->button, clicked, this, &A::multDataAddBtn);
  KV_CONNECT(wiring, multDataChooser->list, &QListWidget::currentRowChanged, this, &A::dataChooserItemChanged);
  KV_CONNECT(wiring, multSourceChooser->button, clicked, this, &A::multSourceRemBtn,
             static_cast<QObject*>(multSourceChooser.get()), static_cast<QObject*>(needs.filesLoc));
}

ImportLayout importArea::importLayout() const { return impw->importLayout(); }

// Unlike importLayout, it names the preset chosen on the workspace's main box, which is the layout
// readDelimited receives.
ImportLayout importArea::readLayout() const {
  ImportLayout layout = impw->importLayout();
  layout.presetName = needs.listprefs_main->currentText();
  return layout;
}

QString importArea::presetChoice() const { return needs.listprefs_main->currentText(); }

// Unset leaves both buttons as they are.
void importArea::setDataMode(DataMode mode) {
  if (mode == DataMode::XY) impw->xy->setChecked(true);
  else if (mode == DataMode::XYZ) impw->xyz->setChecked(true);
}

std::vector<QWidget*> importArea::windows() const {
  return {impw, xyzmaker, dfPrevDlg.get(), multDataChooser.get(), multSourceChooser.get()};
}

// Notes appear in the status bar; the failed list load in loadimpBtn uses a pop-up over the menu
// bar instead.
void importArea::note(const QString& text, const QString& color) const {
  showPopInfo(false, needs.statusBar(), text, nullptr, 0.5, color);
}

// ---- import options and preset lists ----

void importArea::impOptBtnClicked(QWidget* buttonClicked) {
  // A missing button throws inside run, which logs the failure instead of letting it escape the
  // click.
  wiring.run("impOptBtnClicked", [this, buttonClicked] {
    if (!buttonClicked) throw Error("No button to open the import options at");
    // Inside the screen's free area: a button at the right edge of a full-width window would
    // put most of the window off screen.
    showBeside(impw, buttonClicked, needs.uisize_main.width());
  });
}

void importArea::prefimp() {
  // Before any list is loaded there is nothing to apply, so it returns quietly.
  if (impw_list.isEmpty()) return;
  const QString name = impw->listprefs->currentText();
  // The name is checked against the names line before the record is looked up.
  const qsizetype k = presetNames(impw_list).indexOf(name);
  if (k < 0) throw Error(QStringLiteral("No import preset named %1").arg(name));
  selectByText(needs.listprefs_main, name);
  const QString record = importRecordOf(impw_list, name);
  // The record is applied on top of the layout the window shows now, and the result is written
  // back to the widgets.
  ImportLayout layout = impw->importLayout();
  applyRecord(parseImportPreset(record), layout);
  // Set in field order: checking xy or xyz switches the data mode before the later fields land.
  impw->setImportLayout(layout);
}

void importArea::prefimp_main() {
  // The main box's choice is copied into the window's box first, so prefimp applies the preset
  // that was chosen on the page.
  wiring.run("prefimp_main", [this] {
    selectByText(impw->listprefs, needs.listprefs_main->currentText());
    prefimp();
  });
}

void importArea::prefimp_Dec(const QString& choice) {
  wiring.run("prefimp_Dec", [this, &choice] {
    selectByText(impw->listprefs, choice);
    prefimp();
  });
}

// Checking runs first: a list with a name that has no record throws before impw_list or either box
// has been touched.
void importArea::showImportList(const QStringList& items, bool takeDefault) {
  checkImportList(items);
  impw_list = items;
  const QStringList names = sortedPresetNames(items);
  impw->listprefs->clear();
  needs.listprefs_main->clear();
  impw->listprefs->addItems(names);
  needs.listprefs_main->addItems(names);
  // Select passes false, which keeps the default name found by an earlier load.
  if (takeDefault) defPreset = importDefaultName(items);
  // Filling an empty box makes its first item current, so both boxes show the first sorted name;
  // that preset is applied and the main box's choice is synced back.
  prefimp();
  prefimp_main();
}

void importArea::addpresetBtn(bool) {
  const QString name = presetNameFromText(impw->newPreset->text());
  // A nameless preset could not be chosen and would break the names line of the saved list.
  if (name.isEmpty()) return;
  const QString record = writeImportPreset(captureRecord(impw->importLayout()));
  // A true result means the name was already in the list and its record was replaced, so no item
  // is added; a new name is appended to both boxes after the sorted ones.
  if (addImportPreset(impw_list, name, record, impw->listprefs->currentText())) {
    note(QStringLiteral("Preset %1 replaced").arg(name), QStringLiteral("green"));
    return;
  }
  impw->listprefs->addItem(name);
  needs.listprefs_main->addItem(name);
}

void importArea::rempresetBtn(bool) {
  wiring.run("rempresetBtn", [this] {
    const QString name = impw->listprefs->currentText();
    // The list is changed first: if removal throws, both boxes keep the entry.
    removeImportPreset(impw_list, name);
    impw->listprefs->removeItem(impw->listprefs->findText(name));
    // By name: listprefs_main may show another preset when it was chosen there last.
    needs.listprefs_main->removeItem(needs.listprefs_main->findText(name));
  });
}

// presetloc changes only when the load succeeds, because a throw skips the line that sets it.
void importArea::loadDefimpBtn() {
  const QString path = defaultImportListPath();
  showImportList(loadImportList(path), true);
  impw->presetloc->setText(path);
}

void importArea::loadIntimpBtn() {
  showImportList(loadImportList(builtinImportListPath()), true);
  // The field shows the built-in list's file name rather than the path it was read from.
  impw->presetloc->setText(QStringLiteral("presets_default.txt"));
}

void importArea::loadimpBtn(bool) {
  try {
    showImportList(loadImportList(impw->presetloc->text()), true);
  } catch (const Error&) {
    // The presets the window has stay (they may hold additions not saved yet), and a pop-up
    // over the menu bar asks for the list's location.
    genLogforException();
    showPopInfo(true, needs.statusBar(), QStringLiteral("Select preset location"), needs.mbar, std::nullopt,
                QStringLiteral("red"));
  }
}

void importArea::selectimpBtn(bool) {
  const QString path =
      QFileDialog::getOpenFileName(impw, QStringLiteral("Select Preset File"), QString(), QStringLiteral("txt(*.txt)"));
  // A cancelled dialog still empties presetloc before the early return.
  impw->presetloc->setText(path);
  if (path.isEmpty()) return;
  wiring.run("selectimpBtn", [this, &path] {
    showImportList(loadImportList(path), false);
    // Raised after loading, so the options window comes back in front once the file dialog closes.
    windowRaiser(impw);
  });
}

void importArea::savePresBtn(bool) {
  // The window's current preset becomes the list's default before the dialog opens, so that
  // default stays in impw_list even when no file is chosen.
  setImportDefault(impw_list, impw->listprefs->currentText());
  const QString path =
      QFileDialog::getSaveFileName(impw, QStringLiteral("Create New File"), QString(), QStringLiteral("txt(*.txt)"));
  if (path.isEmpty()) {
    genLogforException(QStringLiteral("Error"), QStringLiteral("No file chosen to save the preset list to"));
    return;
  }
  wiring.run({"savePresBtn", "Preset list not saved"}, [this, &path] { writePresetListFile(path, impw_list); });
}

void importArea::saveDefPresetBtn(bool) {
  setImportDefault(impw_list, impw->listprefs->currentText());
  wiring.run({"saveDefPresetBtn", "Preset list not saved"}, [this] {
    const QString path = defaultImportListPath();
    writePresetListFile(path, impw_list);
    // Like loadDefimpBtn, presetloc changes only after the write has succeeded.
    impw->presetloc->setText(path);
  });
}

void importArea::loadStartPresets() {
  // The reader falls back from the user's default file to the built-in one without a note or a log entry.
  const StartList start = loadImportListAtStart();
  impw_list = start.items;
  impw->presetloc->setText(start.location);
  const QStringList names = sortedPresetNames(impw_list);
  impw->listprefs->clear();
  needs.listprefs_main->clear();
  impw->listprefs->addItems(names);
  needs.listprefs_main->addItems(names);
  defPreset = importDefaultName(impw_list);
  // If the default name is not among the names, the box is left with no entry, and prefimp_main
  // then fails on the empty name and logs it.
  needs.listprefs_main->setCurrentIndex(needs.listprefs_main->findText(defPreset));
  prefimp_main();
}

void importArea::showPreset() {
  impw->detailsFrame->show();
  impw->saveFrame->show();
  impw->showHideSettings->setText(QStringLiteral("Hide Settings"));
  // Keeps the flag in step with the frames, so the next Show/Hide click hides them.
  presetHidden = false;
}

void importArea::showHidePreset() {
  // With presetHidden true, both frames are shown, the label reads Hide Settings and the flag
  // becomes false; the next click reverses each of these.
  const bool show = presetHidden;
  impw->detailsFrame->setVisible(show);
  impw->saveFrame->setVisible(show);
  impw->showHideSettings->setText(show ? QStringLiteral("Hide Settings") : QStringLiteral("Show Settings"));
  presetHidden = !presetHidden;
}

ReadResult importArea::xyzdatagenerator(const QString& filesloc, const QString& addmode) {
  // Files and single choose their modes, multiple keeps the default, and any other text throws
  // before anything is read.
  ReadMode mode = ReadMode::Multiple;
  if (addmode == QLatin1String("Files")) mode = ReadMode::Files;
  else if (addmode == QLatin1String("single")) mode = ReadMode::Single;
  else if (addmode != QLatin1String("multiple")) throw Error(QStringLiteral("Unknown reading mode %1").arg(addmode));
  return readDelimited(readLayout(), filesloc, mode);
}

// Gives true only when there was something to show; every warning goes into a single orange note,
// joined with semicolons.
bool importArea::showReadWarnings(const QStringList& warnings) {
  if (warnings.isEmpty()) return false;
  note(warnings.join(QStringLiteral("; ")), QStringLiteral("orange"));
  return true;
}

}  // namespace kv
