/*
 * Checks the record codec: encodeNpy and decodeNpy must return an equal record with shared values
 * still shared, write a header of fixed layout, and accept plain numbers only when a kinds set
 * allows them. writeNpy and readNpy are then checked on disk: a refused or failed write leaves the
 * earlier file and no extra file, and writing unchanged bytes does not touch the file. writeNpz
 * stores records as members named by position, read back through NpzArchive.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "state/npy.h"
#include "state/npz.h"
#include "tests/state/engine/state_test_data.h"

using namespace kv;

namespace {

// Views the bytes without copying, so the array must outlive the view; a temporary argument lasts
// to the end of its full statement.
std::string_view view(const QByteArray& b) {
  return {b.constData(), static_cast<size_t>(b.size())};
}

}  // namespace

TEST(NpyCodec, RoundTripKeepsValuesOrderAndSharing) {
  const ValueList rec = kvtest::sampleRecord();
  const QByteArray bytes = encodeNpy(rec);
  const ValueList back = decodeNpy(view(bytes));
  ASSERT_EQ(back, rec);
  // Equality alone may not show key text or sharing, so these lines look inside item 7's second
  // element.
  const auto& dict = back[7].list()[1].map();
  // The key with its runs of blanks and comma comes back unchanged and first.
  EXPECT_EQ(dict.keys().front(), QStringLiteral("a.csv     /data     /xy, preset"));
  const auto& curve = dict.at("a.csv     /data     /xy, preset").map();
  // x and y were one shared value before encoding and must still be one after decoding.
  EXPECT_EQ(curve.at("x").identity(), curve.at("y").identity());
  // A non-ASCII key and an element of a 2D array also survive.
  EXPECT_EQ(dict.at(QStringLiteral("Grüße ✓")).map().at("d").array2()(2, 4), 14.25);
}

TEST(NpyCodec, HeaderIsPaddedSoDataStartsAt128) {
  for (size_t n : {0, 1, 77, 95, 123456}) {
    const QByteArray b = encodeNpy(ValueList(n, Value(true)));
    const std::string expect = std::string("\x93NUMPY\x01\x00v\x00", 10) + "{'descr': '|O', 'fortran_order': False, 'shape': (" +
                               std::to_string(n) + ",), }";
    // Whatever the length of n, the header text is padded with blanks and a newline at byte 127,
    // so the data starts at byte 128; its first two bytes are fixed.
    ASSERT_GE(b.size(), 128);
    EXPECT_EQ(b.left(static_cast<qsizetype>(expect.size())), QByteArray::fromStdString(expect));
    EXPECT_EQ(b[127], '\n');
    EXPECT_EQ(b.mid(static_cast<qsizetype>(expect.size()), 127 - static_cast<qsizetype>(expect.size())),
              QByteArray(127 - static_cast<qsizetype>(expect.size()), ' '));
    EXPECT_EQ(b.mid(128, 2), QByteArray("\x80\x03", 2));
  }
}

TEST(NpyCodec, LargeListsAndMapsCrossBatchAndMemoLimits) {
  // More than 1000 items (several append batches) and more than 256 shared values (long memo).
  ValueList many;
  ValueMap m;
  std::vector<Value> arrays;
  for (int i = 0; i < 300; ++i) arrays.push_back(Value(Array1(Array1::Constant(2, i))));
  for (int i = 0; i < 2500; ++i) {
    // i % 300 makes entries 0, 300, 600 and so on one value; the map picks (i * 7) % 300.
    many.push_back(arrays[static_cast<size_t>(i % 300)]);
    m[QString::number(i)] = arrays[static_cast<size_t>((i * 7) % 300)];
  }
  const Value sharedList(many);
  const ValueList rec{sharedList, Value(m), sharedList};
  const ValueList back = decodeNpy(view(encodeNpy(rec)));
  ASSERT_EQ(back, rec);
  EXPECT_EQ(back[0].identity(), back[2].identity());
  // Entries 0 and 300 both came from arrays[0], so they must decode as one value.
  EXPECT_EQ(back[0].list()[0].identity(), back[0].list()[300].identity());
}

TEST(NpyCodec, NumbersOnlyWhereAllowed) {
  const ValueList rec{Value(3), Value(-70000), Value(1LL << 40), Value(-(1LL << 62)), Value(2.5),
                      Value("t"), Value(false)};
  const QByteArray b = encodeNpy(rec);
  // kSettingsKinds admits these plain values while the default kinds refuse them, and
  // kSettingsKinds in turn refuses the sample record.
  EXPECT_EQ(decodeNpy(view(b), kSettingsKinds), rec);
  EXPECT_THROW(decodeNpy(view(b)), ArrayFileError);
  EXPECT_THROW(decodeNpy(view(encodeNpy(kvtest::sampleRecord())), kSettingsKinds), ArrayFileError);
}

TEST(NpyCodec, WriterRefusesWhatTheFormatCannotHold) {
  EXPECT_THROW(encodeNpy({Value::objectArray({})}), ArrayFileError);
  Value deep = Value(ValueList{});
  // 71 nested lists are too deep for the writer.
  for (int i = 0; i < 70; ++i) deep = Value(ValueList{deep});
  EXPECT_THROW(encodeNpy({deep}), ArrayFileError);
}

TEST(NpyFile, FailedWriteLeavesPreviousFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath("tab.npy");
  writeNpy(path, kvtest::sampleRecord());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray before = f.readAll();
  f.close();
  EXPECT_THROW(writeNpy(path, {Value::objectArray({})}), ArrayFileError);
  EXPECT_THROW(writeNpz(path, {{Value::objectArray({})}}), ArrayFileError);
  // Writing into a folder that does not exist also throws.
  EXPECT_THROW(writeNpy(dir.filePath("missing/tab.npy"), {}), ArrayFileError);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), before);
  // No temporary or partial file is left beside the original.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"tab.npy"});
  EXPECT_EQ(readNpy(path), kvtest::sampleRecord());
  EXPECT_THROW(readNpy(dir.filePath("none.npy")), ArrayFileError);
}

// A file that already holds the bytes is not written again (its time stays); one that differs,
// even by one byte deep in a large array or only in its length, is replaced.
TEST(NpyFile, RewrittenOnlyWhenItsBytesChange) {
  QTemporaryDir dir;
  const QString path = dir.filePath("tab.npy");
  auto big = [](double last) {
    Array1 x = Array1::LinSpaced(300000, 0, 1);  // 2.4 MB: compared over several steps
    x[x.size() - 1] = last;
    return ValueList{Value("a"), Value(x)};
  };
  // A fixed past time set on the file, so that a rewrite shows as a new modification time.
  const QDateTime old = QDateTime::fromSecsSinceEpoch(1000000000);
  const struct {
    const char* name;
    ValueList first, second;
    bool rewritten;
  } cases[] = {
      {"the same small record", kvtest::sampleRecord(), kvtest::sampleRecord(), false},
      {"the same large record", big(1), big(1), false},
      {"a text of the same length", {Value("a")}, {Value("b")}, true},
      {"the last array element", big(1), big(2), true},
      {"a longer record", {Value("a")}, {Value("a"), Value("")}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeNpy(path, c.first);
    {
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::ReadWrite));
      ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
    }
    writeNpy(path, c.second);
    // The modification time changes only when the stored bytes differ; the same-length text case
    // shows that an unchanged size is not enough to skip.
    EXPECT_EQ(QFileInfo(path).lastModified() != old, c.rewritten);
    EXPECT_EQ(readNpy(path), c.second);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"tab.npy"});
  }
}

TEST(NpzCodec, MembersByNameAndEmptyArchive) {
  QTemporaryDir dir;
  const QString path = dir.filePath("project.npz");
  const ValueList a = kvtest::sampleRecord();
  const ValueList b{Value("second")};
  writeNpz(path, {a, b});
  const NpzArchive z = NpzArchive::open(path);
  EXPECT_EQ(z.size(), 2);
  // Members are named "arr_" plus their position.
  EXPECT_EQ(z.names(), (QStringList{"arr_0", "arr_1"}));
  EXPECT_EQ(z.record("arr_0"), a);
  EXPECT_EQ(z.record("arr_1"), b);
  // A name with the ".npy" suffix finds the same member.
  EXPECT_EQ(z.record("arr_1.npy"), b);
  EXPECT_THROW(z.record("arr_2"), ArrayFileError);

  // An empty list still writes an archive, with no members.
  writeNpz(path, {});
  const NpzArchive empty = NpzArchive::open(path);
  EXPECT_EQ(empty.size(), 0);
}
