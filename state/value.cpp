/*
 * Implements the typed access, take-out and deep comparison of kv::Value. Every accessor goes
 * through one helper that reads the variant's alternative or throws ArrayFileError naming the
 * wanted and found kinds. The shared...() accessors return the pointer, and the reference
 * accessors dereference it. The take...() methods empty the value before moving its payload out.
 * Equality checks kind, then payload identity, then contents.
 */
#include "state/value.h"

#include <cstring>

namespace kv {

// Gives the wording used in the kind-mismatch messages. The final return covers a Kind value
// outside the enumerators.
const char* kindName(Value::Kind k) {
  switch (k) {
    case Value::Kind::Text: return "a text";
    case Value::Kind::Bool: return "a true/false value";
    case Value::Kind::Int: return "a whole number";
    case Value::Kind::Float: return "a real number";
    case Value::Kind::List: return "a list";
    case Value::Kind::Map: return "a map";
    case Value::Kind::Array1: return "a 1-D array";
    case Value::Kind::Array2: return "a 2-D array";
    case Value::Kind::ObjectArray: return "an object array";
  }
  return "a value";
}

namespace {
template <class T>
const T& get(const auto& v, Value::Kind want, Value::Kind have) {
  if (const T* p = std::get_if<T>(&v)) return *p;
  // For example, toInt() on a text throws "expected a whole number, found a text".
  throw ArrayFileError(std::string("expected ") + kindName(want) + ", found " + kindName(have));
}
}  // namespace

const QString& Value::text() const { return get<QString>(v_, Kind::Text, kind()); }
bool Value::toBool() const { return get<bool>(v_, Kind::Bool, kind()); }
long long Value::toInt() const { return get<long long>(v_, Kind::Int, kind()); }
double Value::toFloat() const { return get<double>(v_, Kind::Float, kind()); }
const ValueList& Value::list() const { return *sharedList(); }
const ValueMap& Value::map() const { return *sharedMap(); }
const Array1& Value::array1() const { return *sharedArray1(); }
const Array2& Value::array2() const { return *sharedArray2(); }
const ValueList& Value::items() const {
  return get<std::shared_ptr<const ObjectArray>>(v_, Kind::ObjectArray, kind())->items;
}
std::shared_ptr<const ValueList> Value::sharedList() const {
  return get<std::shared_ptr<const ValueList>>(v_, Kind::List, kind());
}
std::shared_ptr<const ValueMap> Value::sharedMap() const {
  return get<std::shared_ptr<const ValueMap>>(v_, Kind::Map, kind());
}
std::shared_ptr<const Array1> Value::sharedArray1() const {
  return get<std::shared_ptr<const Array1>>(v_, Kind::Array1, kind());
}
std::shared_ptr<const Array2> Value::sharedArray2() const {
  return get<std::shared_ptr<const Array2>>(v_, Kind::Array2, kind());
}

namespace {
template <class T>
T take(std::shared_ptr<const T> p) {
  // The value has let go of its pointer, so a count of one means nobody else holds the payload; a
  // view owns nothing and counts zero.
  if (p.use_count() == 1) return std::move(const_cast<T&>(*p));
  return *p;
}
}  // namespace

ValueList Value::takeList() && {
  auto p = sharedList();
  // This drops the value's own reference before take() reads the count. Without it the count would
  // be at least two, and take() would always copy.
  v_ = QString();
  return take(std::move(p));
}
ValueMap Value::takeMap() && {
  auto p = sharedMap();
  v_ = QString();
  return take(std::move(p));
}
Array1 Value::takeArray1() && {
  auto p = sharedArray1();
  v_ = QString();
  return take(std::move(p));
}
Array2 Value::takeArray2() && {
  auto p = sharedArray2();
  v_ = QString();
  return take(std::move(p));
}

const void* Value::identity() const {
  return std::visit(
      [](const auto& x) -> const void* {
        // Only the shared_ptr alternatives have get(). Texts, bools and numbers yield null.
        if constexpr (requires { x.get(); })
          return x.get();
        else
          return nullptr;
      },
      v_);
}

namespace {
bool sameBits(const double* a, const double* b, Eigen::Index n) {
  // For empty arrays the data pointers may be null, so memcmp is skipped.
  return n == 0 || std::memcmp(a, b, static_cast<size_t>(n) * sizeof(double)) == 0;
}
}  // namespace

bool Value::operator==(const Value& o) const {
  if (kind() != o.kind()) return false;
  // Two values holding the same payload are equal without walking it. A null identity never
  // matches here.
  if (identity() && identity() == o.identity()) return true;
  switch (kind()) {
    case Kind::Text: return text() == o.text();
    case Kind::Bool: return toBool() == o.toBool();
    case Kind::Int: return toInt() == o.toInt();
    case Kind::Float: {
      const double a = toFloat(), b = o.toFloat();
      // Compared by bits like the arrays: 0.0 differs from -0.0, and NaNs with identical bits are
      // equal.
      return std::memcmp(&a, &b, sizeof a) == 0;
    }
    case Kind::List: return list() == o.list();
    case Kind::Map: return map() == o.map();
    case Kind::Array1:
      // The sizes must match first because sameBits compares a single length.
      return array1().size() == o.array1().size() &&
             sameBits(array1().data(), o.array1().data(), array1().size());
    case Kind::Array2:
      // Both dimensions are checked because 2x3 and 3x2 have the same size(). Both arrays are
      // row-major, so a flat memcmp compares element by element.
      return array2().rows() == o.array2().rows() && array2().cols() == o.array2().cols() &&
             sameBits(array2().data(), o.array2().data(), array2().size());
    case Kind::ObjectArray: return items() == o.items();
  }
  return false;
}

}  // namespace kv
