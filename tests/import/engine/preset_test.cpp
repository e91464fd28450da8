/*
 * Checks import presets, each a 19-field comma record that is parsed into an ImportPreset, applied
 * onto an ImportLayout, captured back from a layout and written out. Labels are escaped so that
 * commas and blanks cannot break the record. Preset lists are checked too: a line of names, one
 * record per name in order, and a closing default name. They must round-trip through a commented
 * text file, be edited by adding, replacing and removing presets, and at start-up fall back to the
 * built-in list when the user's default file is missing or unusable.
 */
#include <functional>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "common/errors.h"
#include "common/paths.h"
#include "import/import_preset.h"
#include "import/preset_list.h"
#include "tests/support/fresh_home.h"

using namespace kv;

// Lets gtest print QString values as quoted text in failure messages instead of raw bytes.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Field order, as the checks below read it: x orient, row/col start and coefficient, then the same
// for y, then delimiter, extension, mode, z row/col start, flip, the three labels, then the x and
// y rules.
const QString kRecord =
    QStringLiteral("none,1,1,0.5,col,1,1,1,space,dat,xy,1,1,flipped,Index_no,Counts,Z,y-row/col,y-Exist");

QString writeText(const QString& path, const QByteArray& text) {
  QFile f(path);
  // EXPECT rather than ASSERT, so a failed open is reported while the helper still returns the
  // path.
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text);
  return path;
}

QByteArray readText(const QString& path) {
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  return f.readAll();
}

}  // namespace

TEST(ImportPreset, RecordAppliesToTheExactLayoutAndRoundTrips) {
  const ImportPreset p = parseImportPreset(kRecord);
  EXPECT_EQ(p.fieldCount, 19);
  EXPECT_EQ(p.xlabel, "Index no");
  ImportLayout l;
  l.mode = DataMode::XYZ;
  l.yRule = "z-col";
  applyRecord(p, l);
  EXPECT_EQ(l.xOrient, Orient::None);
  EXPECT_EQ(l.rowXst, "1");
  EXPECT_EQ(l.colXst, "1");
  EXPECT_EQ(l.coefx, "0.5");
  EXPECT_EQ(l.yOrient, Orient::Col);
  EXPECT_EQ(l.rowYst, "1");
  EXPECT_EQ(l.colYst, "1");
  EXPECT_EQ(l.coefy, "1");
  EXPECT_EQ(l.delimiter, Delimiter::Space);
  EXPECT_EQ(l.extension, ".dat");
  // Applying the record replaces the XYZ mode set earlier, and the extension gains its leading
  // dot.
  EXPECT_EQ(l.mode, DataMode::XY);
  EXPECT_EQ(l.rowZst, "1");
  EXPECT_EQ(l.colZst, "1");
  EXPECT_TRUE(l.flip);
  EXPECT_EQ(l.xlabel, "Index no");
  EXPECT_EQ(l.ylabel, "Counts");
  EXPECT_EQ(l.zlabel, "Z");
  EXPECT_EQ(l.xRule, "y-row/col");
  EXPECT_EQ(l.yRule, "z-col");  // "y-Exist" leaves the rule as it was
  // The layout still holds "z-col", yet the captured record writes "y-Exist" because y is read
  // from a column. The record therefore comes back byte for byte.
  EXPECT_EQ(writeImportPreset(captureRecord(l)), kRecord);
  EXPECT_EQ(writeImportPreset(p), kRecord);
  // Each blank and each comma becomes an underscore, which is why ", " turns into two underscores.
  EXPECT_EQ(presetNameFromText("my preset, A"), "my_preset__A");
}

TEST(ImportPreset, UnknownShortAndLongRecords) {
  ImportLayout before;
  before.xlabel = "keep";
  struct Case {
    const char* record;
    std::function<void(ImportLayout&)> expect;
  };
  const std::vector<Case> cases = {
      // unknown keywords leave their values
      {"diagonal,2,2,2,sideways,3,3,3,semicolon,xls,xyzw,4,4,maybe,a,b,c,x-Exist,y-Exist",
       [](ImportLayout& l) {
         // Unknown keywords leave orient, delimiter, extension, mode and flip as they were, while
         // numbers and labels are still applied. "x-Exist" leaves the rule unchanged.
         l.rowXst = l.colXst = l.coefx = "2";
         l.rowYst = l.colYst = l.coefy = "3";
         l.rowZst = l.colZst = "4";
         l.xlabel = "a", l.ylabel = "b", l.zlabel = "c";
       }},
      // a short record applies only its fields
      {"row,5", [](ImportLayout& l) { l.xOrient = Orient::Row, l.rowXst = "5"; }},
      // fields past the 19th are ignored
      {"col,1,1,1,col,1,2,1,tab,txt,xyz,1,1,not-flipped,X,Y,Z,x-Exist,y-Exist,extra,more",
       [](ImportLayout& l) {
         // Only fields that differ from a default ImportLayout are listed, so the record's other
         // values match the defaults.
         l.colYst = "2", l.delimiter = Delimiter::Tab, l.extension = ".txt", l.mode = DataMode::XYZ;
         l.xlabel = "X", l.ylabel = "Y", l.zlabel = "Z";
       }},
      // a rule the window does not offer is still carried (the window shows no item then)
      {"none,1,1,1,col,1,1,1,comma,csv,xy,1,1,flipped,a,b,c,q-rule,y-Exist",
       [](ImportLayout& l) {
         l.xOrient = Orient::None, l.rowXst = l.colXst = l.coefx = "1", l.colYst = "1", l.flip = true;
         l.xlabel = "a", l.ylabel = "b", l.zlabel = "c", l.xRule = "q-rule";
       }},
  };
  for (const Case& c : cases) {
    // Both copies start from the same layout, so the lambda only has to state the fields a record
    // changes; this needs ImportLayout's operator==.
    ImportLayout got = before, want = before;
    applyRecord(parseImportPreset(c.record), got);
    c.expect(want);
    EXPECT_EQ(got, want) << c.record;
  }
}

