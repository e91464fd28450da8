#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#ifdef KVTEST_APPLICATION_WIDE
#include "workspace/application_wide.h"
#endif
#include "tests/support/fresh_home.h"
#include "tests/support/gui_helpers.h"
#include "tests/support/sanitizer_options.h"

namespace {

// A modal window nobody answers would block the test until the runner kills it, with no word on
// what was waiting: after a while it is closed and the test fails naming it.
class ModalWatchdog : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override {
    timer_ = new QTimer;
    timer_->setInterval(200);
    QObject::connect(timer_, &QTimer::timeout, [this] {
      QWidget* w = kvtest::currentModal();
      if (w != seen_) {
        seen_ = w;
        since_.start();
        return;
      }
      if (!w || since_.elapsed() < kPatienceMs) return;
      ADD_FAILURE() << "a modal window stayed unanswered for " << kPatienceMs / 1000 << " s: \""
                    << w->windowTitle().toStdString() << "\" (" << w->metaObject()->className() << ")";
      w->close();
      seen_ = nullptr;
    });
    timer_->start();
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    delete timer_;
    timer_ = nullptr;
    seen_ = nullptr;
  }

 private:
  static constexpr int kPatienceMs = 45000;
  QTimer* timer_ = nullptr;
  QPointer<QWidget> seen_;
  QElapsedTimer since_;
};

}  // namespace

int main(int argc, char** argv) {
  // Before the QApplication: test discovery runs without a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  kvtest::installProcessHome();
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
  // A program that builds the program's windows starts as the program does; a test of one shared
  // behaviour alone installs it itself.
#ifdef KVTEST_APPLICATION_WIDE
  kv::installApplicationWide();
#endif
  ::testing::UnitTest::GetInstance()->listeners().Append(new ModalWatchdog);
  return RUN_ALL_TESTS();
}
