/*
 * Tests the text import from raw bytes to data sets. parseDelimitedText splits bytes into text
 * cells, and nonfloatRemover cleans such a table down to numbers. parseNumberTable is a fast path
 * that must give the same numbers, dropped-row count and unclosed-quote flag. readNumberTable
 * reads the same table from a file in pieces and parts. readFile and readFolder then apply an
 * ImportLayout to choose x, y and z by orientation and start position. Most tests write grids
 * whose cell (r, c) holds 10 r + c, so expected runs can be written with rowRun and colRun.
 */
#include <charconv>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "common/errors.h"
#include "common/number_text.h"
#include "import/mac_roman.h"
#include "import/reader.h"

using namespace kv;

// Lets gtest print a QString in failure messages as quoted text.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using Vec = std::vector<double>;

// Copies an Eigen array into a std::vector, so EXPECT_EQ can compare it with a braced list and
// print both sides.
Vec vec(const Eigen::ArrayXd& a) { return Vec(a.data(), a.data() + a.size()); }

// Unpacks a row-major table row by row into nested vectors, so tables compare by shape and by
// value. A table with no rows gives an empty vector.
std::vector<Vec> rowsOf(const RowMajorArray& m) {
  std::vector<Vec> out;
  for (Eigen::Index r = 0; r < m.rows(); ++r) {
    Vec row;
    for (Eigen::Index c = 0; c < m.cols(); ++c) row.push_back(m(r, c));
    out.push_back(row);
  }
  return out;
}

// T(r, c) = 10 r + c, 1-based, as comma-separated text of R rows and C columns.
QByteArray gridText(int rows, int cols, const char* delim = ",") {
  // For example, gridText(2, 3) gives "11,12,13\n21,22,23\n". Every row ends with a line end, the
  // last one included.
  QByteArray out;
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= cols; ++c) {
      if (c > 1) out += delim;
      out += QByteArray::number(10 * r + c);
    }
    out += "\n";
  }
  return out;
}

// Row r from column c to column cols, as gridText writes it: rowRun(2, 2, 5) is 22, 23, 24, 25.
Vec rowRun(int r, int c, int cols) {
  Vec v;
  for (int i = c; i <= cols; ++i) v.push_back(10 * r + i);
  return v;
}
// Column c from row r down to row rows: colRun(1, 2, 4) is 21, 31, 41.
Vec colRun(int c, int r, int rows) {
  Vec v;
  for (int i = r; i <= rows; ++i) v.push_back(10 * i + c);
  return v;
}
Vec reversed(Vec v) {
  std::reverse(v.begin(), v.end());
  return v;
}

// Owns one temporary directory per test. The directory and every file written into it are removed
// when the Files object is destroyed, so files stay readable for the whole test.
class Files {
 public:
  // Creates any subfolders the relative path names, then writes the bytes, replacing any file of
  // the same name. A failed open is recorded as a test failure, but the path is still returned.
  // The file closes when f leaves scope, so its bytes are on disk before a reader opens the
  // returned path.
  QString write(const QString& rel, const QByteArray& bytes) {
    const QString path = dir_.filePath(rel);
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }
  // An empty relative path gives the directory itself.
  QString path(const QString& rel = {}) const { return rel.isEmpty() ? dir_.path() : dir_.filePath(rel); }

 private:
  QTemporaryDir dir_;
};

// Every layout carries the preset name P, which becomes the last part of each data set key. The
// optional edit is applied after that, so each case changes only the fields it names.
ImportLayout layout(std::function<void(ImportLayout&)> edit = {}) {
  ImportLayout l;
  l.presetName = QStringLiteral("P");
  if (edit) edit(l);
  return l;
}

// Runs f and returns the message of the kv::Error it throws, or an empty string if nothing is
// thrown. This lets expected messages be compared as plain strings. Other exception types pass
// straight through.
QString errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return QString::fromStdString(e.what());
  }
  return {};
}

}  // namespace

TEST(MacRoman, DecodesHighBytesByTable) {
  // Bytes from 0x80 up are mapped through the Mac Roman table, and plain ASCII comes through
  // unchanged.
  EXPECT_EQ(decodeMacRoman(QByteArray("a\x80\xCA\xDB\xF0\xFF", 6)), QString::fromUtf16(u"a\u00C4\u00A0\u20AC\uF8FF\u02C7"));
  EXPECT_EQ(decodeMacRoman(QByteArray("$E_g$ 1,2")), QStringLiteral("$E_g$ 1,2"));
}

TEST(DelimitedText, SplitsByCsvRules) {
  struct Case {
    QByteArray text;
    Delimiter delim;
    TextTable rows;
    bool unclosed;
  };
  // The cases fix these CSV rules. CR LF, a lone CR and LF each end a row, and blank lines give
  // empty rows. A quote opens a quoted cell only at the very start of a cell; inside it, a doubled
  // quote is one quote, and text after the closing quote joins the cell. A trailing delimiter adds
  // an empty cell, and two blanks under Space give an empty cell between them. A leading
  // byte-order mark is dropped. A quote that never closes takes the rest of the text into its cell
  // and sets the flag.
  const std::vector<Case> cases = {
      {"1,2\r\n3,4\r5,6\n", Delimiter::Comma, {{"1", "2"}, {"3", "4"}, {"5", "6"}}, false},
      {"\"1,5\",2", Delimiter::Comma, {{"1,5", "2"}}, false},
      {"a\"b,1", Delimiter::Comma, {{"a\"b", "1"}}, false},
      {"\"a\"\"b\",c", Delimiter::Comma, {{"a\"b", "c"}}, false},
      {"\"x\ny\",1\n", Delimiter::Comma, {{"x\ny", "1"}}, false},
      {"\"ab\"cd,1", Delimiter::Comma, {{"abcd", "1"}}, false},
      {" \"1\",2", Delimiter::Comma, {{" \"1\"", "2"}}, false},
      {"\n\n1", Delimiter::Comma, {{}, {}, {"1"}}, false},
      {"1,\r\n\r\n2", Delimiter::Comma, {{"1", ""}, {}, {"2"}}, false},
      {"1,2,", Delimiter::Comma, {{"1", "2", ""}}, false},
      {"1,\"2\n3,4", Delimiter::Comma, {{"1", "2\n3,4"}}, true},
      {"1  2\n", Delimiter::Space, {{"1", "", "2"}}, false},
      {"1\t2,5\n", Delimiter::Tab, {{"1", "2,5"}}, false},
      {"\xEF\xBB\xBF" "1,2", Delimiter::Comma, {{"1", "2"}}, false},
      {"\x80,1", Delimiter::Comma, {{QString(QChar(0xC4)), "1"}}, false},
  };
  for (const Case& c : cases) {
    // Starts false, so a case that expects false fails only if the parser sets the flag.
    bool unclosed = false;
    EXPECT_EQ(parseDelimitedText(c.text, c.delim, &unclosed), c.rows) << c.text.toStdString();
    EXPECT_EQ(unclosed, c.unclosed) << c.text.toStdString();
  }
}

