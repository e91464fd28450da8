/*
 * Exercises the workspace window through its real widgets: list buttons and the list rules, the
 * modified mark a project window puts in its title, figure toggles that resize the project window,
 * page shortcuts, plot mode menus, view toggles, the aspect rule and the switch between XY and XYZ
 * import modes. Free helpers find the XY+Z maker and the Decorate page and build a bare workspace.
 * The Marked fixture builds a shown project window and reads the workspace from its tab widget.
 * Its clear() must run before each checked edit, because the checks count marks in the title.
 */
#include <gtest/gtest.h>

#include <functional>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include "analysis/widgets/fft_window.h"
#include "analysis/widgets/fit_window.h"
#include "app/project_window.h"
#include "app/tab_window.h"
#include "common/widgets/list_rule.h"
#include "common/widgets/typed_child.h"
#include "decorator/widgets/plot_decorator.h"
#include "import/widgets/imp_options_window.h"
#include "import/widgets/xyz_maker_window.h"
#include "plotting/widgets/map_slices_frame.h"
#include "plotting/widgets/opts_window.h"
#include "plotting/widgets/plot_drawn.h"
#include "tests/support/fresh_home.h"
#include "tests/support/gui_helpers.h"
#include "workspace/core_window.h"
#include "workspace/list_family.h"

