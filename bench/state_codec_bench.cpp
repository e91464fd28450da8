// links: kv_state
// Writing and reading a tab state record that holds one 2000 x 2000 map, in memory and through
// files (the files go to the system's temporary folder).
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include "state/npy.h"
#include "state/npz.h"

namespace {

// Builds a record of 94 values: 92 "False" strings, then a pair of a list with one key and a dict
// under that same key, then three flags. The set holds a label, two 2000-point axes from 0 to 1
// and the 2000 x 2000 array d.
kv::ValueList mapRecord() {
  kv::Array2 d(2000, 2000);
  // Fills the array in its storage order, so value i is 0.001 i and the last of the 4,000,000
  // values is 3999.999.
  for (Eigen::Index i = 0; i < d.size(); ++i) d.data()[i] = 0.001 * static_cast<double>(i);
  kv::ValueMap set;
  set["a"] = kv::Value("map");
  set["t"] = kv::Value(kv::Array1(kv::Array1::LinSpaced(2000, 0, 1)));
  set["w"] = kv::Value(kv::Array1(kv::Array1::LinSpaced(2000, 0, 1)));
  set["d"] = kv::Value(std::move(d));
  kv::ValueMap dict;
  // This key is the same string that the list in the next element names.
  dict["map.csv     /data     /xyz"] = kv::Value(std::move(set));
  kv::ValueList rec(92, kv::Value("False"));
  rec.push_back(kv::Value(kv::ValueList{kv::Value(kv::ValueList{kv::Value("map.csv     /data     /xyz")}),
                                        kv::Value(std::move(dict))}));
  rec.push_back(kv::Value(kv::ValueList{kv::Value(true), kv::Value(false), kv::Value(false)}));
  return rec;
}

// The function-local static is built once, on the first call, and every benchmark then encodes
// that one shared object.
const kv::ValueList& record() {
  static const kv::ValueList r = mapRecord();
  return r;
}

void BM_EncodeNpy(benchmark::State& s) {
  qint64 bytes = 0;
  for (auto _ : s) {
    const QByteArray b = kv::encodeNpy(record());
    // Sums the encoded sizes over all iterations so that the report gives a throughput.
    bytes += b.size();
    // Keeps the encoded buffer in use so that the encode is not removed as dead code.
    benchmark::DoNotOptimize(b.constData());
  }
  s.SetBytesProcessed(bytes);
}
BENCHMARK(BM_EncodeNpy)->Unit(benchmark::kMillisecond);

void BM_DecodeNpy(benchmark::State& s) {
  // Encoded once, before the loop, so that only decoding is timed.
  const QByteArray b = kv::encodeNpy(record());
  for (auto _ : s) {
    auto r = kv::decodeNpy(std::string_view(b.constData(), static_cast<size_t>(b.size())));
    benchmark::DoNotOptimize(r.data());
  }
  s.SetBytesProcessed(static_cast<int64_t>(s.iterations()) * b.size());
}
BENCHMARK(BM_DecodeNpy)->Unit(benchmark::kMillisecond);

void BM_WriteThenReadNpyFile(benchmark::State& s) {
  // The temporary folder and the file in it are removed when dir leaves scope at the end of the
  // function.
  QTemporaryDir dir;
  const QString path = dir.filePath("tab.npy");
  // The byte count comes from an in-memory encode and is taken as the size of the file that
  // writeNpy writes.
  const qint64 size = kv::encodeNpy(record()).size();
  for (auto _ : s) {
    kv::writeNpy(path, record());
    auto r = kv::readNpy(path);
    benchmark::DoNotOptimize(r.data());
  }
  // Both directions move the file's bytes once.
  s.SetBytesProcessed(static_cast<int64_t>(s.iterations()) * size * 2);
}
// Wall-clock time is used because file writes and reads spend time waiting as well as on the CPU.
BENCHMARK(BM_WriteThenReadNpyFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WriteNpyFile(benchmark::State& s) {
  QTemporaryDir dir;
  const QString path = dir.filePath("tab.npy");
  const qint64 size = kv::encodeNpy(record()).size();
  // Each iteration overwrites the same file.
  for (auto _ : s) kv::writeNpy(path, record());
  s.SetBytesProcessed(static_cast<int64_t>(s.iterations()) * size);
}
BENCHMARK(BM_WriteNpyFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadNpyFile(benchmark::State& s) {
  QTemporaryDir dir;
  const QString path = dir.filePath("tab.npy");
  // Written once, before the loop, so that only reads are timed.
  kv::writeNpy(path, record());
  const qint64 size = kv::encodeNpy(record()).size();
  for (auto _ : s) {
    auto r = kv::readNpy(path);
    benchmark::DoNotOptimize(r.data());
  }
  s.SetBytesProcessed(static_cast<int64_t>(s.iterations()) * size);
}
BENCHMARK(BM_ReadNpyFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WriteThenReadNpzFile(benchmark::State& s) {
  QTemporaryDir dir;
  const QString path = dir.filePath("project.npz");
  const qint64 size = kv::encodeNpy(record()).size();
  for (auto _ : s) {
    kv::writeNpz(path, {record()});
    // Reads back the single record written above under the name "arr_0".
    auto r = kv::NpzArchive::open(path).record("arr_0");
    benchmark::DoNotOptimize(r.data());
  }
  // Counts the size of the npy encoding, not of the archive file, in each direction.
  s.SetBytesProcessed(static_cast<int64_t>(s.iterations()) * size * 2);
}
BENCHMARK(BM_WriteThenReadNpzFile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  record();  // built here, not inside the first timed run
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