TEST(NonfloatRemover, CleansInThreePasses) {
  struct Case {
    QByteArray text;
    Delimiter delim;
    std::vector<Vec> rows;
    int dropped;
  };
  // INFINITY gives the expected infinities. Expected NaN cells are checked with isnan further
  // down, because NaN never equals itself.
  const double inf = INFINITY;
  // Rows with no number vanish, a leading label column goes, and a row with an empty cell is
  // dropped and counted. In the quoted-comma case, "1,5" is one cell that is not a number, so the
  // first row is short and is dropped. The last case has two rows of two cells and two rows of
  // one, a tie, so the length met first (two) wins and 2 rows are dropped.
  const std::vector<Case> cases = {
      {"time,signal\n1,2\n3,4\n", Delimiter::Comma, {{1, 2}, {3, 4}}, 0},            // header vanishes
      {"A,1,2\nB,3,4\n", Delimiter::Comma, {{1, 2}, {3, 4}}, 0},                      // label column goes
      {"1,2,3\n1,,3\n4,5,6\n", Delimiter::Comma, {{1, 2, 3}, {4, 5, 6}}, 1},          // gap drops the row
      {"1    2  3\n4 5 6\n", Delimiter::Space, {{1, 2, 3}, {4, 5, 6}}, 0},             // repeated blanks
      {"1, 2.5\n", Delimiter::Comma, {{1, 2.5}}, 0},                                  // blank after comma
      {"\"1,5\",7\n8,9\n6,5\n", Delimiter::Comma, {{8, 9}, {6, 5}}, 1},                            // quoted comma
      {"\"1.5\",+7\n", Delimiter::Comma, {{1.5, 7}}, 0},                              // quoted number
      {"nan,inf,-Infinity\n", Delimiter::Comma, {{NAN, inf, -inf}}, 0},
      {"1_000,.5,5.,1e3,1E-2\n", Delimiter::Comma, {{1000, 0.5, 5, 1000, 0.01}}, 0},
      {"1__0,1e,0x1,1d5,nan(1),--1,9\n", Delimiter::Comma, {{9}}, 0},               // not numbers
      {"\xCA" "1\xCA,2\r\n", Delimiter::Comma, {{1, 2}}, 0},                          // no-break space
      {"\xEF\xBB\xBF" "1,2\n3,4\n", Delimiter::Comma, {{1, 2}, {3, 4}}, 0},           // byte-order mark
      {"1,2\n3\n4,5\n6\n", Delimiter::Comma, {{1, 2}, {4, 5}}, 2},                                  // tie: first met
  };
  for (const Case& c : cases) {
    // The file name appears only in error messages, as the loop below checks.
    const NumberTable nt = parseNumberTable(c.text, c.delim, QStringLiteral("f.csv"));
    const auto got = rowsOf(nt.values);
    ASSERT_EQ(got.size(), c.rows.size()) << c.text.toStdString();
    for (size_t r = 0; r < got.size(); ++r) {
      ASSERT_EQ(got[r].size(), c.rows[r].size()) << c.text.toStdString();
      for (size_t i = 0; i < got[r].size(); ++i)
        if (std::isnan(c.rows[r][i])) EXPECT_TRUE(std::isnan(got[r][i]));
        else EXPECT_EQ(got[r][i], c.rows[r][i]) << c.text.toStdString();
    }
    EXPECT_EQ(nt.droppedRows, c.dropped) << c.text.toStdString();
  }
  // Input with no number at all must fail in both entry points: empty text, text-only cells, and
  // blank lines alone. The fast path's message names the file.
  for (const char* bad : {"", "a,b\nc,d\n", "\n\n"}) {
    EXPECT_EQ(errorOf([&] { parseNumberTable(bad, Delimiter::Comma, QStringLiteral("e.csv")); }),
              QStringLiteral("No numbers in e.csv"));
    TextTable t = parseDelimitedText(bad, Delimiter::Comma);
    EXPECT_THROW(nonfloatRemover(t), Error);
  }
}

