/*
 * Checks the user folder resolver, folder creation, the exception log and an insertion-ordered
 * map. Each filesystem test runs inside a FreshHome, so the user folder lies under a temporary
 * home, and the log path derives from that same folder. The log tests check the entry's
 * timestamped head line, and that a log near its size limit is moved to .1, then .2, with no .3
 * ever appearing.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <stdexcept>

#include <gtest/gtest.h>

#include "common/errors.h"
#include "common/exception_log.h"
#include "common/ordered_map.h"
#include "common/paths.h"
#include "tests/support/fresh_home.h"

TEST(Paths, UserFolderAndResources) {
  kvtest::FreshHome home;
  EXPECT_EQ(kv::userFolder(), QDir(home.path()).filePath("Documents/Korvella"));
  const QString data = kv::makeFolderinDocuments("Data");
  EXPECT_TRUE(QFileInfo(data).isDir());
  EXPECT_EQ(kv::makeFolderinDocuments("Data"), data);  // existing folder: same path, no change
  // An absolute path comes back unchanged; a relative name resolves to a path ending in that name.
  EXPECT_EQ(kv::getResourcePath(home.path()), home.path());
  EXPECT_TRUE(kv::getResourcePath("uis").endsWith("/uis"));
  // One resolver: the log lies in the same user folder.
  EXPECT_TRUE(kv::exceptionLogPath().startsWith(kv::userFolder() + "/.logs/"));
}

TEST(Paths, UnmakeableFolderIsAFailure) {
  kvtest::FreshHome home;
  QDir(home.path()).mkpath("Documents");
  QFile blocker(QDir(home.path()).filePath("Documents/Korvella"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a file where the folder should be
  blocker.close();
  // The log folder also lies under the blocked path, so the log write fails here too and must be
  // absorbed.
  EXPECT_THROW(kv::makeFolderinDocuments("Data"), kv::FolderError);
  kv::genLogforException(std::make_exception_ptr(std::runtime_error("x")));  // must not throw
}

TEST(ExceptionLog, EntryFormat) {
  kvtest::FreshHome home;
  try {
    throw std::runtime_error("bad thing");
  } catch (...) {
    kv::genLogforException();
  }
  QFile f(kv::exceptionLogPath());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
  // The head line holds a timestamp with milliseconds after a comma, the level, the function name
  // with a number in brackets and a fixed message; the exception's type and text follow.
  QRegularExpression head(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} ERROR genLogforException\(\d+\) Got exception on main handler$)");
  EXPECT_TRUE(head.match(lines.value(0)).hasMatch()) << lines.value(0).toStdString();
  EXPECT_TRUE(lines.join('\n').contains("std::runtime_error: bad thing"));
}

TEST(ExceptionLog, RotatesToTwoBackups) {
  kvtest::FreshHome home;
  const QString log = kv::exceptionLogPath();
  QDir().mkpath(QFileInfo(log).absolutePath());
  auto fill = [&](qint64 n) {
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(n, 'a'));
  };
  const QString big(2000, QChar('m'));
  // 5241000 bytes plus a 2000-character entry go past the size limit, so the write moves the full
  // file to .1 and the fresh log holds only the new entry.
  fill(5241000);
  kv::genLogforException("Err", big);
  EXPECT_EQ(QFileInfo(log + ".1").size(), 5241000);
  EXPECT_LT(QFileInfo(log).size(), 3000);
  fill(5241000);
  kv::genLogforException("Err", big);
  fill(5241000);
  kv::genLogforException("Err", big);
  // Three rotations leave .1 and .2 and no .3, so the oldest backup is dropped.
  EXPECT_TRUE(QFileInfo::exists(log + ".2"));
  EXPECT_FALSE(QFileInfo::exists(log + ".3"));
}

TEST(OrderedMap, KeepsInsertionOrderAndPlaceOnReplace) {
  kv::QOrderedMap<int> m;
  m["b"] = 1;
  m["a"] = 2;
  m["c"] = 3;
  // Assigning to an existing key changes its value but keeps its first position; erase takes the
  // key out of the order.
  m["a"] = 9;
  EXPECT_EQ(m.keys(), (std::vector<QString>{"b", "a", "c"}));
  EXPECT_EQ(m.at("a"), 9);
  m.erase("b");
  EXPECT_EQ(m.keys(), (std::vector<QString>{"a", "c"}));
  EXPECT_EQ(m.at("c"), 3);
}
