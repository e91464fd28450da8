/*
 * Reads and writes .npy files whose one array is a one-dimensional object array stored as a
 * pickle. Decoding checks the magic and version, reads the little-endian header length, and parses
 * the dict header with HeaderParser. It then hands the rest of the source to unpickleObjectArray
 * and checks the element count against the shape. Encoding builds a version 1.0 header, appends
 * the pickle to a ByteChain, and saveChain writes that chain through a QSaveFile unless the file
 * already holds the same bytes. readNpy and writeNpy join these steps to a path, and readNpy puts
 * the file name in front of errors.
 */
#include "state/npy.h"

#include <algorithm>
#include <cstring>
#include <string>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "state/byte_stream.h"

namespace kv {

namespace {

// Parsing refusals throw ArrayFileError with a short reason, which callers further up prefix with
// a file or member name.
[[noreturn]] void refuse(const std::string& why) { throw ArrayFileError(why); }

// The length is given so the view ends exactly at the six magic bytes, not at the literal's
// terminator.
constexpr std::string_view kMagic("\x93NUMPY", 6);

// The header is a Python dict literal; only the three keys the format defines are read.
class HeaderParser {
 public:
  explicit HeaderParser(std::string_view s) : s_(s) {}

  struct Header {
    std::string descr;
    bool fortran = false;
    std::vector<long long> shape;
  };

  // Each of the three keys is accepted once, in any order, and an optional trailing comma may come
  // before the brace. A repeated or unknown key is refused.
  Header parse() {
    Header h;
    bool seenDescr = false, seenOrder = false, seenShape = false;
    expect('{');
    while (!peekIs('}')) {
      const std::string key = string();
      expect(':');
      if (key == "descr" && !seenDescr) {
        h.descr = string();
        seenDescr = true;
      } else if (key == "fortran_order" && !seenOrder) {
        h.fortran = boolean();
        seenOrder = true;
      } else if (key == "shape" && !seenShape) {
        h.shape = shape();
        seenShape = true;
      } else {
        refuse("unexpected key in array header");
      }
      // A comma followed by '}' ends the loop at the while test, which is how the trailing comma
      // the writer emits is read.
      if (!peekIs(',')) break;
      expect(',');
    }
    expect('}');
    skip();
    // Header padding is spaces and a final newline, which skip consumes; anything else left over
    // is refused.
    if (pos_ != s_.size()) refuse("malformed array header");
    if (!seenDescr || !seenOrder || !seenShape) refuse("array header lacks a key");
    return h;
  }

 private:
  std::string_view s_;
  size_t pos_ = 0;

  void skip() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\n' || s_[pos_] == '\t'))
      ++pos_;
  }
  bool peekIs(char c) {
    skip();
    return pos_ < s_.size() && s_[pos_] == c;
  }
  void expect(char c) {
    if (!peekIs(c)) refuse("malformed array header");
    ++pos_;
  }
  // Reads up to the next matching quote. Escapes are not interpreted, so any backslash is refused
  // rather than misread.
  std::string string() {
    skip();
    if (pos_ >= s_.size() || (s_[pos_] != '\'' && s_[pos_] != '"'))
      refuse("malformed array header");
    const char q = s_[pos_++];
    const size_t end = s_.find(q, pos_);
    if (end == std::string_view::npos) refuse("malformed array header");
    std::string out(s_.substr(pos_, end - pos_));
    if (out.find('\\') != std::string::npos) refuse("malformed array header");
    pos_ = end + 1;
    return out;
  }
  // Only Python's literals True and False are accepted; refuse never returns, so no value is
  // needed after it.
  bool boolean() {
    skip();
    if (s_.substr(pos_, 4) == "True") {
      pos_ += 4;
      return true;
    }
    if (s_.substr(pos_, 5) == "False") {
      pos_ += 5;
      return false;
    }
    refuse("malformed array header");
  }
  // Parses a tuple of non-negative integers such as (3,) or (2, 5); an empty tuple gives no
  // dimensions. The 2^50 check before each digit keeps v*10+9 inside long long, and more than 32
  // dimensions are refused.
  std::vector<long long> shape() {
    std::vector<long long> out;
    expect('(');
    while (!peekIs(')')) {
      skip();
      long long v = 0;
      const size_t start = pos_;
      while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') {
        if (v > (1LL << 50)) refuse("array shape too large");
        v = v * 10 + (s_[pos_++] - '0');
      }
      if (pos_ == start) refuse("malformed array header");
      if (pos_ < s_.size() && s_[pos_] == 'L') ++pos_;  // written by Python 2
      out.push_back(v);
      if (out.size() > 32) refuse("malformed array header");
      if (!peekIs(',')) break;
      expect(',');
    }
    expect(')');
    return out;
  }
};

}  // namespace