// The number fast path must agree with the text table cleaned by nonfloatRemover.
TEST(NonfloatRemover, FastPathAgreesWithTextPath) {
  // The alphabet holds digits, point, signs, e, underscore, a blank, a tab, three commas, a quote,
  // CR, two LFs, the letters a and n, and two high bytes. Random texts drawn from it therefore hit
  // quoting, line ends and almost-numbers.
  const char alphabet[] = "0123456789.-+e_ ,,,\t\"\r\n\nan\xCA\x80";
  // A fixed seed makes a failing text come back on every run.
  std::mt19937 rng(7);
  Files files;
  for (int round = 0; round < 4000; ++round) {
    QByteArray text;
    // Each text is 1 to 60 characters long. sizeof alphabet - 1 leaves out the terminating null.
    const int n = 1 + static_cast<int>(rng() % 60);
    for (int i = 0; i < n; ++i) text += alphabet[rng() % (sizeof alphabet - 1)];
    for (Delimiter d : {Delimiter::Comma, Delimiter::Space, Delimiter::Tab}) {
      bool unclosed = false;
      TextTable t = parseDelimitedText(text, d, &unclosed);
      int dropped = 0;
      bool textFailed = false;
      try {
        // nonfloatRemover cleans t in place and reports the rows it dropped. Afterwards t holds
        // only the kept cells, which the final loop compares one by one with the fast path.
        nonfloatRemover(t, &dropped);
      } catch (const Error&) {
        textFailed = true;
      }
      NumberTable nt;
      bool fastFailed = false;
      try {
        nt = parseNumberTable(text, d, QStringLiteral("f"));
      } catch (const Error&) {
        fastFailed = true;
      }
      // Both paths must agree on whether the text fails. When both fail, there is nothing left to
      // compare.
      ASSERT_EQ(fastFailed, textFailed) << text.toStdString();
      if (textFailed) continue;
      ASSERT_EQ(nt.values.rows(), t.size()) << text.toStdString();
      ASSERT_EQ(nt.droppedRows, dropped);
      ASSERT_EQ(nt.unclosedQuote, unclosed);
      // Read from a file in pieces as small as one byte, by one thread or by several a few bytes
      // each, the seams change nothing.
      if (round % 8 == 0) {
        const QString path = files.write(QStringLiteral("fuzz.txt"), text);
        for (size_t piece : {1, 2, 3, 7})
          for (size_t part : {size_t(1) << 20, size_t(3)}) {
          const NumberTable inPieces = readNumberTable(path, d, piece, part);
          ASSERT_EQ(rowsOf(inPieces.values).size(), rowsOf(nt.values).size()) << text.toStdString() << piece;
          ASSERT_EQ(inPieces.values.cols(), nt.values.cols()) << text.toStdString() << piece;
          for (Eigen::Index k = 0; k < nt.values.size(); ++k) {
            const double a = nt.values.data()[k], b = inPieces.values.data()[k];
            // Values must match bit for bit, except that any two NaNs count as equal.
            ASSERT_TRUE((std::isnan(a) && std::isnan(b)) || a == b) << text.toStdString() << piece;
          }
          ASSERT_EQ(inPieces.droppedRows, nt.droppedRows) << text.toStdString() << piece;
          ASSERT_EQ(inPieces.unclosedQuote, nt.unclosedQuote) << text.toStdString() << piece;
          }
      }
      for (qsizetype r = 0; r < t.size(); ++r) {
        ASSERT_EQ(nt.values.cols(), t[r].size());
        for (qsizetype c = 0; c < t[r].size(); ++c) {
          // The expected value comes from re-parsing each kept cell, trimmed and with no-break
          // spaces turned into blanks. It is dereferenced without a check because only cells that
          // passed the cleaning remain in t.
          const double want = *pyFloat(t[r][c].trimmed().replace(QChar(0xA0), QLatin1Char(' ')).trimmed());
          const double got = nt.values(r, c);
          ASSERT_TRUE((std::isnan(want) && std::isnan(got)) || want == got) << text.toStdString();
        }
      }
    }
  }
}

// Every decimal cell reads as the double nearest to it, as the standard library's exact parser
// has it; the short cells instruments write take a path of their own.
TEST(NonfloatRemover, DecimalsReadToTheNearestDouble) {
  // Cells have 1 to 21 digits, a minus sign in a quarter of cases, and a point that may also come
  // before the first digit or after the last. That is more digits than a double holds, so rounding
  // is tested.
  std::mt19937_64 rng(11);
  QByteArray text;
  std::vector<std::string> cells;
  for (int k = 0; k < 20000; ++k) {
    std::string c = rng() % 4 == 0 ? "-" : "";
    const int digits = 1 + int(rng() % 21);
    const int dot = int(rng() % (digits + 2)) - 1;  // -1: no point
    for (int i = 0; i < digits; ++i) {
      // dot = -1 never matches i, so the cell has no point. dot = 0 puts the point before the
      // first digit, as in .5.
      if (i == dot) c += '.';
      c += char('0' + rng() % 10);
    }
    // dot == digits puts the point after the last digit, as in 5.
    if (dot == digits) c += '.';
    cells.push_back(c);
    // Every tenth cell ends a row, so 20000 cells form 2000 rows of 10. Cells are compared in
    // storage order, which for this row-major table is file order.
    text += QByteArray::fromStdString(c) + (k % 10 == 9 ? "\n" : ",");
  }
  const NumberTable nt = parseNumberTable(text, Delimiter::Comma, QStringLiteral("d.csv"));
  ASSERT_EQ(size_t(nt.values.size()), cells.size());
  for (size_t k = 0; k < cells.size(); ++k) {
    double want = 0;
    // std::from_chars gives the correctly rounded double, which is the reference each cell must
    // match exactly.
    std::from_chars(cells[k].data(), cells[k].data() + cells[k].size(), want);
    // The sign bit is checked on its own because -0 == 0, so a cell such as -0.0 read as +0 would
    // otherwise pass.
    EXPECT_EQ(std::signbit(nt.values.data()[k]), std::signbit(want)) << cells[k];
    EXPECT_EQ(nt.values.data()[k], want) << cells[k];
  }
}

