/*
 * Tests of the workspace window (coreWindow): how it is built, what it shows at start, how its
 * menus and modes behave, and how it writes its saved-tab record. It also tests a few dialogs that
 * the workspace owns. Each workspace test builds its windows inside a kvtest::FreshHome, so that
 * folders, preset lists and saved tabs start from a known user folder. Some tests write preset or
 * function lists into that home before makeWorkspace, because the constructor reads them. The
 * record tests check entries by their index, so they depend on the order of the blocks that
 * saveBtn3 writes.
 */
#include <gtest/gtest.h>

#include "import/widgets/formulas_area.h"
#include "analysis/widgets/fft_area.h"
#include "tests/support/gui_helpers.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QDoubleSpinBox>
#include <QSplitter>
#include <QTableView>
#include <QTest>

#include "analysis/widgets/fft_window.h"
#include "analysis/widgets/fit_window.h"
#include "app/project_window.h"
#include "app/tab_window.h"
#include "common/paths.h"
#include "decorator/widgets/decorate_area.h"
#include "decorator/widgets/plot_decorator.h"
#include "import/preset_list.h"
#include "import/widgets/fun_options_window.h"
#include "import/widgets/imp_options_window.h"
#include "import/widgets/import_area.h"
#include "import/widgets/mult_window.h"
#include "import/widgets/py_fun_window.h"
#include "import/widgets/xyz_maker_window.h"
#include "mtf/widgets/mtf_window.h"
#include "plotting/figure/figure.h"
#include "plotting/widgets/clr_dlg.h"
#include "plotting/widgets/map_slices_frame.h"
#include "plotting/widgets/opts_window.h"
#include "plotting/widgets/plot_drawn.h"
#include "state/npy.h"
#include "tests/support/fresh_home.h"
#include "workspace/core_window.h"

