/*
 * Reads a pickle stream of protocol 2 to 4 that must hold a one-dimensional numpy object array,
 * and returns that array's items as Values. Unpickler executes each opcode against a stack of
 * Nodes, with marks and a memo, and accepts only four globals: numpy's _reconstruct, ndarray and
 * dtype, and _codecs.encode. REDUCE and BUILD are checked against the exact argument and state
 * tuples these take. A value is frozen once placed inside another, and depth and node counts are
 * capped, so the tree stays finite and acyclic. After STOP, the single remaining array is
 * converted item by item; shared nodes are converted once and cached, and large float64 byte
 * strings may be moved into the result instead of copied.
 */
#include "state/pickle.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>

#include "common/side_by_side.h"
#include "state/byte_stream.h"

namespace kv {

// The array bytes are copied into doubles as stored, which requires a little-endian host;
// big-endian dtypes are swapped explicitly in convertArray.
static_assert(std::endian::native == std::endian::little, "array bytes are copied as stored");

namespace {

// Every rejection goes through here, so a malformed stream ends in ArrayFileError and never yields
// a partial result.
[[noreturn]] void refuse(const std::string& why) { throw ArrayFileError(why); }

// The only callables a stream may name; global() refuses every other module and name pair.
enum class Global { Reconstruct, Ndarray, Dtype, CodecsEncode };
enum class Dtype { Float64, Object };

struct Node;
using NodePtr = std::shared_ptr<Node>;

// Byte strings at least this long that can be float64 data are read straight into an array, which
// a matching array then takes over without a copy.
constexpr uint64_t kBigBytes = uint64_t(1) << 16;

// A large byte string allocated in the shape of the array it will probably become, so convertArray
// can move it out; taken marks that one array has already done so.
struct BigBytes {
  bool oneD = false;
  Array1 a1;
  Array2 a2;
  bool taken = false;
  // Points at whichever of the two arrays was sized; the other stays empty.
  char* data() { return reinterpret_cast<char*>(oneD ? a1.data() : a2.data()); }
};

// One parsed pickle value; which fields are used depends on t. A node is shared through NodePtr
// when the memo fetches it again.
struct Node {
  enum class T { Text, Bytes, Bool, Int, Float, None, Tuple, List, Map, Global, Dtype, Array };
  T t;
  bool frozen = false;  // already placed inside another value: no later change allowed
  // Longest chain of nested children below this node, raised in adopt and capped there.
  int depth = 0;
  size_t size = 1;  // logical node count, shared values counted at each place

  QString text;
  std::string_view bytes;  // into `owned` or `big`
  std::string owned;
  std::shared_ptr<BigBytes> big;
  long long i = 0;
  double f = 0;
  bool b = false;
  std::vector<NodePtr> items;                        // tuple, list
  std::vector<std::pair<NodePtr, NodePtr>> entries;  // map
  Global global{};
  // dtype
  Dtype dtype{};
  // For a dtype, its BUILD state was applied; for an array, its shape, dtype and data were applied
  // by BUILD. Each may be built only once.
  bool built = false;
  // Set from a ">" byte order in the dtype state; convertArray then swaps every element.
  bool bigEndian = false;
  // array
  std::vector<long long> shape;
  NodePtr arrayDtype;
  // Column-major flag from the array state; such data is read into a column-major temporary before
  // conversion.
  bool fortran = false;
  // The List node for an object array or the Bytes node for a float64 array.
  NodePtr data;

  // Cache so that a node reached through several memo fetches is converted only once.
  std::optional<Value> converted;