// Seams of the pieces a file is read in, at every position of texts that have something to lose
// there: a CR LF pair, a quoted line end, a byte-order mark, a number's digits.
TEST(Reader, PiecesOfEverySizeGiveTheWholeTextsTable) {
  Files files;
  const std::pair<QByteArray, Delimiter> texts[] = {
      {"1,2\r\n3,4\r\n\r\n5,6\r\n", Delimiter::Comma},
      {"\"a\nb\",1,2\n3,4,5\n\"x\"\"\r\ny\",6,7\n", Delimiter::Comma},
      {"\xEF\xBB\xBF" "12.5,-0.25\n1e3,1_0\n", Delimiter::Comma},
      {"1 2  3\n 4 5 6 \n7\t8 9\n", Delimiter::Space}};
  for (const auto& [text, d] : texts) {
      // The table parsed from memory in one go is the reference for every piece size.
      const NumberTable whole = parseNumberTable(text, d, QStringLiteral("t"));
      const QString path = files.write(QStringLiteral("t.csv"), text);
      // Piece sizes run from 1 byte up to one more than the text length. This tries every seam
      // position and also a single piece that holds the whole file.
      for (size_t piece = 1; piece <= size_t(text.size()) + 1; ++piece) {
        const NumberTable nt = readNumberTable(path, d, piece);
        EXPECT_EQ(rowsOf(nt.values), rowsOf(whole.values)) << text.toStdString() << " piece " << piece;
        EXPECT_EQ(nt.droppedRows, whole.droppedRows) << text.toStdString() << " piece " << piece;
      }
    }
}

// In the map layouts the corner cell where the x row and the y column meet is no part of the
// cleaning: a title there, or nothing, leaves the x row its numbers and drops no row.
TEST(Reader, MapCornerCellTakesNoPartInTheCleaning) {
  Files files;
  // x runs along row 1 from column 2, y runs down column 1 from row 2, and z starts at row 2,
  // column 2. Transposed swaps x and y between row and column, which leaves the corner at row 1,
  // column 1 in both.
  auto mapLayout = [](Delimiter d, bool transposed) {
    return layout([=](ImportLayout& l) {
      l.mode = DataMode::XYZ;
      l.delimiter = d;
      l.xOrient = Orient::Row, l.rowXst = "1", l.colXst = "2";
      l.yOrient = Orient::Col, l.rowYst = "2", l.colYst = "1";
      if (transposed) {
        l.xOrient = Orient::Col, l.rowXst = "2", l.colXst = "1";
        l.yOrient = Orient::Row, l.rowYst = "1", l.colYst = "2";
      }
      l.rowZst = l.colZst = "2";
    });
  };
  struct Case {
    const char* name;
    QByteArray text;
    Delimiter delim;
    bool transposed;
  };
  // Each file holds x 400, 500, y 1, 2 and z = 10 y + (x - 400) / 100 with rows following y.
  const Case cases[] = {
      {"text corner", "Wavelength/Time,400,500\n1,10,11\n2,20,21\n", Delimiter::Comma, false},
      {"empty corner", ",400,500\n1,10,11\n2,20,21\n", Delimiter::Comma, false},
      {"number in the corner", "0,400,500\n1,10,11\n2,20,21\n", Delimiter::Comma, false},
      {"quoted corner", "\"Time, s\",400,500\r\n1,10,11\r\n2,20,21\r\n", Delimiter::Comma, false},
      {"title line first", "Run 7\nnm/ps,400,500\n1,10,11\n2,20,21\n", Delimiter::Comma, false},
      {"tab", "t\t400\t500\n1\t10\t11\n2\t20\t21\n", Delimiter::Tab, false},
      {"space", "  Wavelength   400  500\n 1 10 11\n 2 20 21\n", Delimiter::Space, false},
      {"x down the first column", "Time/Wavelength,1,2\n400,10,20\n500,11,21\n", Delimiter::Comma, true},
  };
  // Whatever the corner holds, whatever the delimiter, and even with a title line above, each case
  // must give the same t, w and z block, and no warning.
  for (const Case& c : cases) {
    const QString path = files.write(QStringLiteral("map.csv"), c.text);
    const ReadResult r = readFile(mapLayout(c.delim, c.transposed), path);
    ASSERT_EQ(r.data.size(), 1u) << c.name;
    const DataSet& s = r.data.begin()->second;
    // In map mode the x values land in t, the y values in w, and the z block in d.
    EXPECT_EQ(vec(s.t), (Vec{400, 500})) << c.name;
    EXPECT_EQ(vec(s.w), (Vec{1, 2})) << c.name;
    EXPECT_EQ(rowsOf(s.d), (std::vector<Vec>{{10, 11}, {20, 21}})) << c.name;
    EXPECT_TRUE(r.warnings.isEmpty()) << c.name << ": " << r.warnings.join("; ").toStdString();
  }
  // Elsewhere a text cell is cleaned away as before: here x is generated, so there is no corner.
  const QString path = files.write(QStringLiteral("map.csv"), cases[0].text);
  ImportLayout generated = mapLayout(Delimiter::Comma, false);
  generated.xOrient = Orient::None;
  generated.xRule = "z-col";
  // Here the corner's text cell is cleaned away, leaving its row one cell short, so that row is
  // dropped and counted. y then starts at the second row of what remains, 2,20,21, so w is just 2.
  const ReadResult r = readFile(generated, path);
  EXPECT_EQ(r.warnings, QStringList{"Rows of other length dropped: 1 (map.csv)"});
  EXPECT_EQ(vec(r.data.begin()->second.w), (Vec{2}));
}

struct XYCase {
  const char* name;
  std::function<void(ImportLayout&)> edit;
  Vec x, y;
};