namespace kv {
namespace {

// The workspace's XY+Z maker, among the import area's windows.
xyzMakerWindow* makerOf(const coreWindow* ws) {
  // Takes the first import window that casts to the maker type; nullptr comes back only when none
  // does.
  for (QWidget* w : ws->importWindows())
    if (auto* maker = qobject_cast<xyzMakerWindow*>(w)) return maker;
  return nullptr;
}

// The workspace's Decorate page, typed.
plotDecorator* decoratorOf(const coreWindow* ws) { return qobject_cast<plotDecorator*>(ws->decoratePage()); }

// An 800x500 rectangle and no parent window; the caller owns the workspace through the returned
// pointer.
std::unique_ptr<coreWindow> newWorkspace() {
  return std::make_unique<coreWindow>(qApp, QRect(0, 0, 800, 500), nullptr);
}

// A list button's click reaches the list family's handler, which takes none of its values.
TEST(Wiring, AListButtonsClickAddsTheFieldsEntry) {
  // Declared before the workspace, so it is built first and destroyed last.
  kvtest::FreshHome home;
  auto ws = newWorkspace();
  // XYZ mode enables the y list's add button; in XY mode that button is disabled (see the mode
  // test below).
  ws->impw()->xyz->setChecked(true);
  ws->yValue->setText("3");
  ws->yaddButton->click();
  EXPECT_EQ(ws->lists().getitems(ws->yList), QStringList{"3"});
  // A second click with the same text adds a second row, so duplicate entries are kept.
  ws->yaddButton->click();
  EXPECT_EQ(ws->yList->count(), 2);
}

// Owns a shown project window. Because home is declared before pw, the project window is destroyed
// before the home folder goes away.
class Marked : public ::testing::Test {
 protected:
  void SetUp() override {
    pw = std::make_unique<projectWindow>(qApp, nullptr, QStringLiteral("Project"));
    // Shown so that visibility checks and keyboard shortcuts behave as they do for a user.
    pw->show();
    ws = pw->tbw->wdg;
    ASSERT_NE(ws, nullptr);
    clear();
  }
  // Restores the untouched title and flag, so each edit is checked on its own.
  void clear() {
    pw->setWindowTitle("Project");
    pw->anythingModified = false;
  }
  // Counts every "(*)" in the title; for example "Project(*)(*)" gives 2, which is how a doubled
  // mark is caught.
  int marks() const { return static_cast<int>(pw->windowTitle().count("(*)")); }
  kvtest::FreshHome home;
  std::unique_ptr<projectWindow> pw;
  coreWindow* ws = nullptr;
};

TEST_F(Marked, BuildingSetsNoMarkAndEachTrackedKindSetsExactlyOne) {
  {
    // A workspace built while tracking would already be on gives no mark of its own.
    clear();
    // newBtn marks the title itself, so clear() runs again before the count.
    pw->tbw->newBtn();  // the tab widget marks a new tab itself
    clear();
    // Lets queued signals from the new tab's build arrive; a mark from them would show as a count
    // above 0.
    QApplication::processEvents();
    EXPECT_EQ(marks(), 0);
  }
  // Returns to the first tab so that ws and its pages are the ones being edited.
  pw->tbw->setCurrentIndex(0);
  ws->impw()->xyz->setChecked(true);  // every list button enabled
  struct Edit {
    const char* kind;
    std::function<void()> act;
  };
  // Each edit runs twice in the loop below. The exact title "Project(*)" shows that the second
  // edit adds no second mark.
  const Edit edits[] = {
      {"line edit", [&] { QTest::keyClick(ws->xValue, Qt::Key_5); }},
      {"spin box field", [&] {
         auto* field = ws->fontsizeval->findChild<QLineEdit*>();
         field->selectAll();
         QTest::keyClicks(field, "9");
       }},
      // A step by the arrow keys rewrites the field with its signals held back.
      {"spin box arrows", [&] { QTest::keyClick(ws->fontsizeval, Qt::Key_Up); }},
      {"FFT page spin box arrows", [&] { QTest::keyClick(ws->fftPageWindow()->smWindow, Qt::Key_Up); }},
      {"check box", [&] { ws->xavecb->click(); }},
      {"combo box",
       [&] {
         QComboBox* bgvalue = child<QComboBox>(ws, "bgvalue");
         // The modulo wraps the last index back to 0, so the index changes whenever the box holds
         // two or more items.
         bgvalue->setCurrentIndex((bgvalue->currentIndex() + 1) % bgvalue->count());
       }},
      {"list widget", [&] {
         ws->xList->addItem("1");
         // Renaming an existing row is a separate kind of change from adding one, and both happen
         // here.
         ws->xList->item(0)->setText("2");
       }},
      {"push button", [&] { ws->xremButton->click(); }},
      {"menu action", [&] { ws->dataListAction->toggle(); }},
      {"Fit page", [&] { ws->fitw->fitrange->setText("1,2"); }},
      {"FFT page", [&] { ws->fftPageWindow()->tRangecb->click(); }},
  };
  for (const Edit& e : edits) {
    clear();
    e.act();
    e.act();
    EXPECT_EQ(pw->windowTitle(), "Project(*)") << e.kind;
    EXPECT_TRUE(pw->anythingModified) << e.kind;
  }
  // A radio button of the workspace or its pages, where the forms have one.
  QList<QRadioButton*> radios = ws->findChildren<QRadioButton*>() + ws->fitw->findChildren<QRadioButton*>() +
                                ws->fftPageWindow()->findChildren<QRadioButton*>();
  // The radio check runs only where the forms hold a radio button; otherwise it is skipped.
  if (!radios.isEmpty()) {
    clear();
    radios.first()->toggle();
    EXPECT_EQ(marks(), 1);
  }
}

// Edits in the decorator, the import options, the maker and the options window; none of them may
// mark the title or set the flag.
TEST_F(Marked, WindowsWithoutParentAreNotTracked) {
  clear();
  decoratorOf(ws)->legends->setText("a");
  decoratorOf(ws)->labelFont->setValue(decoratorOf(ws)->labelFont->value() + 1);
  ws->impw()->rowXst->setText("7");
  ws->impw()->flipdatacb->click();
  makerOf(ws)->Grname->setText("g");
  ws->figures().optsDynW->graphLabel->setText("L");
  EXPECT_EQ(marks(), 0);
  EXPECT_FALSE(pw->anythingModified);
}

TEST_F(Marked, FigureEntriesHalveAndDoubleTheProjectWindow) {
  // The screen size the workspace recorded; it is the cap on a doubled width below.
  const QRect screen = ws->currWindowSize;
  // The data mode switch left Left and Right on, Top as the mode says; make the table's starting point.
  ws->figure2D->setChecked(false);
  ws->figureDyn->setChecked(true);
  ws->figureSpec->setChecked(true);
  // processEvents lets the resize settle before base is read; base may differ from 1000x700 if the
  // window's limits apply.
  pw->resize(1000, 700);
  QApplication::processEvents();
  const QSize base = pw->size();

  // With base at 1000 wide, the width becomes 500 and the height stays unchanged.
  ws->figureSpec->setChecked(false);  // Left on, Top off: width
  EXPECT_EQ(pw->width(), base.width() / 2);
  EXPECT_EQ(pw->height(), base.height());
  EXPECT_FALSE(ws->frameSpec->isVisible());
  // The width goes back to 1000 first, so doubling gives 2000, or the screen width if that is
  // smaller.
  pw->resize(1000, base.height());
  ws->figureSpec->setChecked(true);  // capped at the screen
  EXPECT_EQ(pw->width(), std::min(2000, screen.width()));
  EXPECT_TRUE(ws->frameSpec->isVisible());

  pw->resize(1000, 700);
  ws->figureSpec->setChecked(false);
  // Resized again after the toggle, because the toggle itself halves the width.
  pw->resize(1000, 700);
  ws->figureDyn->setChecked(false);  // Right off: height
  // The height is halved from 700 to 350 and the width stays at 1000.
  EXPECT_EQ(pw->size(), QSize(1000, 350));
  ws->figureDyn->setChecked(true);
  ws->figureSpec->setChecked(true);

  // In this state a toggle hides its frame without any resize, so the size stays at all.
  ws->figure2D->setChecked(true);  // Left and Right on: no resize
  const QSize all = pw->size();
  ws->figureSpec->setChecked(false);
  EXPECT_EQ(pw->size(), all);
  EXPECT_FALSE(ws->frameSpec->isVisible());
}

TEST_F(Marked, PageShortcutsWinWhileAPageIsTheCurrentTab) {
  // Shortcuts fire only for the active window, so the project window is made active first.
  QApplication::setActiveWindow(pw.get());
  pw->activateWindow();
  int pageSaves = 0, pageLoads = 0, fileSaves = 0;
  // Count what each shortcut reaches instead of what it does: the handlers belong elsewhere.
  for (QShortcut* s :
       {ws->fitw->saveDefShortcut, ws->fftPageWindow()->saveDefShortcut, decoratorOf(ws)->saveDefShortcut})
    QObject::connect(s, &QShortcut::activated, [&] { ++pageSaves; });
  for (QShortcut* s :
       {ws->fitw->loadDefShortcut, ws->fftPageWindow()->loadDefShortcut, decoratorOf(ws)->loadDefShortcut})
    QObject::connect(s, &QShortcut::activated, [&] { ++pageLoads; });
  // Removes every slot from the save action, so Ctrl+S only counts here and writes no project
  // file.
  QObject::disconnect(pw->saveAction, &QAction::triggered, nullptr, nullptr);
  QObject::connect(pw->saveAction, &QAction::triggered, [&] { ++fileSaves; });

  // With the workspace tab current, Ctrl+S reaches the project save and no page shortcut.
  QTest::keyClick(pw.get(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(fileSaves, 1);
  EXPECT_EQ(pageSaves, 0);

  // Each page is opened as a tab by its own add method, chosen by comparing pointers, and must end
  // up as the current tab.
  for (QWidget* page : {ws->fitPage(), ws->fftPage(), ws->decoratePage()}) {
    pw->tbw->setCurrentIndex(0);
    if (page == ws->fitw) pw->tbw->addfitwdg(page);
    if (page == ws->fftPageWindow()) pw->tbw->addfftwdg(page);
    if (page == decoratorOf(ws)) pw->tbw->addDecorator(page);
    ASSERT_EQ(pw->tbw->currentWidget(), page);
    QApplication::processEvents();
    // Counts are snapshotted so that each page is checked by its own increments.
    const int saves = pageSaves, loads = pageLoads, files = fileSaves;
    QTest::keyClick(pw.get(), Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(pw.get(), Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(pageSaves, saves + 1) << page->objectName().toStdString();
    EXPECT_EQ(pageLoads, loads + 1) << page->objectName().toStdString();
    EXPECT_EQ(fileSaves, files);
  }
  // Back on the workspace tab, Ctrl+S goes to the project save again, which brings fileSaves to 2.
  pw->tbw->setCurrentIndex(0);
  QApplication::processEvents();
  QTest::keyClick(pw.get(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(fileSaves, 1 + 1);
}

// The table pins the rules. Insert puts the new row first when nothing is selected, and after each
// selected row otherwise. Remove drops the first row when nothing is selected, and every selected
// row otherwise. On an empty list, insert gives the one new row and remove does nothing.
TEST(Lists, InsertAndRemoveRule) {
  struct Case {
    const char* what;
    QStringList rows;
    QList<int> selected;
    QStringList afterAdd;
    QStringList afterRemove;
  };
  const Case cases[] = {
      {"empty list", {}, {}, {"n"}, {}},
      {"none selected", {"a", "b", "c"}, {}, {"n", "a", "b", "c"}, {"b", "c"}},
      {"one selected", {"a", "b", "c"}, {1}, {"a", "b", "n", "c"}, {"a", "c"}},
      {"several selected", {"a", "b", "c"}, {0, 2}, {"a", "n", "b", "c", "n"}, {"b"}},
  };
  for (const Case& c : cases) {
    for (bool adding : {true, false}) {
      // A new list per pass, so the add and remove passes both start from the case's rows.
      QListWidget list;
      // MultiSelection keeps every row marked in the loop below selected at the same time.
      list.setSelectionMode(QAbstractItemView::MultiSelection);
      list.addItems(c.rows);
      for (int r : c.selected) list.item(r)->setSelected(true);
      if (adding)
        insertByRule(&list, "n");
      else
        removeByRule(&list);
      EXPECT_EQ(listTexts(&list), adding ? c.afterAdd : c.afterRemove) << c.what << (adding ? " add" : " remove");
    }
  }
}

TEST(Lists, WorkspacePairsFieldsAndReaders) {
  kvtest::FreshHome home;
  auto ws = newWorkspace();
  ws->impw()->xyz->setChecked(true);  // the x, y and y-range buttons work in XYZ mode
  ws->xminValue->setText("1.0e+02");
  ws->xmaxValue->setText("5.0e+02");
  // The range button joins the min and max fields with a comma, keeping their text as typed.
  ws->xraddButton->click();
  EXPECT_EQ(ws->lists().getitems(ws->xrList), QStringList{"1.0e+02,5.0e+02"});
  ws->fxyValue->setText("x*2");
  ws->fyaddButton->click();
  ws->flrzValue->setText("z+1");
  ws->frzaddButton->click();
  EXPECT_EQ(ws->lists().getitems(ws->fyList), QStringList{"x*2"});
  EXPECT_EQ(ws->lists().getitems(ws->frzList), QStringList{"z+1"});

  ws->dataBox->clear();
  // With an empty data box, add inserts nothing.
  ws->dataAddButton->click();
  EXPECT_EQ(ws->dataList->count(), 0);
  ws->dataBox->addItem("k1");
  ws->dataAddButton->click();
  ws->dataRemButton->click();
  ws->dataRemButton->click();  // an empty list stays empty
  EXPECT_EQ(ws->dataList->count(), 0);
  makerOf(ws.get())->dataGrBox->clear();
  // An emptied group box still adds one row, with an empty text.
  makerOf(ws.get())->dataGrAddButton->click();
  EXPECT_EQ(ws->lists().getitems(makerOf(ws.get())->dataGrList), QStringList{""});

  EXPECT_TRUE(ws->lists().getitems(ws->xList).isEmpty());
  QComboBox empty;
  // An empty combo box gives an empty list rather than failing.
  EXPECT_TRUE(ws->lists().getitemsqc(&empty).isEmpty());
  ws->filesLoc->clear();
  ws->filesLoc->addItems({"a", "b"});
  EXPECT_EQ(ws->lists().getitemsqc(ws->filesLoc), QStringList({"a", "b"}));
}

TEST(Lists, BackgroundPointsButtonAndClearLists) {
  kvtest::FreshHome home;
  auto ws = newWorkspace();
  // The background widgets, by their names in the workspace's form.
  auto* bgdataList = child<QListWidget>(ws.get(), "bgdataList");
  auto* bgdataCb = child<QCheckBox>(ws.get(), "bgdataCb");
  struct Case {
    const char* field;
    const char* expected;
  };
  // The x value is appended to the background field with a comma; a field of "" or "0" is
  // replaced. For example, "2" and 5 give "2,5", while "0" and 5 give "5".
  for (const Case& c : {Case{"0", "5"}, Case{"", "5"}, Case{"2", "2,5"}, Case{"2,3", "2,3,5"}}) {
    ws->xbgValue->setText(c.field);
    ws->xValue->setText("5");
    ws->xbgaddButton->click();
    EXPECT_EQ(ws->xbgValue->text(), c.expected) << c.field;
  }

  // One row in every list, the maker's group list included.
  for (QListWidget* l : {ws->dataList, bgdataList, ws->yList, ws->xList, ws->yrList, ws->xrList, ws->fyList,
                         ws->fxList, ws->flzList, ws->frzList, makerOf(ws.get())->dataGrList})
    l->addItem("row");
  EXPECT_TRUE(bgdataCb->isEnabled());  // rows inserted into the background list enable its box
  bgdataCb->setChecked(true);
  ws->filesLoc->addItem("src");
  // Clear lists empties the workspace lists but keeps the maker's group row and at least one
  // source. It also unchecks and disables the background box.
  ws->clearListsAction->trigger();
  for (QListWidget* l : {ws->dataList, bgdataList, ws->yList, ws->xList, ws->yrList, ws->xrList,
                         ws->fyList, ws->fxList, ws->flzList, ws->frzList})
    EXPECT_EQ(l->count(), 0) << l->objectName().toStdString();
  EXPECT_EQ(makerOf(ws.get())->dataGrList->count(), 1);
  EXPECT_GE(ws->filesLoc->count(), 1);
  EXPECT_FALSE(bgdataCb->isChecked());
  EXPECT_FALSE(bgdataCb->isEnabled());
}

// Object names of the checked actions in the plot mode group, in the group's order.
QStringList checkedModes(coreWindow* ws) {
  QStringList out;
  for (QAction* a : ws->plotModes->actions())
    if (a->isChecked()) out << a->objectName();
  return out;
}

TEST(Menus, MultipleBoxMirrorsThePlotModeWithoutTwoChecked) {
  kvtest::FreshHome home;
  auto ws = newWorkspace();
  ws->impw()->xyz->setChecked(true);
  // The Multiple box checks multD, and unchecking it returns the group to singleMode.
  ws->multdaddcb->click();
  EXPECT_EQ(checkedModes(ws.get()), QStringList{"multD"});
  ws->multdaddcb->click();
  EXPECT_EQ(checkedModes(ws.get()), QStringList{"singleMode"});
  ws->multD->trigger();
  EXPECT_TRUE(ws->multdaddcb->isChecked());
  // From Multiple straight to another mode: the box follows, and the chosen mode stays the only one.
  ws->matchD->trigger();
  EXPECT_FALSE(ws->multdaddcb->isChecked());
  EXPECT_EQ(checkedModes(ws.get()), QStringList{"matchD"});
  EXPECT_TRUE(ws->matchD->isChecked());
  ws->multXY->trigger();
  EXPECT_EQ(checkedModes(ws.get()), QStringList{"multXY"});
}

TEST(View, AllShowsEveryPanelAndOffKeepsPlotControls) {
  kvtest::FreshHome home;
  auto ws = newWorkspace();
  const QList<QWidget*> panels{ws->controlsframe, ws->plotLimits, ws->dataListFrame, ws->dataLinkFrame, ws->ysliceFrame,
                               ws->xsliceFrame,   ws->ylimFrame,  ws->xlimFrame,     ws->fxyFrame,      ws->fzzFrame};
  // The three figure toggles are snapshotted to show that Show all leaves them as they were.
  const bool top = ws->figure2D->isChecked(), left = ws->figureDyn->isChecked(), right = ws->figureSpec->isChecked();
  ws->hideShowAllAction->setChecked(true);
  for (QWidget* p : panels) EXPECT_TRUE(p->isVisible()) << p->objectName().toStdString();
  EXPECT_EQ(QList<bool>({ws->figure2D->isChecked(), ws->figureDyn->isChecked(), ws->figureSpec->isChecked()}),
            QList<bool>({top, left, right}));
  // Turning everything off hides each panel but keeps the plot controls action checked, and the
  // toolbar if it exists.
  ws->hideShowAllAction->setChecked(false);
  for (QWidget* p : panels) EXPECT_FALSE(p->isVisible()) << p->objectName().toStdString();
  EXPECT_TRUE(ws->plotControlsAction->isChecked());
  if (QWidget* tlb = ws->findChild<QWidget*>("mdynTlb")) {
    EXPECT_TRUE(tlb->isVisible());
  }
}

TEST(View, AspectRuleKeepsTheRatioOrWritesTheDecoratorsAspect) {
  kvtest::FreshHome home;
  auto ws = newWorkspace();
  plotDecorator* dec = decoratorOf(ws.get());
  dec->keepRatio->setChecked(false);
  // Minimum sizes are cleared so that the fixed 300 height is the height the rule reads.
  ws->frameDyn->setMinimumSize(0, 0);
  ws->frameSpec->setMinimumSize(0, 0);
  ws->frameDyn->setFixedHeight(300);
  ws->frameSpec->setFixedHeight(300);
  QApplication::processEvents();
  dec->fH->setValue(400);
  // With keepRatio off, the rule writes the frame height into fW and reduces fW:fH. Here 300:400
  // becomes 3:4.
  ws->splitterMovedAction();
  EXPECT_EQ(dec->fW->value(), 300);
  EXPECT_EQ(dec->wAspect->text(), "3");
  EXPECT_EQ(dec->hAspect->text(), "4");

  dec->keepRatio->setChecked(true);
  // 4:3 is set first so that 3:2 is a real change of text. At height 300, 3:2 gives a width of
  // 450.
  ws->aspectFigure->setCurrentText("4:3");
  ws->aspectFigure->setCurrentText("3:2");  // a change of the aspect runs the rule at once
  EXPECT_EQ(ws->frameDyn->frameRect(), QRect(0, 0, 450, 300));
  EXPECT_EQ(ws->frameSpec->frameRect(), QRect(0, 0, 450, 300));
  const QRect screen = ws->currWindowSize;
  // The minimum width is set to a fifth of the recorded screen width, truncated to an int.
  EXPECT_EQ(ws->frameDyn->minimumWidth(), static_cast<int>(0.2 * screen.width()));
  EXPECT_EQ(dec->fW->value(), ws->frameSpec->height());

  // Ratios with a zero or missing term, and a zero frame size, change nothing.
  for (const char* bad : {"3:0", "0:2", "3", "a:b", ""}) {
    // Editable, so text that is not in the item list can be set.
    ws->aspectFigure->setEditable(true);
    ws->aspectFigure->setEditText(bad);
    ws->splitterMovedAction();
    EXPECT_EQ(ws->frameDyn->frameRect(), QRect(0, 0, 450, 300)) << bad;
  }
  dec->keepRatio->setChecked(false);
  dec->wAspect->setText("3");
  // A zero frame height leaves the aspect fields unchanged.
  dec->fH->setValue(0);
  ws->splitterMovedAction();
  EXPECT_EQ(dec->wAspect->text(), "3");
}

TEST(Mode, XYAndBackToXYZ) {
  kvtest::FreshHome home;
  auto ws = newWorkspace();
  ws->impw()->xyz->setChecked(true);
  ws->matchD->setChecked(true);
  ws->fxyValue->setText("typed");
  ws->fyList->addItem("kept");
  // The raw pointer is kept only to compare identity after the switch; it is never dereferenced
  // afterwards.
  optsWindow* oldLeft = ws->figures().optsDynW.get();
  ws->figures().optsDynW->graphLabel->setText("lost");

  // Switching to XY replaces the left options window, so its label text is lost. It also resets
  // the formulas to their XY defaults and the plot mode to singleMode, and disables the y-only
  // controls. The lists keep their rows.
  ws->impw()->xy->setChecked(true);
  EXPECT_NE(ws->figures().optsDynW.get(), oldLeft);
  EXPECT_TRUE(ws->figures().optsDynW->graphLabel->text().isEmpty());
  EXPECT_FALSE(ws->figures().optsDynW->xyzMode);
  EXPECT_FALSE(ws->frame2D->isVisible());
  EXPECT_FALSE(ws->figure2D->isChecked());
  EXPECT_TRUE(ws->figureDyn->isChecked() && ws->figureSpec->isChecked());
  EXPECT_FALSE(ws->figures().sliderx->isEnabled());
  EXPECT_FALSE(ws->figures().slidery->isEnabled());
  EXPECT_EQ(ws->fxyValue->text(), "1240/x");
  EXPECT_EQ(ws->flrzValue->text(), "1*y");
  EXPECT_EQ(ws->lists().getitems(ws->fyList), QStringList{"kept"});
  EXPECT_EQ(checkedModes(ws.get()), QStringList{"singleMode"});
  EXPECT_FALSE(ws->multXY->isVisible());
  EXPECT_FALSE(ws->matchD->isVisible());
  EXPECT_EQ(ws->multD->text(), "Multiple");
  EXPECT_EQ(ws->fycb->text(), "f(x)");
  EXPECT_EQ(ws->fxyAction->text(), "f(x)");
  EXPECT_EQ(ws->fzAction->text(), "f(y)");
  EXPECT_FALSE(ws->ySliceAction->isVisible());
  for (QWidget* w : {static_cast<QWidget*>(ws->yValue), static_cast<QWidget*>(ws->ylb), static_cast<QWidget*>(ws->ynormcb)})
    EXPECT_TRUE(w->isHidden()) << w->objectName().toStdString();
  for (QWidget* w : {static_cast<QWidget*>(ws->yaddButton), static_cast<QWidget*>(ws->xavecb),
                     static_cast<QWidget*>(ws->yrremButton), static_cast<QWidget*>(ws->yavecb)})
    EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
  EXPECT_TRUE(ws->graphsel->isEnabled());
  // In XY mode the axis labels read X and Y on both sides.
  EXPECT_EQ(QStringList({ws->drawn().xleftlb, ws->drawn().yleftlb, ws->drawn().xrightlb, ws->drawn().yrightlb}),
            QStringList({"X", "Y", "X", "Y"}));

  // Returning to XYZ brings the top figure back, sets the XYZ formula defaults and enables the y
  // controls again. Z becomes the second label on each side.
  ws->impw()->xyz->setChecked(true);
  EXPECT_TRUE(ws->figures().optsDynW->xyzMode);
  EXPECT_TRUE(ws->frame2D->isVisible());
  EXPECT_TRUE(ws->figure2D->isChecked());
  EXPECT_TRUE(ws->figures().sliderx->isEnabled());
  EXPECT_FALSE(ws->graphsel->isEnabled());
  EXPECT_EQ(ws->fxyValue->text(), "x-0.1");
  EXPECT_EQ(ws->flrzValue->text(), "1*z");
  EXPECT_TRUE(ws->multXY->isVisible() && ws->multXY->isEnabled() && ws->matchD->isVisible());
  EXPECT_EQ(ws->multD->text(), "Multiple at single x and y");
  EXPECT_EQ(ws->fxyAction->text(), "f(x) and f(y)");
  EXPECT_TRUE(ws->ySliceAction->isVisible());
  EXPECT_FALSE(ws->yValue->isHidden());
  EXPECT_TRUE(ws->yaddButton->isEnabled() && ws->fyaddButton->isEnabled() && ws->yavecb->isEnabled());
  EXPECT_EQ(QStringList({ws->drawn().xleftlb, ws->drawn().yleftlb, ws->drawn().xrightlb, ws->drawn().yrightlb,
                         ws->drawn().xtoplb, ws->drawn().ytoplb, ws->drawn().ztoplb}),
            QStringList({"X", "Z", "Y", "Z", "X", "Y", "Z"}));
}

}  // namespace
}  // namespace kv
