// The answering helpers fail the test that leans on a window which does not come as expected,
// instead of passing over it; a fresh home holds what a test writes, and only while it lasts.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <QTimer>

#include "tests/support/fresh_home.h"
#include "tests/support/gui_helpers.h"

namespace {

// Settings written under a second home land in it, though settings were used under the first (and
// the process's own) before: none recreates a home that is gone, and the process's comes back after.
TEST(FreshHome, SettingsGoWhereEachHomeIs) {
  const QString before = QSettings(QStringLiteral("Korvella"), QStringLiteral("Probe")).fileName();
  QString first;
  {
    kvtest::FreshHome home;
    first = home.path();
    QSettings(QStringLiteral("Korvella"), QStringLiteral("Probe")).setValue(QStringLiteral("k"), 1);
  }
  {
    kvtest::FreshHome home;
    QSettings second(QStringLiteral("Korvella"), QStringLiteral("Probe"));
    second.setValue(QStringLiteral("k"), 2);
    second.sync();
    EXPECT_TRUE(second.fileName().startsWith(home.path() + QLatin1Char('/'))) << second.fileName().toStdString();
  }
  EXPECT_FALSE(QFileInfo::exists(first)) << "the first home came back";
  EXPECT_EQ(QSettings(QStringLiteral("Korvella"), QStringLiteral("Probe")).fileName(), before);
}

TEST(AnswerNextModal, NoWindowWithinTheTimeoutFailsTheTest) {
  bool answered = false;
  EXPECT_NONFATAL_FAILURE(
      {
        kvtest::answerNextModal([&](QWidget*) { answered = true; }, 50);
        kvtest::waitUntil([] { return false; }, 300);
      },
      "none came within 50 ms");
  EXPECT_FALSE(answered);
}

TEST(AnswerNextModal, AnAnswerArmedWhenTheTestEndsFailsItAndAnswersNoLaterWindow) {
  bool answered = false;
  kvtest::answerNextModal([&](QWidget*) { answered = true; });
  EXPECT_NONFATAL_FAILURE(kvtest::dropUnansweredModals(), "none came before the test ended");
  // The next test's window is left to that test's own answers.
  QMessageBox box(QMessageBox::Question, "Later", "Later?", QMessageBox::Yes | QMessageBox::No);
  QTimer::singleShot(300, &box, [&] { box.done(QMessageBox::No); });
  EXPECT_EQ(box.exec(), QMessageBox::No);
  EXPECT_FALSE(answered);
}

TEST(AnswerNextMessageBox, ClicksTheNamedButtonAndKeepsTheText) {
  QString seen;
  kvtest::answerNextMessageBox("No", &seen);
  QMessageBox box(QMessageBox::Question, "Save", "Do you want to save?", QMessageBox::Yes | QMessageBox::No);
  EXPECT_EQ(box.exec(), QMessageBox::No);
  EXPECT_EQ(seen, "Do you want to save?");
}

TEST(AnswerNextMessageBox, AWindowThatIsNoMessageBoxFailsTheTestAndIsClosed) {
  QDialog dialog;
  dialog.setWindowTitle("Select Directory");
  kvtest::answerNextMessageBox("OK");
  int result = -1;
  EXPECT_NONFATAL_FAILURE(result = dialog.exec(),
                          "a message box was expected, but the modal window is a QDialog titled \"Select Directory\"");
  EXPECT_EQ(result, QDialog::Rejected);
}

TEST(AnswerNextMessageBox, AButtonTheBoxLacksFailsTheTest) {
  QMessageBox box(QMessageBox::Question, "Save", "Do you want to save?", QMessageBox::Yes | QMessageBox::No);
  kvtest::answerNextMessageBox("Discard");
  EXPECT_NONFATAL_FAILURE(box.exec(), "the message box \"Do you want to save?\" has no button \"Discard\"");
}

}  // namespace

// A pick of an entry the box lacks fails instead of leaving the box on whatever it showed.
TEST(ChooseEntry, AnEntryTheBoxLacksFailsTheTestAndLeavesTheBox) {
  QComboBox box;
  box.setObjectName("figure");
  box.addItems({"plot left", "plot right"});
  kvtest::chooseEntry(&box, "plot right");
  EXPECT_EQ(box.currentText(), "plot right");
  EXPECT_NONFATAL_FAILURE(kvtest::chooseEntry(&box, "plot centre"),
                          "the box figure has no entry \"plot centre\"; it holds: plot left, plot right");
  EXPECT_EQ(box.currentText(), "plot right");
}
