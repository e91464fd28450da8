#include <gtest/gtest.h>

#include <functional>

#include "state/npy.h"
#include "state/npz.h"
#include "tests/state/engine/state_test_data.h"

using namespace kv;
using namespace std::string_literals;

namespace {

std::string_view bytesView(const QByteArray& b) { return {b.constData(), static_cast<size_t>(b.size())}; }

std::string npyHeader(size_t n) {
  const QByteArray b = encodeNpy(ValueList(n, Value(true)));
  return b.left(128).toStdString();
}

// A one-element object array whose element is `element`, in protocol 3.
std::string oneElement(const std::string& element) {
  return npyHeader(1) +
         "\x80\x03" "cnumpy.core.multiarray\n_reconstruct\nq\x00" "cnumpy\nndarray\nq\x01"
         "K\x00\x85q\x02" "C\x01" "bq\x03" "\x87R" "(K\x01K\x01\x85" "cnumpy\ndtype\nq\x04"
         "X\x02\x00\x00\x00" "O8\x89\x88\x87Rq\x05"
         "(K\x03X\x01\x00\x00\x00" "|NNNJ\xff\xff\xff\xffJ\xff\xff\xff\xffK?tb\x89]"s +
         element + "atb.";
}

std::string withHeader(const std::string& dict) {
  return "\x93NUMPY\x01\x00"s + static_cast<char>(dict.size()) + '\0' + dict;
}

std::string pickle(const std::string& body) { return npyHeader(1) + body; }

std::string replaced(std::string s, const std::string& from, const std::string& to) {
  const size_t at = s.find(from);
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

std::string le32(uint32_t v) {
  std::string s(4, '\0');
  for (int k = 0; k < 4; ++k) s[static_cast<size_t>(k)] = static_cast<char>(v >> (8 * k));
  return s;
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

std::string billionLaughs() {
  std::string s = "]q\x00"s;
  for (int level = 1; level <= 9; ++level) {
    s += "](";
    for (int k = 0; k < 10; ++k) s += "h"s + static_cast<char>(level - 1);
    s += "eq"s + static_cast<char>(level);
  }
  return s + "h\x09"s;
}

QByteArray smallArchive() { return encodeNpz({{Value("a"), Value(Array1(Array1::Constant(40, 1.5)))}}); }

QByteArray patchedArchive(int centralOffset, uint32_t value) {
  QByteArray z = smallArchive();
  const qsizetype cd = z.indexOf(QByteArray("PK\x01\x02", 4));
  const std::string v = le32(value);
  z.replace(cd + centralOffset, 4, QByteArray(v.data(), 4));
  return z;
}

// Two members; `centralOffset` of the second central entry, or of the end record, patched.
QByteArray patchedPair(int centralOffset, uint32_t value, int width = 4) {
  QByteArray z = encodeNpz({{Value("a")}, {Value("b")}});
  const qsizetype at = centralOffset >= 0 ? z.lastIndexOf(QByteArray("PK\x01\x02", 4)) + centralOffset
                                          : z.lastIndexOf(QByteArray("PK\x05\x06", 4)) - centralOffset;
  z.replace(at, width, QByteArray(le32(value).data(), width));
  return z;
}

QByteArray renamedLocalMember() {
  QByteArray z = smallArchive();
  z[30 + 4] = '9';  // arr_0.npy becomes arr_9.npy in the local header only
  return z;
}

QByteArray flippedMemberByte() {
  QByteArray z = smallArchive();
  const qsizetype data = z.indexOf("NUMPY");
  z[data + 200] = static_cast<char>(z[data + 200] ^ 0x01);
  return z;
}

struct Hostile {
  const char* name;
  std::function<void()> read;
  const char* reason;
};

std::function<void()> npy(std::string bytes) {
  return [b = std::move(bytes)] { decodeNpy(b); };
}
std::function<void()> npz(QByteArray bytes) {
  return [b = std::move(bytes)] { NpzArchive::fromBytes(b).record("arr_0"); };
}

}  // namespace

TEST(HostileInputs, EachIsRefusedWithAReason) {
  const std::string floats = encodeNpy({Value(Array1(Array1::Constant(3, 2.0)))}).toStdString();
  const std::string f8 = "X\x02\x00\x00\x00" "f8"s;
  const Hostile cases[] = {
      {"os system", npy(pickle("\x80\x03" "cos\nsystem\nX\x02\x00\x00\x00" "ls\x85R."s)), "forbidden global os system"},
      {"builtins eval by STACK_GLOBAL", npy(pickle("\x80\x04\x95\x00\x00\x00\x00\x00\x00\x00\x00\x8c\x08" "builtins\x94\x8c\x04" "eval\x94\x93."s)), "forbidden global builtins eval"},
      {"numpy scalar", npy(oneElement("cnumpy.core.multiarray\nscalar\n")), "forbidden global numpy.core.multiarray scalar"},
      {"INST", npy(pickle("\x80\x03i")), "object construction"},
      {"OBJ", npy(pickle("\x80\x03(o")), "object construction"},
      {"NEWOBJ", npy(pickle("\x80\x03\x81")), "object construction"},
      {"persistent id", npy(pickle("\x80\x03Q")), "persistent ids"},
      {"extension", npy(pickle("\x80\x03\x82\x01")), "extension codes"},
      {"buffer", npy(pickle("\x80\x04\x97")), "buffers"},
      {"set", npy(pickle("\x80\x04\x8f")), "sets"},
      {"unknown opcode", npy(oneElement("\xff")), "opcode 0xff"},
      {"protocol 0", npy(pickle("(lp0\n.")), "protocol 2 to 4"},
      {"protocol 5", npy(pickle("\x80\x05.")), "protocol 5"},
      {"int64 array", npy(replaced(floats, f8, "X\x02\x00\x00\x00" "i8"s)), "float64 is required"},
      {"float32 array", npy(replaced(floats, f8, "X\x02\x00\x00\x00" "f4"s)), "float64 is required"},
      {"3-D array", npy(replaced(floats, "K\x03\x85"s, "K\x03K\x01K\x01\x87"s)), "3 dimensions"},
      {"array data shorter than its shape", npy(replaced(floats, "K\x03\x85"s, "M\xa0\x86K\x64\x86"s)), "does not match its shape"},
      {"nested object array", npy(oneElement("h\x00h\x01h\x02h\x03\x87R(K\x01K\x00\x85h\x05\x89]tb"s)), "nested object array"},
      {"ndarray called", npy(oneElement("h\x01)R")), "forbidden call"},
      {"other _reconstruct arguments", npy(oneElement("h\x00h\x01h\x02X\x01\x00\x00\x00" "b\x87R"s)), "_reconstruct"},
      {"latin1 beyond 255", npy(oneElement("c_codecs\nencode\nX\x02\x00\x00\x00\xc4\x80X\x06\x00\x00\x00latin1\x86R"s)), "latin1"},
      {"10^9 text length", npy(oneElement("X\x00\xca\x9a\x3b")), "oversized length"},
      {"10^9 bytes length", npy(oneElement("B\x00\xca\x9a\x3b")), "oversized length"},
      {"10^18 text length", npy(oneElement("\x8d\x00\x00\x64\xa7\xb3\xb6\xe0\x0d")), "oversized length"},
      {"10^9 frame", npy(pickle("\x80\x04\x95\x00\xca\x9a\x3b\x00\x00\x00\x00."s)), "oversized length"},
      {"10^9 elements in the header", npy(replaced(oneElement("\x88"), "(1,), }         ", "(1000000000,), }")), "header does not match"},
      {"10^9 elements in the state", npy(replaced(oneElement("\x88"), "(K\x01K\x01\x85"s, "(K\x01J\x00\xca\x9a\x3b\x85"s)), "does not match its shape"},
      {"header beyond the file", npy("\x93NUMPY\x01\x00\xff\xff{"s), "truncated .npy header"},
      {"float .npy", npy(withHeader("{'descr': '<f8', 'fortran_order': False, 'shape': (3,), }\n")), "does not hold an object array"},
      {"format version 4", npy("\x93NUMPY\x04\x00\x00\x00"s), "version 4.0"},
      {"memo fetch of an unknown index", npy(oneElement("h\x09")), "unknown index"},
      {"long memo fetch of an unknown index", npy(oneElement("j\x00\x00\x00\x01"s)), "unknown index"},
      {"100 000 nested lists", npy(pickle("\x80\x03" + repeat("](", 100000) + "]" + repeat("e", 100000) + ".")), "deeper than 64"},
      {"100 000 nested tuples", npy(pickle("\x80\x03" + repeat("(", 100000) + repeat("t", 100000) + ".")), "deeper than 64"},
      {"memo billion laughs", npy(oneElement(billionLaughs())), "too many values"},
      {"list holding itself", npy(oneElement("]q\x09h\x09" "a"s)), "contains itself"},
      {"two lists holding each other", npy(oneElement("]q\x09]q\x0ah\x09" "ah\x09h\x0a" "a"s)), "changed after it was used"},
      {"array state given twice", npy(oneElement("h\x00h\x01h\x02h\x03\x87R(K\x01K\x00\x85h\x05\x89]tb(K\x01K\x00\x85h\x05\x89]tb"s)), "state given to an array"},
      {"invalid UTF-8", npy(oneElement("X\x02\x00\x00\x00\xc3\x28"s)), "invalid UTF-8"},
      {"map key not a text", npy(oneElement("}K\x01K\x02s")), "map key is not a text"},
      {"whole number too large", npy(oneElement("\x8a\x09\x01\x01\x01\x01\x01\x01\x01\x01\x01")), "too large"},
      {"values left on the stack", npy(pickle("\x80\x03K\x01K\x02.")), "stack"},
      {"zip member with a wrong CRC", npz(flippedMemberByte()), "CRC"},
      {"zip member offset past the end", npz(patchedArchive(42, 0x7fffffff)), ""},
      {"zip member size of 10^9", npz(patchedArchive(24, 1000000000)), ""},
      {"zip member compressed size of 10^9", npz(patchedArchive(20, 1000000000)), ""},
      {"not a zip archive", npz(QByteArray("PK\x03\x04 nothing")), "not a readable archive"},
      {"second member at the first one's place", npz(patchedPair(42, 0)), "members overlap"},
      {"zip64 size without its extra field", npz(patchedPair(24, 0xFFFFFFFFu)), "zip64 field missing"},
      {"central directory past its end record", npz(patchedPair(-16, 0x7fffffff)), "central directory out of place"},
      {"archive over two disks", npz(patchedPair(-4, 1, 2)), "several disks"},
      {"local name differs from the central one", npz(renamedLocalMember()), "local header does not match"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.read();
      ADD_FAILURE() << "accepted";
    } catch (const ArrayFileError& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
  }
}

TEST(HostileInputs, TruncationAtEveryByteIsRefused) {
  const QByteArray file = encodeNpy(kvtest::sampleRecord());
  for (qsizetype n = 0; n < file.size(); ++n)
    EXPECT_THROW(decodeNpy(bytesView(file.left(n))), ArrayFileError) << "length " << n;
  const QByteArray zip = smallArchive();
  for (qsizetype n = 0; n < zip.size(); ++n)
    EXPECT_THROW(NpzArchive::fromBytes(zip.left(n)).record("arr_0"), ArrayFileError)
        << "length " << n;
}
