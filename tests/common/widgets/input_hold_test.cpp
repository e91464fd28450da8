#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include "common/widgets/input_hold.h"
#include "tests/support/gui_helpers.h"

namespace kv {
namespace {

bool busyCursor() {
  const QCursor* c = QGuiApplication::overrideCursor();
  return c && c->shape() == Qt::WaitCursor;
}

// The window manager's close of a window, as the window system hands it over.
void closeFromTheWindowManager(QWidget* w) {
  QCloseEvent e;
  QSpontaneKeyEvent::setSpontaneous(&e);
  QApplication::instance()->notify(w->windowHandle(), &e);
}

// Keys, a shortcut and the window manager's close made while input is held change nothing; once
// the hold ends they act in the order they were made, the shortcut found then. The exempt window
// takes its clicks at once, and a release with nothing held before it passes.
TEST(InputHold, KeepsInputInOrderAndDeliversItWhenItEnds) {
  QWidget window;
  auto* field = new QLineEdit(&window);
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(field);
  auto* shortcut = new QAction(&window);
  shortcut->setShortcut(QKeySequence(QStringLiteral("Ctrl+K")));
  window.addAction(shortcut);
  QStringList order;
  QObject::connect(shortcut, &QAction::triggered, [&] { order << "shortcut at " + field->text(); });
  QPushButton exempt(QStringLiteral("Stop"));
  int stops = 0;
  QObject::connect(&exempt, &QPushButton::clicked, [&] { ++stops; });
  InputHold hold(&exempt);
  window.show();
  // Away from the pointer, over which the arrow stays.
  exempt.move(QCursor::pos() + QPoint(400, 300));
  exempt.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  field->setFocus();
  QWindow* handle = window.windowHandle();

  QTest::keyRelease(handle, Qt::Key_X);
  hold.begin();
  EXPECT_TRUE(busyCursor());
  EXPECT_EQ(hold.counts().kept, 0u);
  QTest::keyClick(handle, 'a');
  QTest::keyClick(handle, 'b');
  QTest::keyClick(handle, Qt::Key_K, Qt::ControlModifier);
  QTest::keyClick(handle, 'c');
  closeFromTheWindowManager(&window);
  QTest::mouseClick(&exempt, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(field->text(), "");
  EXPECT_TRUE(order.isEmpty());
  EXPECT_TRUE(window.isVisible());
  EXPECT_GT(hold.waiting(), 0);

  hold.end();
  EXPECT_FALSE(busyCursor());
  ASSERT_TRUE(kvtest::waitUntil([&] { return hold.waiting() == 0; }));
  EXPECT_EQ(field->text(), "abc");
  EXPECT_EQ(order, QStringList{"shortcut at ab"});
  EXPECT_FALSE(window.isVisible());
  const InputHold::Counts& n = hold.counts();
  EXPECT_EQ(n.kept, n.merged + n.delivered);
  EXPECT_EQ(n.gone + n.blocked, 0u);
}

// Keys held while another window takes the activation (the exempt one, as after a click on the
// note, or any other) act once the hold ends as they were pressed: the shortcut of the window they
// were pressed in, in their place among the typed keys, and a key that matched none of its shortcuts
// reaches its field, never the active window's shortcut on the same key.
TEST(InputHold, KeysActInTheWindowTheyWerePressedInWhicheverIsActiveAfter) {
  const auto withShortcut = [](QWidget* w, const char* key, QStringList& log, const QString& name) {
    auto* a = new QAction(w);
    a->setShortcut(QKeySequence(QLatin1String(key)));
    w->addAction(a);
    QObject::connect(a, &QAction::triggered, [&log, name] { log << name; });
  };
  QWidget window;
  auto* field = new QLineEdit(&window);
  (new QVBoxLayout(&window))->addWidget(field);
  QStringList log;
  QObject::connect(field, &QLineEdit::textChanged, [&](const QString& t) { log << "typed " + t; });
  withShortcut(&window, "Ctrl+K", log, "Ctrl+K of the window");
  QPushButton exempt(QStringLiteral("Stop"));
  QWidget other;
  InputHold hold(&exempt);
  window.show();
  const struct {
    QString label;
    QWidget* activeAfter;
  } cases[] = {{"the exempt window", &exempt}, {"another window", &other}};
  for (const auto& c : cases) {
    withShortcut(c.activeAfter, "Ctrl+K", log, "Ctrl+K of " + c.label);
    withShortcut(c.activeAfter, "Ctrl+J", log, "Ctrl+J of " + c.label);
    c.activeAfter->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(c.activeAfter));
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label.toStdString());
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    field->clear();
    log.clear();
    hold.begin();
    QTest::keyClick(window.windowHandle(), 'a');
    QTest::keyClick(window.windowHandle(), Qt::Key_K, Qt::ControlModifier);
    QTest::keyClick(window.windowHandle(), Qt::Key_J, Qt::ControlModifier);
    QTest::keyClick(window.windowHandle(), 'b');
    c.activeAfter->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(c.activeAfter));
    EXPECT_TRUE(log.isEmpty()) << log.join(", ").toStdString();
    hold.end();
    ASSERT_TRUE(kvtest::waitUntil([&] { return hold.waiting() == 0; }));
    EXPECT_EQ(log.join(", ").toStdString(), "typed a, Ctrl+K of the window, typed ab");
  }
  const InputHold::Counts& n = hold.counts();
  EXPECT_EQ(n.kept, n.merged + n.delivered);
}

}  // namespace
}  // namespace kv
