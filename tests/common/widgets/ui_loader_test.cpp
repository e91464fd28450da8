/*
 * Writes a small .ui form to a temporary directory, loads it into an existing QDialog, and checks
 * that the form's title and size land on that dialog. It then checks that kv::child throws
 * kv::FormError for a child of another class and for a missing name, whose message names both the
 * child and the form file. Loading a form file that is absent throws as well.
 */
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "common/errors.h"
#include "common/widgets/typed_child.h"
#include "common/widgets/ui_loader.h"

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
  // loadUi fills the window it is given and returns that same pointer.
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