namespace kv {
namespace {

// Builds a workspace on the global application with an 800 by 500 rect and no parent, and the
// caller owns it. The first test expects it to be visible as soon as it is built.
std::unique_ptr<coreWindow> makeWorkspace() {
  return std::make_unique<coreWindow>(qApp, QRect(0, 0, 800, 500), nullptr);
}

// The built-in list with the map preset as default, so the workspace starts in XYZ mode.
void useMapPresetAsDefault() {
  // Reads the built-in list, sets its last line to the map preset, and writes the result into the
  // user's Instrument Presets folder. The workspace then reads it as the user list.
  // StartPresetsComeFromTheUserList shows that the last line is the default preset. SkipEmptyParts
  // drops blank lines, so the trailing newline is added back by hand when writing.
  QFile in(kv::getResourcePath(QStringLiteral("prs/presets_default.txt")));
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  QStringList lines = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  lines.last() = QStringLiteral("Map-XYZ");
  const QString folder = kv::makeFolderinDocuments(QStringLiteral("Instrument Presets"));
  QFile out(QDir(folder).filePath(QStringLiteral("presets_default.txt")));
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
}

// Gives the path of a file under the user's Saved Tabs folder, where each new workspace writes
// reset.npy.
QString savedTab(const QString& name) { return QDir(userFolder()).filePath(QStringLiteral("Saved Tabs/") + name); }

TEST(Workspace, OwnsEverySubWindowOnceHiddenAndWithoutParent) {
  kvtest::FreshHome home;
  auto ws = makeWorkspace();
  EXPECT_TRUE(ws->isVisible());

  struct Row {
    QWidget* window;
    QString title;
  };
  // Pairs each sub-window with its expected title. The image tool and the data preview dialog are
  // compared with their own titles, so for those two rows only visibility and the null parent are
  // checked.
  const Row rows[] = {
      {ws->impw(), "Preset options"},
      {ws->formulas().funw, "Function options"},
      {ws->formulas().pyFunsDlg, "Import Python functions"},
      {ws->import().xyzmaker, "3D Maker"},
      {ws->fitw, "Fit the Data"},
      {ws->fitw->modelsW, "Compare models"},
      {ws->fft().fftw, "Get FFT of y-axis"},
      {ws->decorate().page(), "Plot Decorator"},
      {ws->imageTool(), ws->imageTool()->windowTitle()},
      {ws->figures().clxdlgL.get(), "Left Figure"},
      {ws->figures().clxdlgR.get(), "Right Figure"},
      {ws->import().dfPrevDlg.get(), ws->import().dfPrevDlg->windowTitle()},
      {ws->import().multDataChooser.get(), "Choose multiple data to add"},
      {ws->import().multSourceChooser.get(), "Choose multiple sources to remove"},
      {ws->multSourceChooserDec.get(), "Choose multiple sources to remove"},
      {ws->figures().optsDynW.get(), "Graph Options"},
      {ws->figures().optsSpecW.get(), "Graph Options"},
      {ws->figures().opts2DW.get(), "Graph Options"},
      {ws->fft().optsFFTMainW.get(), "Graph Options"},
      {ws->fft().optsFFTW.get(), "Graph Options"},
  };
  for (const Row& r : rows) {
    ASSERT_NE(r.window, nullptr);
    // The trace adds the row's title to any failure below, so a failing window can be told apart
    // in the loop.
    SCOPED_TRACE(r.title.toStdString());
    EXPECT_EQ(r.window->windowTitle(), r.title);
    EXPECT_FALSE(r.window->isVisible());
    EXPECT_EQ(r.window->parentWidget(), nullptr);
  }
  // The import table view is the one widget here that does have a parent: it lives inside the data
  // preview dialog.
  EXPECT_EQ(ws->import().view->parentWidget(), ws->import().dfPrevDlg.get());
  // The page getters must return the same objects that the members hold, not copies or new
  // windows.
  EXPECT_EQ(ws->fitPage(), ws->fitw);
  EXPECT_EQ(ws->fftPage(), ws->fft().fftw);
  EXPECT_EQ(ws->decoratePage(), ws->decorate().page());
  EXPECT_EQ(ws->presetList(), ws->impw()->listprefs);

  // Building the workspace creates each of these user sub-folders. The streamed name says which
  // folder is missing.
  for (const char* sub : {"Data", "Instrument Presets", "Functions", "Saved Tabs", "Decorator"})
    EXPECT_TRUE(QDir(QDir(userFolder()).filePath(QString::fromLatin1(sub))).exists()) << sub;
}

TEST(Workspace, StartsInTheStateTheOtherAreasRead) {
  kvtest::FreshHome home;
  useMapPresetAsDefault();
  auto ws = makeWorkspace();
  // With no sources loaded, none of the add or refresh buttons can be used yet.
  for (QPushButton* b : {ws->addButton, ws->addallButton, ws->refreshButton, ws->refreshAllButton})
    EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
  EXPECT_FALSE(ws->refreshButton->icon().isNull());
  EXPECT_FALSE(ws->figures().sliderx->isEnabled());
  EXPECT_FALSE(ws->figures().slidery->isEnabled());
  EXPECT_EQ(ws->figures().sliderx->orientation(), Qt::Horizontal);
  EXPECT_EQ(ws->figures().slidery->orientation(), Qt::Vertical);
  EXPECT_EQ(ws->figures().sliderxPrec, 100);
  EXPECT_EQ(ws->figures().slideryPrec, 20);
  EXPECT_FALSE(ws->formulas().fdValue->isVisible());
  EXPECT_TRUE(ws->import().presetHidden);
  EXPECT_TRUE(ws->impw()->detailsFrame->isHidden());
  EXPECT_TRUE(ws->impw()->saveFrame->isHidden());
  EXPECT_EQ(ws->aspectFigure->currentText(), "3:2");
  // The limits panel's width is capped at 15 percent of the window width: at a width of 800 that
  // is 120 pixels.
  EXPECT_LE(ws->plotLimits->maximumWidth(), static_cast<int>(0.15 * ws->currWindowSize.width()));
  EXPECT_LE(ws->mbar->maximumHeight(), 50);
  EXPECT_TRUE(ws->isAncestorOf(ws->mbar));
  EXPECT_GE(ws->menuLayout->indexOf(ws->mbar), 0);

  // The axis labels of the left, right and top figures in map mode, compared in this fixed order.
  EXPECT_EQ(QStringList({ws->drawn().xleftlb, ws->drawn().yleftlb, ws->drawn().xrightlb, ws->drawn().yrightlb,
                         ws->drawn().xtoplb, ws->drawn().ytoplb, ws->drawn().ztoplb}),
            QStringList({"X", "Z", "Y", "Z", "X", "Y", "Z"}));
  EXPECT_EQ(ws->drawn().contStyleToUse, "default");
  EXPECT_EQ(ws->drawn().axcolor2D, "k");
  EXPECT_EQ(ws->drawn().cb2D, nullptr);
  EXPECT_TRUE(ws->d.empty());
  EXPECT_TRUE(ws->drawn().legendtext_dyn.isEmpty() && ws->drawn().legendtext_spec.isEmpty() && ws->drawn().minmax_xy.isEmpty());

  // Panels follow their View entries; the Plot controls entry shows the top map's frame too.
  for (QWidget* panel : {ws->plotLimits, ws->controlsframe, ws->dataListFrame, ws->dataLinkFrame, ws->ysliceFrame,
                         ws->xsliceFrame, ws->ylimFrame, ws->xlimFrame, ws->fxyFrame, ws->fzzFrame})
    EXPECT_FALSE(panel->isVisible()) << panel->objectName().toStdString();
  // With every View panel off, the dynamic figure's frame still shows.
  EXPECT_TRUE(ws->frameDyn->isVisible());

  // The page's own start: the Data folder first among its sources, screen-derived figure size.
  EXPECT_EQ(ws->decorate().page()->filesLoc->itemText(0), makeFolderinDocuments("Data"));
  const QRect screen = qApp->primaryScreen()->geometry();
  // The aspect rule at the end of construction writes the slice frames' height into fW.
  EXPECT_EQ(ws->decorate().page()->fW->value(), std::min(ws->decorate().page()->fW->maximum(), ws->frameSpec->height()));
  (void)screen;
  EXPECT_TRUE(ws->decorate().page()->decorations->isHidden());
  EXPECT_FALSE(ws->decorate().page()->fontscb->isChecked());
  EXPECT_TRUE(ws->fft().fftw->frameFun->isHidden());
  EXPECT_TRUE(ws->fitw->optparams->isReadOnly());
  EXPECT_FALSE(ws->imageTool()->isVisible());
}

TEST(Workspace, MenuBarEntriesInOrder) {
  kvtest::FreshHome home;
  useMapPresetAsDefault();
  auto ws = makeWorkspace();
  // text, shortcut(s), "c" checkable-off, "C" checkable-on, "-" separator, ">" sub-menu
  const QList<QStringList> expected = {
      {"Data", ">Find", "-", "Clear Sources", "Clear Lists", "-", "Export data"},
      {"Tab", "New Tab|Ctrl+T", "-", "Reset|Ctrl+R", "-", "Load default|Ctrl+Shift+L", "Save default|Ctrl+Shift+S",
       "Load...|Ctrl+L", "Save as..."},
      {"Tools", "1. Fit...|Ctrl+1|Ctrl+F", "2. FFT...|Ctrl+2", "3. 3D maker: XY+Z...|Ctrl+3", "4. Decorate...|Ctrl+4",
       "5. Image Analysis...|Ctrl+5"},
      {"Plot modes", "C Selected", "c Multiple at single x and y", "c Single at multiple x and y",
       "c Matched with x and y", "-", "c Average selected"},
      // In XYZ mode the data mode switch shows the top map and the right figure.
      {"View", "c All|Ctrl+V", "-", "C Top figure", "C Left figure", "C Right figure", "-", "c Refine settings",
       "C Plot controls", "c Plot limits", "-", "c Data list", "c Data link", "c y-slices", "c x-slices",
       "c y-limits", "c x-limits", "c f(x) and f(y)", "c f(z)"},
  };
  // The menu bar holds one action per menu, and each of those actions must carry a QMenu.
  const QList<QAction*> menus = ws->mbar->actions();
  ASSERT_EQ(menus.size(), expected.size());
  for (int m = 0; m < menus.size(); ++m) {
    QMenu* menu = menus[m]->menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menus[m]->text(), expected[m][0]);
    // The row starts with the menu's title, so it lines up with the first string of the expected
    // row.
    QStringList seen{menu->title()};
    for (QAction* a : menu->actions()) {
      // Encodes each entry in the legend's form. The checks run in order: separator first, then
      // sub-menu, then checkable. A sub-menu is therefore shown with ">" even if it is checkable.
      QString row = a->isSeparator() ? QStringLiteral("-")
                    : a->menu()      ? QStringLiteral(">") + a->text()
                    : a->isCheckable() ? QString(a->isChecked() ? "C " : "c ") + a->text()
                                       : a->text();
      // Each shortcut is appended with a bar, giving for example "Reset|Ctrl+R" or "1.
      // Fit...|Ctrl+1|Ctrl+F".
      for (const QKeySequence& k : a->shortcuts()) row += QStringLiteral("|") + k.toString();
      seen << row;
    }
    EXPECT_EQ(seen, expected[m]);
  }
  QStringList find;
  // No find mode is chosen in a fresh workspace, so each entry of the Find sub-menu reads as
  // unchecked.
  for (QAction* a : ws->loadMenu->actions()) find << QString(a->isChecked() ? "C " : "c ") + a->text();
  EXPECT_EQ(find, QStringList({"c Folder", "c Folders", "c Files"}));

