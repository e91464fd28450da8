#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include "state/npy.h"
#include "state/npz.h"
#include "tests/state/engine/state_test_data.h"
#include "tests/support/fresh_home.h"

using namespace kv;

namespace {

// Runs the array library's side of the test; returns its output, failing the test on error.
QString python(const QStringList& args) {
  QProcess p;
  p.start("/usr/bin/python3",
          QStringList{kvtest::sourceDir() + "/tests/state/engine/numpy_interop.py"} + args);
  if (!p.waitForFinished(120000)) return "did not finish: " + p.errorString();
  const QString out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    return out + QString::fromUtf8(p.readAllStandardError());
  return out;
}

class NumpyInterop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new QTemporaryDir;
    written_ = python({"write", dir_->path()});
  }
  static void TearDownTestSuite() { delete dir_; }
  void SetUp() override { ASSERT_EQ(written_, QString()) << "numpy could not write the files"; }
  static QString path(const QString& name) { return dir_->filePath(name); }

  static QTemporaryDir* dir_;
  static QString written_;
};
QTemporaryDir* NumpyInterop::dir_ = nullptr;
QString NumpyInterop::written_;

}  // namespace

TEST_F(NumpyInterop, ReadsEveryVariantTheLibraryWrites) {
  // Protocols 2 to 4, format versions 1.0 to 3.0, Fortran-ordered maps, big-endian curves and
  // the other module names of _reconstruct all give the same record.
  for (const char* name : {"p3.npy", "p2.npy", "p4.npy", "p4core.npy", "p4umath.npy"}) {
    SCOPED_TRACE(name);
    const ValueList rec = readNpy(path(name));
    EXPECT_EQ(rec, kvtest::sampleRecord());
    const auto& curve = rec.at(7).list().at(1).map().at("a.csv     /data     /xy, preset").map();
    EXPECT_EQ(curve.at("x").identity(), curve.at("y").identity()) << "shared array was copied";
  }
  const ValueList nums{Value(3), Value(-70000), Value(1LL << 40), Value(-(1LL << 62)),
                       Value(2.5), Value("t"), Value(false)};
  EXPECT_EQ(readNpy(path("nums.npy"), kSettingsKinds), nums);
}

TEST_F(NumpyInterop, ReadsArchivesTheLibraryWrites) {
  const NpzArchive z = NpzArchive::open(path("proj.npz"));
  ASSERT_EQ(z.names(), (QStringList{"arr_0", "arr_1"}));
  EXPECT_EQ(z.record("arr_0"), kvtest::sampleRecord());
  EXPECT_EQ(z.record("arr_1"), ValueList{Value("second")});
  EXPECT_EQ(NpzArchive::open(path("empty.npz")).size(), 0);
  const NpzArchive kw = NpzArchive::open(path("kw.npz"));
  EXPECT_EQ(kw.names(), (QStringList{"first", "arr_0"}));
  EXPECT_EQ(kw.record("arr_0"), ValueList{Value("zero")});
  const NpzArchive packed = NpzArchive::open(path("compressed.npz"));
  EXPECT_THROW(packed.record("arr_0"), ArrayFileError);
}

// Arrays long enough to go from the file straight into their values, in every order the library
// writes them: d[i, j] = 1000 i + j.
void expectBig(const ValueList& rec) {
  ASSERT_EQ(rec.size(), 5u);
  EXPECT_EQ(rec[0], Value("big"));
  Array2 d(300, 400);
  for (int i = 0; i < 300; ++i)
    for (int j = 0; j < 400; ++j) d(i, j) = i * 1000.0 + j;
  EXPECT_EQ(rec[1], Value(d)) << "Fortran order";
  EXPECT_EQ(rec[2], Value(Array1(Array1::LinSpaced(20000, 0, 19999)))) << "big-endian";
  EXPECT_EQ(rec[3], Value(d)) << "C order";
  EXPECT_EQ(rec[4], Value(ValueList{Value(Array2(d.leftCols(200)))})) << "a slice";
}

TEST_F(NumpyInterop, ReadsLargeArraysInEveryOrder) {
  expectBig(readNpy(path("big.npy")));
  const NpzArchive z = NpzArchive::open(path("big.npz"));
  EXPECT_EQ(z.record("arr_0"), ValueList{Value("first")});
  const ValueList rec = z.record("arr_1");
  expectBig(rec);
  // Written back, the library reads them in C order and native byte order.
  writeNpz(path("ours_big.npz"), {rec});
  EXPECT_EQ(python({"check", "big", path("ours_big.npz")}).toStdString(), "OK");
}

TEST_F(NumpyInterop, RefusesWhatADataOnlyReaderMustNotBuild) {
  const std::pair<const char*, const char*> cases[] = {
      {"bad_int64.npy", "float64 is required"}, {"bad_float32.npy", "float64 is required"},
      {"bad_nested.npy", "nested object array"}, {"bad_scalar.npy", "forbidden global"},
      {"bad_tuple.npy", "a tuple is not"},       {"bad_none.npy", "None is not"},
      {"bad_set.npy", "forbidden global builtins set"},   {"bad_int.npy", "a whole number is not allowed"},
      {"bad_float3d.npy", "3 dimensions"},       {"bad_complex.npy", "forbidden global"},
  };
  for (auto [name, reason] : cases) {
    SCOPED_TRACE(name);
    try {
      readNpy(path(name));
      ADD_FAILURE() << "accepted";
    } catch (const ArrayFileError& e) {
      EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
    }
  }
}

TEST_F(NumpyInterop, LibraryLoadsWhatWeWrite) {
  writeNpy(path("ours.npy"), kvtest::sampleRecord());
  EXPECT_EQ(python({"check", "npy", path("ours.npy")}).toStdString(), "OK");
  writeNpy(path("ours_nums.npy"), {Value(3), Value(-70000), Value(1LL << 40), Value(-(1LL << 62)),
                                   Value(2.5), Value("t"), Value(false)});
  EXPECT_EQ(python({"check", "nums", path("ours_nums.npy")}).toStdString(), "OK");
  writeNpz(path("ours.npz"), {kvtest::sampleRecord(), {Value("second")}});
  EXPECT_EQ(python({"check", "npz", path("ours.npz")}).toStdString(), "OK");
  writeNpz(path("ours_empty.npz"), {});
  EXPECT_EQ(python({"check", "empty", path("ours_empty.npz")}).toStdString(), "OK");
  // Every header in its zip64 form, as archives beyond 4 GB need them.
  {
    NpzWriter out(path("ours64.npz"), Zip64::Always);
    out.add(kvtest::sampleRecord());
    out.add({Value("second")});
    out.commit();
  }
  EXPECT_EQ(python({"check", "npz", path("ours64.npz")}).toStdString(), "OK");
  {
    NpzWriter out(path("ours64_empty.npz"), Zip64::Always);
    out.commit();
  }
  EXPECT_EQ(python({"check", "empty", path("ours64_empty.npz")}).toStdString(), "OK");
}
