#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "state/crc32.h"
#include "state/npy.h"
#include "state/npz.h"
#include "tests/state/engine/state_test_data.h"

using namespace kv;

namespace {

// Bytes 0, 7, 14, ... modulo 251; the CRCs below are Python's zlib.crc32 of them.
std::string pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7) % 251);
  return s;
}

TEST(Crc32, MatchesZlib) {
  const std::string p = pattern(1000);
  const std::string fox = "The quick brown fox jumps over the lazy dog";
  const std::string zeros(100000, '\0');
  const struct {
    const char* name;
    std::string_view bytes;
    uint32_t crc;
  } cases[] = {
      {"empty", {}, 0},
      {"123456789", "123456789", 0xCBF43926u},
      {"fox", fox, 0x414FA339u},
      {"64 bytes", std::string_view(p).substr(0, 64), 0xE667F479u},
      {"65 bytes", std::string_view(p).substr(0, 65), 0x103377DEu},
      {"197 bytes from 3", std::string_view(p).substr(3, 197), 0xABE41DD5u},
      {"1000 bytes", p, 0x04DA8651u},
      {"100000 zeros", zeros, 0xD411957Du},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(crc32(0, c.bytes.data(), c.bytes.size()), c.crc);
    EXPECT_EQ(crc32Table(0, c.bytes.data(), c.bytes.size()), c.crc);
    // Continued over a split anywhere.
    for (size_t cut : {size_t(0), c.bytes.size() / 3, c.bytes.size()})
      EXPECT_EQ(crc32(crc32(0, c.bytes.data(), cut), c.bytes.data() + cut, c.bytes.size() - cut), c.crc);
  }
}

TEST(ValueTake, MovesOnlyWhatNothingElseHolds) {
  Value alone(Array2(Array2::Constant(3, 4, 1.5)));
  const double* where = alone.array2().data();
  const Array2 moved = std::move(alone).takeArray2();
  EXPECT_EQ(moved.data(), where);

  Value first(Array1(Array1::LinSpaced(5, 0, 4)));
  const Value second = first;
  const Array1 copied = std::move(first).takeArray1();
  EXPECT_NE(copied.data(), second.array1().data());
  EXPECT_EQ(second.array1()(4), 4.0);

  // A view of data kept elsewhere is copied, never taken.
  const Array1 kept = Array1::Constant(4, 2.0);
  Value view(std::shared_ptr<const Array1>(std::shared_ptr<const void>(), &kept));
  const Array1 fromView = std::move(view).takeArray1();
  EXPECT_NE(fromView.data(), kept.data());
  EXPECT_EQ(kept(3), 2.0);
}

// Larger than the file reader's buffer in every way: texts that straddle its refills, arrays read
// straight into their values (one shared by two keys), a map and a long list of small entries.
ValueList bigRecord() {
  ValueList small;
  for (int i = 0; i < 5000; ++i) small.emplace_back(QStringLiteral("entry %1 ").arg(i).repeated(6));
  Array1 x = Array1::LinSpaced(100000, -1, 1);
  auto shared = std::make_shared<Array1>(x.square());
  Array2 d(300, 400);
  for (int i = 0; i < 300; ++i)
    for (int j = 0; j < 400; ++j) d(i, j) = i * 1000.0 + j;
  ValueMap curve{}, map{};
  curve["a"] = Value("curve");
  curve["x"] = Value(shared);
  curve["y"] = Value(shared);
  map["a"] = Value("map");
  map["t"] = Value(Array1(Array1::LinSpaced(400, 0, 1)));
  map["w"] = Value(Array1(Array1::LinSpaced(300, 0, 1)));
  map["d"] = Value(d);
  ValueMap dict;
  dict["curve"] = Value(curve);
  dict["map"] = Value(map);
  return {Value(small), Value(QString(300000, QLatin1Char('z'))), Value(x), Value(dict), Value("end")};
}

TEST(ArrayFiles, LargeRecordsComeBackWholeFromMemoryAndFiles) {
  QTemporaryDir dir;
  const ValueList rec = bigRecord();
  const QString npy = dir.filePath("big.npy"), npz = dir.filePath("big.npz"), npz64 = dir.filePath("big64.npz");
  writeNpy(npy, rec);
  writeNpz(npz, {kvtest::sampleRecord(), rec});
  {
    NpzWriter out(npz64, Zip64::Always);
    out.add(rec);
    out.add(kvtest::sampleRecord());
    out.commit();
  }
  const QByteArray bytes = encodeNpy(rec);
  const struct {
    const char* name;
    std::function<ValueList()> read;
  } ways[] = {
      {"memory", [&] { return decodeNpy(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))); }},
      {"npy file", [&] { return readNpy(npy); }},
      {"npz file", [&] { return NpzArchive::open(npz).record("arr_1"); }},
      {"npz bytes", [&] { return NpzArchive::fromBytes(encodeNpz({rec})).record("arr_0"); }},
      {"zip64 npz file", [&] { return NpzArchive::open(npz64).record("arr_0"); }},
      {"zip64 npz bytes", [&] { return NpzArchive::fromBytes(encodeNpz({rec}, Zip64::Always)).record("arr_0"); }},
  };
  for (const auto& w : ways) {
    SCOPED_TRACE(w.name);
    const ValueList back = w.read();
    ASSERT_EQ(back, rec);
    const ValueMap& curve = back[3].map().at("curve").map();
    EXPECT_EQ(curve.at("x").identity(), curve.at("y").identity());
    EXPECT_EQ(back[3].map().at("map").map().at("d").array2()(299, 399), 299399.0);
  }
  EXPECT_EQ(NpzArchive::open(npz64).record("arr_1"), kvtest::sampleRecord());
  EXPECT_EQ(NpzArchive::fromBytes(encodeNpz({}, Zip64::Always)).size(), 0);
}

TEST(ArrayFiles, AFailedProjectWriteLeavesTheOldFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath("project.npz");
  writeNpz(path, {kvtest::sampleRecord()});
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray before = f.readAll();
  f.close();
  // The second member cannot be written after the first already was.
  EXPECT_THROW(writeNpz(path, {bigRecord(), {Value::objectArray({})}}), ArrayFileError);
  {
    NpzWriter abandoned(path);
    abandoned.add(bigRecord());
  }
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), before);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"project.npz"});
}

}  // namespace
