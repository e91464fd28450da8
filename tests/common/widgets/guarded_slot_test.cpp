/*
 * Checks that kv::guarded makes a throwing slot call its failure reaction and write the exception
 * log, so the exception never leaves the click, even when the reaction throws as well.
 */
#include <stdexcept>

#include <QFile>
#include <QPushButton>

#include <gtest/gtest.h>

#include "common/exception_log.h"
#include "common/widgets/guarded_slot.h"
#include "tests/support/fresh_home.h"

TEST(Guarded, NoExceptionLeavesASlot) {
  kvtest::FreshHome home;
  QPushButton b;
  bool failed = false;
  // The slot takes the bool that clicked sends, and guarded calls the second callable once it
  // throws.
  QObject::connect(&b, &QPushButton::clicked, kv::guarded([](bool) { throw std::runtime_error("boom"); }, [&] { failed = true; }));
  b.click();
  EXPECT_TRUE(failed);
  EXPECT_TRUE(QFile::exists(kv::exceptionLogPath()));
}

TEST(Guarded, AFailingReactionIsLoggedAndStaysInside) {
  kvtest::FreshHome home;
  QPushButton b;
  int reactions = 0;
  // The reaction throws too; click still returns, the reaction ran once, and both messages reach
  // the log.
  QObject::connect(&b, &QPushButton::clicked, kv::guarded([](bool) { throw std::runtime_error("first"); }, [&] {
                     ++reactions;
                     throw std::runtime_error("second");
                   }));
  b.click();
  EXPECT_EQ(reactions, 1);
  QFile f(kv::exceptionLogPath());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString log = QString::fromUtf8(f.readAll());
  EXPECT_TRUE(log.contains("first"));
  EXPECT_TRUE(log.contains("second"));
}
