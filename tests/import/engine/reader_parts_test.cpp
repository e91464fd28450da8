// A large file is read by several threads, a part each: the table must be the one a single
// thread reads, to the byte, whatever lies at the seams of the parts.
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "import/csv_split.h"
#include "import/reader.h"

using namespace kv;

namespace {

// A map as instruments write it: an x row after a corner, then y and the values of each row.
std::string mapText(int rows, int cols, const std::string& corner, const char* delim, const char* eol, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s = corner;
  char cell[32];
  for (int c = 0; c < cols; ++c) {
    std::snprintf(cell, sizeof cell, "%s%d", delim, 400 + c);
    s += cell;
  }
  s += eol;
  for (int r = 0; r < rows; ++r) {
    std::snprintf(cell, sizeof cell, "%d.25", r);
    s += cell;
    for (int c = 0; c < cols; ++c) {
      const unsigned v = rng();
      std::snprintf(cell, sizeof cell, "%s%s%u.%u", delim, v % 7 == 0 ? "-" : "", v % 1000, v % 997);
      s += cell;
    }
    s += eol;
  }
  return s;
}

void expectSameTable(const NumberTable& a, const NumberTable& b, const std::string& what) {
  ASSERT_EQ(a.values.rows(), b.values.rows()) << what;
  ASSERT_EQ(a.values.cols(), b.values.cols()) << what;
  EXPECT_EQ(std::memcmp(a.values.data(), b.values.data(), size_t(a.values.size()) * sizeof(double)), 0) << what;
  EXPECT_EQ(a.droppedRows, b.droppedRows) << what;
  EXPECT_EQ(a.unclosedQuote, b.unclosedQuote) << what;
}

}  // namespace

TEST(ReaderParts, SeveralThreadsReadTheTableOneThreadReads) {
  QTemporaryDir dir;
  const std::string map = mapText(300, 40, "nm/ps", ",", "\n", 1);
  struct Case {
    const char* name;
    std::string text;
    Delimiter delim = Delimiter::Comma;
  };
  std::string withTexts = map, shortRows = map, titles;
  // Text cells in the middle leave fewer numbers than cells; short rows are dropped.
  for (size_t at = 5000; at < withTexts.size(); at += 7919) withTexts.replace(at, 1, "x");
  for (size_t at = 3000; at < shortRows.size(); at += 6007) shortRows.insert(at, "\n");
  for (int k = 0; k < 3000; ++k) titles += "Run notes, line " + std::to_string(k) + "\n";
  // Every row led by a label: only the first one's is the corner.
  std::string labelled;
  for (size_t b = 0, e; b < map.size(); b = e + 1) {
    e = map.find('\n', b);
    labelled += "row" + map.substr(b, e - b + 1);
  }
  const Case cases[] = {
      {"text corner", map},
      {"empty corner", mapText(300, 40, "", ",", "\n", 2)},
      {"number corner", mapText(300, 40, "0", ",", "\n", 3)},
      {"CR LF line ends", mapText(300, 40, "t", ",", "\r\n", 4)},
      {"tabs", mapText(300, 40, "t", "\t", "\n", 5), Delimiter::Tab},
      {"blanks", mapText(300, 40, "  t", "  ", " \n", 6), Delimiter::Space},
      {"byte-order mark", "\xEF\xBB\xBF" + mapText(300, 40, "", ",", "\n", 7)},
      {"no line end at the end", mapText(300, 40, "t", ",", "\n", 8) + "9,1,2"},
      {"text cells", withTexts},
      {"rows of other length", shortRows},
      {"labelled rows", labelled},
      {"title lines longer than the head", titles + map},
      {"a quoted line end", "\"a\nb\"," + map},
      {"lone CR line ends", mapText(300, 40, "t", ",", "\r", 9)},
  };
  const size_t whole = size_t(1) << 40;
  for (const Case& c : cases) {
    const QString path = dir.filePath(QStringLiteral("map.csv"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(c.text.data(), qint64(c.text.size()));
    f.close();
    for (bool corner : {false, true}) {
      const NumberTable one = csv::readNumbers(path, c.delim, csv::kPiece, corner, whole);
      for (size_t part : {size_t(997), size_t(4096), size_t(30000)})
        for (size_t piece : {size_t(61), csv::kPiece})
          expectSameTable(csv::readNumbers(path, c.delim, piece, corner, part), one,
                          std::string(c.name) + (corner ? ", corner rule" : "") + ", parts of " + std::to_string(part) +
                              ", pieces of " + std::to_string(piece));
    }
  }
}
