#include <cmath>

#include <QApplication>
#include <QDialog>
#include <QGraphicsOpacityEffect>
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

// A dialog opened during the note's wait and kept open past the note's fade (as a click on a button
// that opens one): the fade ends and goes first, and the note still ends whole, its buttons back.
TEST(PopNote, EndsWholeWhenItsFadeEndedDuringADialog) {
  QPushButton b;
  bool faded = false, dialogShown = false;
  QElapsedTimer sinceShown;
  sinceShown.start();
  QTimer::singleShot(0, [&] {
    QDialog dialog;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* l = qobject_cast<QLabel*>(top); l && l->text() == "Brief") {
          const auto* effect = qobject_cast<QGraphicsOpacityEffect*>(l->graphicsEffect());
          // At its end value once its time is over (on the way it swings past it).
          faded = faded || (effect && sinceShown.elapsed() >= 3 * 50 && std::abs(effect->opacity() - 0.2) < 1e-6);
        }
      // Once the fade is over, what it left for later is done in the dialog's loop, as the dialog's
      // own events would do it.
      if (!faded) return;
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      dialog.reject();
    });
    watch.start(10);
    dialogShown = true;
    dialog.exec();
  });
  kv::showPopInfo(true, nullptr, "Brief", nullptr, 0.05, "orange", false, {&b});
  EXPECT_TRUE(dialogShown);
  EXPECT_TRUE(faded);
  EXPECT_TRUE(b.isEnabled());
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* l = qobject_cast<QLabel*>(top)) {
      EXPECT_NE(l->text(), "Brief");
    }
}
