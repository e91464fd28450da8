/*
 * Tests decodeRecord, which reads a tab's flat list of saved entries into typed fields. fullRecord
 * builds a 95-entry record in which each entry's value tells its own position. recordOfLength
 * derives the shorter records by leaving out the fit block (49-66) and the FFT block (67-89), or
 * by cutting the record to 93 entries. The tests check how a record's length chooses the blocks it
 * holds and where each field is read from. They also check that a wrong-kind entry raises a
 * RecordStop that carries the partial read and can be replayed, and how the tail is read.
 */
#include <gtest/gtest.h>

#include "state/tab_record.h"

using namespace kv;

namespace {

// Each item becomes a text Value, and the items are wrapped together in one list Value.
Value texts(std::initializer_list<const char*> items) {
  ValueList out;
  for (const char* t : items) out.emplace_back(t);
  return Value(std::move(out));
}

// The bool counterpart of texts; the menu tests rely on these entries being real bools, not "True"
// texts.
Value flags(std::initializer_list<bool> items) {
  ValueList out;
  for (bool f : items) out.emplace_back(f);
  return Value(std::move(out));
}

// Checks are stored as the texts "True"/"False", not as bools.
Value check(bool on) { return Value(on ? "True" : "False"); }

// A full record written out entry by entry after the layout's table, each entry telling where it
// stands: texts "t<position>", lists ["l<position>"], checks "True" at even positions.
ValueList fullRecord() {
  ValueList r;
  // The tag uses r.size() at the time of the call, which is the position the entry is about to
  // take; text() called with 28 entries already present pushes "t28".
  auto tag = [&r](const char* prefix) { return QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(r.size()); };
  auto text = [&] { r.emplace_back(tag("t")); };
  // True at even positions, so position 16 reads true and 25 reads false, as the field
  // expectations below assume.
  auto checkAt = [&] { r.push_back(check(r.size() % 2 == 0)); };
  // A one-item list, so the entry at 29 is ["l29"].
  auto list = [&] { r.emplace_back(ValueList{Value(tag("l"))}); };
  for (int i = 0; i < 10; ++i) text();                      // 0-9
  checkAt(), checkAt();                                     // 10, 11
  r.emplace_back("preset A");                               // 12
  r.push_back(texts({"src a", "src b"}));                   // 13
  r.emplace_back("src b"), r.emplace_back("key b");         // 14, 15
  for (int i = 0; i < 10; ++i) checkAt();                   // 16-25
  r.emplace_back("Custom"), text(), text();                 // 26-28
  for (int i = 0; i < 10; ++i) list();                      // 29-38
  r.emplace_back("14");                                     // 39
  for (int i = 0; i < 4; ++i) checkAt();                    // 40-43
  for (int i = 0; i < 5; ++i) text();                       // 44-48
  for (int i = 0; i < 4; ++i) text();                       // 49-52 fit
  r.emplace_back("yleft"), r.emplace_back("xleft");         // 53, 54
  for (int i = 0; i < 6; ++i) checkAt();                    // 55-60
  r.push_back(texts({"p[0]*x", "p[1]"}));                   // 61
  r.emplace_back("p[0]*x+p[1]"), r.emplace_back("notes");   // 62, 63
  r.push_back(texts({"9", "4.5", "-1", "7", "3", "0"}));    // 64
  r.emplace_back("fun preset"), r.emplace_back("p[2]");     // 65, 66
  for (int i = 0; i < 5; ++i) text();                       // 67-71 FFT
  r.emplace_back("2.7"), r.emplace_back("21");              // 72, 73
  r.emplace_back("yright"), r.emplace_back("xright");       // 74, 75
  for (int i = 0; i < 14; ++i) checkAt();                   // 76-89
  r.push_back(flags({false, true, false, false, false, true}));  // 90
  // Eighteen flags; the decoding test expects d.views to hold exactly this many.
  r.push_back(flags({true, false, true, true, true, false, true, true, true, false, true, true, true, true, true, true,
                     true, true}));                         // 91
  r.emplace_back("All y rows/cols");                        // 92
  // Position 93 is a pair: the list of data keys, then a dict from each key to a curve of text "a"
  // and equal-length arrays x and y.
  ValueMap curve;
  curve[QStringLiteral("a")] = Value("key b");
  curve[QStringLiteral("x")] = Value(Array1(Array1::LinSpaced(3, 1, 3)));
  curve[QStringLiteral("y")] = Value(Array1(Array1::LinSpaced(3, 10, 30)));
  ValueMap dict;
  dict[QStringLiteral("key b")] = Value(std::move(curve));
  r.emplace_back(ValueList{texts({"key b"}), Value(std::move(dict))});  // 93
  r.push_back(flags({false, false, true}));                 // 94
  return r;
}

// The record as written without the blocks left out (or cut to the first 93 entries).
ValueList recordOfLength(size_t length) {
  ValueList full = fullRecord();
  // 93 is the full record cut short before 93, so it keeps both blocks but loses the last two
  // entries, 93 and 94.
  if (length == 93) return ValueList(full.begin(), full.begin() + 93);
  // 95 keeps both blocks, 72 keeps only fit, 77 keeps only FFT, and 54 keeps neither: 95 minus the
  // 18 fit entries gives 77, minus the 23 FFT entries gives 72, minus both gives 54.
  const bool fit = length == 95 || length == 72, fft = length == 95 || length == 77;
  ValueList out;
  for (size_t i = 0; i < full.size(); ++i)
    if ((fit || i < 49 || i > 66) && (fft || i < 67 || i > 89)) out.push_back(full[i]);
  return out;
}

TEST(TabRecordDecoding, EachLengthHoldsItsBlocksAndItsEntriesLandInTheirFields) {
  struct Case {
    size_t length;
    bool fit, fft;
  };
  for (const Case c : {Case{95, true, true}, Case{93, true, true}, Case{77, false, true}, Case{72, true, false},
                       Case{54, false, false}}) {
    SCOPED_TRACE(c.length);
    const ValueList r = recordOfLength(c.length);
    ASSERT_EQ(r.size(), c.length);
    // With the default arguments, every block the record holds is decoded.
    const decodedRecord d = decodeRecord(r);
    ASSERT_TRUE(d.layout.has_value());
    EXPECT_EQ(d.layout->fit, c.fit);
    EXPECT_EQ(d.layout->fft, c.fft);

    const workspaceEntries& m = d.main;
    EXPECT_EQ(m.yValue, "t0");
    EXPECT_EQ(m.xbgValue, "t9");
    EXPECT_TRUE(m.ynormcb);
    EXPECT_FALSE(m.xnormcb);
    EXPECT_EQ(m.listprefs_main, "preset A");
    EXPECT_EQ(m.filesLocEntries, (QStringList{"src a", "src b"}));
    EXPECT_EQ(m.dataBox, "key b");
    EXPECT_TRUE(m.multdaddcb);   // 16
    EXPECT_FALSE(m.frzcb);       // 25
    EXPECT_EQ(m.bgvalue, "Custom");
    EXPECT_EQ(m.flrzValue, "t28");
    EXPECT_EQ(m.dataList, QStringList{"l29"});
    EXPECT_EQ(m.frzList, QStringList{"l38"});
    // The text "14" at position 39 is read as the integer 14.
    EXPECT_EQ(m.fontsizeval, 14);
    EXPECT_TRUE(m.legcb);        // 40
    EXPECT_FALSE(m.darkCheck);   // 43
    EXPECT_EQ(m.markery, "t48");

    ASSERT_EQ(d.fit.has_value(), c.fit);
    if (c.fit) {
      EXPECT_EQ(d.fit->fitplrange, "t49");
      EXPECT_EQ(d.fit->xdatabox, "xleft");
      EXPECT_FALSE(d.fit->fitplrangecb);  // 55
      EXPECT_TRUE(d.fit->fitcb);          // 60
      EXPECT_EQ(d.fit->fList, (QStringList{"p[0]*x", "p[1]"}));
      EXPECT_EQ(d.fit->sliderFields.size(), 6);
      EXPECT_EQ(d.fit->fValueEdit, "p[2]");
    }
    ASSERT_EQ(d.fft.has_value(), c.fft);
    if (c.fft) {
      // Positions of a full record even where the fit block is left out: the values moved forward.
      EXPECT_EQ(d.fft->freqLabel, "t67");
      // Read from the texts "2.7" (position 72) and "21" (position 73) of the full layout.
      EXPECT_EQ(d.fft->zeroPadValue, 2);
      EXPECT_EQ(d.fft->smWindow, 21);
      EXPECT_TRUE(d.fft->corrcb);   // 76
      EXPECT_FALSE(d.fft->fitFun);  // 89
    }
    // Both menus sit before the tail, so every layout length reads them.
    EXPECT_EQ(d.modes, (menuFlags{false, true, false, false, false, true}));
    EXPECT_EQ(d.views.size(), 18u);

    // The tail only at the positions of a full record.
    EXPECT_EQ(d.importType.has_value(), c.length > 92);
    if (c.length > 92) {
      EXPECT_EQ(*d.importType, "All y rows/cols");
    } else {
      EXPECT_FALSE(d.importTypeFault.isEmpty());
    }
    // Only the 95-entry record reaches positions 93 and 94.
    ASSERT_EQ(d.data.has_value(), c.length == 95);
    EXPECT_EQ(d.findMode.has_value(), c.length == 95);
    if (c.length == 95) {
      EXPECT_EQ(d.dataKeys, QStringList{"key b"});
      ASSERT_TRUE(d.data->contains("key b"));
      EXPECT_TRUE((d.data->at("key b").y == Array1::LinSpaced(3, 10, 30)).all());
      EXPECT_EQ(*d.findMode, (menuFlags{false, false, true}));
    }
  }
}

// The first entry of the wrong kind ends the reading there and is named; the entries before it
// are read, and a replay of the record stops at it with the reason.
TEST(TabRecordDecoding, AnEntryOfTheWrongKindEndsTheReadingAndIsNamed) {
  struct Case {
    size_t length, position;
    Value value;
    const char* entry;
  };
  // Positions count within the shortened record. For 77 the fit block's 18 entries are gone, so
  // zeroPadValue moves from 72 to 54. For 72 the slider fields stay at 64 because the cut comes
  // after them.
  const Case cases[] = {
      {95, 0, Value(3.5), "yValue"},
      {95, 13, Value("not a list"), "filesLoc entries"},
      {95, 39, Value("12.0"), "fontsizeval"},
      {93, 61, Value(ValueList{Value(1)}), "Fit fList"},
      {72, 64, Value("9,4.5"), "Fit slider fields"},
      // Without the fit block the FFT block starts at 49.
      {77, 54, Value("x"), "FFT zeroPadValue"},
      {54, 46, Value(ValueList{}), "graphsel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    ValueList r = recordOfLength(c.length);
    // Exactly one entry is replaced by a value of the wrong kind, so the stop must name it.
    r[c.position] = c.value;
    try {
      decodeRecord(r);
      ADD_FAILURE() << "read without a stop";
      continue;
    } catch (const RecordStop& stop) {
      EXPECT_EQ(stop.position, c.position);
      EXPECT_EQ(stop.entry, c.entry);
      EXPECT_FALSE(std::string(stop.what()).empty());
      // stop.read holds what was decoded before the stop.
      const decodedRecord& d = *stop.read;
      if (c.position > 0) {
        EXPECT_EQ(d.main.yValue, "t0");
      }
      // Nothing behind the failure was read.
      EXPECT_TRUE(d.modes.empty());

      // The entries before the stop are applied; the stop's entry throws.
      recordReplay replay(&stop);
      // Each take applies the next entry in order; all takes before the bad position must succeed.
      for (size_t i = 0; i < c.position; ++i) EXPECT_NO_THROW(replay.take()) << i;
      EXPECT_THROW(replay.take(), RecordError);
      // lastTaken reports the failing entry's position, not the last entry that succeeded.
      EXPECT_EQ(replay.lastTaken(), std::optional<size_t>(c.position));
    }
  }
}

TEST(TabRecordDecoding, AnyOtherLengthIsTheOldestLayoutAndNothingIsRead) {
  // None of these lengths is 54, 72, 77, 93 or 95. Longer records are padded with "True" entries
  // so they reach the length.
  for (const size_t length : {0u, 14u, 76u, 94u, 96u}) {
    SCOPED_TRACE(length);
    ValueList r = fullRecord();
    r.resize(length, Value("True"));
    const decodedRecord d = decodeRecord(r);
    EXPECT_FALSE(d.layout.has_value());
    EXPECT_EQ(d.length, length);
    EXPECT_EQ(d.main.yValue, "");
    EXPECT_FALSE(d.importType.has_value());
  }
}

// A block the record holds but the caller leaves unapplied is passed over unread, so a bad entry
// in it fails nothing and the entries behind it keep their places.
TEST(TabRecordDecoding, ABlockNotAskedForIsPassedOver) {
  ValueList r = fullRecord();
  r[61] = Value(1.0);
  // The fit block is not asked for, so the bad fList at 61 is skipped. The FFT block is still
  // found at its full-record place, 67.
  const decodedRecord d = decodeRecord(r, false, true);
  EXPECT_FALSE(d.fit.has_value());
  ASSERT_TRUE(d.fft.has_value());
  EXPECT_EQ(d.fft->freqLabel, "t67");
  EXPECT_EQ(d.modes.size(), 6u);
}

TEST(TabRecordDecoding, TheTailAndTheMenusAreReadLeniently) {
  ValueList r = fullRecord();
  // The text in the middle of the modes list is read as an unknown flag (nullopt) instead of
  // failing the decode.
  r[90] = Value(ValueList{Value(true), Value("True"), Value(false)});  // a text is no flag
  // When the views entry is not a list, the views come out empty.
  r[91] = Value("no list");
  // An empty list where the import type's text belongs leaves the type unset and a fault that
  // mentions "list".
  r[92] = Value(ValueList{});
  // When findMode is not a list it is still present, but empty.
  r[94] = Value(7);
  struct DataCase {
    const char* what;
    Value entry;
  };
  ValueMap unevenCurve;
  unevenCurve[QStringLiteral("a")] = Value("k");
  unevenCurve[QStringLiteral("x")] = Value(Array1(Array1::Zero(2)));
  unevenCurve[QStringLiteral("y")] = Value(Array1(Array1::Zero(3)));
  ValueMap uneven;
  uneven[QStringLiteral("k")] = Value(unevenCurve);
  // Each malformed data entry leaves both data and dataKeys empty, while the other tail entries
  // read as before.
  for (const DataCase& c : {DataCase{"one member", Value(ValueList{texts({"k"})})},
                            DataCase{"keys not texts", Value(ValueList{flags({true}), Value(ValueMap{})})},
                            DataCase{"x and y of two lengths", Value(ValueList{texts({"k"}), Value(uneven)})},
                            DataCase{"not a list", Value("data")}}) {
    SCOPED_TRACE(c.what);
    r[93] = c.entry;
    const decodedRecord d = decodeRecord(r);
    EXPECT_EQ(d.modes, (menuFlags{true, std::nullopt, false}));
    EXPECT_TRUE(d.views.empty());
    EXPECT_FALSE(d.importType.has_value());
    EXPECT_TRUE(d.importTypeFault.contains("list")) << d.importTypeFault.toStdString();
    EXPECT_FALSE(d.data.has_value());
    EXPECT_TRUE(d.dataKeys.isEmpty());
    ASSERT_TRUE(d.findMode.has_value());
    EXPECT_TRUE(d.findMode->empty());
  }
  // An empty data entry is a dictionary without data sets.
  r[93] = Value(ValueList{Value(ValueList{}), Value(ValueMap{})});
  const decodedRecord d = decodeRecord(r);
  ASSERT_TRUE(d.data.has_value());
  EXPECT_TRUE(d.data->empty());
}

}  // namespace
