#pragma once
// The pickle stream inside an object-array .npy: read data-only, written as protocol 3.
#include <string_view>

#include <QByteArray>

#include "state/value.h"

namespace kv {

class ByteChain;
class ByteSource;

constexpr unsigned kindBit(Value::Kind k) { return 1u << static_cast<unsigned>(k); }

// Kinds a record may hold: tab state records carry no bare numbers; the image tool's
// settings file carries only scalars.
inline constexpr unsigned kRecordKinds =
    kindBit(Value::Kind::Text) | kindBit(Value::Kind::Bool) | kindBit(Value::Kind::List) |
    kindBit(Value::Kind::Map) | kindBit(Value::Kind::Array1) | kindBit(Value::Kind::Array2);
inline constexpr unsigned kSettingsKinds = kindBit(Value::Kind::Text) |
                                           kindBit(Value::Kind::Bool) |
                                           kindBit(Value::Kind::Int) | kindBit(Value::Kind::Float);

inline constexpr int kMaxNesting = 64;
inline constexpr size_t kMaxNodes = size_t(1) << 22;

// Rebuilds the one-dimensional object array a pickle holds, with elements (and everything
// under them) restricted to `kinds`. Throws ArrayFileError with a short reason for anything
// else. `consumed`, when given, receives the number of bytes up to and including STOP.
ValueList unpickleObjectArray(std::string_view data, unsigned kinds = kRecordKinds,
                              size_t* consumed = nullptr);
// The same, reading the source as far as the pickle goes.
ValueList unpickleObjectArray(ByteSource& in, unsigned kinds = kRecordKinds, uint64_t* consumed = nullptr);

// Protocol 3 pickle of a 1-D object array holding `items`; arrays go in C order, shared lists,
// maps and arrays are written once and referenced after. The pickle follows `prefix`.
QByteArray pickleObjectArray(const ValueList& items, QByteArray prefix = {});
// The same appended to a chain, which refers to the items' array data: they must outlive it.
void pickleObjectArray(const ValueList& items, ByteChain& out);

}  // namespace kv
