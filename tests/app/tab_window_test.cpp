#include <memory>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

#include "app/project_window.h"
#include "app/tab_window.h"
#include "app/welcome_window.h"
#include "common/errors.h"
#include "common/widgets/my_functions.h"
#include "plotting/figure/figure.h"
#include "tests/app/app_fixture.h"
#include "tests/support/gui_helpers.h"
#include "tests/support/wiring_rows.h"
#include "workspace/core_window.h"

using namespace kvtest;

namespace {

bool hasCloseButton(QTabWidget* tabs, int index) {
  return tabs->tabBar()->tabButton(index, QTabBar::LeftSide) || tabs->tabBar()->tabButton(index, QTabBar::RightSide);
}

QStringList tabTitles(QTabWidget* tabs) {
  QStringList out;
  for (int i = 0; i < tabs->count(); ++i) out << tabs->tabText(i);
  return out;
}

void pressKeys(QWidget* window, const char* keys) {
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  QTest::keySequence(window, QKeySequence(QString::fromLatin1(keys)));
}

QString presetName(kv::coreWindow* ws) {
  if (QComboBox* list = ws->presetList()) return list->currentText();
  return QString();
}

}  // namespace

// A project opened from a file: titled without a mark, so every mark seen comes from the tabs.
class TabTest : public AppTest {
 protected:
  kv::projectWindow* openedProject() {
    start()->openRecProject(dir_.filePath("p.npz"));
    kv::projectWindow* p = start_->openWindows.last();
    EXPECT_EQ(p->windowTitle(), QStringLiteral("p"));
    return p;
  }
  QTemporaryDir dir_;
};

TEST_F(TabTest, NewProjectHasOneFirstTabWithoutCloseButton) {
  kv::projectWindow* p = newProject();
  kv::tabWindow* tabs = p->tbw;
  ASSERT_EQ(tabs->count(), 1);
  ASSERT_TRUE(tabs->wdg);
  EXPECT_EQ(tabs->widget(0), tabs->wdg);
  EXPECT_EQ(p->centralWidget(), tabs);
  EXPECT_TRUE(tabs->tabsClosable());
  EXPECT_TRUE(tabs->isMovable());
  EXPECT_FALSE(hasCloseButton(tabs, 0));
  auto* mainList = tabs->wdg->findChild<QComboBox*>(QStringLiteral("listprefs_main"));
  EXPECT_EQ(tabs->tabText(0), mainList ? mainList->currentText() : QString());
  EXPECT_EQ(p->windowTitle(), QStringLiteral("Untitled Project(*)"));
}

TEST_F(TabTest, NewTabAppendsMakesCurrentAndMarksOnce) {
  kv::projectWindow* p = openedProject();
  kv::tabWindow* tabs = p->tbw;
  ASSERT_FALSE(p->anythingModified);
  for (int n = 2; n <= 3; ++n) {
    tabs->newBtn();
    ASSERT_EQ(tabs->count(), n);
    EXPECT_EQ(tabs->currentIndex(), n - 1);
    auto* ws = qobject_cast<kv::coreWindow*>(tabs->widget(n - 1));
    ASSERT_TRUE(ws);
    EXPECT_EQ(tabs->tabText(n - 1), presetName(ws));
    EXPECT_TRUE(hasCloseButton(tabs, n - 1));
    EXPECT_EQ(p->windowTitle(), QStringLiteral("p(*)"));
    EXPECT_TRUE(p->anythingModified);
  }
}

TEST_F(TabTest, WorkspaceNewTabActionAddsATab) {
  kv::projectWindow* p = openedProject();
  ASSERT_TRUE(p->tbw->wdg->addTab) << "the workspace has no New Tab action";
  pressKeys(p, "Ctrl+T");
  EXPECT_EQ(p->tbw->count(), 2);
  EXPECT_EQ(p->windowTitle().count(QStringLiteral("(*)")), 1);
  EXPECT_TRUE(p->windowTitle().endsWith(QStringLiteral("(*)")));
}

