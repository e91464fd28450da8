#include <QAbstractItemView>
#include <QCompleter>
#include <QDialog>
#include <QLineEdit>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

#include "common/widgets/field_lists.h"
#include "tests/support/gui_helpers.h"

// A completer's list goes with its field: a dialog that closes takes its open list along, and a list
// that a late completion opens for the closed dialog's field closes at once. Left open, it would
// take the next click anywhere.
TEST(FieldLists, CloseWithTheirDialog) {
  kv::installFieldListClosing();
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
