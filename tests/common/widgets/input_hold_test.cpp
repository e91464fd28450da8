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

}  // namespace
}  // namespace kv