TEST(Reader, CurvesInEveryOrientation) {
  Files files;
  const QString path = files.write(QStringLiteral("grid.csv"), gridText(4, 5));
  // With no edit, x is column 1 and y is column 2, both from row 1. Each case changes that and
  // names the x and y it expects from the 4 x 5 grid.
  const std::vector<XYCase> cases = {
      {"col/col", [](ImportLayout&) {}, colRun(1, 1, 4), colRun(2, 1, 4)},
      {"row/row",
       [](ImportLayout& l) {
         // Both along rows: x keeps the default start, and y is row 2 from column 1.
         l.xOrient = l.yOrient = Orient::Row;
         l.rowYst = "2";
         l.colYst = "1";
       },
       rowRun(1, 1, 5), rowRun(2, 1, 5)},
      {"row/col", [](ImportLayout& l) { l.xOrient = Orient::Row, l.colXst = "2", l.colYst = "1"; }, rowRun(1, 2, 5),
       colRun(1, 1, 4)},
      {"col/row",
       [](ImportLayout& l) {
         // x down column 1 gives 4 values, and y along row 3 from column 2 gives 22 to 25, also 4.
         // The lengths must match, as the Failures test shows.
         l.yOrient = Orient::Row;
         l.rowYst = "3";
         l.colYst = "2.7";  // truncated to 2
       },
       colRun(1, 1, 4), rowRun(3, 2, 5)},
      {"starts below the top", [](ImportLayout& l) { l.rowXst = l.rowYst = "2"; }, colRun(1, 2, 4), colRun(2, 2, 4)},
      {"generated x", [](ImportLayout& l) { l.xOrient = Orient::None, l.coefx = "0.5"; }, {0.5, 1, 1.5, 2},
       colRun(2, 1, 4)},
      {"generated y", [](ImportLayout& l) { l.yOrient = Orient::None, l.coefy = "2"; }, colRun(1, 1, 4), {2, 4, 6, 8}},
      {"generated y of a row",
       [](ImportLayout& l) { l.xOrient = Orient::Row, l.yOrient = Orient::None, l.coefy = "1"; }, rowRun(1, 1, 5),
       {1, 2, 3, 4, 5}},
      {"flip", [](ImportLayout& l) { l.flip = true; }, reversed(colRun(1, 1, 4)), reversed(colRun(2, 1, 4))},
      {"flip generated", [](ImportLayout& l) { l.xOrient = Orient::None, l.flip = true; }, {4, 3, 2, 1},
       reversed(colRun(2, 1, 4))},
  };
  for (const XYCase& c : cases) {
    // A single curve read also returns the cleaned table, 4 x 5 here, beside its one data set.
    const ReadResult r = readFile(layout(c.edit), path);
    ASSERT_EQ(r.data.size(), 1u) << c.name;
    const DataSet& s = r.data.begin()->second;
    EXPECT_FALSE(s.isMap());
    EXPECT_EQ(vec(s.x), c.x) << c.name;
    EXPECT_EQ(vec(s.y), c.y) << c.name;
    ASSERT_EQ(r.tables.size(), 1u);
    EXPECT_EQ(r.tables[0].rows(), 4);
    EXPECT_EQ(r.tables[0].cols(), 5);
  }
}

TEST(Reader, MapsInEveryOrientation) {
  Files files;
  const QString path = files.write(QStringLiteral("map.csv"), gridText(4, 5));
  // The z block from row 2, column 2: rows follow the file's rows 2-4, columns 2-5.
  const std::vector<Vec> block = {rowRun(2, 2, 5), rowRun(3, 2, 5), rowRun(4, 2, 5)};
  // blockT is block transposed, 4 rows of 3, which is the shape a layout with x down a column
  // gives.
  std::vector<Vec> blockT(4, Vec(3));
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) blockT[j][i] = block[i][j];
  std::vector<Vec> blockFlipped;
  // Flipping a map reverses the row order and also each row.
  for (auto it = block.rbegin(); it != block.rend(); ++it) blockFlipped.push_back(reversed(*it));

  // The same map layout as in the corner test, with the case's edit applied last so it can
  // override any field.
  auto mapLayout = [](std::function<void(ImportLayout&)> more) {
    return layout([more](ImportLayout& l) {
      l.mode = DataMode::XYZ;
      l.xOrient = Orient::Row, l.rowXst = "1", l.colXst = "2";
      l.yOrient = Orient::Col, l.rowYst = "2", l.colYst = "1";
      l.rowZst = l.colZst = "2";
      if (more) more(l);
    });
  };
  struct Case {
    const char* name;
    std::function<void(ImportLayout&)> edit;
    Vec t, w;
    std::vector<Vec> d;
  };
  const std::vector<Case> cases = {
      {"x row, y col", {}, rowRun(1, 2, 5), colRun(1, 2, 4), block},
      {"flip", [](ImportLayout& l) { l.flip = true; }, reversed(rowRun(1, 2, 5)), reversed(colRun(1, 2, 4)),
       blockFlipped},
      {"x col, y row: transposed",
       [](ImportLayout& l) {
         l.xOrient = Orient::Col, l.rowXst = "2", l.colXst = "1";
         l.yOrient = Orient::Row, l.rowYst = "1", l.colYst = "2";
       },
       colRun(1, 2, 4), rowRun(1, 2, 5), blockT},
      {"x generated by z-col", [](ImportLayout& l) { l.xOrient = Orient::None, l.xRule = "z-col"; }, {1, 2, 3, 4},
       colRun(1, 2, 4), block},
      {"y generated by z-row",
       [](ImportLayout& l) { l.yOrient = Orient::None, l.yRule = "z-row", l.coefy = "0.5"; }, rowRun(1, 2, 5),
       {0.5, 1, 1.5}, block},
      {"x col, y generated: transposed",
       [](ImportLayout& l) {
         l.xOrient = Orient::Col, l.rowXst = "2", l.colXst = "1";
         // The z-col rule here yields 1 to 4 with step 1, one value per z column (file columns 2
         // to 5), the same as in the untransposed z-col case.
         l.yOrient = Orient::None, l.yRule = "z-col";
       },
       colRun(1, 2, 4), {1, 2, 3, 4}, blockT},
  };
  for (const Case& c : cases) {
    const ReadResult r = readFile(mapLayout(c.edit), path);
    ASSERT_EQ(r.data.size(), 1u) << c.name;
    const DataSet& s = r.data.begin()->second;
    EXPECT_TRUE(s.isMap());
    EXPECT_EQ(vec(s.t), c.t) << c.name;
    EXPECT_EQ(vec(s.w), c.w) << c.name;
    EXPECT_EQ(rowsOf(s.d), c.d) << c.name;
  }
  // The import type is ignored for maps.
  const ReadResult all = readFile(mapLayout([](ImportLayout& l) { l.importType = ImportType::AllYRowsCols; }), path);
  EXPECT_EQ(all.data.size(), 1u);
  EXPECT_TRUE(all.data.begin()->second.isMap());
}

