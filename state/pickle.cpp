/*
 * Writes, with protocol 3 opcodes, the pickle that rebuilds a one-dimensional NumPy object array.
 * Pickler first walks every item to count how often each shared payload occurs. It then emits the
 * _reconstruct call, its state tuple and the element list. A payload met more than once is stored
 * in the pickle memo on its first write and fetched by index after that. Memo slots 0 to 3 hold
 * the reconstruct function and its fixed arguments, reused for every float array. Each of the two
 * dtypes is built once. Float array bytes are added to the chain by reference, so the chain
 * depends on the values.
 */
#include "state/pickle.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>

#include "state/byte_stream.h"

namespace kv {

// Float arrays are declared '<f8' and their memory is emitted as it lies, which only agrees on a
// little-endian host.
static_assert(std::endian::native == std::endian::little, "array bytes are copied as stored");

namespace {

class Pickler {
 public:
  explicit Pickler(ByteChain& out) : out_(out) {}

  // The stream is PROTO 3 and GLOBAL _reconstruct, then ndarray, (0,) and b'b' as REDUCE
  // arguments. BUILD then applies the state tuple (1, (n,), dtype O8, False, [items]).
  void run(const ValueList& items) {
    // Counting must finish before any writing, because remember needs each payload's final count.
    for (const auto& v : items) countShared(v);
    op(0x80);
    op(3);
    raw("cnumpy.core.multiarray\n_reconstruct\n");
    put();  // 0
    raw("cnumpy\nndarray\n");
    put();  // 1
    op('K'); op(0); op(0x85);
    put();  // 2: (0,)
    op('C'); op(1); op('b');
    put();  // 3: b'b'
    op(0x87);
    op('R');
    op('('); op('K'); op(1);
    intValue(static_cast<long long>(items.size()));
    op(0x85);
    dtype(false);
    op(0x89);
    op(']');
    listBody(items, 1);
    op('t');
    op('b');
    op('.');
  }

 private:
  ByteChain& out_;
  uint32_t memoNext_ = 0;
  std::unordered_map<const void*, int> seen_;        // how often each payload occurs
  std::unordered_map<const void*, uint32_t> memo_;   // payloads already written
  std::optional<uint32_t> dtypeGlobal_, dtypeF8_, dtypeO8_;

  void op(unsigned char c) { out_.append(static_cast<char>(c)); }
  void raw(const char* s) { out_.append(std::string_view(s)); }
  void le(uint64_t v, int n) {
    char b[8];
    for (int k = 0; k < n; ++k) b[k] = static_cast<char>(v >> (8 * k));
    out_.append(b, static_cast<size_t>(n));
  }
  // Memoizes the top of the stack at the next index. Below 256 this uses BINPUT with one byte;
  // otherwise LONG_BINPUT with four little-endian bytes, so index 300 is 'r' 2C 01 00 00.
  uint32_t put() {
    const uint32_t idx = memoNext_++;
    if (idx < 256) {
      op('q');
      op(static_cast<unsigned char>(idx));
    } else {
      op('r');
      le(idx, 4);
    }
    return idx;
  }
  void get(uint32_t idx) {
    if (idx < 256) {
      op('h');
      op(static_cast<unsigned char>(idx));
    } else {
      op('j');
      le(idx, 4);
    }
  }

  // Values without an identity are never shared. Only a payload's first visit recurses, so a list
  // shared ten times has its children counted once. A nested object array is refused here, before
  // any byte is written.
  void countShared(const Value& v) {
    const void* id = v.identity();
    if (!id) return;
    if (seen_[id]++) return;
    switch (v.kind()) {
      case Value::Kind::List: for (const auto& c : v.list()) countShared(c); break;
      case Value::Kind::Map: for (const auto& [k, c] : v.map()) countShared(c); break;
      case Value::Kind::ObjectArray: throw ArrayFileError("an object array cannot be nested");
      default: break;
    }
  }

  // Returns true when the payload was written before and has just been referenced.
  bool reuse(const Value& v) {
    auto it = memo_.find(v.identity());
    if (it == memo_.end()) return false;
    get(it->second);
    return true;
  }
  void remember(const Value& v) {
    // Only payloads counted more than once get a memo slot.
    if (seen_[v.identity()] > 1) memo_[v.identity()] = put();
  }

  // Picks the shortest opcode: BININT1 for 0 to 255, BININT2 up to 65535, BININT for the rest of
  // the 32-bit range, so -2 is 'J' FE FF FF FF.
  void intValue(long long n) {
    if (n >= 0 && n <= 0xFF) {
      op('K');
      op(static_cast<unsigned char>(n));
    } else if (n >= 0 && n <= 0xFFFF) {
      op('M');
      le(static_cast<uint64_t>(n), 2);
    } else if (n >= INT32_MIN && n <= INT32_MAX) {
      op('J');
      le(static_cast<uint64_t>(n), 4);
    } else {
      // Shortest two's-complement form, as Python encodes longs.
      int len = 8;
      // A top byte is dropped while the bits from it down to the next byte's sign bit are all 0 or
      // all 1. For 2^40 the shift by 39 gives 2, so six bytes 00 00 00 00 00 01 are written.
      while (len > 1) {
        const long long top = n >> (8 * (len - 1) - 1);
        if (top == 0 || top == -1) --len;
        else break;
      }
      op(0x8a);
      op(static_cast<unsigned char>(len));
      le(static_cast<uint64_t>(n), len);
    }
  }
  // BINUNICODE: a four-byte little-endian count of UTF-8 bytes, then the bytes.
  void textValue(const QString& s) {
    const QByteArray u = s.toUtf8();
    op('X');
    le(static_cast<uint64_t>(u.size()), 4);
    out_.append(u.constData(), static_cast<size_t>(u.size()));
  }

