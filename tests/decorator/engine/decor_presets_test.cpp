#include "decorator/decor_presets.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "common/errors.h"
#include "tests/support/fresh_home.h"

using namespace kv;

namespace {

const QString kExampleLine =
    "3:2,(a),5,10,Sample_space_A_and__space_run_space_2,,Counts,x_and_y,Arial,Arial,Arial,Arial,12,14,12,10,15,12,2,"
    "5,4,10,10,minorOff,bold,normal,normal,normal,normal,rgb,custColors,autoMarkers,(255.0-0.0-0.0)_and_(0.0-0.0-"
    "255.0),none,labelOn,titleOn,none,yOn,none";

DecorSettings example() {
  DecorSettings s;
  s.ratio = "3:2";
  s.figLabel = "(a)";
  s.loc1Coef = 5;
  s.loc2Coef = 10;
  s.title = "Sample A, run 2";
  s.yLabel = "Counts";
  s.legends = "x,y";
  s.fontNames = {"Arial", "Arial", "Arial", "Arial"};
  s.sizes = {12, 14, 12, 10, 15, 12, 2, 5, 4, 10, 10};
  s.bold = {true, false, false, false, false};
  s.colourMode = "rgb";
  s.custColors = true;
  s.colours = {"(255.0-0.0-0.0)", "(0.0-0.0-255.0)"};
  s.shows = {true, true, false, true, false};
  return s;
}

}  // namespace

TEST(DecorPresetLine, WritesTheExampleAndReadsItBack) {
  EXPECT_EQ(writeDecorPresetLine(example()), kExampleLine);
  EXPECT_EQ(readDecorPresetLine(kExampleLine), example());

  DecorSettings markers = example();
  markers.custMarkers = true;
  markers.markers = {"o_and_-", "s_and_--"};
  markers.colours.clear();
  const QString line = writeDecorPresetLine(markers);
  EXPECT_TRUE(line.contains(",custMarkers,none,o_and_-_+_s_and_--,"));
  // "none" leaves a list as it was.
  DecorSettings base;
  base.colours = {"(1-2-3)"};
  EXPECT_EQ(readDecorPresetLine(line, base).colours, QStringList({"(1-2-3)"}));
  EXPECT_EQ(readDecorPresetLine(line, base).markers, markers.markers);
}

TEST(DecorPresetLine, EscapesTextFieldsOnly) {
  EXPECT_EQ(escapeDecorText("a, b"), "a_and__space_b");
  EXPECT_EQ(unescapeDecorText("a_and__space_b"), "a, b");
  EXPECT_EQ(escapeDecorText("run #2"), "run_space__hash_2");
  EXPECT_EQ(unescapeDecorText("run_space__hash_2"), "run #2");
  // A text that holds the escapes itself comes back with their characters.
  EXPECT_EQ(unescapeDecorText(escapeDecorText("x_and_y_space_")), "x,y ");
}

TEST(DecorPresetLine, HostileAndShortLines) {
  // Fewer fields apply what is there; more than 39 are ignored.
  DecorSettings base = example();
  const DecorSettings shortRead = readDecorPresetLine("16:9,(b)", base);
  EXPECT_EQ(shortRead.ratio, "16:9");
  EXPECT_EQ(shortRead.figLabel, "(b)");
  EXPECT_EQ(shortRead.title, base.title);
  EXPECT_EQ(decorPresetFields(kExampleLine + ",extra,more").size(), kDecorPresetFields);

  // Unknown switch words leave their value.
  DecorSettings s = example();
  EXPECT_FALSE(readDecorPresetField(s, 24, "heavy"));
  EXPECT_TRUE(s.bold[0]);
  EXPECT_FALSE(readDecorPresetField(s, 29, "hsv"));
  EXPECT_EQ(s.colourMode, "rgb");
  EXPECT_FALSE(readDecorPresetField(s, 34, "on"));
  EXPECT_TRUE(s.shows[0]);

  // Sizes truncate toward zero; non-numbers stop.
  EXPECT_TRUE(readDecorPresetField(s, 12, "12.9"));
  EXPECT_EQ(s.sizes[0], 12);
  EXPECT_TRUE(readDecorPresetField(s, 2, "-3.7"));
  EXPECT_EQ(s.loc1Coef, -3);
  for (const char* bad : {"", "abc", "1e99", "nan", "inf"}) EXPECT_THROW(readDecorPresetField(s, 13, bad), Error) << bad;

  EXPECT_THROW(readDecorPresetLine("3:2,(a),x"), Error);
}

TEST(DecorPresetLine, ColourItems) {
  const auto red = decorColourFractions("(255.0-0.0-0.0)");
  EXPECT_DOUBLE_EQ(red[0], 1.0);
  EXPECT_DOUBLE_EQ(red[1], 0.0);
  EXPECT_DOUBLE_EQ(red[3], 1.0);
  EXPECT_DOUBLE_EQ(decorColourFractions("(0-0-0-51)")[3], 0.2);
  for (const char* bad : {"(300-0-0)", "(1-2)", "(a-b-c)", "(1-2-3-4-5)", "", "(-1-0-0)"})
    EXPECT_THROW(decorColourFractions(bad), Error) << bad;
}