TEST(Reader, AllImportTypes) {
  Files files;
  struct Case {
    const char* name;
    int rows, cols;
    std::function<void(ImportLayout&)> edit;
    QStringList suffixes;
    std::vector<std::pair<Vec, Vec>> sets;
  };
  auto rows = [](ImportLayout& l) { l.xOrient = l.yOrient = Orient::Row; };
  // AllYRowsCols makes one set per y row or column from the y start on, all sharing x and suffixed
  // by the 1-based index; the x row itself counts when y starts there. AllXYPairs takes
  // consecutive pairs, and rowXst = 2 starts at the second pair, rows 3 and 4. With five rows,
  // rowXst = 4 starts past the end and gives nothing instead of the odd-pair error. Mixed
  // orientations give no sets.
  const std::vector<Case> cases = {
      {"y rows", 4, 3,
       [&](ImportLayout& l) { rows(l), l.importType = ImportType::AllYRowsCols, l.rowYst = "2", l.colYst = "1"; },
       {"_2", "_3", "_4"},
       {{rowRun(1, 1, 3), rowRun(2, 1, 3)}, {rowRun(1, 1, 3), rowRun(3, 1, 3)}, {rowRun(1, 1, 3), rowRun(4, 1, 3)}}},
      {"y rows from the x row", 2, 3,
       [&](ImportLayout& l) { rows(l), l.importType = ImportType::AllYRowsCols, l.rowYst = "1", l.colYst = "1"; },
       {"_1", "_2"},
       {{rowRun(1, 1, 3), rowRun(1, 1, 3)}, {rowRun(1, 1, 3), rowRun(2, 1, 3)}}},
      {"y cols", 3, 3, [](ImportLayout& l) { l.importType = ImportType::AllYRowsCols; }, {"_2", "_3"},
       {{colRun(1, 1, 3), colRun(2, 1, 3)}, {colRun(1, 1, 3), colRun(3, 1, 3)}}},
      {"row pairs", 6, 2, [&](ImportLayout& l) { rows(l), l.importType = ImportType::AllXYPairs, l.colYst = "1"; },
       {"_1", "_2", "_3"},
       {{rowRun(1, 1, 2), rowRun(2, 1, 2)}, {rowRun(3, 1, 2), rowRun(4, 1, 2)}, {rowRun(5, 1, 2), rowRun(6, 1, 2)}}},
      {"row pairs from pair 2", 4, 2,
       [&](ImportLayout& l) { rows(l), l.importType = ImportType::AllXYPairs, l.rowXst = "2", l.colYst = "1"; },
       {"_2"}, {{rowRun(3, 1, 2), rowRun(4, 1, 2)}}},
      {"column pairs flipped", 2, 4,
       [](ImportLayout& l) { l.importType = ImportType::AllXYPairs, l.colYst = "1", l.flip = true; }, {"_1", "_2"},
       {{reversed(colRun(1, 1, 2)), reversed(colRun(2, 1, 2))}, {reversed(colRun(3, 1, 2)), reversed(colRun(4, 1, 2))}}},
      {"other orientations make nothing", 4, 4,
       [](ImportLayout& l) { l.importType = ImportType::AllYRowsCols, l.xOrient = Orient::Row; }, {}, {}},
      {"odd rows but no pair taken", 5, 2,
       [&](ImportLayout& l) { rows(l), l.importType = ImportType::AllXYPairs, l.rowXst = "4"; }, {}, {}},
  };
  for (const Case& c : cases) {
    const QString path = files.write(QStringLiteral("s.csv"), gridText(c.rows, c.cols));
    const ReadResult r = readFile(layout(c.edit), path);
    QStringList expectNames;
    for (const QString& s : c.suffixes) expectNames << QStringLiteral("s") + s;
    EXPECT_EQ(r.names, expectNames) << c.name;
    // Reads that make several sets return no raw table, unlike the single curve reads above.
    EXPECT_TRUE(r.tables.empty());
    ASSERT_EQ(r.data.size(), c.sets.size()) << c.name;
    size_t i = 0;
    for (const auto& [key, set] : r.data) {
      // section('/', -1) takes the last part of the temporary directory's path as the folder name,
      // so each key joins set name, folder name and P. Each set's a field repeats its own key.
      EXPECT_EQ(key, dataSetKey(expectNames[static_cast<qsizetype>(i)], files.path().section('/', -1), "P"));
      EXPECT_EQ(set.a, key);
      EXPECT_EQ(vec(set.x), c.sets[i].first) << c.name;
      EXPECT_EQ(vec(set.y), c.sets[i].second) << c.name;
      ++i;
    }
  }
}

