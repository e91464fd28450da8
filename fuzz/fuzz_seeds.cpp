// Writes valid .npy and .npz files into a folder, as a starting corpus for fuzz_array_files:
// records with texts, lists, maps and arrays above and below the size read straight into arrays.
#include <cstdio>

#include <QDir>

#include "state/npy.h"
#include "state/npz.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds FOLDER\n");
    return 2;
  }
  using namespace kv;
  const QDir dir(QString::fromLocal8Bit(argv[1]));
  QDir().mkpath(dir.path());
  ValueMap curve;
  auto x = std::make_shared<Array1>(Array1::LinSpaced(9000, 0, 1));
  curve["a"] = Value("c");
  curve["x"] = Value(x);
  curve["y"] = Value(x);
  ValueMap map;
  map["a"] = Value("m");
  map["t"] = Value(Array1(Array1::LinSpaced(3, 0, 2)));
  map["w"] = Value(Array1(Array1::LinSpaced(2, 0, 1)));
  map["d"] = Value(Array2(Array2::Constant(2, 3, 0.5)));
  ValueMap dict;
  dict["c"] = Value(curve);
  dict["m"] = Value(map);
  const ValueList record{Value("1"), Value("True"), Value(ValueList{Value("a")}), Value(ValueList{Value(true)}),
                         Value(ValueList{Value(ValueList{Value("c")}), Value(dict)})};
  const ValueList small{Value("x"), Value(ValueList{}), Value(ValueMap{})};
  const ValueList numbers{Value(3), Value(-70000), Value(2.5), Value("t"), Value(false)};
  writeNpy(dir.filePath("record.npy"), record);
  writeNpy(dir.filePath("small.npy"), small);
  writeNpy(dir.filePath("numbers.npy"), numbers);
  writeNpz(dir.filePath("project.npz"), {small, numbers});
  writeNpz(dir.filePath("empty.npz"), {});
  {
    NpzWriter out(dir.filePath("zip64.npz"), Zip64::Always);
    out.add(small);
    out.add(record);
    out.commit();
  }
  return 0;
}