  // Pushes _reconstruct and its three arguments from the memo and calls it, leaving an empty array
  // for BUILD to fill.
  void beginArray() {
    get(0);
    get(1);
    get(2);
    get(3);
    op(0x87);
    op('R');
  }
  // The first call for a kind writes dtype('f8' or 'O8', False, True), memoizes it in its slot and
  // BUILDs it with its state tuple; later calls only fetch the slot. The numpy.dtype GLOBAL is
  // itself memoized, so the second kind reuses it.
  void dtype(bool f8) {
    auto& slot = f8 ? dtypeF8_ : dtypeO8_;
    if (slot) {
      get(*slot);
      return;
    }
    if (dtypeGlobal_) {
      get(*dtypeGlobal_);
    } else {
      raw("cnumpy\ndtype\n");
      dtypeGlobal_ = put();
    }
    textValue(QStringLiteral("%1").arg(f8 ? "f8" : "O8"));
    op(0x89);
    op(0x88);
    op(0x87);
    op('R');
    slot = put();
    op('(');
    op('K'); op(3);
    textValue(f8 ? QStringLiteral("<") : QStringLiteral("|"));
    op('N'); op('N'); op('N');
    intValue(-1);
    intValue(-1);
    intValue(f8 ? 0 : 63);
    op('t');
    op('b');
  }

  void floatArray(const Value& v, const double* data, Eigen::Index count,
                  std::initializer_list<Eigen::Index> shape) {
    if (reuse(v)) return;
    beginArray();
    // The slot is taken right after REDUCE, before BUILD fills the array in place, so later GETs
    // return the filled array.
    remember(v);
    op('(');
    op('K'); op(1);
    for (auto d : shape) intValue(d);
    op(shape.size() == 1 ? 0x85 : 0x86);
    dtype(true);
    op(0x89);
    // Eight bytes per double: SHORT_BINBYTES under 256 bytes, otherwise BINBYTES with a four-byte
    // length.
    const uint64_t n = static_cast<uint64_t>(count) * 8;
    if (n < 256) {
      op('C');
      op(static_cast<unsigned char>(n));
    } else {
      if (n > UINT32_MAX) throw ArrayFileError("array too large for the file format");
      op('B');
      le(n, 4);
    }
    out_.reference(reinterpret_cast<const char*>(data), static_cast<size_t>(n));
    op('t');
    op('b');
  }

  // Items go in batches of at most 1000, as MARK ... APPENDS for several or a bare APPEND for one,
  // so 2001 items make two APPENDS batches and one APPEND.
  void listBody(const ValueList& items, int depth) {
    for (size_t k = 0; k < items.size(); k += 1000) {
      const size_t end = std::min(items.size(), k + 1000);
      if (end - k > 1) op('(');
      for (size_t j = k; j < end; ++j) value(items[j], depth + 1);
      op(end - k > 1 ? 'e' : 'a');
    }
  }

  void value(const Value& v, int depth) {
    // The array's own list is depth 1 and its items start at 2, so this bounds the recursion
    // through lists and maps.
    if (depth > kMaxNesting) throw ArrayFileError("nesting deeper than 64 levels");
    switch (v.kind()) {
      case Value::Kind::Text: textValue(v.text()); return;
      case Value::Kind::Bool: op(v.toBool() ? 0x88 : 0x89); return;
      case Value::Kind::Int: intValue(v.toInt()); return;
      case Value::Kind::Float: {
        const double f = v.toFloat();
        uint64_t b;
        std::memcpy(&b, &f, 8);
        op('G');
        // BINFLOAT stores the double big-endian, hence the bytes from the top down.
        for (int k = 7; k >= 0; --k) op(static_cast<unsigned char>(b >> (8 * k)));
        return;
      }
      case Value::Kind::List:
        if (reuse(v)) return;
        op(']');
        // The list is memoized after EMPTY_LIST and before its items, because it is filled in
        // place.
        remember(v);
        listBody(v.list(), depth);
        return;
      case Value::Kind::Map: {
        if (reuse(v)) return;
        op('}');
        remember(v);
        const auto& m = v.map();
        auto it = m.begin();
        // Map entries are batched like list items, with SETITEMS or SETITEM, and each key is
        // written as a text.
        size_t left = m.size();
        while (left) {
          const size_t batch = std::min<size_t>(left, 1000);
          if (batch > 1) op('(');
          for (size_t j = 0; j < batch; ++j, ++it) {
            textValue(it->first);
            value(it->second, depth + 1);
          }
          op(batch > 1 ? 'u' : 's');
          left -= batch;
        }
        return;
      }
      case Value::Kind::Array1: {
        const auto& a = v.array1();
        floatArray(v, a.data(), a.size(), {a.size()});
        return;
      }
      case Value::Kind::Array2: {
        const auto& a = v.array2();
        floatArray(v, a.data(), a.size(), {a.rows(), a.cols()});
        return;
      }
      case Value::Kind::ObjectArray: throw ArrayFileError("an object array cannot be nested");
    }
  }
};

}  // namespace

void pickleObjectArray(const ValueList& items, ByteChain& out) { Pickler(out).run(items); }

QByteArray pickleObjectArray(const ValueList& items, QByteArray prefix) {
  ByteChain chain;
  // The prefix bytes go into the chain first, so the pickle follows them in the result.
  chain.append(prefix.constData(), static_cast<size_t>(prefix.size()));
  pickleObjectArray(items, chain);
  return chain.flatten();
}

}  // namespace kv