TEST(Reader, DelimitersAndSampleFile) {
  Files files;
  const QString tab = files.write(QStringLiteral("t.txt"), gridText(3, 2, "\t"));
  // A header line, runs of blanks, and blanks at the start and end of the last line still give two
  // clean columns under Space. The header row is cleaned away.
  const QString space = files.write(QStringLiteral("s.dat"), "x   y\n11   12\n21  22\n  31 32  \n");
  const ReadResult rt = readFile(layout([](ImportLayout& l) { l.delimiter = Delimiter::Tab; }), tab);
  EXPECT_EQ(vec(rt.data.begin()->second.y), colRun(2, 1, 3));
  const ReadResult rs = readFile(layout([](ImportLayout& l) { l.delimiter = Delimiter::Space; }), space);
  EXPECT_EQ(vec(rs.data.begin()->second.x), colRun(1, 1, 3));
  EXPECT_EQ(vec(rs.data.begin()->second.y), colRun(2, 1, 3));

  // The sample file ignores the positions and orientations, even invalid ones, and in map mode.
  const QString sample = files.write(QStringLiteral("sample.csv"), gridText(3, 4));
  // Values that readFile rejects, such as a start row of abc or none for both x and y, must not
  // matter to readSampleFile.
  const ImportLayout odd = layout([](ImportLayout& l) {
    l.mode = DataMode::XYZ;
    l.xOrient = l.yOrient = Orient::None;
    l.rowXst = "abc";
  });
  const ReadResult r = readSampleFile(odd, sample);
  ASSERT_EQ(r.tables.size(), 1u);
  // The sample's table is exactly the cleaned number table of the same text.
  EXPECT_EQ(rowsOf(r.tables[0]), rowsOf(parseNumberTable(gridText(3, 4), Delimiter::Comma, "x").values));
  // The key shows the separator used in every key: five blanks and a slash between the name, the
  // folder and the preset.
  EXPECT_EQ(r.data.keys(), std::vector<QString>{"Sample Data     /Sample Data Location     /P"});
}

TEST(Reader, KeysOfFolderAndFileReads) {
  Files files;
  files.write(QStringLiteral("run/a.csv"), gridText(2, 2));
  files.write(QStringLiteral("run/B.CSV"), gridText(2, 2));
  files.write(QStringLiteral("run/c.txt"), gridText(2, 2));
  // Only a.csv is read from the folder. B.CSV, with its upper-case extension, and c.txt are both
  // left out.
  const ReadResult folder = readFolder(layout(), files.path("run"));
  EXPECT_EQ(folder.data.keys(), std::vector<QString>{"a     /run     /P"});
  EXPECT_EQ(folder.names, QStringList{"a"});
  EXPECT_EQ(folder.folders, QStringList{"run"});
  // A trailing slash on the folder path does not change the folder name.
  EXPECT_EQ(readFolder(layout(), files.path("run") + "/").folders, QStringList{"run"});

  const QString dotted = files.write(QStringLiteral("runs/run.2.csv"), gridText(2, 2));
  // Only the last extension is cut from the name, so run.2.csv becomes run.2, both for a single
  // file and in a folder.
  EXPECT_EQ(readFile(layout(), dotted).data.keys(), std::vector<QString>{"run.2     /runs     /P"});
  EXPECT_EQ(readFolder(layout(), files.path("runs")).names, QStringList{"run.2"});
  // A file is read whatever its own extension.
  EXPECT_EQ(readFile(layout(), files.path("run/c.txt")).names, QStringList{"c"});

  QDir().mkpath(files.path("empty"));
  const ReadResult none = readFolder(layout(), files.path("empty"));
  // An empty folder gives an empty result, not an error.
  EXPECT_TRUE(none.data.empty() && none.names.isEmpty() && none.tables.empty());

  // A second read merged in keeps one entry per key, holding the newer data set.
  DataDict d = folder.data;
  // This extra key is missing from the second read and must survive the merge.
  d["other"] = DataSet{};
  DataDict again = readFolder(layout([](ImportLayout& l) { l.flip = true; }), files.path("run")).data;
  // The shared key must end up holding the flipped x from the second read. The key count must stay
  // at two.
  mergeDataDict(d, again);
  EXPECT_EQ(d.keys(), (std::vector<QString>{"a     /run     /P", "other"}));
  EXPECT_EQ(vec(d.at("a     /run     /P").x), reversed(colRun(1, 1, 2)));
  // presetOfKey and splitDataSetKey take the key format apart again.
  EXPECT_EQ(presetOfKey("a     /run     /P"), "P");
  EXPECT_EQ(splitDataSetKey("a     /run     /P"), (QStringList{"a", "run", "P"}));
}

TEST(Reader, NotesForDroppedRowsAndUnclosedQuotes) {
  Files files;
  const QString gap = files.write(QStringLiteral("gap.csv"), "1,2\n3,4\n5\n6,7\n8\n");
  // Rows 5 and 8 have one cell where the others have two, so both are dropped and counted, and x
  // keeps 1, 3 and 6.
  const ReadResult r = readFile(layout(), gap);
  EXPECT_EQ(r.warnings, QStringList{"Rows of other length dropped: 2 (gap.csv)"});
  EXPECT_EQ(vec(r.data.begin()->second.x), (Vec{1, 3, 6}));

  const QString quote = files.write(QStringLiteral("q.csv"), "1,2\n3,4\n\"5,6\n7,8\n");
  // Everything after the quote before 5 is one unclosed cell, so only the first two rows give
  // numbers. The warning speaks only of the quote.
  const ReadResult q = readFile(layout(), quote);
  EXPECT_EQ(q.warnings, QStringList{"Unclosed quote in q.csv"});
  EXPECT_EQ(vec(q.data.begin()->second.y), (Vec{2, 4}));

  EXPECT_TRUE(readFile(layout(), files.write(QStringLiteral("ok.csv"), gridText(2, 2))).warnings.isEmpty());
}