ValueList decodeNpy(ByteSource& in, unsigned kinds) {
  // Ten bytes is the least a version 1.0 file has before its header: six of magic, two of version
  // and two of length.
  if (in.remaining() < 10) refuse("not an .npy file");
  const std::string_view lead = in.take(8);
  if (lead.substr(0, 6) != kMagic) refuse("not an .npy file");
  const int major = static_cast<unsigned char>(lead[6]);
  const int minor = static_cast<unsigned char>(lead[7]);
  if (major < 1 || major > 3 || minor != 0)
    refuse("unsupported .npy version " + std::to_string(major) + "." + std::to_string(minor));
  // Versions 2.0 and 3.0 use a four-byte length, while the first check only guaranteed two.
  if (major > 1 && in.remaining() < 4) refuse("truncated .npy header");
  const std::string_view len = in.take(major == 1 ? 2 : 4);
  uint64_t headerLen = 0;
  // The length is little-endian, folded from the last byte to the first, so the bytes 0x76 0x00
  // give 118.
  for (size_t k = len.size(); k-- > 0;) headerLen = headerLen << 8 | static_cast<unsigned char>(len[k]);
  if (headerLen > in.remaining()) refuse("truncated .npy header");
  const std::string header(in.take(headerLen));
  const auto h = HeaderParser(header).parse();
  // Both spellings of the object dtype pass. The echoed dtype is cut to 16 characters so a long
  // header cannot flood the message.
  if (h.descr != "|O" && h.descr != "|O8")
    refuse("the file does not hold an object array (dtype " + h.descr.substr(0, 16) + ")");
  if (h.shape.size() != 1) refuse("the object array is not one-dimensional");
  ValueList items = unpickleObjectArray(in, kinds);
  // The count the pickle yields must equal the header's single dimension.
  if (static_cast<long long>(items.size()) != h.shape[0]) refuse("array header does not match its data");
  return items;
}

ValueList decodeNpy(std::string_view file, unsigned kinds) {
  MemorySource in(file);
  return decodeNpy(in, kinds);
}

void npyChain(const ValueList& items, ByteChain& out) {
  // The spare spaces let the length grow in place, as the array library writes them.
  std::string dict = "{'descr': '|O', 'fortran_order': False, 'shape': (" +
                     std::to_string(items.size()) + ",), }";
  dict.append(21 - std::to_string(items.size()).size(), ' ');
  const size_t hlen = dict.size() + 1;
  // Example with 3 items: the dict is 56 characters and gets 20 spaces, which keeps digits plus
  // spaces at 21, so hlen is 77. Then pad is 64 − 87 % 64 = 41, the header with its newline is 118
  // bytes, and the pickle starts at 10 + 118 = 128.
  const size_t pad = 64 - (10 + hlen) % 64;
  dict.append(pad, ' ');
  dict.push_back('\n');
  // Version 1.0 keeps the header length in two bytes.
  if (dict.size() > 0xFFFF) refuse("array header too long");
  out.append(kMagic);
  out.append('\x01');
  out.append('\x00');
  // The header length is written low byte first, after the version bytes 1 and 0.
  out.append(static_cast<char>(dict.size() & 0xFF));
  out.append(static_cast<char>(dict.size() >> 8));
  out.append(dict);
  pickleObjectArray(items, out);
}

QByteArray encodeNpy(const ValueList& items) {
  ByteChain chain;
  npyChain(items, chain);
  // The chain refers to the items' array data, so it is flattened while they are still alive.
  return chain.flatten();
}

namespace {

// True when the file at path holds exactly the chain's bytes (read a step at a time, never whole).
bool fileHolds(const QString& path, const ByteChain& chain) {
  // A size mismatch answers without reading. forEach cannot be stopped from the callback, so once
  // a step differs, `same` stays false and the remaining pieces pass without reads.
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || static_cast<uint64_t>(f.size()) != chain.size())
    return false;
  constexpr size_t kStep = size_t(1) << 20;
  std::string buf;
  bool same = true;
  chain.forEach([&](const char* p, size_t n) {
    while (same && n > 0) {
      const size_t step = std::min(n, kStep);
      buf.resize(step);
      same = f.read(buf.data(), static_cast<qint64>(step)) == static_cast<qint64>(step) &&
             std::memcmp(buf.data(), p, step) == 0;
      p += step;
      n -= step;
    }
  });
  return same;
}

}  // namespace

void saveChain(const QString& path, const ByteChain& chain) {
  // A file that already holds these bytes is left alone: every new workspace writes the same
  // reset record, and a rewrite would cost a sync to disk each time.
  if (fileHolds(path, chain)) return;
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly))
    throw ArrayFileError(QStringLiteral("cannot write %1: %2").arg(path, f.errorString()));
  // Write errors from the chain are rethrown with the path and the save file's error text. The
  // commit renames the temporary file over the path.
  try {
    chain.writeTo(f);
  } catch (const ArrayFileError&) {
    throw ArrayFileError(QStringLiteral("cannot write %1: %2").arg(path, f.errorString()));
  }
  if (!f.commit()) throw ArrayFileError(QStringLiteral("cannot write %1: %2").arg(path, f.errorString()));
}

ValueList readNpy(const QString& path, unsigned kinds) {
  try {
    // Read as parsed: array data go from the file straight into their arrays.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
      throw ArrayFileError(QStringLiteral("cannot open %1: %2").arg(path, f.errorString()));
    // The source spans the whole file, but decodeNpy reads only as far as the array goes.
    FileSource in(f, 0, static_cast<uint64_t>(f.size()));
    return decodeNpy(in, kinds);
  } catch (const ArrayFileError& e) {
    throw ArrayFileError(QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(),
                                                      QString::fromUtf8(e.what())));
  }
}

void writeNpy(const QString& path, const ValueList& items) {
  ByteChain chain;
  npyChain(items, chain);
  saveChain(path, chain);
}

}  // namespace kv
