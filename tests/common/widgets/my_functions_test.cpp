#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

#include <gtest/gtest.h>

#include "common/widgets/guarded_slot.h"
#include "common/widgets/my_functions.h"
#include "common/widgets/typed_child.h"
#include "common/widgets/ui_loader.h"
#include "common/widgets/window_placement.h"
#include "tests/support/fresh_home.h"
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

// A completer's list goes with its field: a dialog that closes takes its open list along, and a list
// that a late completion opens for the closed dialog's field closes at once. Left open, it would
// take the next click anywhere.
TEST(FieldLists, CloseWithTheirDialog) {
  QDialog dialog;
  auto* field = new QLineEdit(&dialog);
  auto* completer = new QCompleter(QStringList{"alpha", "alpine"}, &dialog);
  field->setCompleter(completer);
  dialog.show();
  QAbstractItemView* list = completer->popup();
  QTest::keyClicks(field, "al");
  ASSERT_TRUE(kvtest::waitUntil([&] { return list->isVisible(); }, 5000)) << "typing opened no list";
  dialog.accept();
  EXPECT_FALSE(list->isVisible()) << "the list stayed open after its dialog closed";

  completer->complete();
  ASSERT_TRUE(list->isVisible()) << "a completion opened no list";
  EXPECT_TRUE(kvtest::waitUntil([&] { return !list->isVisible(); }, 5000))
      << "a list opened for the closed dialog's field stays open";
}

TEST(UiLoaderTest, LoadsFormIntoExistingWindow) {
  QTemporaryDir dir;
  const QString path = dir.filePath("t.ui");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0"><class>Form</class>
<widget class="QDialog" name="Form"><property name="windowTitle"><string>My Title</string></property>
<property name="geometry"><rect><x>0</x><y>0</y><width>321</width><height>123</height></rect></property>
<layout class="QVBoxLayout" name="mainLayout"><item><widget class="QLineEdit" name="xValue"/></item>
<item><widget class="QComboBox" name="dataBox"/></item></layout></widget></ui>)");
  f.close();
  QDialog win;
  kv::UiLoader loader;
  EXPECT_EQ(loader.loadUi(path, &win), &win);
  EXPECT_EQ(win.windowTitle(), "My Title");
  EXPECT_EQ(win.width(), 321);
  EXPECT_NE(kv::child<QLineEdit>(&win, "xValue"), nullptr);
  EXPECT_THROW(kv::child<QLineEdit>(&win, "dataBox"), kv::FormError);  // wrong class
  try {
    kv::child<QLineEdit>(&win, "yValue");
    FAIL();
  } catch (const kv::FormError& e) {
    EXPECT_NE(std::string(e.what()).find("yValue"), std::string::npos);
    EXPECT_NE(std::string(e.what()).find("t.ui"), std::string::npos);
  }
  QDialog other;
  EXPECT_THROW(loader.loadUi(dir.filePath("missing.ui"), &other), kv::FormError);
}

TEST(Guarded, NoExceptionLeavesASlot) {
  kvtest::FreshHome home;
  QPushButton b;
  bool failed = false;
  QObject::connect(&b, &QPushButton::clicked, kv::guarded([](bool) { throw std::runtime_error("boom"); }, [&] { failed = true; }));
  b.click();
  EXPECT_TRUE(failed);
  EXPECT_TRUE(QFile::exists(kv::exceptionLogPath()));
}