TEST(Reader, ByteOrderMarkKeepsTheFirstRow) {
  Files files;
  const QString path = files.write(QStringLiteral("bom.csv"), "\xEF\xBB\xBF" "0,10,20\n1,5,6\n2,7,8\n");
  // The mark sits directly before the corner cell 0. The x row 10, 20 must still be read, and no
  // row may be dropped or warned about.
  const ReadResult r = readFile(layout([](ImportLayout& l) {
                                  l.mode = DataMode::XYZ;
                                  l.xOrient = Orient::Row, l.colXst = "2";
                                  l.yOrient = Orient::Col, l.rowYst = "2", l.colYst = "1";
                                  l.rowZst = l.colZst = "2";
                                }),
                                path);
  EXPECT_EQ(vec(r.data.begin()->second.t), (Vec{10, 20}));
  EXPECT_TRUE(r.warnings.isEmpty());
}

TEST(Reader, Failures) {
  Files files;
  const QString grid = files.write(QStringLiteral("g.csv"), gridText(4, 3));
  const QString five = files.write(QStringLiteral("five.csv"), gridText(5, 2));
  const QString oneRow = files.write(QStringLiteral("one.csv"), gridText(1, 3));
  const QString empty = files.write(QStringLiteral("empty.csv"), "");
  const QString text = files.write(QStringLiteral("text.csv"), "a,b\nc,d\n");
  struct Case {
    const char* name;
    QString path;
    std::function<void(ImportLayout&)> edit;
    QString error;
  };
  auto xyz = [](ImportLayout& l) { l.mode = DataMode::XYZ; };
  // Each case pairs a file and a layout edit with the exact message expected. For x shorter than
  // y: x from row 3 is 31, 41 (2 values), and y from row 2 is 22, 32, 42 (3 values). A start of
  // 0.5 is rejected as below 1, even though 2.7 elsewhere is truncated to 2.
  const std::vector<Case> cases = {
      {"xlsx", grid, [](ImportLayout& l) { l.extension = ".xlsx"; }, ".xlsx files are not read: choose .csv, .txt or .dat"},
      {"empty file", empty, {}, "No numbers in empty.csv"},
      {"text only", text, {}, "No numbers in text.csv"},
      {"wrong delimiter", grid, [](ImportLayout& l) { l.delimiter = Delimiter::Tab; }, "No numbers in g.csv"},
      {"missing file", files.path("nope.csv"), {}, "Cannot open " + files.path("nope.csv")},
      {"missing folder", files.path("nowhere"), {}, "Cannot open the folder " + files.path("nowhere")},
      {"start not a number", grid, [](ImportLayout& l) { l.rowXst = "abc"; }, "The x start row is not a number: \"abc\""},
      {"step not a number", grid, [](ImportLayout& l) { l.coefy = ""; }, "The y step is not a number: \"\""},
      {"start below 1", grid, [](ImportLayout& l) { l.colYst = "0.5"; }, "The y start column must be 1 or more, not 0.5"},
      {"negative start", grid, [](ImportLayout& l) { l.rowYst = "-1"; }, "The y start row must be 1 or more, not -1"},
      {"z start below 1", grid, [&](ImportLayout& l) { xyz(l), l.rowZst = "0"; },
       "The z start row must be 1 or more, not 0"},
      {"no radio checked", grid, [](ImportLayout& l) { l.yOrient = Orient::Unset; }, "Choose row, col or none for both x and y"},
      {"none/none", grid, [](ImportLayout& l) { l.xOrient = l.yOrient = Orient::None; }, "x and y cannot both be none"},
      {"z rule in XY", grid, [](ImportLayout& l) { l.xOrient = Orient::None, l.xRule = "z-row"; },
       "The length rule \"z-row\" does not apply here"},
      {"unknown rule", grid, [](ImportLayout& l) { l.yOrient = Orient::None, l.yRule = "y-row/col"; },
       "The length rule \"y-row/col\" does not apply here"},
      {"fixed column past the end", grid, [](ImportLayout& l) { l.colYst = "4"; }, "Column 4 lies past the end of g.csv (3 columns)"},
      {"fixed row past the end", grid, [](ImportLayout& l) { l.xOrient = l.yOrient = Orient::Row, l.rowYst = "9"; },
       "Row 9 lies past the end of g.csv (4 rows)"},
      {"x shorter than y", grid, [](ImportLayout& l) { l.rowXst = "3", l.rowYst = "2"; },
       "Lengths differ in g.csv: x has 2 values, y has 3"},
      {"map of one row", oneRow, [&](ImportLayout& l) { xyz(l); }, "one.csv needs at least two rows of numbers"},
      {"map lengths", grid, [&](ImportLayout& l) { xyz(l); },
       "Lengths differ in g.csv: x has 4 values and y 4, the map is 3 x 4 (rows x columns)"},
      {"all types need two rows", oneRow,
       [](ImportLayout& l) { l.importType = ImportType::AllYRowsCols; }, "one.csv needs at least two rows of numbers"},
      {"odd last pair", five,
       [](ImportLayout& l) { l.xOrient = l.yOrient = Orient::Row, l.colYst = "1", l.importType = ImportType::AllXYPairs; },
       "The last pair of five.csv has no y row"},
  };
  for (const Case& c : cases) {
    const ImportLayout l = layout(c.edit);
    // Only the nowhere path is read as a folder. Every other case reads a single file.
    const bool folder = c.path == files.path("nowhere");
    EXPECT_EQ(errorOf([&] { folder ? readFolder(l, c.path) : readFile(l, c.path); }), c.error) << c.name;
  }
  // A file that fails stops the read of its folder.
  files.write(QStringLiteral("bad/x.csv"), "text\n");
  // The folder's only file has no numbers, and the folder read fails with that file's own error,
  // which names the file.
  EXPECT_EQ(errorOf([&] { readFolder(layout(), files.path("bad")); }), "No numbers in x.csv");
}
