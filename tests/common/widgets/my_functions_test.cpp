#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include <gtest/gtest.h>

#include "common/widgets/my_functions.h"
#include "tests/support/gui_helpers.h"

TEST(StatusNote, StyleAndDuration) {
  QStatusBar bar;
  kv::showPopInfo(false, &bar, "Success!", nullptr, 0.5);
  EXPECT_EQ(bar.currentMessage(), "Success!");
  EXPECT_EQ(bar.styleSheet(), "QStatusBar{padding-left:8px;background:rgba(0,0,0,0);color:green;}");
  kvtest::waitUntil([] { return false; }, 300);
  EXPECT_EQ(bar.currentMessage(), "Success!");  // 0.5 ms cuts to 0: stays
  kv::showPopInfo(false, &bar, "Gone soon", nullptr, 200.0, "red");
  EXPECT_TRUE(kvtest::waitUntil([&] { return bar.currentMessage().isEmpty(); }, 2000));
  EXPECT_TRUE(bar.styleSheet().contains("color:red;"));
}

TEST(PopNote, PlaceAndWaitWithEventsGoingOn) {
  QWidget w;
  w.setGeometry(100, 50, 400, 100);
  w.show();
  EXPECT_EQ(kv::popInfoPlace(&w) - w.mapToGlobal(QPoint(0, 0)), QPoint(200, 25));
  int ticks = 0;
  QTimer t;
  QObject::connect(&t, &QTimer::timeout, [&] { ++ticks; });
  t.start(20);
  QPushButton b;
  QLabel* seen = nullptr;
  QTimer::singleShot(100, [&] {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* l = qobject_cast<QLabel*>(top); l && l->text() == "Hello") seen = l;
    EXPECT_FALSE(b.isEnabled());
  });
  QElapsedTimer clock;
  clock.start();
  kv::showPopInfo(true, nullptr, "Hello", &w, 0.5, "orange", false, {&b});
  EXPECT_GE(clock.elapsed(), 490);
  EXPECT_LT(clock.elapsed(), 1500);
  EXPECT_GT(ticks, 10);
  ASSERT_NE(seen, nullptr);
  EXPECT_TRUE(b.isEnabled());
}