TEST(DecorPresetList, AddRemoveDefault) {
  QStringList list{"b,A,c", "lb", "lA", "lc", "A"};
  EXPECT_EQ(decorPresetNames(list), QStringList({"b", "A", "c"}));
  EXPECT_EQ(decorPresetLineOf(list, "c"), "lc");
  EXPECT_EQ(decorPresetLineOf({}, "c"), std::nullopt);
  EXPECT_THROW(decorPresetLineOf(list, "zz"), Error);
  EXPECT_THROW(decorPresetLineOf({"a", "A"}, "a"), Error);  // the default line is never a preset line

  EXPECT_FALSE(addDecorPreset(list, "d", "ld", "d"));
  EXPECT_EQ(list, QStringList({"b,A,c,d", "lb", "lA", "lc", "ld", "d"}));
  // A name the list holds: its line is replaced, the name is not listed twice.
  EXPECT_TRUE(addDecorPreset(list, "b", "lb2", "b"));
  EXPECT_EQ(list, QStringList({"b,A,c,d", "lb2", "lA", "lc", "ld", "b"}));

  removeDecorPreset(list, "A");
  EXPECT_EQ(list, QStringList({"b,c,d", "lb2", "lc", "ld", "b"}));
  EXPECT_THROW(removeDecorPreset(list, "A"), Error);
  setDecorDefault(list, "c");
  EXPECT_EQ(decorDefaultName(list), "c");

  // The last preset gone, the list is empty; adding starts it anew.
  QStringList one{"x", "lx", "x"};
  removeDecorPreset(one, "x");
  EXPECT_TRUE(one.isEmpty());
  EXPECT_THROW(decorDefaultName(one), Error);
  setDecorDefault(one, "x");
  EXPECT_TRUE(one.isEmpty());
  addDecorPreset(one, "y", "ly", "y");
  EXPECT_EQ(one, QStringList({"y", "ly", "y"}));
}

TEST(DecorPresetFile, RoundTripAndWhatCannotBeWritten) {
  kvtest::FreshHome home;
  const QStringList list{"first,second", kExampleLine, writeDecorPresetLine(DecorSettings{}), "second"};
  const QString path = userDecorPresetPath();
  EXPECT_TRUE(path.endsWith("/Decorator/decors_default.txt"));
  writeDecorPresetFile(path, list);
  EXPECT_EQ(readDecorPresetFile(path), list);

  // Units in Latin-1 are stored as one byte each, as older installations read them.
  QStringList units = list;
  units[1].replace("Counts", QString::fromUtf8("T_(\u00b0C)_in_\u00b5m"));
  writeDecorPresetFile(path, units);
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.contains("T_(\xb0" "C)_in_\xb5m")) << bytes.toStdString();
    EXPECT_FALSE(bytes.contains('\xc2'));
  }
  EXPECT_EQ(readDecorPresetFile(path), units);

  // Any other character is written and read back (the file is then UTF-8).
  QStringList greek = list;
  greek[1].replace("Counts", QString::fromUtf8("\u03a9_\u00e9t\u00e9"));
  writeDecorPresetFile(path, greek);
  EXPECT_EQ(readDecorPresetFile(path), greek);
  // Files written as Latin-1 text are still read.
  {
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("a\n3:2,(a),\xe9t\xe9\na\n");
  }
  EXPECT_EQ(readDecorPresetFile(path), QStringList({"a", QString::fromUtf8("3:2,(a),\u00e9t\u00e9"), "a"}));
  // A line that would not read back fails before the file changes.
  EXPECT_THROW(writeDecorPresetFile(path, {"a", "3:2 x", "a"}), Error);
  EXPECT_EQ(readDecorPresetFile(path).size(), 3);

  // Hostile files: a blank makes the file unreadable; "#" cuts its line.
  QTemporaryDir dir;
  QFile f(dir.path() + "/p.txt");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("a\n3:2,(a) b\na\n");
  f.close();
  EXPECT_THROW(readDecorPresetFile(f.fileName()), Error);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("a\n\n3:2,#title\na\n");
  f.close();
  EXPECT_EQ(readDecorPresetFile(f.fileName()), QStringList({"a", "3:2,", "a"}));

  const QStringList builtin = readDecorPresetFile(builtinDecorPresetPath());
  ASSERT_GE(builtin.size(), 3);
  for (const QString& name : decorPresetNames(builtin))
    EXPECT_EQ(decorPresetFields(*decorPresetLineOf(builtin, name)).size(), kDecorPresetFields);
  EXPECT_TRUE(decorPresetNames(builtin).contains(decorDefaultName(builtin)));
  // The coded list that stands in for a missing built-in file is the same list.
  EXPECT_EQ(codedDecorPresetItems(), builtin);
}
