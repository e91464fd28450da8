#pragma once
// Shared set-up for driving the start page, project windows and tabs offscreen.
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include <QDir>
#include <QPointer>
#include <QSettings>
#include <QString>
#include <QTimer>

#include "app/project_window.h"
#include "app/welcome_window.h"
#include "tests/support/fresh_home.h"

class QWidget;

namespace kvtest {

// Records (and closes) every modal window that comes up while it lives.
class ModalWatch {
 public:
  ModalWatch();
  ~ModalWatch();
  int seen() const { return seen_; }
  QString lastTitle() const { return lastTitle_; }
  QString lastText() const { return lastText_; }

 private:
  QTimer timer_;
  int seen_ = 0;
  QString lastTitle_, lastText_;
};

// The next modal message box: its title and text are kept, then the button with buttonText is
// pressed ("<Esc>" presses Escape). A file dialog that follows (a save asking for a file) is cancelled.
struct BoxAnswer {
  QString title, text;
  bool answered = false;
};
std::shared_ptr<BoxAnswer> answerBox(const QString& buttonText);
// The next modal window goes to answer; an answer still waiting when the test ends is dropped.
void answerModal(std::function<void(QWidget*)> answer, int timeoutMs = 30000);

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A start page over the fresh home; the user folder exists unless firstRun.
  kv::welcomeWindow* start(bool firstRun = false);
  kv::projectWindow* newProject();
  QString documents() const { return QDir(home_.path()).filePath(QStringLiteral("Documents")); }
  QStringList storedRecents() const;

  FreshHome home_;
  std::unique_ptr<kv::welcomeWindow> start_;
};

}  // namespace kvtest