TEST(ImportPreset, CaptureWritesRulesOnlyForGeneratedAxes) {
  ImportLayout l;
  l.xOrient = Orient::Col;
  l.yOrient = Orient::None;
  l.yRule = "z-row";
  l.delimiter = Delimiter::Other;
  l.mode = DataMode::Unset;
  l.extension = ".xlsx";
  const ImportPreset p = captureRecord(l);
  // Rules are captured only for axes whose orient is None; x comes from a column here, so its rule
  // is written as "x-Exist" whatever the layout holds.
  EXPECT_EQ(p.xRule, "x-Exist");
  EXPECT_EQ(p.yRule, "z-row");
  // Delimiter::Other, DataMode::Unset and Orient::Unset are each written as empty fields, and the
  // extension loses its dot.
  EXPECT_EQ(p.delimiter, "");
  EXPECT_EQ(p.mode, "");
  EXPECT_EQ(p.extension, "xlsx");
  l.xOrient = Orient::Unset;
  EXPECT_EQ(captureRecord(l).xOrient, "");
}

TEST(ImportPreset, LabelsSurviveTheRecord) {
  struct Case {
    QString label, stored;
  };
  const std::vector<Case> cases = {
      {"Energy (eV)", "Energy_(eV)"},
      {"$E_g$", "$E%5Fg$"},
      {"a, b", "a%2C_b"},
      {"#1", "%231"},
      {"50 %", "50_%25"},
      {"", ""},
  };
  for (const Case& c : cases) {
    // Escapes in use: a blank becomes "_", "_" becomes %5F, "," becomes %2C, "#" becomes %23 and
    // "%" becomes %25. This lets any label survive both the comma split and the list file's
    // comment rule.
    EXPECT_EQ(encodeLabel(c.label), c.stored);
    EXPECT_EQ(decodeLabel(c.stored), c.label);
    ImportLayout l;
    l.xlabel = c.label;
    const QString record = writeImportPreset(captureRecord(l));
    // 18 commas means exactly 19 fields, so a comma in a label never adds a field.
    EXPECT_EQ(record.count(','), 18);
    ImportLayout back;
    applyRecord(parseImportPreset(record), back);
    EXPECT_EQ(back.xlabel, c.label);
  }
  // Records without "%" read as before: an underscore is a blank; other "%" stay.
  EXPECT_EQ(decodeLabel("x_pos"), "x pos");
  // A "%" with no valid escape after it is kept as it is.
  EXPECT_EQ(decodeLabel("T_(%)"), "T (%)");
  EXPECT_EQ(decodeLabel("100%"), "100%");
}

TEST(PresetList, ContainerRoundTripAndRules) {
  QTemporaryDir dir;
  const QStringList items = {"XY-column,b-map", "col,1,1,1,col,1,2,1,comma,csv,xy,1,1,not-flipped,X,Y,Z,x-Exist,y-Exist",
                             kRecord, "b-map"};
  const QString path = dir.filePath("list.txt");
  writePresetListFile(path, items);
  EXPECT_EQ(readPresetListFile(path), items);
  const QByteArray written = readText(path);
  writePresetListFile(path, readPresetListFile(path));
  // Rewriting what was read must reproduce the file exactly, so repeated saves never drift.
  EXPECT_EQ(readText(path), written);

  writeText(path, "# import presets\nA,b  # two\n\nrec1\n   \nrec2#note\nA\n");
  // "#" starts a comment to the end of the line. Blank lines and trailing blanks are dropped, and
  // a repeated item such as "A" is kept.
  EXPECT_EQ(readPresetListFile(path), (QStringList{"A,b", "rec1", "rec2", "A"}));

  writeText(path, "A\nrec 1\nA\n");
  // A blank inside a line makes the whole file unreadable, and so does a missing file.
  EXPECT_THROW(readPresetListFile(path), Error);
  EXPECT_THROW(readPresetListFile(dir.filePath("missing.txt")), Error);
  // An item that would not read back is refused and the old file stays.
  EXPECT_THROW(writePresetListFile(path, {"A", "rec 1", "A"}), Error);
  EXPECT_THROW(writePresetListFile(path, {"A", "rec#1", "A"}), Error);
  EXPECT_EQ(readText(path), "A\nrec 1\nA\n");

  // Only the first item is split into names. Duplicates collapse, and the sort puts "Alpha" before
  // "alpha".
  EXPECT_EQ(sortedPresetNames({"beta,Alpha,alpha", "r", "r", "r", "beta"}), (QStringList{"Alpha", "alpha", "beta"}));
  // The second argument is the whole separator string, so the comma inside "Gauss(x,p)" does not
  // split that name.
  EXPECT_EQ(sortedPresetNames({"Linear,/Gauss(x,p)", "r", "r", "p", "Linear"}, ",/"), (QStringList{"Gauss(x,p)", "Linear"}));
  EXPECT_TRUE(sortedPresetNames({}).isEmpty());
}

