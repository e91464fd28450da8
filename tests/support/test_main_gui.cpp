#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>

#include "tests/support/fresh_home.h"

int main(int argc, char** argv) {
  // Before the QApplication: test discovery runs without a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  kvtest::installProcessHome();
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
  return RUN_ALL_TESTS();
}