TEST_F(TabTest, ClosingTabsByKeyAndByButton) {
  kv::projectWindow* p = openedProject();
  kv::tabWindow* tabs = p->tbw;
  tabs->newBtn();
  tabs->newBtn();
  QWidget* second = tabs->widget(1);
  QWidget* third = tabs->widget(2);

  // Ctrl+W on the first tab does nothing.
  tabs->setCurrentIndex(0);
  pressKeys(p, "Ctrl+W");
  EXPECT_EQ(tabs->count(), 3);

  // Ctrl+W elsewhere removes the tab and sets no mark; the page lives on.
  p->setWindowTitle(QStringLiteral("p"));
  p->anythingModified = false;
  tabs->setCurrentIndex(2);
  pressKeys(p, "Ctrl+W");
  EXPECT_EQ(tabs->count(), 2);
  EXPECT_EQ(tabs->indexOf(third), -1);
  EXPECT_EQ(p->windowTitle(), QStringLiteral("p"));
  EXPECT_FALSE(p->anythingModified);
  EXPECT_EQ(third->parent() != nullptr, true);

  // A close button removes its tab and marks the project.
  auto* button = qobject_cast<QAbstractButton*>(tabs->tabBar()->tabButton(1, QTabBar::RightSide));
  if (!button) button = qobject_cast<QAbstractButton*>(tabs->tabBar()->tabButton(1, QTabBar::LeftSide));
  ASSERT_TRUE(button);
  button->click();
  EXPECT_EQ(tabs->count(), 1);
  EXPECT_EQ(tabs->indexOf(second), -1);
  EXPECT_EQ(p->windowTitle(), QStringLiteral("p(*)"));
  EXPECT_TRUE(p->anythingModified);
}

TEST_F(TabTest, FirstTabDraggedElsewhereKeepsNoCloseButton) {
  kv::projectWindow* p = openedProject();
  kv::tabWindow* tabs = p->tbw;
  tabs->newBtn();
  tabs->tabBar()->moveTab(0, 1);
  ASSERT_EQ(tabs->indexOf(tabs->wdg), 1);
  EXPECT_FALSE(hasCloseButton(tabs, 1));
  EXPECT_TRUE(hasCloseButton(tabs, 0));

  // Ctrl+W spares whatever stands first now, and removes the first workspace when it is current.
  tabs->setCurrentIndex(0);
  pressKeys(p, "Ctrl+W");
  EXPECT_EQ(tabs->count(), 2);
  tabs->setCurrentIndex(1);
  pressKeys(p, "Ctrl+W");
  EXPECT_EQ(tabs->count(), 1);
  EXPECT_EQ(tabs->indexOf(tabs->wdg), -1);
}

TEST_F(TabTest, PagesGoAfterTheCurrentTabOnceAndComeBack) {
  // Pages belong to their workspace; stand-ins here, deleted after the windows.
  auto fit = std::make_unique<QWidget>(), fft = std::make_unique<QWidget>(), dec = std::make_unique<QWidget>();
  kv::projectWindow* p = openedProject();
  kv::tabWindow* tabs = p->tbw;
  tabs->newBtn();
  tabs->setCurrentIndex(0);

  tabs->addfitwdg(fit.get());
  EXPECT_EQ(tabs->currentWidget(), fit.get());
  tabs->setCurrentIndex(0);
  tabs->addfitwdg(fit.get());
  EXPECT_EQ(tabTitles(tabs).count(QStringLiteral("Fit")), 1);
  EXPECT_EQ(tabs->indexOf(fit.get()), 1);
  EXPECT_EQ(tabs->currentIndex(), 1);

  // From the last tab the page moves to the end, not doubled.
  tabs->setCurrentIndex(2);
  tabs->addfitwdg(fit.get());
  EXPECT_EQ(tabs->count(), 3);
  EXPECT_EQ(tabs->indexOf(fit.get()), 2);

  tabs->setCurrentIndex(0);
  tabs->addfftwdg(fft.get());
  tabs->addDecorator(dec.get());
  EXPECT_EQ(tabTitles(tabs).mid(1, 2), (QStringList{"FFT", "Decorate"}));
  EXPECT_TRUE(hasCloseButton(tabs, tabs->indexOf(fft.get())));

  // A closed page comes back, the same widget with its state.
  fit->setProperty("state", 42);
  emit tabs->tabCloseRequested(tabs->indexOf(fit.get()));
  EXPECT_EQ(tabs->indexOf(fit.get()), -1);
  tabs->setCurrentIndex(0);
  tabs->addfitwdg(fit.get());
  EXPECT_EQ(tabs->indexOf(fit.get()), 1);
  EXPECT_EQ(fit->property("state").toInt(), 42);
  EXPECT_EQ(tabs->count(), 5);

  // The windows go first; the pages are handed back to their owner untouched.
  start_.reset();
  EXPECT_EQ(fit->parent(), nullptr);
  EXPECT_EQ(dec->parent(), nullptr);
}

