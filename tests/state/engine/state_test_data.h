#pragma once
// Records shared by the codec tests; the Python side of the interop test builds the same ones.
#include <cmath>
#include <limits>

#include "state/value.h"

namespace kvtest {

inline kv::Array1 curveX() {
  kv::Array1 x(6);
  x << 0.1, -2.5, std::numeric_limits<double>::quiet_NaN(),
      std::numeric_limits<double>::infinity(), -0.0, 1e-300;
  return x;
}

// Row i, column j holds i * 5 + j + 0.25; rows follow w (3), columns follow t (5).
inline kv::Array2 mapD() {
  kv::Array2 d(3, 5);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 5; ++j) d(i, j) = i * 5 + j + 0.25;
  return d;
}

// A small tab-state-like record: texts, checks, empty and filled lists and maps, and a data
// entry whose curve shares one array between x and y.
inline kv::ValueList sampleRecord() {
  using kv::Value;
  kv::ValueMap curve;
  auto x = std::make_shared<kv::Array1>(curveX());
  curve["a"] = Value("Kurve µ");
  curve["x"] = Value(x);
  curve["y"] = Value(x);
  kv::ValueMap map;
  kv::Array1 t(5), w(3);
  t << 0, 0.25, 0.5, 0.75, 1;
  w << 10, 20, 30;
  map["a"] = Value("map");
  map["t"] = Value(t);
  map["w"] = Value(w);
  map["d"] = Value(mapD());
  kv::ValueMap dict;
  dict["a.csv     /data     /xy, preset"] = Value(curve);
  dict["Grüße ✓"] = Value(map);
  return {Value("0.5"), Value("True"), Value(""), Value(kv::ValueList{}), Value(kv::ValueMap{}),
          Value(kv::ValueList{Value("a"), Value("ü")}),
          Value(kv::ValueList{Value(true), Value(false), Value(false)}),
          Value(kv::ValueList{Value(kv::ValueList{Value("a.csv     /data     /xy, preset")}),
                              Value(dict)})};
}

}  // namespace kvtest