TEST(PresetList, AddRemoveAndDefault) {
  QStringList list = {"A,B", "recA", "recB", "A"};
  EXPECT_EQ(importRecordOf(list, "B"), "recB");
  EXPECT_THROW(importRecordOf(list, "C"), Error);

  // Returns false for a new name. The name is appended to the first line, its record goes in just
  // before the default line, and the last argument becomes the default.
  EXPECT_FALSE(addImportPreset(list, presetNameFromText("my preset, A"), "recM", "B"));
  EXPECT_EQ(list, (QStringList{"A,B,my_preset__A", "recA", "recB", "recM", "B"}));
  // Adding under an existing name replaces its record.
  EXPECT_TRUE(addImportPreset(list, "B", "recB2", "B"));
  EXPECT_EQ(list, (QStringList{"A,B,my_preset__A", "recA", "recB2", "recM", "B"}));

  removeImportPreset(list, "B");  // the default line stays until the next save
  // The name and its record are removed together; removing a name that is absent throws.
  EXPECT_EQ(list, (QStringList{"A,my_preset__A", "recA", "recM", "B"}));
  EXPECT_THROW(removeImportPreset(list, "B"), Error);
  setImportDefault(list, "A");
  EXPECT_EQ(importDefaultName(list), "A");

  removeImportPreset(list, "A");
  removeImportPreset(list, "my_preset__A");
  // With no presets left, the list is an empty names line followed by the default.
  EXPECT_EQ(list, (QStringList{"", "A"}));
  // A list without presets reads back as written.
  QTemporaryDir dir;
  writePresetListFile(dir.filePath("e.txt"), list);
  EXPECT_EQ(loadImportList(dir.filePath("e.txt")), list);

  QStringList fresh;
  addImportPreset(fresh, "N", "recN", "N");
  EXPECT_EQ(fresh, (QStringList{"N", "recN", "N"}));
  // An empty list still reports a default name.
  EXPECT_EQ(importDefaultName({}), "XY-column");
}

TEST(PresetList, ListChecksAndStartFallback) {
  QTemporaryDir dir;
  EXPECT_THROW(normalizedImportList({}), Error);
  // Two names but one record is refused.
  EXPECT_THROW(normalizedImportList({"A,B", "recA", "A"}), Error);  // a record missing

  // No default file yet: its folder is made, the built-in list is used.
  kvtest::FreshHome home;
  // FreshHome gives the test a home folder with no default file in it.
  const StartList start = loadImportListAtStart();
  EXPECT_FALSE(start.fromDefault);
  // The location names the file that was sought, and failures records why it could not be used.
  EXPECT_EQ(start.location, "presets_default.txt");
  EXPECT_FALSE(start.failures.isEmpty());
  EXPECT_TRUE(QDir(userFolder() + "/Instrument Presets").exists());
  EXPECT_NO_THROW(normalizedImportList(start.items));
  for (const QString& name : sortedPresetNames(start.items)) {
    const ImportPreset p = parseImportPreset(importRecordOf(start.items, name));
    // Every built-in record must carry all 19 fields.
    EXPECT_EQ(p.fieldCount, 19) << name.toStdString();
  }
  EXPECT_TRUE(sortedPresetNames(start.items).contains(importDefaultName(start.items)));

  // A saved default is what the next start reads.
  QStringList saved = builtinImportPresetItems();
  addImportPreset(saved, "Mine", kRecord, "Mine");
  writePresetListFile(defaultImportListPath(), saved);
  const StartList again = loadImportListAtStart();
  EXPECT_TRUE(again.fromDefault);
  EXPECT_EQ(again.items, saved);
  EXPECT_EQ(again.location, defaultImportListPath());

  // A default file with a blank in a line is unusable: the built-in list again.
  writeText(defaultImportListPath(), "A\nrec 1\nA\n");
  EXPECT_FALSE(loadImportListAtStart().fromDefault);

  // The shipped list, where present, must be a usable list.
  const QString shipped = builtinImportListPath();
  // Skipped when the shipped file is absent, so the test runs without it.
  if (QFile::exists(shipped)) {
    EXPECT_NO_THROW(loadImportList(shipped));
  }
}
