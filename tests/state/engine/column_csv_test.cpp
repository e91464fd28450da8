#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <limits>

#include "common/number_text.h"
#include "state/column_csv.h"

using namespace kv;

namespace {

QStringList csvLines(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
  return lines;
}

Eigen::ArrayXd ramp(int n) { return Eigen::ArrayXd::LinSpaced(n, 0, n - 1); }

}  // namespace

TEST(ColumnPairCsv, PairsArePaddedWithNanToTheLongestLine) {
  QTemporaryDir dir;
  const QString path = dir.filePath("dataxz.csv");
  writeColumnPairCsv(path, {{"first", "x (mm)", "z", ramp(30), ramp(30) * 0.5},
                            {"second", "t", "counts", ramp(250), ramp(250)}});
  const QStringList lines = csvLines(path);
  ASSERT_EQ(lines.size(), 252);
  EXPECT_EQ(lines[0], "first,,second,");
  EXPECT_EQ(lines[1], "x (mm),z,t,counts");
  EXPECT_EQ(lines[2], "0.0,0.0,0.0,0.0");
  EXPECT_EQ(lines[3], "1.0,0.5,1.0,1.0");
  EXPECT_EQ(lines[31], "29.0,14.5,29.0,29.0");
  EXPECT_EQ(lines[32], "nan,nan,30.0,30.0");
  EXPECT_EQ(lines[251], "nan,nan,249.0,249.0");
}

TEST(ColumnPairCsv, AtLeastHundredRowsAndPythonNumberText) {
  QTemporaryDir dir;
  const QString path = dir.filePath("datafit.csv");
  Eigen::ArrayXd x(4), y(4);
  x << 1e-05, 2.5e+16, std::numeric_limits<double>::infinity(), 0.1;
  y << std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity(), 2, -0.0;
  writeColumnPairCsv(path, {{std::nullopt, "x", "y", x, y}});
  const QStringList lines = csvLines(path);
  ASSERT_EQ(lines.size(), 102);
  EXPECT_EQ(lines[0], "nan,");
  EXPECT_EQ(lines[2], "1e-05,nan");
  EXPECT_EQ(lines[3], "2.5e+16,-inf");
  EXPECT_EQ(lines[4], "inf,2.0");
  EXPECT_EQ(lines[5], "0.1,-0.0");
  EXPECT_EQ(lines[101], "nan,nan");

  writeColumnPairCsv(path, {{"a", "x", "y", ramp(3), ramp(3)}}, 150);
  EXPECT_EQ(csvLines(path).size(), 152);
}

TEST(ColumnPairCsv, CellsWithSeparatorsAreQuotedAndTextIsUtf8) {
  QTemporaryDir dir;
  const QString path = dir.filePath("dataleft.csv");
  writeColumnPairCsv(path, {{"run 1.csv     /data, 2024     /xy", "say \"x\"", "line\nbreak",
                             ramp(1), ramp(1)},
                            {"Grüße µm", "x", "y", ramp(1), ramp(1)}});
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray text = f.readAll();
  EXPECT_TRUE(text.startsWith("\"run 1.csv     /data, 2024     /xy\",,Grüße µm,\n"
                              "\"say \"\"x\"\"\",\"line\nbreak\",x,y\n0.0,0.0,0.0,0.0\n"))
      << text.left(200).toStdString();
}

// A table far larger than the writer's buffer, with pairs over the same x (shared, equal copies,
// equal length but other values, shorter), gives the bytes of cell-by-cell pyRepr text.
TEST(ColumnPairCsv, LargeTablesWithSharedAxesGiveTheSameBytes) {
  const int n = 90000;
  Eigen::ArrayXd x = Eigen::ArrayXd::LinSpaced(n, -3, 7e5), y = (x * 1.37).sin() * 1e-7;
  x[17] = std::numeric_limits<double>::quiet_NaN();
  x[18] = -0.0;
  Eigen::ArrayXd other = x;
  other[n - 1] += 1;
  Eigen::ArrayXd shortX = x.head(n / 3), shortY = y.head(n / 3) + 1e300;
  const std::vector<ColumnPair> pairs = {{"a", "x", "y", x, y},          {"b", "x", "y", x, y * y},
                                         {"c", "x", "y", other, y + 2},   {"d", "x", "y", shortX, shortY},
                                         {"e", "x", "y", shortX, shortX}, {"f", "x", "y", x, -y}};
  QTemporaryDir dir;
  const QString path = dir.filePath("dataFFT.csv");
  writeColumnPairCsv(path, pairs);
  std::string expected = "a,,b,,c,,d,,e,,f,\nx,y,x,y,x,y,x,y,x,y,x,y\n";
  auto cell = [](const Eigen::ArrayXd& a, int r) { return r < a.size() ? pyRepr(a[r]) : std::string("nan"); };
  for (int r = 0; r < n; ++r) {
    for (size_t i = 0; i < pairs.size(); ++i) {
      if (i) expected += ',';
      expected += cell(pairs[i].x, r) + ',' + cell(pairs[i].y, r);
    }
    expected += '\n';
  }
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray got = f.readAll();
  ASSERT_EQ(size_t(got.size()), expected.size());
  EXPECT_TRUE(got.toStdString() == expected);
}

TEST(ColumnPairCsv, RefusesNothingToWriteAndKeepsTheOldFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath("datayz.csv");
  writeColumnPairCsv(path, {{"a", "x", "y", ramp(2), ramp(2)}});
  const QStringList before = csvLines(path);
  EXPECT_THROW(writeColumnPairCsv(path, {}), Error);
  EXPECT_THROW(writeColumnPairCsv(path, {{"a", "x", "y", ramp(2), ramp(120)}}), Error);
  EXPECT_THROW(writeColumnPairCsv(dir.filePath("no/such.csv"), {{"a", "x", "y", ramp(2), ramp(2)}}),
               Error);
  EXPECT_EQ(csvLines(path), before);
}

// A file is written over in place: a shorter table leaves nothing of the longer one behind, and
// a longer one after it is whole.
TEST(ColumnPairCsv, ATableWrittenOverAnotherReplacesItWhole) {
  QTemporaryDir dir;
  const QString path = dir.filePath("dataFFT.csv"), fresh = dir.filePath("fresh.csv");
  auto bytes = [](const QString& p) {
    QFile f(p);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  const std::vector<ColumnPair> longTable = {{"a", "x", "y", ramp(30000) * 0.37, ramp(30000).sin()}};
  const std::vector<ColumnPair> shortTable = {{"b", "x", "y", ramp(3), ramp(3)}};
  writeColumnPairCsv(path, longTable);
  writeColumnPairCsv(path, shortTable);
  writeColumnPairCsv(fresh, shortTable);
  EXPECT_EQ(bytes(path), bytes(fresh));
  EXPECT_EQ(csvLines(path).size(), 102);
  writeColumnPairCsv(path, longTable);
  writeColumnPairCsv(fresh, longTable);
  EXPECT_EQ(bytes(path), bytes(fresh));
  EXPECT_EQ(csvLines(path).size(), 30002);
}