  // The 6 matches the Plot modes menu's entries, separator included.
  EXPECT_EQ(ws->modes->actions().size(), 6);
  // The 18 counts the View menu's entries, including its three separators, so f(z) is the last
  // entry at index 17.
  EXPECT_EQ(ws->views->actions().size(), 18);
  EXPECT_EQ(ws->views->actions().indexOf(ws->fzAction), 17);
  EXPECT_EQ(ws->addTab->text(), "New Tab");
  EXPECT_EQ(ws->fitter->text(), "1. Fit...");
  EXPECT_EQ(ws->fftTaker->text(), "2. FFT...");
  EXPECT_EQ(ws->plotDecAction->text(), "4. Decorate...");
  EXPECT_EQ(ws->dataExporterAction->text(), "Export data");
  EXPECT_FALSE(ws->mbar->isNativeMenuBar());
}

TEST(Workspace, ExclusiveGroupsOfFindAndPlotModes) {
  kvtest::FreshHome home;
  auto ws = makeWorkspace();
  // No find mode is checked until the user picks one.
  EXPECT_EQ(ws->importTypes->checkedAction(), nullptr);
  // Choosing a find mode opens its chooser: cancel it each time.
  auto cancelChooser = [] {
    // Registered before the trigger, because the chooser opens as a modal window and would
    // otherwise block the test. A dialog is rejected and any other widget is closed.
    kvtest::answerNextModal([](QWidget* w) {
      if (auto* d = qobject_cast<QDialog*>(w)) d->reject(); else w->close();
    });
  };
  cancelChooser();
  ws->findFolders->trigger();
  EXPECT_EQ(ws->importTypes->checkedAction(), ws->findFolders);
  cancelChooser();
  ws->findFolders->trigger();  // choosing the checked mode again keeps it
  EXPECT_EQ(ws->importTypes->checkedAction(), ws->findFolders);
  // The group is exclusive, so checking Files clears Folders without triggering anything.
  ws->findFiles->setChecked(true);
  EXPECT_FALSE(ws->findFolders->isChecked());

  EXPECT_EQ(ws->plotModes->checkedAction(), ws->singleMode);
  ws->matchD->trigger();
  EXPECT_EQ(ws->plotModes->checkedAction(), ws->matchD);
  EXPECT_FALSE(ws->singleMode->isChecked());
  // Average selected stands outside the group.
  ws->multAve->trigger();
  EXPECT_TRUE(ws->multAve->isChecked());
  EXPECT_EQ(ws->plotModes->checkedAction(), ws->matchD);

  // The shortcut takes an index into the plot modes: 2 selects multD and 0 returns to singleMode.
  ws->multDataShortcut(2);
  EXPECT_EQ(ws->plotModes->checkedAction(), ws->multD);
  ws->multDataShortcut(0);
  EXPECT_EQ(ws->plotModes->checkedAction(), ws->singleMode);
}

TEST(Workspace, ImageAnalysisOpensTheTabsOwnTool) {
  kvtest::FreshHome home;
  auto a = makeWorkspace();
  auto b = makeWorkspace();
  // Each workspace builds its own image tool, so opening one in a tab must not show another tab's
  // tool.
  EXPECT_NE(a->imageTool(), b->imageTool());
  a->activateWindow();
  // Ctrl+5 is the Image Analysis shortcut listed under Tools.
  QTest::keyClick(a.get(), Qt::Key_5, Qt::ControlModifier);
  if (!a->imageTool()->isVisible()) a->imageAction->trigger();  // offscreen focus may not reach the window
  EXPECT_TRUE(a->imageTool()->isVisible());
  EXPECT_FALSE(b->imageTool()->isVisible());
  // Hiding the tool and triggering the action again shows the same tool once more.
  a->imageTool()->hide();
  a->imageAction->trigger();
  EXPECT_TRUE(a->imageTool()->isVisible());
}

TEST(Workspace, PreviewShowsThePresetDetailsAndSettingsToggleThem) {
  kvtest::FreshHome home;
  auto ws = makeWorkspace();
  // The preview shows both the details frame and the save frame, and flips the settings button to
  // "Hide Settings".
  ws->impw()->previewButton->click();
  EXPECT_FALSE(ws->impw()->detailsFrame->isHidden());
  EXPECT_FALSE(ws->impw()->saveFrame->isHidden());
  EXPECT_EQ(ws->impw()->showHideSettings->text(), "Hide Settings");
  EXPECT_FALSE(ws->import().presetHidden);

  // The settings button toggles the frames, its label and the import area's presetHidden flag
  // together, in both directions.
  ws->impw()->showHideSettings->click();
  EXPECT_TRUE(ws->impw()->detailsFrame->isHidden());
  EXPECT_EQ(ws->impw()->showHideSettings->text(), "Show Settings");
  EXPECT_TRUE(ws->import().presetHidden);
  ws->impw()->showHideSettings->click();
  EXPECT_FALSE(ws->impw()->saveFrame->isHidden());
  EXPECT_EQ(ws->impw()->showHideSettings->text(), "Hide Settings");
  EXPECT_FALSE(ws->import().presetHidden);
}

TEST(Workspace, StartPresetsComeFromTheUserListElseTheBuiltInOne) {
  {
    kvtest::FreshHome home;
    auto ws = makeWorkspace();
    // With no user list in the fresh home, the built-in list is used. Its first line holds the
    // comma-separated preset names, and its last line holds the default.
    const QStringList builtin = readPresetListFile(getResourcePath("prs/presets_default.txt"));
    EXPECT_EQ(ws->import().impw_list, builtin);
    // For the built-in list only the file name is shown. For a user list, further below, the full
    // path is shown.
    EXPECT_EQ(ws->impw()->presetloc->text(), "presets_default.txt");
    EXPECT_EQ(ws->impw()->listprefs->count(), builtin.first().split(',').size());
    EXPECT_EQ(ws->import().defPreset, builtin.last());
    EXPECT_EQ(ws->listprefs_main->currentText(), builtin.last());
    EXPECT_EQ(ws->fitw->listfuns_main->currentText(), ws->formulas().defFunction);
    EXPECT_EQ(ws->formulas().funw->funloc->text(), "functions_default.txt");
    // The function options list and the fit page's function combo hold the same number of
    // functions.
    EXPECT_EQ(ws->formulas().funw->listfuns->count(), ws->fitw->listfuns_main->count());
  }
  {
    kvtest::FreshHome home;
    const QString presets = makeFolderinDocuments("Instrument Presets") + "/presets_default.txt";
    const QString record = "col,1,1,1,col,1,2,1,comma,csv,xy,2,2,not-flipped,X,Y,Z,x-Exist,y-Exist";
    // Three names on the first line, one record per name, and "alpha" on the last line as the
    // default.
    writePresetListFile(presets, {"beta,Alpha,alpha", record, record, record, "alpha"});
    const QString funs = makeFolderinDocuments("Functions") + "/functions_default.txt";
    // In this layout the test expects the fourth line to be the Python file path and the last line
    // to be the default function.
    writePresetListFile(funs, {"Sq,/Lin", "p[0]*x**2,/1", "p[0]*x+p[1],/2", "/tmp/f.py", "Lin"});
    auto ws = makeWorkspace();
    EXPECT_EQ(ws->impw()->presetloc->text(), presets);
    QStringList shown;
    for (int i = 0; i < ws->listprefs_main->count(); ++i) shown << ws->listprefs_main->itemText(i);
    // The names appear sorted rather than in the file's order of beta, Alpha, alpha.
    EXPECT_EQ(shown, QStringList({"Alpha", "alpha", "beta"}));
    EXPECT_EQ(ws->listprefs_main->currentText(), "alpha");
    EXPECT_EQ(ws->formulas().funw->funloc->text(), funs);
    EXPECT_EQ(ws->formulas().funw->pyfileloc->text(), "/tmp/f.py");
    EXPECT_EQ(ws->fitw->listfuns_main->currentText(), "Lin");
    EXPECT_EQ(ws->formulas().defFunction, "Lin");
  }
}

TEST(Workspace, DecoratePageOffersTheImportPresetsAndShowsTheCurrentOne) {
  kvtest::FreshHome home;
  auto ws = makeWorkspace();
  // The Decorate page's preset combo must mirror the workspace's combo: the same items, the same
  // current entry, and later changes as well.
  QComboBox* page = ws->decorate().page()->listprefs_main;
  ASSERT_EQ(page->count(), ws->listprefs_main->count());
  for (int i = 0; i < page->count(); ++i) EXPECT_EQ(page->itemText(i), ws->listprefs_main->itemText(i));
  EXPECT_EQ(page->currentText(), ws->listprefs_main->currentText());

  ws->listprefs_main->setCurrentIndex(0);
  EXPECT_EQ(page->currentText(), ws->listprefs_main->itemText(0));
  // An item added to the workspace combo appears on the page too. The lazy-build test below shows
  // that the two combos share one model.
  ws->listprefs_main->addItem("added");
  EXPECT_EQ(page->itemText(page->count() - 1), "added");
}

TEST(Workspace, ResetRecordIsWrittenWithoutTheFitBlock) {
  kvtest::FreshHome home;
  auto ws = makeWorkspace();
  // Every new workspace writes reset.npy while it is built, so reading it right after construction
  // sees the start state.
  const ValueList r = readNpy(savedTab("reset.npy"));
  // The full record has 95 entries, and leaving out the fit block gives 72, so that block is 18
  // long. 95 minus 18 is 77, which is this reset record.
  ASSERT_EQ(r.size(), 77u);
  EXPECT_EQ(r[12].text(), ws->listprefs_main->currentText());
  // The sources list is empty on a new tab. In the full record the same slot holds the filesLoc
  // items.
  EXPECT_EQ(r[13].list().size(), 0u);
  // Booleans are stored as the text "True" or "False".
  EXPECT_EQ(r[16].text(), "False");
  EXPECT_EQ(r[39].text(), ws->fontsizeval->text());
  EXPECT_EQ(r[49].text(), ws->fft().fftw->freqLabel->text());  // the FFT block follows at once
  // The plot-mode flags, 6 of them like the modes group, with Selected (index 0) on.
  ASSERT_EQ(r[72].list().size(), 6u);
  EXPECT_TRUE(r[72].list()[0].toBool());
  // One flag per View entry, 18 in all like the views group, so index 1 falls on a separator and
  // index 3 on Left figure.
  ASSERT_EQ(r[73].list().size(), 18u);
  EXPECT_TRUE(r[73].list()[3].toBool());  // Left figure
  EXPECT_FALSE(r[73].list()[1].toBool());  // a separator
  EXPECT_EQ(r[74].text(), ws->impw()->importType->currentText());
  ASSERT_EQ(r[75].list().size(), 2u);
  // The data pair starts as an empty list of plotted names and an empty map of datasets.
  EXPECT_TRUE(r[75].list()[0].list().empty());
  EXPECT_TRUE(r[75].list()[1].map().empty());
  ASSERT_EQ(r[76].list().size(), 3u);

  // Every new workspace writes it again.
  QFile::remove(savedTab("reset.npy"));
  auto again = makeWorkspace();
  EXPECT_TRUE(QFile::exists(savedTab("reset.npy")));
}

TEST(Workspace, ResetRecordReadsBackWithTheArrayLibrary) {
  kvtest::FreshHome home;
  auto ws = makeWorkspace();
  QProcess py;
  // Loads the reset record with numpy, using the system interpreter and allowing pickled objects.
  // It prints the array's dtype, its length, the Python types of the data map and of the first
  // plot-mode flag, and the preset entry.
  py.start("/usr/bin/python3",
           {"-c",
            "import sys, numpy as np\n"
            "a = np.load(sys.argv[1], allow_pickle=True)\n"
            "print(a.dtype, a.shape[0], type(a[75][1]).__name__, type(a[72][0]).__name__, a[12])\n",
            savedTab("reset.npy")});
  // numpy is installed by scripts/setup: a reader that cannot run or fails is a failure.
  ASSERT_TRUE(py.waitForFinished(20000)) << "/usr/bin/python3 did not finish: " << py.errorString().toStdString();
  ASSERT_EQ(py.exitCode(), 0) << "numpy could not read reset.npy: " << py.readAllStandardError().toStdString();
  // The expected line reads "object 77 dict bool" followed by the current preset name. This shows
  // the record loads as an object array whose entries keep their dict, bool and text types.
  EXPECT_EQ(QString::fromUtf8(py.readAllStandardOutput()).trimmed(),
            QStringLiteral("object 77 dict bool ") + ws->listprefs_main->currentText());
}

TEST(Workspace, FullRecordHoldsTheWidgetsAndTheData) {
  kvtest::FreshHome home;
  auto ws = makeWorkspace();
  ws->yValue->setText("1.5");
  ws->xbgValue->setText("0");
  ws->legcb->setChecked(true);
  ws->filesLoc->addItems({"/a   -Import preset:XY-column", "/b   -Import preset:XY-column"});
  ws->frzList->addItem("1*z");
  ws->fitw->fList->addItem("p[0]*x");
  ws->fitw->listfuns_main->setCurrentIndex(0);
  ws->fft().fftw->corrcb->setChecked(true);
  ws->findFiles->setChecked(true);
  // A curve with x values 0, 1 and 2 and y all ones.
  ws->d[QStringLiteral("c")] = DataSet::curve("c", Eigen::ArrayXd::LinSpaced(3, 0, 2), Eigen::ArrayXd::Ones(3));
  // A 2 by 3 map filled row by row with 1 to 6, so the entry at (1, 2) is 6. Its x axis has 3
  // points and its y axis 2, matching the columns and rows.
  RowMajorArray m(2, 3);
  m << 1, 2, 3, 4, 5, 6;
  ws->d[QStringLiteral("m")] = DataSet::map("m", Eigen::ArrayXd::LinSpaced(3, 0, 2), Eigen::ArrayXd::LinSpaced(2, 0, 1), m);
  ws->dataBox->addItems({"m"});

  // With no path and needSaved false, the record is returned in memory instead of being written to
  // a file.
  const auto rec = ws->saveBtn3({}, {.needSaved = false});
  ASSERT_TRUE(rec.has_value());
  const ValueList& r = *rec;
  ASSERT_EQ(r.size(), 95u);
  EXPECT_EQ(r[0].text(), "1.5");
  EXPECT_EQ(r[9].text(), "0");
  ASSERT_EQ(r[13].list().size(), 2u);
  EXPECT_EQ(r[13].list()[1].text(), "/b   -Import preset:XY-column");
  // The first source added to an empty combo becomes its current entry, so this slot holds
  // "/a...".
  EXPECT_EQ(r[14].text(), "/a   -Import preset:XY-column");
  EXPECT_EQ(r[38].list().size(), 1u);
  EXPECT_EQ(r[40].text(), "True");
  EXPECT_EQ(r[61].list()[0].text(), "p[0]*x");
  EXPECT_EQ(r[65].text(), ws->fitw->listfuns_main->itemText(0));
  EXPECT_EQ(r[76].text(), "True");  // corrcb
  EXPECT_EQ(r[92].text(), ws->impw()->importType->currentText());
  const ValueList& data = r[93].list();
  // The data pair holds the one plotted name, "m" from dataBox, then a map of every dataset by
  // name.
  EXPECT_EQ(data[0].list().size(), 1u);
  const ValueMap& dict = data[1].map();
  ASSERT_EQ(dict.size(), 2u);
  EXPECT_EQ(dict.at("c").map().at("a").text(), "c");
  EXPECT_EQ(dict.at("c").map().at("x").array1()(2), 2.0);
  EXPECT_EQ(dict.at("m").map().at("d").array2()(1, 2), 6.0);
  // A map entry is stored without an "x" key.
  EXPECT_FALSE(dict.at("m").map().contains("x"));
  // Index 2 of the find-mode flags is Files, in the Find sub-menu's order of Folder, Folders,
  // Files.
  EXPECT_TRUE(r[94].list()[2].toBool());

  // Without the FFT block, or without both blocks, the tail moves forward.
  EXPECT_EQ(ws->saveBtn3({}, {.needSaved = false, .fftneedsaved = false})->size(), 72u);
  EXPECT_EQ(ws->saveBtn3({}, {.needSaved = false, .fitneedsaved = false, .fftneedsaved = false})->size(), 54u);
}

TEST(Workspace, RecordFileNameGetsTheExtensionOnceAndAFailedWriteReturnsNothing) {
  kvtest::FreshHome home;
  auto ws = makeWorkspace();
  const QString dir = makeFolderinDocuments("Saved Tabs");
  // When a file name is given, the record is written and no value comes back. A name whose suffix
  // is not .npy still gets .npy appended.
  EXPECT_FALSE(ws->saveBtn3(dir + "/run.2024", {.showPopInfo = false}).has_value());
  EXPECT_TRUE(QFile::exists(dir + "/run.2024.npy"));
  // A name that already ends in .npy is kept as it is, not doubled.
  EXPECT_FALSE(ws->saveBtn3(dir + "/kept.npy", {.showPopInfo = false}).has_value());
  EXPECT_TRUE(QFile::exists(dir + "/kept.npy"));
  EXPECT_FALSE(QFile::exists(dir + "/kept.npy.npy"));

  // Writing into folders that do not exist creates no file and leaves an entry in the exception
  // log under the user folder.
  EXPECT_FALSE(ws->saveBtn3(dir + "/missing/sub/x", {.showPopInfo = false}).has_value());
  EXPECT_FALSE(QFile::exists(dir + "/missing/sub/x.npy"));
  QFile log(QDir(userFolder()).filePath(".logs/Exception logs.txt"));
  EXPECT_TRUE(log.exists());
}

TEST(GraphOptions, RowsAndCaptionsByKindAndMode) {
  struct Case {
    QString kind;
    bool xyz;
    bool reduced;
    QStringList boxes;  // object name = caption, in order
  };
  // In map mode the left figure uses X and Z and the right figure uses Y and Z. In xy mode the
  // right figure uses X and Y. The reduced left figure stops after "Scientific y", and the top and
  // FFT figures get only their own few boxes.
  const QList<Case> cases = {
      {"Left Figure", true, false,
       {"absz=|Z|", "flipz=-Z", "semilogz=semilog(Z)", "semilogx=semilog(X)", "holdcb=Hold Current Line(s)",
        "auto_xlimcb=Auto Adjust Limits: X", "auto_zlimcb=Auto Adjust Limits: Z", "needShortLeg=Short Legends",
        "sciCb=Scientific y", "rightCb=y-label to right", "topCb=x-label to top", "rotateCb=Rotate plot (CCW)",
        "coloredAxesCb=Colored axes"}},
      {"Right Figure", true, false,
       {"absz=|Z|", "flipz=-Z", "semilogz=semilog(Z)", "semilogx=semilog(Y)", "holdcb=Hold Current Line(s)",
        "auto_xlimcb=Auto Adjust Limits: Y", "auto_zlimcb=Auto Adjust Limits: Z", "needShortLeg=Short Legends",
        "sciCb=Scientific y", "rightCb=y-label to right", "topCb=x-label to top", "rotateCb=Rotate plot (CCW)",
        "coloredAxesCb=Colored axes"}},
      {"Right Figure", false, false,
       {"absz=|Y|", "flipz=-Y", "semilogz=semilog(Y)", "semilogx=semilog(X)", "holdcb=Hold Current Line(s)",
        "auto_xlimcb=Auto Adjust Limits: X", "auto_zlimcb=Auto Adjust Limits: Y", "needShortLeg=Short Legends",
        "sciCb=Scientific y", "rightCb=y-label to right", "topCb=x-label to top", "rotateCb=Rotate plot (CCW)",
        "coloredAxesCb=Colored axes"}},
      {"Left Figure", true, true,
       {"absz=|Z|", "flipz=-Z", "semilogz=semilog(Z)", "semilogx=semilog(X)", "holdcb=Hold Current Line(s)",
        "auto_xlimcb=Auto Adjust Limits: X", "auto_zlimcb=Auto Adjust Limits: Z", "needShortLeg=Short Legends",
        "sciCb=Scientific y"}},
      {"Top Figure", true, false, {"mirrorX=Mirror in X", "mirrorY=Mirror in Y"}},
      {"FFT", false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.kind + (c.xyz ? " xyz" : " xy") + (c.reduced ? " reduced" : "")).toStdString());
    optsWindow w(c.kind, c.xyz, c.reduced);
    EXPECT_EQ(w.windowTitle(), "Graph Options");
    QStringList boxes;
    // The peaks box is left out here because whether it exists depends on the case. The check just
    // below covers it.
    for (QCheckBox* b : w.findChildren<QCheckBox*>())
      if (b->objectName() != "showPeaksCb") boxes << b->objectName() + "=" + b->text();
    EXPECT_EQ(boxes, c.boxes);
    // The peaks box exists only on an unreduced Left or Right Figure.
    EXPECT_EQ(w.showPeaksCb != nullptr, !c.reduced && c.kind.endsWith("Figure") && c.kind != "Top Figure");
    QStringList edits;
    for (QLineEdit* e : w.findChildren<QLineEdit*>())
      if (!e->objectName().isEmpty()) edits << e->objectName();
    // Qt's own inner line edits, such as those inside spin boxes, carry names that start with qt_
    // and are not part of the options.
    edits.removeIf([](const QString& n) { return n.startsWith("qt_"); });
    // The top figure has a vertical label edit but no horizontal one, and FFT has neither.
    if (c.kind == "Top Figure")
      EXPECT_EQ(edits, QStringList({"graphLabel", "graphTitle", "graphLegends", "graphVlabel"}));
    else if (c.kind == "FFT")
      EXPECT_EQ(edits, QStringList({"graphLabel", "graphTitle", "graphLegends"}));
    else
      EXPECT_EQ(edits, QStringList({"graphLabel", "graphTitle", "graphLegends", "graphVlabel", "graphHlabel"}));
  }
  optsWindow left("Left Figure", false);
  // Defaults for a left figure in xy mode: one peak and a threshold of 10.
  EXPECT_EQ(left.peaksNo->value(), 1);
  EXPECT_EQ(left.peaksThreshold->value(), 10.0);
  EXPECT_TRUE(left.auto_xlimcb->isChecked() && left.needShortLeg->isChecked() && left.sciCb->isChecked());
  EXPECT_FALSE(left.holdcb->isChecked());
  // A reduced top figure in map mode gets a z-label edit in place of the vertical label edit.
  optsWindow top("Top Figure", true, true);
  ASSERT_NE(top.graphZlabel, nullptr);
  EXPECT_EQ(top.graphZlabel->objectName(), "graphZlabel");
  EXPECT_EQ(top.graphVlabel, nullptr);
}