TEST_F(TabTest, ToolsFitTwiceGivesOneFitTab) {
  kv::projectWindow* p = openedProject();
  kv::coreWindow* ws = p->tbw->wdg;
  ASSERT_TRUE(ws->fitter && ws->fitPage()) << "the workspace has no Fit page";
  ws->fitter->trigger();
  p->tbw->setCurrentIndex(0);
  ws->fitter->trigger();
  EXPECT_EQ(tabTitles(p->tbw).count(QStringLiteral("Fit")), 1);
  EXPECT_EQ(p->tbw->currentWidget(), ws->fitPage());
}

TEST_F(TabTest, ChoosingAPresetRenamesOnlyItsWorkspaceTab) {
  kv::projectWindow* p = openedProject();
  kv::tabWindow* tabs = p->tbw;
  QComboBox* list = tabs->wdg->presetList();
  ASSERT_TRUE(list && list->count() >= 2) << "the workspace lists fewer than two import presets";
  tabs->newBtn();
  tabs->newBtn();
  const QStringList before = tabTitles(tabs);
  auto* second = qobject_cast<kv::coreWindow*>(tabs->widget(1));
  QComboBox* secondList = second->presetList();
  const int other = secondList->currentIndex() == 0 ? 1 : 0;
  secondList->setCurrentIndex(other);
  EXPECT_EQ(tabs->tabText(1), secondList->itemText(other));
  EXPECT_EQ(tabs->tabText(0), before[0]);
  EXPECT_EQ(tabs->tabText(2), before[2]);
  // Moved elsewhere, the tab still follows; closed, it changes nothing.
  tabs->tabBar()->moveTab(1, 2);
  secondList->setCurrentIndex(1 - other);
  EXPECT_EQ(tabs->tabText(2), secondList->itemText(1 - other));
  emit tabs->tabCloseRequested(2);
  secondList->setCurrentIndex(other);
  EXPECT_EQ(tabs->count(), 2);
}

TEST_F(TabTest, AWorkspaceThatCannotBeBuiltGivesAMessageAndNoTab) {
  struct Reset {
    ~Reset() { kv::tabWindow::setWorkspaceMaker({}); }
  } reset;
  kv::projectWindow* p = openedProject();
  ASSERT_EQ(p->tbw->count(), 1);

  struct Row {
    const char* what;
    std::function<void()> fail;
    QString named;
  } rows[] = {
      {"a failure of another kind is told here",
       [] { throw kv::Error("Cannot open the resource icns/refresh.png"); }, QStringLiteral("icns/refresh.png")},
      // A form error is told by the workspace itself, once.
      {"a form error",
       [] {
         kv::showMessageBox(QStringLiteral("Cannot open the form korvella.ui"));
         throw kv::FormError("Cannot open the form korvella.ui");
       },
       QStringLiteral("korvella.ui")},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    kv::tabWindow::setWorkspaceMaker([&r](QApplication*, QRect, kv::projectWindow*) -> kv::coreWindow* {
      r.fail();
      return nullptr;
    });
    {
      ModalWatch watch;
      p->tbw->newBtn();
      EXPECT_EQ(watch.seen(), 1);
      EXPECT_TRUE(watch.lastText().contains(r.named)) << watch.lastText().toStdString();
    }
    EXPECT_EQ(p->tbw->count(), 1);
    EXPECT_EQ(p->windowTitle(), QStringLiteral("p"));

    // A new project window whose first workspace fails opens with no tab.
    ModalWatch watch;
    kv::projectWindow* q = newProject();
    EXPECT_EQ(watch.seen(), 1);
    EXPECT_EQ(q->tbw->count(), 0);
    EXPECT_EQ(q->tbw->wdg, nullptr);
    EXPECT_TRUE(q->isVisible());
  }
}

