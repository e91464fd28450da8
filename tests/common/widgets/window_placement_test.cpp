#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include "common/widgets/window_placement.h"

// A window shown beside a button: 5% of the reference width (400: 20 px) left of the button's
// corner at its height, and kept inside the offscreen screen's 800 x 800 where that would leave it,
// with its frame (2 px on each side offscreen).
TEST(ShowBeside, BesideTheButtonInsideTheScreen) {
  ASSERT_EQ(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 800, 800));
  struct Row {
    const char* label;
    QPoint button;  // its corner on the screen
    QSize size;     // the window's
    QPoint expected;
  } rows[] = {
      {"fits", {310, 210}, {100, 80}, {290, 210}},
      {"past the right and bottom edges", {780, 760}, {100, 80}, {696, 716}},
      {"past the left edge", {10, 300}, {100, 80}, {0, 300}},
      {"larger than the screen", {300, 300}, {900, 1000}, {0, 0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    QWidget host;
    host.setGeometry(QRect(r.button - QPoint(10, 10), QSize(40, 40)));
    QPushButton button(&host);
    button.setGeometry(10, 10, 20, 20);
    host.show();
    ASSERT_EQ(button.mapToGlobal(QPoint(0, 0)), r.button);
    QWidget window;
    window.resize(r.size);
    window.showMinimized();
    kv::showBeside(&window, &button, 400);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMinimized());
    EXPECT_EQ(window.pos(), r.expected);
    EXPECT_EQ(window.frameGeometry().size() - window.size(), QSize(4, 4));
  }
}

// A window that takes another size while shown beside its button is placed by the same rule again:
// grown past the screen's right and bottom edges, it moves back inside (its frame 2 px each side).
TEST(ShowBeside, FollowsTheSizeTakenWhileShown) {
  QWidget host;
  host.setGeometry(QRect(QPoint(600, 500), QSize(40, 40)));
  QPushButton button(&host);
  button.setGeometry(10, 10, 20, 20);
  host.show();
  QWidget window;
  window.resize(100, 80);
  kv::showBeside(&window, &button, 400);
  ASSERT_EQ(window.pos(), QPoint(590, 510));
  window.resize(300, 400);
  EXPECT_EQ(window.pos(), QPoint(496, 396));
}