TEST(ColourList, StartsEmptyWithBlackAndIsSizedFromTheProjectWindow) {
  clrDlg dlg("Left Figure", QRect(0, 0, 1200, 700), "#000000", {});
  EXPECT_EQ(dlg.windowTitle(), "Left Figure");
  // With this 1200 by 700 project rect, the dialog comes out at 100 by 200.
  EXPECT_EQ(dlg.size(), QSize(100, 200));
  // Black is written as its 0-to-255 components: (0.0, 0.0, 0.0).
  EXPECT_EQ(dlg.clrtext->text(), "(0.0, 0.0, 0.0)");
  EXPECT_EQ(dlg.clrgen_hex, "#000000");
  EXPECT_EQ(dlg.cList->count(), 0);
  EXPECT_TRUE(dlg.cListItems.isEmpty());
  EXPECT_EQ(dlg.cList->selectionMode(), QAbstractItemView::SingleSelection);
  // Each component is scaled by 255 and rounded: 0.5 gives 127.5, which rounds to 128.
  EXPECT_EQ(clrDlg::colorText({1, 0.5, 0}), "(255.0, 128.0, 0.0)");
}

TEST(Choosers, ListAndButton) {
  // The first string keeps its leading space. With these two strings the title reads "Choose
  // multiple sources to remove".
  multWindow w({" sources", "Remove"});
  EXPECT_EQ(w.windowTitle(), "Choose multiple sources to remove");
  EXPECT_EQ(w.list->objectName(), "list");
  // Extended selection lets the user pick several entries at once, which both choosers rely on.
  EXPECT_EQ(w.list->selectionMode(), QAbstractItemView::ExtendedSelection);
  EXPECT_EQ(w.button->text(), "Remove");
  EXPECT_EQ(w.button->maximumSize(), QSize(100, 32));
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// Counts the live widgets anywhere in the application that cast to W. A test compares such counts
// before and after an action to see whether a window was built.
template <class W>
int livingWidgets() {
  int n = 0;
  for (QWidget* w : QApplication::allWidgets()) n += qobject_cast<W*>(w) != nullptr;
  return n;
}

// A new tab builds what it shows: the Decorate page and the image tool wait until a user opens
// them, and each empty figure is drawn at most once while the workspace is built.
TEST(Workspace, NewTabBuildsThePagesAndToolsOnlyWhenOpened) {
  kvtest::FreshHome home;
  // Counts taken first, so widgets left over from earlier tests do not affect the checks below.
  const int pagesBefore = livingWidgets<plotDecorator>(), toolsBefore = livingWidgets<mtfWindow>();
  // The project window builds a tab whose workspace is reached through tbw->wdg.
  projectWindow pw(qApp, nullptr, QStringLiteral("Project"));
  coreWindow* ws = pw.tbw->wdg;
  ASSERT_NE(ws, nullptr);
  // Building the workspace must draw each empty figure no more than once.
  for (PlotCanvas* canvas : {ws->figures().m2D, ws->figures().mdyn, ws->figures().mspec})
    EXPECT_LE(canvas->figure->replotCount(), 1) << qPrintable(canvas->objectName());
  EXPECT_EQ(livingWidgets<plotDecorator>(), pagesBefore);
  EXPECT_EQ(livingWidgets<mtfWindow>(), toolsBefore);

  pw.show();
  // The first trigger builds the page and opens it as the current tab, titled "Decorate".
  ws->plotDecAction->trigger();  // Tools > 4. Decorate...
  EXPECT_EQ(livingWidgets<plotDecorator>(), pagesBefore + 1);
  auto* page = qobject_cast<plotDecorator*>(pw.tbw->currentWidget());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(pw.tbw->tabText(pw.tbw->currentIndex()), QStringLiteral("Decorate"));
  // Built late, the page is as an early one would be: the workspace's import presets, its wiring.
  EXPECT_EQ(page->listprefs_main->model(), ws->listprefs_main->model());
  EXPECT_EQ(page->listprefs_main->currentText(), ws->listprefs_main->currentText());
  bool drawWired = false;
  // The late page's submit button must still be wired to the workspace's decSubmitButton handler.
  for (const wiredConnection& c : ws->wiring.connections())
    drawWired = drawWired || (c.widget == QStringLiteral("plotDec.submitButton") && c.handler == QStringLiteral("decSubmitButton"));
  EXPECT_TRUE(drawWired);
  // A second trigger reuses the existing page, so the count stays one above the baseline.
  ws->plotDecAction->trigger();  // a second time: the same page
  EXPECT_EQ(livingWidgets<plotDecorator>(), pagesBefore + 1);

  // The image tool is built only when its action is first triggered.
  ws->imageAction->trigger();
  EXPECT_EQ(livingWidgets<mtfWindow>(), toolsBefore + 1);
  // Closed before the project window, which would otherwise ask about the tool's state.
  for (QWidget* w : QApplication::allWidgets())
    if (qobject_cast<mtfWindow*>(w)) w->hide();
}

}  // namespace
}  // namespace kv