// A workspace and its pages stand as tabs: no key that reaches one, from a field, a figure or the
// page itself, hides it, and Return presses none of its buttons (a dialog's default button would
// open a window).
TEST_F(TabTest, NoKeyHidesAPageOrPressesItsButtons) {
  kv::projectWindow* p = openedProject();
  kv::tabWindow* tabs = p->tbw;
  kv::coreWindow* ws = tabs->wdg;
  p->show();
  // The titles of the windows shown now that were not shown before.
  const auto opened = [](const QList<QWidget*>& before) {
    QStringList out;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && !before.contains(w)) out << w->windowTitle();
    return out.join(", ").toStdString();
  };
  struct Page {
    const char* label;
    QAction* opens;  // null: the workspace itself
    QWidget* page;
  } pages[] = {{"workspace", nullptr, ws},
               {"Fit", ws->fitter, ws->fitPage()},
               {"FFT", ws->fftTaker, ws->fftPage()},
               {"Decorate", ws->plotDecAction, ws->decoratePage()}};
  for (const Page& pg : pages) {
    SCOPED_TRACE(pg.label);
    tabs->setCurrentIndex(0);
    if (pg.opens) pg.opens->trigger();
    ASSERT_EQ(tabs->currentWidget(), pg.page);
    ASSERT_TRUE(pg.page->isVisible());
    auto* field = pg.page->findChild<QLineEdit*>();
    auto* figure = pg.page->findChild<kv::PlotCanvas*>();
    ASSERT_NE(field, nullptr);
    ASSERT_NE(figure, nullptr);
    QList<QWidget*> before;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible()) before << w;
    for (QWidget* target : {static_cast<QWidget*>(field), static_cast<QWidget*>(figure), pg.page})
      for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        const std::string pressed =
            QKeySequence(key).toString().toStdString() + " on " + target->metaObject()->className();
        QTest::keyClick(target, key);
        EXPECT_TRUE(pg.page->isVisible()) << pressed;
        EXPECT_EQ(tabs->currentWidget(), pg.page);
        EXPECT_EQ(opened(before), "") << pressed;
      }
    for (QPushButton* b : pg.page->findChildren<QPushButton*>())
      EXPECT_FALSE(b->isDefault() || b->autoDefault()) << b->objectName().toStdString();
  }
}

// Every connection of the tab widget, as its table gives them: its own, then the same for each
// workspace it holds.
TEST_F(TabTest, TabWidgetWiringIsItsTable) {
  kv::projectWindow* p = newProject();
  const QStringList perWorkspace = {
      "addTab triggered newBtn",
      // The import options window's preset list renames the tab of its own workspace.
      "listprefs currentTextChanged renameTab coreWindow,<value>",
      // The pages are asked for when the entry is chosen: the Decorate page is built then.
      "fitter triggered addfitwdg fitPage",
      "fftTaker triggered addfftwdg fftPage",
      "plotDecAction triggered addDecorator decoratePage",
  };
  const QStringList own = {"tbw tabCloseRequested removeTab", "closeTabShortcut activated closeTab",
                           // A tab holding a project file's record builds its workspace when first shown.
                           "tbw currentChanged workspaceAt"};
  EXPECT_EQ(compareRows(madeRows(p->tbw->wiring), own + perWorkspace).toStdString(), "");
  const size_t before = p->tbw->wiring.connections().size();
  p->tbw->newBtn();
  EXPECT_EQ(compareRows(madeRows(p->tbw->wiring, before), perWorkspace).toStdString(), "");
}
