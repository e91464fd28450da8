#pragma once
// The plain values that array files carry: texts, true/false, numbers, lists, maps with text
// keys, float64 arrays and the one-dimensional object array at the top of a record. Lists, maps
// and arrays are shared, immutable payloads, so one array may stand under two keys and copying a
// value never copies its data.
#include <memory>
#include <variant>
#include <vector>

#include <Eigen/Core>
#include <QString>

#include "common/errors.h"
#include "common/ordered_map.h"

namespace kv {

// A file that cannot be read, or a value the array file format cannot hold.
struct ArrayFileError : Error {
  using Error::Error;
};

using Array1 = Eigen::ArrayXd;
using Array2 = Eigen::Array<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

class Value;
using ValueList = std::vector<Value>;
using ValueMap = QOrderedMap<Value>;

struct ObjectArray {
  ValueList items;
};

class Value {
 public:
  enum class Kind { Text, Bool, Int, Float, List, Map, Array1, Array2, ObjectArray };

  Value() : v_(QString()) {}
  Value(const QString& s) : v_(s) {}
  Value(const char* s) : v_(QString::fromUtf8(s)) {}
  Value(bool b) : v_(b) {}
  Value(int i) : v_(static_cast<long long>(i)) {}
  Value(long long i) : v_(i) {}
  Value(double d) : v_(d) {}
  Value(ValueList l) : v_(std::make_shared<ValueList>(std::move(l))) {}
  Value(ValueMap m) : v_(std::make_shared<ValueMap>(std::move(m))) {}
  Value(Array1 a) : v_(std::make_shared<Array1>(std::move(a))) {}
  Value(Array2 a) : v_(std::make_shared<Array2>(std::move(a))) {}
  // A payload handed over as a pointer may be moved out by take...() once this value is its only
  // holder, so it must not point to a const object. A pointer that owns nothing (a view of data
  // kept elsewhere) is never moved out.
  Value(std::shared_ptr<const ValueList> l) : v_(std::move(l)) {}
  Value(std::shared_ptr<const ValueMap> m) : v_(std::move(m)) {}
  Value(std::shared_ptr<const Array1> a) : v_(std::move(a)) {}
  Value(std::shared_ptr<const Array2> a) : v_(std::move(a)) {}
  Value(std::shared_ptr<const ObjectArray> a) : v_(std::move(a)) {}
  static Value objectArray(ValueList items) {
    return Value(std::make_shared<const ObjectArray>(ObjectArray{std::move(items)}));
  }

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool is(Kind k) const { return kind() == k; }

  // Each accessor throws ArrayFileError when the value is of another kind.
  const QString& text() const;
  bool toBool() const;
  long long toInt() const;
  double toFloat() const;
  const ValueList& list() const;
  const ValueMap& map() const;
  const Array1& array1() const;
  const Array2& array2() const;
  const ValueList& items() const;  // of the object array

  // The payload moved out when this value is its only holder (nothing else can see the change),
  // else a copy of it. Each throws ArrayFileError when the value is of another kind.
  ValueList takeList() &&;
  ValueMap takeMap() &&;
  Array1 takeArray1() &&;
  Array2 takeArray2() &&;

  std::shared_ptr<const ValueList> sharedList() const;
  std::shared_ptr<const ValueMap> sharedMap() const;
  std::shared_ptr<const Array1> sharedArray1() const;
  std::shared_ptr<const Array2> sharedArray2() const;

  // Identity of a shared payload (null for texts, true/false and numbers).
  const void* identity() const;

  // Deep equality; arrays compare bit for bit, so NaN equals NaN and 0.0 differs from -0.0.
  bool operator==(const Value& o) const;

 private:
  std::variant<QString, bool, long long, double, std::shared_ptr<const ValueList>,
               std::shared_ptr<const ValueMap>, std::shared_ptr<const Array1>,
               std::shared_ptr<const Array2>, std::shared_ptr<const ObjectArray>>
      v_;
};

const char* kindName(Value::Kind k);

}  // namespace kv
