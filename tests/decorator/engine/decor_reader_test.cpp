#include "decorator/decor_reader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "common/errors.h"
#include "tests/support/fresh_home.h"

using namespace kv;

namespace {

void writeFile(const QString& path, const QByteArray& text) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text);
}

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
  writeFile(folder + "/two.csv", kTwoCurves);
  writeFile(folder + "/run.1.csv", "only,\nx,y\n1,2\n3,4\n");
  writeFile(folder + "/upper.CSV", kTwoCurves);  // the extension's case matters
  writeFile(folder + "/note.txt", "nothing");

  const DecorReadResult r = xyDecDataGenerator(usualLayout(), folder);
  ASSERT_EQ(r.data.size(), 2u);
  EXPECT_EQ(r.names.size(), 2);
  EXPECT_TRUE(r.names.contains("two"));
  EXPECT_TRUE(r.names.contains("run.1"));  // only the last four characters go
  EXPECT_EQ(r.folders, QStringList({"run7", "run7"}));

  const DecorDataSet* s = r.data.find(decorKey("two", "run7"));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->a, "two     /run7");
  EXPECT_EQ(s->plotTitles, QStringList({"A", "", "B", ""}));
  EXPECT_EQ(s->xyLabels, QStringList({"time (s)", "signal", "", ""}));
  EXPECT_EQ(s->curveTitles(), QStringList({"A", "B"}));
  ASSERT_EQ(s->curveCount(), 2);
  EXPECT_EQ(values(s->xAll[0]), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(values(s->yAll[0]), (std::vector<double>{10, 20, 30}));
  EXPECT_EQ(values(s->xAll[1]), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(values(s->yAll[1]), (std::vector<double>{100, 200, 300}));

  EXPECT_EQ(sortedDecorKeys(r.data), QStringList({"run.1     /run7", "two     /run7"}));
}

TEST(DecorReader, TitleRowDecidesTheCurveCount) {
  struct Case {
    QByteArray titles;
    QStringList curveTitles;
  };
  const std::vector<Case> cases{
      {"A,,B,", {"A", "B"}},
      {"A,B,C", {"A"}},
      {"A", {}},
      // A numeric title leaves a one-cell row, dropped as of minority length: no shift.
      {"300,,B,", {"300", "B"}},
  };
  for (const Case& c : cases) {
    const QByteArray text = c.titles + "\nx,y,x,y\n1,10,1,100\n2,20,2,200\n3,30,3,300\n";
    const DecorDataSet s = decorDataSetOf(usualLayout(), parseDelimitedText(text, Delimiter::Comma), "k");
    EXPECT_EQ(s.curveTitles(), c.curveTitles) << c.titles.constData();
    EXPECT_EQ(s.curveCount(), c.curveTitles.size()) << c.titles.constData();
    if (s.curveCount() == 2) EXPECT_EQ(values(s.yAll[1]), (std::vector<double>{100, 200, 300}));
  }
}

TEST(DecorReader, LayoutOptionsPickColumnsRowsAndGeneratedAxes) {
  const QByteArray text =
      "A,,B,\n"
      "x,y,,\n"
      "1,10,2,20,3\n"
      "4,40,5,50,6\n"
      "7,70,8\n";  // a row with a missing cell goes as a whole
  const TextTable rows = parseDelimitedText(text, Delimiter::Comma);

  ImportLayout l = usualLayout();
  l.colYst = "3";  // curve 0: columns 1 and 3; curve 1: columns 3 and 5
  DecorDataSet s = decorDataSetOf(l, rows, "k");
  EXPECT_EQ(values(s.xAll[0]), (std::vector<double>{1, 4}));
  EXPECT_EQ(values(s.yAll[0]), (std::vector<double>{2, 5}));
  EXPECT_EQ(values(s.xAll[1]), (std::vector<double>{2, 5}));
  EXPECT_EQ(values(s.yAll[1]), (std::vector<double>{3, 6}));

  l = usualLayout();
  l.rowXst = "2";  // x one value shorter than y
  s = decorDataSetOf(l, rows, "k");
  EXPECT_EQ(values(s.xAll[0]), (std::vector<double>{4}));
  EXPECT_EQ(values(s.yAll[0]), (std::vector<double>{10, 40}));

  l = usualLayout();
  l.xOrient = Orient::Row;  // x: row 1 from column cX to the end
  l.yOrient = Orient::Row;
  l.rowYst = "2";
  s = decorDataSetOf(l, rows, "k");
  EXPECT_EQ(values(s.xAll[0]), (std::vector<double>{1, 10, 2, 20, 3}));
  EXPECT_EQ(values(s.yAll[0]), (std::vector<double>{40, 5, 50, 6}));
  EXPECT_EQ(values(s.xAll[1]), (std::vector<double>{2, 20, 3}));

  l = usualLayout();
  l.xOrient = Orient::None;
  l.coefx = "0.5";
  s = decorDataSetOf(l, rows, "k");
  EXPECT_EQ(values(s.xAll[0]), (std::vector<double>{0.5, 1.0}));
  EXPECT_EQ(values(s.yAll[0]), (std::vector<double>{10, 40}));

  l = usualLayout();
  l.yOrient = Orient::None;
  s = decorDataSetOf(l, rows, "k");
  EXPECT_EQ(values(s.yAll[1]), (std::vector<double>{1, 2}));

  l = usualLayout();
  l.flip = true;
  s = decorDataSetOf(l, rows, "k");
  EXPECT_EQ(values(s.xAll[0]), (std::vector<double>{4, 1}));
  EXPECT_EQ(values(s.yAll[1]), (std::vector<double>{50, 20}));
}

TEST(DecorReader, NanCellsReadAsNan) {
  const DecorDataSet s = decorDataSetOf(usualLayout(), parseDelimitedText("A,\nx,y\n1,nan\n2, 3 \n", Delimiter::Comma), "k");
  ASSERT_EQ(s.yAll[0].size(), 2);
  EXPECT_TRUE(std::isnan(s.yAll[0][0]));
  EXPECT_EQ(s.yAll[0][1], 3.0);
}

TEST(DecorReader, WhatStopsAFolder) {
  kvtest::FreshHome home;
  QTemporaryDir dir;
  writeFile(dir.path() + "/good.csv", kTwoCurves);

  struct Case {
    const char* what;
    ImportLayout layout;
  };
  std::vector<Case> cases;
  auto with = [](auto change) {
    ImportLayout l;
    change(l);
    return l;
  };
  cases.push_back({"xlsx", with([](ImportLayout& l) { l.extension = ".xlsx"; })});
  cases.push_back({"no delimiter", with([](ImportLayout& l) { l.delimiter = Delimiter::Other; })});
  cases.push_back({"start row text", with([](ImportLayout& l) { l.rowXst = "one"; })});
  cases.push_back({"scale text", with([](ImportLayout& l) { l.coefx = "x"; })});
  cases.push_back({"column beyond", with([](ImportLayout& l) { l.colYst = "4"; })});
  cases.push_back({"row beyond", with([](ImportLayout& l) { l.rowYst = "9"; })});
  cases.push_back({"start below 1", with([](ImportLayout& l) { l.colXst = "0"; })});
  cases.push_back({"no generated axis", with([](ImportLayout& l) { l.xOrient = Orient::None; l.xRule = "z-row"; })});
  for (const Case& c : cases) EXPECT_THROW(xyDecDataGenerator(c.layout, dir.path()), Error) << c.what;

  EXPECT_THROW(xyDecDataGenerator(ImportLayout{}, dir.path() + "/missing"), Error);

  // A file of one row, or one without any number, stops the whole folder too.
  writeFile(dir.path() + "/short.csv", "A,,B,\n");
  EXPECT_THROW(xyDecDataGenerator(ImportLayout{}, dir.path()), Error);
  QFile::remove(dir.path() + "/short.csv");
  writeFile(dir.path() + "/words.csv", "A,\nx,y\nno,numbers\n");
  EXPECT_THROW(xyDecDataGenerator(ImportLayout{}, dir.path()), Error);
  QFile::remove(dir.path() + "/words.csv");

  EXPECT_EQ(xyDecDataGenerator(ImportLayout{}, dir.path()).data.size(), 1u);
  ImportLayout txt;
  txt.extension = ".txt";
  EXPECT_TRUE(xyDecDataGenerator(txt, dir.path()).data.empty());
}
