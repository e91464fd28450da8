/*
 * Tests the decorator reader. xyDecDataGenerator turns a folder of delimited files into a
 * DecorReadResult holding data sets keyed by file name and folder, plus their names, folders and
 * skipped files. decorDataSetOf lays one parsed TextTable out by an ImportLayout into per-curve x
 * and y arrays, plot titles and axis labels. The cases cover how the title row sets the curve
 * count, column and row starts, row orientation, generated axes, flipping, spreadsheet padding and
 * NaN cells. They also cover which layout errors stop a whole folder and which only leave a file
 * out and name it in skipped.
 */
#include "decorator/decor_reader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>

#include "common/errors.h"
#include "tests/support/fresh_home.h"
#include "tests/support/test_files.h"

using namespace kv;

namespace {

std::vector<double> values(const Eigen::ArrayXd& a) { return {a.data(), a.data() + a.size()}; }

// Two curves side by side under their titles and labels.
const QByteArray kTwoCurves =
    "A,,B,\n"
    "time (s),signal,,\n"
    "1,10,1,100\n"
    "2,20,2,200\n"
    "3,30,3,300\n";

ImportLayout usualLayout() { return ImportLayout{}; }  // col/col, rows 1, columns 1 and 2, ".csv", ","

}  // namespace

TEST(DecorReader, ReadsAFolderIntoDataSetsWithTheirCurves) {
  kvtest::FreshHome home;
  QTemporaryDir dir;
  const QString folder = dir.path() + "/run7";
  QDir().mkpath(folder);
  kvtest::writeFile(folder + "/two.csv", kTwoCurves);
  kvtest::writeFile(folder + "/run.1.csv", "only,\nx,y\n1,2\n3,4\n");
  // Neither upper.CSV nor note.txt matches ".csv", so only two of the four files become data sets.
  kvtest::writeFile(folder + "/upper.CSV", kTwoCurves);  // the extension's case matters
  kvtest::writeFile(folder + "/note.txt", "nothing");

  const DecorReadResult r = xyDecDataGenerator(usualLayout(), folder);
  ASSERT_EQ(r.data.size(), 2u);
  EXPECT_EQ(r.names.size(), 2);
  EXPECT_TRUE(r.names.contains("two"));
  EXPECT_TRUE(r.names.contains("run.1"));  // only the last four characters go
  // Each read file adds one folder entry, holding only the folder's last path component rather
  // than the temporary path.
  EXPECT_EQ(r.folders, QStringList({"run7", "run7"}));

  const DecorDataSet* s = r.data.find(decorKey("two", "run7"));
  ASSERT_NE(s, nullptr);
  // A key is the name, five blanks, a slash and the folder; the same form appears in
  // sortedDecorKeys below.
  EXPECT_EQ(s->a, "two     /run7");
  // plotTitles keeps the title row cell by cell, empty cells included, while curveTitles drops the
  // empty ones.
  EXPECT_EQ(s->plotTitles, QStringList({"A", "", "B", ""}));
  EXPECT_EQ(s->xyLabels, QStringList({"time (s)", "signal", "", ""}));
  EXPECT_EQ(s->curveTitles(), QStringList({"A", "B"}));
  ASSERT_EQ(s->curveCount(), 2);
  EXPECT_EQ(values(s->xAll[0]), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(values(s->yAll[0]), (std::vector<double>{10, 20, 30}));
  EXPECT_EQ(values(s->xAll[1]), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(values(s->yAll[1]), (std::vector<double>{100, 200, 300}));

  // "run.1" sorts before "two", so its key comes first.
  EXPECT_EQ(sortedDecorKeys(r.data), QStringList({"run.1     /run7", "two     /run7"}));
}

TEST(DecorReader, TitleRowDecidesTheCurveCount) {
  struct Case {
    QByteArray titles;
    QStringList curveTitles;
  };
  // The cases fit one curve per two title cells, rounded down, each titled by the cell at position
  // 2k. "A,B,C" has three cells, so there is one curve, "A"; a lone "A" gives none.
  const std::vector<Case> cases{
      {"A,,B,", {"A", "B"}},
      {"A,B,C", {"A"}},
      {"A", {}},
      // Row 0 holds the titles, numbers or not: no shift.
      {"300,,B,", {"300", "B"}},
  };
  for (const Case& c : cases) {
    const QByteArray text = c.titles + "\nx,y,x,y\n1,10,1,100\n2,20,2,200\n3,30,3,300\n";
    const DecorDataSet s = decorDataSetOf(usualLayout(), parseDelimitedText(text, Delimiter::Comma), "k");
    EXPECT_EQ(s.curveTitles(), c.curveTitles) << c.titles.constData();
    EXPECT_EQ(s.curveCount(), c.curveTitles.size()) << c.titles.constData();
    // The second y column can only be checked when two curves were found.
    if (s.curveCount() == 2) {
      EXPECT_EQ(values(s.yAll[1]), (std::vector<double>{100, 200, 300}));
    }
  }
}

TEST(DecorReader, LayoutOptionsPickColumnsRowsAndGeneratedAxes) {
  const QByteArray text =
      "A,,B,\n"
      "x,y,,\n"
      "1,10,2,20,3\n"
      "4,40,5,50,6\n"
      "7,70,8\n";  // shorter: its missing cells are padding
  const TextTable rows = parseDelimitedText(text, Delimiter::Comma);

  ImportLayout l = usualLayout();
  l.colYst = "3";  // curve 0: columns 1 and 3; curve 1: columns 3 and 5
  // Curve 1 starts two columns after curve 0. So its x is column 3 (2, 5, 8) and its y is column 5
  // (3, 6 and a NaN for the short row).
  DecorDataSet s = decorDataSetOf(l, rows, "k");
  EXPECT_EQ(values(s.xAll[0]), (std::vector<double>{1, 4, 7}));
  EXPECT_EQ(values(s.yAll[0]), (std::vector<double>{2, 5, 8}));
  // Row 3 has column 3 but not column 5: y there is no number, NaN in x's place.
  ASSERT_EQ(s.xAll[1].size(), 3);
  EXPECT_EQ(s.xAll[1][2], 8);
  EXPECT_TRUE(std::isnan(s.yAll[1][2]));
  EXPECT_EQ(s.yAll[1][1], 6);

  l = usualLayout();
  l.rowXst = "2";  // x one value shorter than y
  s = decorDataSetOf(l, rows, "k");
  // rowXst "2" starts x at the second data row (4, 7), while y still starts at the first (10, 40,
  // 70).
  EXPECT_EQ(values(s.xAll[0]), (std::vector<double>{4, 7}));
  EXPECT_EQ(values(s.yAll[0]), (std::vector<double>{10, 40, 70}));

  l = usualLayout();
  l.xOrient = Orient::Row;  // x: row 1 from column cX to the widest row's end
  l.yOrient = Orient::Row;
  l.rowYst = "2";
  s = decorDataSetOf(l, rows, "k");
  // x runs along data row 1 from column 1 (1, 10, 2, 20, 3), and y along data row 2 from column 2
  // (40, 5, 50, 6). Curve 1's x begins at column 3 (2, 20, 3).
  EXPECT_EQ(values(s.xAll[0]), (std::vector<double>{1, 10, 2, 20, 3}));
  EXPECT_EQ(values(s.yAll[0]), (std::vector<double>{40, 5, 50, 6}));
  EXPECT_EQ(values(s.xAll[1]), (std::vector<double>{2, 20, 3}));

  l = usualLayout();
  l.xOrient = Orient::None;
  l.coefx = "0.5";
  s = decorDataSetOf(l, rows, "k");
  // The generated x is coefx times 1..n, with n taken from y's length: 0.5, 1.0, 1.5 for three y
  // values.
  EXPECT_EQ(values(s.xAll[0]), (std::vector<double>{0.5, 1.0, 1.5}));
  EXPECT_EQ(values(s.yAll[0]), (std::vector<double>{10, 40, 70}));
  // Curve 1's y column ends a row earlier: its generated x is one shorter too.
  EXPECT_EQ(values(s.yAll[1]), (std::vector<double>{20, 50}));
  EXPECT_EQ(values(s.xAll[1]), (std::vector<double>{0.5, 1.0}));

  l = usualLayout();
  l.yOrient = Orient::None;
  s = decorDataSetOf(l, rows, "k");
  // Without a y column, y is generated as 1, 2, 3 under the default scale.
  EXPECT_EQ(values(s.yAll[1]), (std::vector<double>{1, 2, 3}));

  l = usualLayout();
  l.flip = true;
  s = decorDataSetOf(l, rows, "k");
  // flip reverses the rows, so curve 1's y starts with the NaN of the short last row, then 50.
  EXPECT_EQ(values(s.xAll[0]), (std::vector<double>{7, 4, 1}));
  EXPECT_EQ(values(s.xAll[1]), (std::vector<double>{8, 5, 2}));
  ASSERT_EQ(s.yAll[1].size(), 3);
  EXPECT_TRUE(std::isnan(s.yAll[1][0]));
  EXPECT_EQ(s.yAll[1][1], 50);
}

// Spreadsheets pad the shorter curves of a file with empty cells: every curve keeps its own
// column pair and length, whatever the others hold.
TEST(DecorReader, PaddedCurvesKeepTheirOwnLengths) {
  struct Case {
    const char* what;
    QByteArray text;
    std::vector<std::vector<double>> y;  // per curve; NaN where a cell is no number
  };
  const double nan = std::nan("");
  // Rows where both cells of a pair are empty, or that hold no number at all, are dropped for that
  // curve alone. A y cell with text keeps its row as NaN. The numeric second row in the last case
  // is still read as labels.
  const std::vector<Case> cases{
      {"padded last rows", "A,,B,\nEnergy,Counts,,\n1,10,1,5\n2,20,2,6\n3,30,3,7\n4,40,,\n", {{10, 20, 30, 40}, {5, 6, 7}}},
      // Most rows are padded: the long curve stays whole and the short one is read too.
      {"padded majority", "A,,B,\nx,y,,\n1,1,9,90\n2,2,,\n3,3,,\n4,4,,\n", {{1, 2, 3, 4}, {90}}},
      {"first curve the short one", "A,,B,\nx,y,,\n1,5,1,10\n,,2,20\n,,3,30\n", {{5}, {10, 20, 30}}},
      {"a gap in one pair", "A,,B,\nx,y,,\n1,5,1,10\n,,2,20\n3,7,3,30\n", {{5, 7}, {10, 20, 30}}},
      {"a y cell with text", "A,,B,\nx,y,,\n1,5,1,10\n2,n/a,2,20\n", {{5, nan}, {10, 20}}},
      {"rows without any number", "A,,B,\nx,y,,\n1,5,1,10\n,,,\nnote,,,\n2,6,2,20\n", {{5, 6}, {10, 20}}},
      {"a numeric title", "300,,B,\n1,2,,\n1,5,1,10\n", {{5}, {10}}},
  };
  for (const Case& c : cases) {
    const DecorDataSet s = decorDataSetOf(usualLayout(), parseDelimitedText(c.text, Delimiter::Comma), "k");
    ASSERT_EQ(s.curveCount(), int(c.y.size())) << c.what;
    for (size_t k = 0; k < c.y.size(); ++k) {
      ASSERT_EQ(s.yAll[k].size(), Eigen::Index(c.y[k].size())) << c.what << " curve " << k;
      // Within a curve, x and y must be of equal length, however long the other curves are.
      ASSERT_EQ(s.xAll[k].size(), s.yAll[k].size()) << c.what << " curve " << k;
      for (size_t i = 0; i < c.y[k].size(); ++i) {
        if (std::isnan(c.y[k][i])) EXPECT_TRUE(std::isnan(s.yAll[k][Eigen::Index(i)])) << c.what;
        else EXPECT_EQ(s.yAll[k][Eigen::Index(i)], c.y[k][i]) << c.what << " curve " << k << " value " << i;
      }
    }
  }
  // The first case is read again to check its titles, labels and the x of curve 1, which stops at
  // row 3.
  const DecorDataSet s = decorDataSetOf(usualLayout(), parseDelimitedText(cases[0].text, Delimiter::Comma), "k");
  EXPECT_EQ(s.curveTitles(), QStringList({"A", "B"}));
  EXPECT_EQ(s.xyLabels.value(0), "Energy");
  EXPECT_EQ(values(s.xAll[1]), (std::vector<double>{1, 2, 3}));
}

TEST(DecorReader, NanCellsReadAsNan) {
  // "nan" reads as NaN, and " 3 " with blanks around it still reads as 3.
  const DecorDataSet s = decorDataSetOf(usualLayout(), parseDelimitedText("A,\nx,y\n1,nan\n2, 3 \n", Delimiter::Comma), "k");
  ASSERT_EQ(s.yAll[0].size(), 2);
  EXPECT_TRUE(std::isnan(s.yAll[0][0]));
  EXPECT_EQ(s.yAll[0][1], 3.0);
}

TEST(DecorReader, WhatStopsAFolder) {
  kvtest::FreshHome home;
  QTemporaryDir dir;
  kvtest::writeFile(dir.path() + "/good.csv", kTwoCurves);

  struct Case {
    const char* what;
    ImportLayout layout;
  };
  std::vector<Case> cases;
  // Builds a default layout with one change applied, so each case differs from the usual one in a
  // single option.
  auto with = [](auto change) {
    ImportLayout l;
    change(l);
    return l;
  };
  cases.push_back({"xlsx", with([](ImportLayout& l) { l.extension = ".xlsx"; })});
  cases.push_back({"no delimiter", with([](ImportLayout& l) { l.delimiter = Delimiter::Other; })});
  cases.push_back({"start row text", with([](ImportLayout& l) { l.rowXst = "one"; })});
  cases.push_back({"scale text", with([](ImportLayout& l) { l.coefx = "x"; })});
  cases.push_back({"start below 1", with([](ImportLayout& l) { l.colXst = "0"; })});
  // Each of these errors throws for the whole folder rather than skipping the one file.
  for (const Case& c : cases) EXPECT_THROW(xyDecDataGenerator(c.layout, dir.path()), Error) << c.what;

  EXPECT_THROW(xyDecDataGenerator(ImportLayout{}, dir.path() + "/missing"), Error);

  // A file that cannot be laid out is left out and named; the others are read.
  struct Skip {
    const char* what;
    ImportLayout layout;
  };
  // A layout that does not fit good.csv leaves data empty and names the file in skipped, without
  // throwing.
  for (const Skip& c : std::vector<Skip>{
           {"column beyond", with([](ImportLayout& l) { l.colYst = "4"; })},
           {"row beyond", with([](ImportLayout& l) { l.rowYst = "9"; })},
           {"no generated axis", with([](ImportLayout& l) {
              l.xOrient = Orient::None;
              l.xRule = "z-row";
            })}}) {
    const DecorReadResult r = xyDecDataGenerator(c.layout, dir.path());
    EXPECT_TRUE(r.data.empty()) << c.what;
    EXPECT_EQ(r.skipped, QStringList({"good.csv"})) << c.what;
  }

  // A file of one row, one without any number or a link to nothing: the good file is still read.
  kvtest::writeFile(dir.path() + "/short.csv", "A,,B,\n");
  kvtest::writeFile(dir.path() + "/words.csv", "A,\nx,y\nno,numbers\n");
  // QFile::link to a target that does not exist leaves a dangling link ending in ".csv".
  ASSERT_TRUE(QFile::link(dir.path() + "/gone.csv", dir.path() + "/dangling.csv"));
  const DecorReadResult r = xyDecDataGenerator(ImportLayout{}, dir.path());
  EXPECT_EQ(r.data.size(), 1u);
  EXPECT_EQ(r.names, QStringList({"good"}));
  // Sorted before comparing, since the test does not depend on the order in which the skipped
  // files are listed.
  QStringList skipped = r.skipped;
  skipped.sort();
  EXPECT_EQ(skipped, QStringList({"dangling.csv", "short.csv", "words.csv"}));
  for (const char* f : {"/short.csv", "/words.csv", "/dangling.csv"}) QFile::remove(dir.path() + f);

  EXPECT_EQ(xyDecDataGenerator(ImportLayout{}, dir.path()).data.size(), 1u);
  ImportLayout txt;
  txt.extension = ".txt";
  // An extension that matches no file gives empty data without throwing.
  EXPECT_TRUE(xyDecDataGenerator(txt, dir.path()).data.empty());
}
