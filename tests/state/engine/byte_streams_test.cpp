#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "state/byte_stream.h"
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

TEST(Crc32, PiecesCombineToTheWhole) {
  const std::string p = pattern(100000);
  const uint32_t whole = crc32(0, p.data(), p.size());
  for (size_t cut : {size_t(0), size_t(1), size_t(4095), size_t(50001), p.size()})
    EXPECT_EQ(crc32Combine(crc32(0, p.data(), cut), crc32(0, p.data() + cut, p.size() - cut), p.size() - cut), whole)
        << cut;
  EXPECT_EQ(crc32Combine(0x12345678u, 0, 0), 0x12345678u);
}

// Random bytes, so a piece read into the wrong place shows.
std::string noise(size_t n) {
  std::mt19937_64 gen(n);
  std::string s(n, '\0');
  for (size_t i = 0; i + 8 <= n; i += 8) {
    const uint64_t v = gen();
    std::memcpy(s.data() + i, &v, 8);
  }
  for (size_t i = n & ~size_t(7); i < n; ++i) s[i] = static_cast<char>(gen());
  return s;
}

// A long read goes in pieces side by side; reads of at most 1 MB go on one thread. Both must give
// the same bytes and checksum, from memory and from a file, also after a short take leaves part of
// the stretch in the file reader's buffer.
TEST(ByteSources, ALongReadInPiecesEqualsShortReadsInTurn) {
  constexpr size_t kMB = size_t(1) << 20;
  const size_t lead = 13;
  const std::string bytes = noise(lead + 33 * kMB + 5);
  QTemporaryDir dir;
  const QString path = dir.filePath("bytes");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes.data(), static_cast<qint64>(bytes.size())), static_cast<qint64>(bytes.size()));
  }
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
  const std::function<std::unique_ptr<ByteSource>(uint64_t, uint64_t)> sources[] = {
      [&](uint64_t at, uint64_t n) {
        return std::make_unique<MemorySource>(std::string_view(bytes).substr(at, n), true);
      },
      [&](uint64_t at, uint64_t n) { return std::make_unique<FileSource>(file, at, n, true); },
  };
  for (const size_t n : {8 * kMB - 1, 8 * kMB, 8 * kMB + 1, 17 * kMB + 3, 33 * kMB + 5})
    for (const size_t taken : {size_t(0), size_t(7)})
      for (const auto& source : sources) {
        SCOPED_TRACE(testing::Message() << n << " bytes after " << taken);
        const uint64_t from = lead - taken;
        auto whole = source(from, n + taken), inTurn = source(from, n + taken);
        std::string a(n, '\0'), b(n, '\0');
        if (taken) {
          ASSERT_EQ(whole->take(taken), bytes.substr(from, taken));
          ASSERT_EQ(inTurn->take(taken), bytes.substr(from, taken));
        }
        whole->read(a.data(), n);
        for (size_t at = 0; at < n; at += kMB) inTurn->read(b.data() + at, std::min(kMB, n - at));
        EXPECT_TRUE(a == b);
        EXPECT_TRUE(std::string_view(a) == std::string_view(bytes).substr(lead, n));
        EXPECT_EQ(whole->crc(), inTurn->crc());
        EXPECT_EQ(whole->crc(), crc32(0, bytes.data() + from, n + taken));
        EXPECT_EQ(whole->remaining(), 0u);
        EXPECT_EQ(whole->consumed(), n + taken);
      }
}

// A file cut short after its stretch was measured, or a long array member with a byte changed,
// fails as before the reads went in pieces.
TEST(ByteSources, ALongReadOfAShortOrDamagedFileFails) {
  constexpr size_t kMB = size_t(1) << 20;
  QTemporaryDir dir;
  const QString path = dir.filePath("bytes");
  const std::string bytes = noise(12 * kMB + 1);
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  ASSERT_EQ(f.write(bytes.data(), static_cast<qint64>(bytes.size())), static_cast<qint64>(bytes.size()));
  FileSource source(f, 0, bytes.size());
  ASSERT_TRUE(f.resize(static_cast<qint64>(10 * kMB)));
  std::string out(bytes.size(), '\0');
  try {
    source.read(out.data(), out.size());
    ADD_FAILURE() << "read past the end";
  } catch (const ArrayFileError& e) {
    EXPECT_NE(std::string(e.what()).find("the file ends early"), std::string::npos) << e.what();
  }
  EXPECT_EQ(source.remaining(), bytes.size());

  const QString npz = dir.filePath("long.npz");
  Array2 z(1200, 1001);
  for (Eigen::Index i = 0; i < z.size(); ++i) z.data()[i] = static_cast<double>(i);
  writeNpz(npz, {{Value(z)}});
  EXPECT_EQ(NpzArchive::open(npz).record("arr_0"), ValueList{Value(z)});
  QFile damaged(npz);
  ASSERT_TRUE(damaged.open(QIODevice::ReadWrite));
  const qint64 at = damaged.size() / 2;
  ASSERT_TRUE(damaged.seek(at));
  char c = 0;
  ASSERT_TRUE(damaged.getChar(&c));
  ASSERT_TRUE(damaged.seek(at));
  ASSERT_TRUE(damaged.putChar(static_cast<char>(c ^ 0x10)));
  damaged.close();
  try {
    NpzArchive::open(npz).record("arr_0");
    ADD_FAILURE() << "a damaged member was read";
  } catch (const ArrayFileError& e) {
    EXPECT_NE(std::string(e.what()).find("CRC error"), std::string::npos) << e.what();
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
