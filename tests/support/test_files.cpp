/*
 * Writes test fixture files; a failed open or a short write fails the test through an assertion
 * that ends the function.
 */
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <QFile>

namespace kvtest {

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  ASSERT_EQ(f.write(bytes), bytes.size()) << path.toStdString();
}

}  // namespace kvtest
