#include "state/npy.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace kv {

namespace {

[[noreturn]] void refuse(const std::string& why) { throw ArrayFileError(why); }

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
      if (!peekIs(',')) break;
      expect(',');
    }
    expect('}');
    skip();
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

ValueList decodeNpy(std::string_view file, unsigned kinds) {
  if (file.size() < 10 || file.substr(0, 6) != kMagic) refuse("not an .npy file");
  const int major = static_cast<unsigned char>(file[6]);
  const int minor = static_cast<unsigned char>(file[7]);
  if (major < 1 || major > 3 || minor != 0)
    refuse("unsupported .npy version " + std::to_string(major) + "." + std::to_string(minor));
  size_t headerLen, start;
  if (major == 1) {
    headerLen = static_cast<unsigned char>(file[8]) | static_cast<unsigned char>(file[9]) << 8;
    start = 10;
  } else {
    if (file.size() < 12) refuse("truncated .npy header");
    headerLen = 0;
    for (int k = 11; k >= 8; --k) headerLen = headerLen << 8 | static_cast<unsigned char>(file[k]);
    start = 12;
  }
  if (headerLen > file.size() - start) refuse("truncated .npy header");
  const auto header = HeaderParser(file.substr(start, headerLen)).parse();
  if (header.descr != "|O" && header.descr != "|O8")
    refuse("the file does not hold an object array (dtype " + header.descr.substr(0, 16) + ")");
  if (header.shape.size() != 1) refuse("the object array is not one-dimensional");
  ValueList items = unpickleObjectArray(file.substr(start + headerLen), kinds);
  if (static_cast<long long>(items.size()) != header.shape[0])
    refuse("array header does not match its data");
  return items;
}

QByteArray encodeNpy(const ValueList& items) {
  // The spare spaces let the length grow in place, as the array library writes them.
  std::string dict = "{'descr': '|O', 'fortran_order': False, 'shape': (" +
                     std::to_string(items.size()) + ",), }";
  dict.append(21 - std::to_string(items.size()).size(), ' ');
  const size_t hlen = dict.size() + 1;
  const size_t pad = 64 - (10 + hlen) % 64;
  dict.append(pad, ' ');
  dict.push_back('\n');
  if (dict.size() > 0xFFFF) refuse("array header too long");
  QByteArray head(kMagic.data(), 6);
  head.append('\x01').append('\x00');
  head.append(static_cast<char>(dict.size() & 0xFF)).append(static_cast<char>(dict.size() >> 8));
  head.append(dict.data(), static_cast<qsizetype>(dict.size()));
  return pickleObjectArray(items, std::move(head));
}

QByteArray readWholeFile(const QString& path, qint64 limit) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    throw ArrayFileError(QStringLiteral("cannot open %1: %2").arg(path, f.errorString()));
  if (f.size() > limit) throw ArrayFileError(QStringLiteral("%1 is too large").arg(path));
  QByteArray bytes = f.readAll();
  if (f.error() != QFileDevice::NoError)
    throw ArrayFileError(QStringLiteral("cannot read %1: %2").arg(path, f.errorString()));
  return bytes;
}

void saveWholeFile(const QString& path, const QByteArray& bytes) {
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly))
    throw ArrayFileError(QStringLiteral("cannot write %1: %2").arg(path, f.errorString()));
  if (f.write(bytes) != bytes.size() || !f.commit())
    throw ArrayFileError(QStringLiteral("cannot write %1: %2").arg(path, f.errorString()));
}

ValueList readNpy(const QString& path, unsigned kinds) {
  try {
    // A mapped file is read once, straight into the arrays.
    QFile f(path);
    if (f.open(QIODevice::ReadOnly) && f.size() > 0) {
      if (const uchar* p = f.map(0, f.size()))
        return decodeNpy(std::string_view(reinterpret_cast<const char*>(p),
                                          static_cast<size_t>(f.size())),
                         kinds);
    }
    const QByteArray bytes = readWholeFile(path);
    return decodeNpy(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), kinds);
  } catch (const ArrayFileError& e) {
    throw ArrayFileError(QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(),
                                                      QString::fromUtf8(e.what())));
  }
}

void writeNpy(const QString& path, const ValueList& items) { saveWholeFile(path, encodeNpy(items)); }

}  // namespace kv