  explicit Node(T type) : t(type) {}
};

// Names a node kind for refusal messages.
const char* nodeName(Node::T t) {
  switch (t) {
    case Node::T::Text: return "a text";
    case Node::T::Bytes: return "raw bytes";
    case Node::T::Bool: return "a true/false value";
    case Node::T::Int: return "a whole number";
    case Node::T::Float: return "a real number";
    case Node::T::None: return "None";
    case Node::T::Tuple: return "a tuple";
    case Node::T::List: return "a list";
    case Node::T::Map: return "a map";
    case Node::T::Global: return "a class or function";
    case Node::T::Dtype: return "a dtype";
    case Node::T::Array: return "an array";
  }
  // Reached only for a value outside the enum.
  return "a value";
}

// Accepts only well-formed UTF-8: no overlong forms, no surrogates and nothing above U+10FFFF.
bool validUtf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  while (p < end) {
    const unsigned c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int n;
    unsigned cp;
    // n counts the continuation bytes that follow the lead byte. The 2-byte range starts at C2
    // because C0 and C1 could only encode overlong forms.
    if (c >= 0xC2 && c <= 0xDF) n = 1, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) n = 2, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) n = 3, cp = c & 0x07;
    else return false;
    // Fewer than n bytes follow the lead byte. For example, C3 as the last byte gives end - p = 1
    // <= 1.
    if (end - p <= n) return false;
    for (int k = 1; k <= n; ++k) {
      if ((p[k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[k] & 0x3F);
    }
    // Overlong 3- and 4-byte forms and surrogates. For example, E0 80 80 decodes to 0, which is
    // below 0x800, so it is refused.
    if ((n == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    p += n + 1;
  }
  return true;
}

// Holds the parse state for one stream; run is meant to be called once.
class Unpickler {
 public:
  Unpickler(ByteSource& in, unsigned kinds) : in_(in), kinds_(kinds) {}

  // consumed is set before the final checks, so it reports the bytes read up to STOP even when the
  // content is then refused.
  ValueList run(uint64_t* consumed) {
    const uint64_t start = in_.consumed();
    // The stream must open with the PROTO opcode 0x80 followed by the protocol number.
    if (in_.remaining() < 2 || u8() != 0x80) refuse("not a pickle of protocol 2 to 4");
    const int proto = u8();
    if (proto < 2 || proto > 4) refuse("unsupported pickle protocol " + std::to_string(proto));
    for (;;) {
      const unsigned char op = u8();
      if (op == '.') break;
      step(op);
    }
    if (consumed) *consumed = in_.consumed() - start;
    // A complete stream leaves exactly one value and no open mark.
    if (stack_.size() != 1 || !marks_.empty()) refuse("malformed pickle stack at its end");
    NodePtr top = stack_.back();
    if (top->t != Node::T::Array || !top->built || top->arrayDtype->dtype != Dtype::Object)
      refuse("the file does not hold an object array");
    if (top->shape.size() != 1) refuse("the object array is not one-dimensional");
    ValueList out;
    out.reserve(top->data->items.size());
    // Items convert in order; the first one whose kind is not allowed aborts the whole result.
    for (auto& item : top->data->items) out.push_back(convert(*item));
    return out;
  }

 private:
  ByteSource& in_;
  // Bit set of the Value kinds convert may produce, tested through kindBit.
  unsigned kinds_;
  // Every node made, counted whether or not it ends up in the tree; capped by kMaxNodes.
  size_t created_ = 0;
  std::vector<NodePtr> stack_;
  // Stack heights recorded at each MARK; pop and top refuse to reach below the newest one.
  std::vector<size_t> marks_;
  // PUT stores the node pointer itself, so each GET shares that same node.
  std::unordered_map<uint64_t, NodePtr> memo_;

  // Checks a declared length against the remaining input before anything is allocated for it.
  void need(uint64_t n) {
    if (n > in_.remaining()) refuse("truncated or oversized length in pickle");
  }
  unsigned char u8() { return static_cast<unsigned char>(in_.take(1)[0]); }
  // Little-endian: the loop folds in bytes from the highest down, so the bytes 01 02 give 0x0201.
  uint64_t uintLE(int n) {
    const std::string_view b = in_.take(static_cast<uint64_t>(n));
    uint64_t v = 0;
    for (int k = n - 1; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(b[static_cast<size_t>(k)]);
    return v;
  }
  // Valid until the next read.
  std::string_view take(uint64_t n) { return in_.take(n); }
  // Reads one newline-terminated line for GLOBAL, without the newline; names over 256 characters
  // are refused.
  std::string line() {
    std::string s;
    for (;;) {
      const char c = static_cast<char>(u8());
      if (c == '\n') return s;
      if (s.size() >= 256) refuse("global name longer than 256 characters");
      s.push_back(c);
    }
  }

  NodePtr make(Node::T t) {
    if (++created_ > kMaxNodes) refuse("too many values in pickle");
    return std::make_shared<Node>(t);
  }
  void push(NodePtr n) { stack_.push_back(std::move(n)); }
  // Refusing at the newest mark keeps opcodes from consuming values that belong to an open MARK
  // group.
  NodePtr pop() {
    if (stack_.empty() || (!marks_.empty() && marks_.back() == stack_.size()))
      refuse("pickle stack underflow");
    NodePtr n = std::move(stack_.back());
    stack_.pop_back();
    return n;
  }
  NodePtr& top() {
    if (stack_.empty() || (!marks_.empty() && marks_.back() == stack_.size()))
      refuse("pickle stack underflow");
    return stack_.back();
  }
  // Returns the values above the newest mark in push order, then drops them and the mark.
  std::vector<NodePtr> popMark() {
    if (marks_.empty()) refuse("pickle mark missing");
    const size_t m = marks_.back();
    marks_.pop_back();
    std::vector<NodePtr> items(std::make_move_iterator(stack_.begin() + m),
                               std::make_move_iterator(stack_.end()));
    stack_.resize(m);
    return items;
  }

  // Placing a value inside another freezes it, which rules out cycles: a value can only be
  // changed before anything holds it.
  void adopt(Node& parent, Node& child) {
    // Object arrays are allowed only at the top, never as a nested value.
    if (&parent == &child) refuse("a value contains itself");
    if (child.t == Node::T::Array && child.built && child.arrayDtype->dtype == Dtype::Object)
      refuse("nested object array");
    child.frozen = true;
    // For example, a child of depth 2 raises its parent to at least 3.
    parent.depth = std::max(parent.depth, child.depth + 1);
    if (parent.depth > kMaxNesting) refuse("nesting deeper than 64 levels");
    // Shared nodes add their size at every place they are used, so repeated memo fetches still
    // count toward the cap.
    parent.size += child.size;
    if (parent.size > kMaxNodes) refuse("too many values in pickle");
  }
  // Called before BUILD, APPEND and SETITEM(S) change a node, so a value already placed inside
  // another cannot change.
  void mutable_(const Node& n) {
    if (n.frozen) refuse("a value is changed after it was used");
  }

  // Invalid UTF-8 is refused here rather than decoded.
  NodePtr text(std::string_view s) {
    if (!validUtf8(s)) refuse("invalid UTF-8 text");
    auto n = make(Node::T::Text);
    n->text = QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
    return n;
  }
  // The length is checked against the input before any buffer is allocated.
  NodePtr bytes(uint64_t length) {
    auto n = make(Node::T::Bytes);
    need(length);
    // Only large multiples of 8 can be float64 data; for example, 65536 bytes become a buffer of
    // 8192 doubles, read directly into array memory.
    if (length >= kBigBytes && length % 8 == 0) {
      n->big = bigBuffer(length / 8);
      in_.read(n->big->data(), length);
      n->bytes = std::string_view(n->big->data(), static_cast<size_t>(length));
    } else {
      // Smaller or odd-sized strings are copied into owned.
      n->owned = std::string(take(length));
      n->bytes = n->owned;
    }
    return n;
  }
  // Shaped as the array state on the stack announces (shape tuple, dtype, order, then these
  // bytes), so a matching array takes the memory over; any other shape is copied at conversion.
  std::shared_ptr<BigBytes> bigBuffer(uint64_t count) {
    auto b = std::make_shared<BigBytes>();
    // When a float64 array's state is pushed, the shape, dtype and order flag sit just below the
    // bytes, so the shape is the third entry from the top.
    const Node* shape = stack_.size() >= 3 ? stack_[stack_.size() - 3].get() : nullptr;
    // A 2-D shape whose rows times columns equals the double count; for example, (100, 82) with a
    // count of 8200 sizes a2 as 100 by 82.
    if (shape && shape->t == Node::T::Tuple && shape->items.size() == 2 && shape->items[0]->t == Node::T::Int &&
        shape->items[1]->t == Node::T::Int && shape->items[0]->i > 0 && shape->items[1]->i > 0 &&
        static_cast<uint64_t>(shape->items[0]->i) == count / static_cast<uint64_t>(shape->items[1]->i) &&
        count % static_cast<uint64_t>(shape->items[1]->i) == 0) {
      b->a2.resize(static_cast<Eigen::Index>(shape->items[0]->i), static_cast<Eigen::Index>(shape->items[1]->i));
    } else if (shape && shape->t == Node::T::Tuple && shape->items.size() == 1) {
      b->oneD = true;
      b->a1.resize(static_cast<Eigen::Index>(count));
    } else {
      // Otherwise a single row; convertArray resizes it to the real C-order shape or copies it.
      b->a2.resize(1, static_cast<Eigen::Index>(count));
    }
    adviseHugePages(b->data(), static_cast<size_t>(count) * sizeof(double));
    return b;
  }
  NodePtr integer(long long v) {
    auto n = make(Node::T::Int);
    n->i = v;
    return n;
  }
  // Children are adopted, and so frozen, before the tuple holds them.
  NodePtr tuple(std::vector<NodePtr> items) {
    auto n = make(Node::T::Tuple);
    for (auto& c : items) adopt(*n, *c);
    n->items = std::move(items);
    return n;
  }

  // Stores the top without popping it, under the index the opcode names.
  void memoPut(uint64_t idx) { memo_[idx] = top(); }
  void memoGet(uint64_t idx) {
    auto it = memo_.find(idx);
    if (it == memo_.end()) refuse("memo fetch of an unknown index");
    push(it->second);
  }

  // The three module spellings cover the locations numpy has used for _reconstruct; refusal
  // messages cut names to 64 characters.
  NodePtr global(std::string_view module, std::string_view name) {
    auto n = make(Node::T::Global);
    if (name == "_reconstruct" &&
        (module == "numpy.core.multiarray" || module == "numpy._core.multiarray" ||
         module == "numpy.core._multiarray_umath"))
      n->global = Global::Reconstruct;
    else if (module == "numpy" && name == "ndarray")
      n->global = Global::Ndarray;
    else if (module == "numpy" && name == "dtype")
      n->global = Global::Dtype;
    else if (module == "_codecs" && name == "encode")
      n->global = Global::CodecsEncode;
    else
      refuse("forbidden global " + std::string(module.substr(0, 64)) + " " +
             std::string(name.substr(0, 64)));
    return n;
  }

  static bool isInt(const NodePtr& n, long long v) { return n->t == Node::T::Int && n->i == v; }
  // Accepts a true/false value or the whole number 0 or 1.
  static bool isFlag(const NodePtr& n, bool v) {
    return (n->t == Node::T::Bool && n->b == v) || isInt(n, v ? 1 : 0);
  }

  // Allows only _reconstruct(ndarray, (0,), b"b"), which yields an unbuilt array; dtype(name,
  // False, True); and _codecs.encode(text, "latin1"), which yields bytes.
  NodePtr reduce(const NodePtr& fn, const NodePtr& args) {
    if (fn->t != Node::T::Global) refuse("call of " + std::string(nodeName(fn->t)));
    if (args->t != Node::T::Tuple) refuse("call arguments are not a tuple");
    const auto& a = args->items;
    switch (fn->global) {
      case Global::Reconstruct: {
        if (a.size() != 3 || a[0]->t != Node::T::Global || a[0]->global != Global::Ndarray ||
            a[1]->t != Node::T::Tuple || a[1]->items.size() != 1 || !isInt(a[1]->items[0], 0) ||
            a[2]->t != Node::T::Bytes || a[2]->bytes != "b")
          refuse("unexpected arguments to _reconstruct");
        // The array gets its shape, dtype and data from a later BUILD.
        return make(Node::T::Array);
      }
      case Global::Dtype: {
        if (a.size() != 3 || a[0]->t != Node::T::Text || !isFlag(a[1], false) ||
            !isFlag(a[2], true))
          refuse("unexpected arguments to dtype");
        auto n = make(Node::T::Dtype);
        // "f8" gives float64 and "O8" gives the object dtype; any other name is refused.
        if (a[0]->text == QLatin1String("f8"))
          n->dtype = Dtype::Float64;
        else if (a[0]->text == QLatin1String("O8"))
          n->dtype = Dtype::Object;
        else
          refuse("dtype " + a[0]->text.left(16).toStdString() + " where float64 is required");
        return n;
      }
      case Global::CodecsEncode: {
        if (a.size() != 2 || a[0]->t != Node::T::Text || a[1]->t != Node::T::Text ||
            a[1]->text != QLatin1String("latin1"))
          refuse("unexpected arguments to _codecs.encode");
        // latin1 maps each code unit from 0 to 255 to one byte; for example, U+00FF becomes 0xFF.
        // Protocol 2 streams store byte strings this way.
        auto n = make(Node::T::Bytes);
        const QString& s = a[0]->text;
        n->owned.resize(static_cast<size_t>(s.size()));
        for (qsizetype k = 0; k < s.size(); ++k) {
          const char16_t c = s[k].unicode();
          if (c > 0xFF) refuse("text cannot be encoded as latin1");
          n->owned[static_cast<size_t>(k)] = static_cast<char>(c);
        }
        n->bytes = n->owned;
        return n;
      }
      case Global::Ndarray: break;
    }
    // Reached only when ndarray itself is called.
    refuse("forbidden call of numpy ndarray");
  }

  // BUILD applies state once to an unbuilt dtype, or once to an unbuilt array made by
  // _reconstruct.
  void build(Node& target, const NodePtr& state) {
    mutable_(target);
    if (state->t != Node::T::Tuple) refuse("object state is not a tuple");
    const auto& s = state->items;
    if (target.t == Node::T::Dtype && !target.built) {
      // Dtype state: version 3 or 4, a byte-order text, three None values, three whole numbers and
      // an optional trailing None.
      if ((s.size() != 8 && s.size() != 9) || !(isInt(s[0], 3) || isInt(s[0], 4)) ||
          s[1]->t != Node::T::Text || s[2]->t != Node::T::None || s[3]->t != Node::T::None ||
          s[4]->t != Node::T::None || s[5]->t != Node::T::Int || s[6]->t != Node::T::Int ||
          s[7]->t != Node::T::Int || (s.size() == 9 && s[8]->t != Node::T::None))
        refuse("unexpected dtype state");
      const QString& order = s[1]->text;
      // An object dtype must use "|". For float64, "<" and "=" mean little-endian on this host,
      // and ">" marks big-endian.
      if (target.dtype == Dtype::Object) {
        if (order != QLatin1String("|")) refuse("unexpected byte order of object dtype");
      } else if (order == QLatin1String(">")) {
        target.bigEndian = true;
      } else if (order != QLatin1String("<") && order != QLatin1String("=")) {
        refuse("unexpected byte order of float64 dtype");
      }
      target.built = true;
      return;
    }
    if (target.t != Node::T::Array || target.built) refuse("state given to " + std::string(nodeName(target.t)));
    if (s.size() != 5 || !isInt(s[0], 1) || s[1]->t != Node::T::Tuple ||
        s[2]->t != Node::T::Dtype || !s[2]->built || s[3]->t != Node::T::Bool)
      refuse("unexpected array state");
    // count is the product of the dimensions; a zero dimension makes it 0.
    uint64_t count = 1;
    for (const auto& d : s[1]->items) {
      if (d->t != Node::T::Int || d->i < 0) refuse("bad array shape");
      target.shape.push_back(d->i);
      // Keeps count at or below 2^60, so the multiplication cannot overflow.
      if (d->i != 0 && count > (uint64_t(1) << 60) / static_cast<uint64_t>(d->i))
        refuse("array shape too large");
      count *= static_cast<uint64_t>(d->i);
    }
    target.arrayDtype = s[2];
    target.fortran = s[3]->b;
    // An object array needs a list with exactly count items.
    if (s[2]->dtype == Dtype::Object) {
      if (s[4]->t != Node::T::List || s[4]->items.size() != count)
        refuse("object array data does not match its shape");
    } else {
      // A float64 array must have one or two dimensions.
      if (target.shape.empty() || target.shape.size() > 2)
        refuse("float64 array of " + std::to_string(target.shape.size()) + " dimensions");
      // The byte string must be exactly 8 times count bytes long.
      if (s[4]->t != Node::T::Bytes || s[4]->bytes.size() / 8 != count ||
          s[4]->bytes.size() % 8 != 0)
        refuse("array data does not match its shape");
    }
    target.data = s[4];
    // Freezes the state tuple, so its data cannot change after the array holds it.
    adopt(target, *state);
    target.built = true;
  }

  // Each opcode is tried against both tables; anything else is refused with a reason.
  void step(unsigned char op) {
    if (!stepValue(op) && !stepStructure(op)) refuseOpcode(op);
  }

  // Opcodes that push one new value; false for any other.
  bool stepValue(unsigned char op) {
    switch (op) {
      case ']': push(make(Node::T::List)); return true;
      case '}': push(make(Node::T::Map)); return true;
      case ')': push(tuple({})); return true;
      case 'N': push(make(Node::T::None)); return true;
      // NEWTRUE (0x88) and NEWFALSE (0x89).
      case 0x88: case 0x89: { auto n = make(Node::T::Bool); n->b = op == 0x88; push(n); return true; }
      // BININT1 and BININT2 are unsigned; BININT is signed 32-bit, so FF FF FF FF gives -1.
      case 'K': push(integer(static_cast<long long>(uintLE(1)))); return true;
      case 'M': push(integer(static_cast<long long>(uintLE(2)))); return true;
      case 'J': push(integer(static_cast<int32_t>(static_cast<uint32_t>(uintLE(4))))); return true;
      // LONG1 and LONG4: a byte count, then a little-endian two's-complement number of at most 8
      // bytes.
      case 0x8a: case 0x8b: {
        const uint64_t n = uintLE(op == 0x8a ? 1 : 4);
        if (n > 8) refuse("whole number too large");
        const auto raw = take(n);
        uint64_t v = 0;
        for (size_t k = n; k-- > 0;) v = (v << 8) | static_cast<unsigned char>(raw[k]);
        // Sign extension. For n = 1 and raw 0xFF, v is 0xFF, and the OR with ~0 << 8 makes it -1.
        // For n = 8 no extension is needed; n = 0 gives 0.
        if (n > 0 && n < 8 && (static_cast<unsigned char>(raw[n - 1]) & 0x80))
          v |= ~uint64_t(0) << (8 * n);
        push(integer(static_cast<long long>(v)));
        return true;
      }
      // BINFLOAT is the one value stored big-endian, so the bytes fold from the first one.
      case 'G': {
        uint64_t bits = 0;
        for (char c : take(8)) bits = (bits << 8) | static_cast<unsigned char>(c);
        auto n = make(Node::T::Float);
        std::memcpy(&n->f, &bits, sizeof bits);
        push(n);
        return true;
      }
      // BINUNICODE, SHORT_BINUNICODE and BINUNICODE8; each must be valid UTF-8.
      case 'X': push(text(take(uintLE(4)))); return true;
      case 0x8c: push(text(take(uintLE(1)))); return true;
      case 0x8d: push(text(take(uintLE(8)))); return true;
      // SHORT_BINBYTES, BINBYTES and BINBYTES8.
      case 'C': push(bytes(uintLE(1))); return true;
      case 'B': push(bytes(uintLE(4))); return true;
      case 0x8e: push(bytes(uintLE(8))); return true;
      // GLOBAL takes a module line and a name line.
      case 'c': {
        const std::string module = line();
        const std::string name = line();
        push(global(module, name));
        return true;
      }
      default: return false;
    }
  }

  // Opcodes that combine values on the stack, mark it or use the memo; false for any other.
  bool stepStructure(unsigned char op) {
    switch (op) {
      // FRAME's length is only checked against the remaining input; opcodes are read straight
      // through it.
      case 0x95: need(uintLE(8)); return true;  // FRAME: only a read-ahead hint
      case '(': marks_.push_back(stack_.size()); return true;
      // TUPLE, then TUPLE1, TUPLE2 and TUPLE3, which keep the original push order.
      case 't': push(tuple(popMark())); return true;
      case 0x85: { auto a = pop(); push(tuple({a})); return true; }
      case 0x86: { auto b = pop(), a = pop(); push(tuple({a, b})); return true; }
      case 0x87: { auto c = pop(), b = pop(), a = pop(); push(tuple({a, b, c})); return true; }
      // STACK_GLOBAL: both module and name must be texts on the stack.
      case 0x93: {
        auto name = pop(), module = pop();
        if (module->t != Node::T::Text || name->t != Node::T::Text)
          refuse("global name is not a text");
        push(global(module->text.toStdString(), name->text.toStdString()));
        return true;
      }
      case 'R': { auto args = pop(), fn = pop(); push(reduce(fn, args)); return true; }
      // BUILD changes the top node in place and leaves it on the stack.
      case 'b': { auto state = pop(); build(*top(), state); return true; }
      // APPEND, APPENDS, SETITEM and SETITEMS change the node below their operands.
      case 'a': { auto item = pop(); append(*top(), {item}); return true; }
      case 'e': { auto items = popMark(); append(*top(), std::move(items)); return true; }
      case 's': { auto v = pop(), k = pop(); setItems(*top(), {k, v}); return true; }
      case 'u': { auto items = popMark(); setItems(*top(), std::move(items)); return true; }
      // BINPUT and LONG_BINPUT take an explicit index; MEMOIZE uses the memo's current size.
      case 'q': memoPut(uintLE(1)); return true;
      case 'r': memoPut(uintLE(4)); return true;
      case 0x94: memoPut(memo_.size()); return true;
      // BINGET and LONG_BINGET.
      case 'h': memoGet(uintLE(1)); return true;
      case 'j': memoGet(uintLE(4)); return true;
      default: return false;
    }
  }

  // Known but unsupported opcodes get a named reason; any other byte is reported in hex.
  [[noreturn]] void refuseOpcode(unsigned char op) {
    switch (op) {
      case 'i': case 'o': case 0x81: case 0x92: refuse("object construction is not allowed");
      case 'P': case 'Q': refuse("persistent ids are not allowed");
      case 0x82: case 0x83: case 0x84: refuse("extension codes are not allowed");
      case 0x96: case 0x97: case 0x98: refuse("buffers are not allowed");
      case 0x8f: case 0x90: case 0x91: refuse("sets are not allowed");
      case 0x80: refuse("misplaced protocol marker");
      default: {
        static const char hex[] = "0123456789abcdef";
        // For example, op 0x4c reports "0x4c".
        refuse(std::string("unsupported pickle opcode 0x") + hex[op >> 4] + hex[op & 15]);
      }
    }
  }

  // A list already placed inside another value cannot gain items, because mutable_ refuses frozen
  // nodes.
  void append(Node& list, std::vector<NodePtr> items) {
    if (list.t != Node::T::List) refuse("append to " + std::string(nodeName(list.t)));
    mutable_(list);
    for (auto& c : items) adopt(list, *c);
    list.items.insert(list.items.end(), std::make_move_iterator(items.begin()),
                      std::make_move_iterator(items.end()));
  }

  // Takes keys and values alternately; every key must be a text.
  void setItems(Node& map, std::vector<NodePtr> kv) {
    if (map.t != Node::T::Map) refuse("item set on " + std::string(nodeName(map.t)));
    if (kv.size() % 2) refuse("odd number of map items");
    mutable_(map);
    for (size_t k = 0; k < kv.size(); k += 2) {
      if (kv[k]->t != Node::T::Text) refuse("map key is not a text");
      adopt(map, *kv[k]);
      adopt(map, *kv[k + 1]);
      map.entries.emplace_back(std::move(kv[k]), std::move(kv[k + 1]));
    }
  }

  void allowed(Value::Kind k) {
    if (!(kinds_ & kindBit(k))) refuse(std::string(kindName(k)) + " is not allowed here");
  }

  // Only texts, true/false values, numbers, lists, maps and float64 arrays convert, each gated by
  // kinds_; raw bytes, None, tuples, globals and dtypes are refused.
  Value convert(Node& n) {
    if (n.converted) return *n.converted;
    Value v;
    switch (n.t) {
      case Node::T::Text: allowed(Value::Kind::Text); v = Value(n.text); break;
      case Node::T::Bool: allowed(Value::Kind::Bool); v = Value(n.b); break;
      case Node::T::Int: allowed(Value::Kind::Int); v = Value(n.i); break;
      case Node::T::Float: allowed(Value::Kind::Float); v = Value(n.f); break;
      case Node::T::List: {
        allowed(Value::Kind::List);
        ValueList l;
        l.reserve(n.items.size());
        for (auto& c : n.items) l.push_back(convert(*c));
        v = Value(std::move(l));
        break;
      }
      case Node::T::Map: {
        allowed(Value::Kind::Map);
        ValueMap m;
        // A repeated key keeps the value that comes last.
        for (auto& [key, val] : n.entries) m.insert_or_assign(key->text, convert(*val));
        v = Value(std::move(m));
        break;
      }
      case Node::T::Array: {
        if (!n.built) refuse("array without state");
        // An object array can only reach here nested, because run converts the top array's items
        // directly.
        if (n.arrayDtype->dtype != Dtype::Float64) refuse("nested object array");
        v = convertArray(n);
        break;
      }
      default: refuse(std::string(nodeName(n.t)) + " is not a record value");
    }
    n.converted = v;
    return v;
  }

  // Moves a prepared large buffer when its layout matches; otherwise copies the bytes, then swaps
  // them if the dtype is big-endian.
  Value convertArray(const Node& n) {
    Node& dataNode = *n.data;
    const std::string_view raw = dataNode.bytes;
    const size_t count = raw.size() / 8;
    const bool swap = n.arrayDtype->bigEndian;
    auto swapBytes = [swap](double* p, size_t k) {
      if (!swap) return;
      for (size_t i = 0; i < k; ++i) {
        uint64_t b;
        std::memcpy(&b, p + i, 8);
        b = __builtin_bswap64(b);
        std::memcpy(p + i, &b, 8);
      }
    };
    auto load = [&](double* out) {
      if (count) std::memcpy(out, raw.data(), raw.size());
      swapBytes(out, count);
    };
    BigBytes* big = dataNode.big.get();
    // A buffer already moved out by one array cannot back a second.
    if (big && big->taken) refuse("array data used by two arrays");
    if (n.shape.size() == 1) {
      allowed(Value::Kind::Array1);
      // Only a buffer that was sized as 1-D is moved; a 2-D buffer is copied instead.
      if (big && big->oneD) {
        big->taken = true;
        swapBytes(big->a1.data(), count);
        return Value(std::move(big->a1));
      }
      Array1 a(static_cast<Eigen::Index>(count));
      load(a.data());
      return Value(std::move(a));
    }
    allowed(Value::Kind::Array2);
    const auto rows = static_cast<Eigen::Index>(n.shape[0]);
    const auto cols = static_cast<Eigen::Index>(n.shape[1]);
    // C order: a 2-D buffer is moved and reshaped if needed; a 1-D buffer is copied.
    if (!n.fortran) {
      if (big && !big->oneD) {
        big->taken = true;
        // The same number of elements: Eigen keeps the memory and the values.
        if (big->a2.rows() != rows || big->a2.cols() != cols) big->a2.resize(rows, cols);
        swapBytes(big->a2.data(), count);
        return Value(std::move(big->a2));
      }
      Array2 a(rows, cols);
      load(a.data());
      return Value(std::move(a));
    }
    // Fortran order: the data is read column-major, and Array2(c) rearranges it into Array2's own
    // storage order.
    Eigen::Array<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::ColMajor> c(rows, cols);
    load(c.data());
    return Value(Array2(c));
  }
};

}  // namespace

// Parses one stream from in; consumed, if given, receives the bytes used.
ValueList unpickleObjectArray(ByteSource& in, unsigned kinds, uint64_t* consumed) {
  return Unpickler(in, kinds).run(consumed);
}

// The same over bytes in memory; the byte count is narrowed to size_t for the caller.
ValueList unpickleObjectArray(std::string_view data, unsigned kinds, size_t* consumed) {
  MemorySource in(data);
  uint64_t used = 0;
  ValueList out = unpickleObjectArray(in, kinds, &used);
  if (consumed) *consumed = static_cast<size_t>(used);
  return out;
}

}  // namespace kv
