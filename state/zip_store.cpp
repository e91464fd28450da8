/*
 * Reads and writes zip archives whose members are stored uncompressed, including the zip64 forms.
 * On the read side, a ZipInput over memory or an open file gives bounds-checked random access.
 * findCentralDirectory locates the directory from the end records, readZipDirectory parses its
 * entries, and openStoredMember checks a member's local header before handing out a ByteSource
 * over its bytes. ZipWriter::add writes each local header and its data and records the name, CRC,
 * size and offset. finish then writes the central directory and end records from those records, so
 * it must come after every add. Failures throw ArrayFileError.
 */
#include "state/zip_store.h"

#include <algorithm>

#include <QDateTime>
#include <QFile>
#include <QIODevice>

#include "state/value.h"

namespace kv {

namespace {

constexpr uint32_t kLocalSig = 0x04034b50, kCentralSig = 0x02014b50, kEndSig = 0x06054b50;
constexpr uint32_t kEnd64Sig = 0x06064b50, kLocatorSig = 0x07064b50;
// Fixed lengths of the local header, central header, end record, zip64 end record and zip64
// locator; kMax32 and kMax16 in a header field mean the real value lies in a zip64 record.
constexpr size_t kLocalLen = 30, kCentralLen = 46, kEndLen = 22, kEnd64Len = 56, kLocatorLen = 20;
constexpr uint16_t kZip64Extra = 0x0001;
constexpr uint32_t kMax32 = 0xFFFFFFFFu;
constexpr uint16_t kMax16 = 0xFFFF;

[[noreturn]] void unreadable(const char* why) { throw ArrayFileError(std::string("not a readable archive: ") + why); }

// Builds the value from the highest byte down, so bytes 0x50 0x4b read as 0x4b50; callers must
// ensure at + bytes lies within s.
uint64_t le(const std::string& s, size_t at, int bytes) {
  uint64_t v = 0;
  for (int k = bytes - 1; k >= 0; --k) v = v << 8 | static_cast<unsigned char>(s[at + static_cast<size_t>(k)]);
  return v;
}
uint16_t le16(const std::string& s, size_t at) { return static_cast<uint16_t>(le(s, at, 2)); }
uint32_t le32(const std::string& s, size_t at) { return static_cast<uint32_t>(le(s, at, 4)); }
uint64_t le64(const std::string& s, size_t at) { return le(s, at, 8); }

// Lowest byte first; bits beyond the given width are dropped, so a value must fit its field.
void putLE(std::string& out, uint64_t v, int bytes) {
  for (int k = 0; k < bytes; ++k) out.push_back(static_cast<char>(v >> (8 * k)));
}

class BytesInput final : public ZipInput {
 public:
  explicit BytesInput(QByteArray bytes) : bytes_(std::move(bytes)) {}
  uint64_t size() const override { return static_cast<uint64_t>(bytes_.size()); }
  std::string readAt(uint64_t offset, size_t n) override {
    // Written as n > size - offset so that offset + n cannot overflow.
    if (offset > size() || n > size() - offset) unreadable("a record lies beyond the end");
    return std::string(bytes_.constData() + offset, n);
  }
  std::unique_ptr<ByteSource> stretch(uint64_t offset, uint64_t n) override {
    if (offset > size() || n > size() - offset) unreadable("a member lies beyond the end");
    // The view points into bytes_, so the returned source must not outlive this input.
    return std::make_unique<MemorySource>(std::string_view(bytes_.constData() + offset, static_cast<size_t>(n)), true);
  }

 private:
  QByteArray bytes_;
};

class FileInput final : public ZipInput {
 public:
  explicit FileInput(const QString& path) : file_(path) {
    if (!file_.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
      throw ArrayFileError(QStringLiteral("cannot open %1: %2").arg(path, file_.errorString()));
    // The size is read once, at open, and every later bound is checked against it.
    size_ = static_cast<uint64_t>(file_.size());
  }
  uint64_t size() const override { return size_; }
  std::string readAt(uint64_t offset, size_t n) override {
    if (offset > size_ || n > size_ - offset) unreadable("a record lies beyond the end");
    std::string out(n, '\0');
    FileSource(file_, offset, n).read(out.data(), n);
    return out;
  }
  std::unique_ptr<ByteSource> stretch(uint64_t offset, uint64_t n) override {
    if (offset > size_ || n > size_ - offset) unreadable("a member lies beyond the end");
    return std::make_unique<FileSource>(file_, offset, n, true);
  }

 private:
  QFile file_;
  uint64_t size_ = 0;
};

// Flag bit 0x800 declares UTF-8; otherwise the name is UTF-8 only if decoding and re-encoding
// gives back the same bytes, and Latin-1 if not.
QString entryName(const QByteArray& raw, uint16_t flags) {
  const QString utf8 = QString::fromUtf8(raw);
  // Without the UTF-8 flag a name that does not decode is taken byte for byte.
  if ((flags & 0x800) || utf8.toUtf8() == raw) return utf8;
  return QString::fromLatin1(raw);
}

}  // namespace

std::unique_ptr<ZipInput> ZipInput::ofBytes(QByteArray bytes) { return std::make_unique<BytesInput>(std::move(bytes)); }
std::unique_ptr<ZipInput> ZipInput::ofFile(const QString& path) { return std::make_unique<FileInput>(path); }

namespace {

struct CentralDirectory {
  // Entry count, directory length in bytes, and offset of its first record.
  uint64_t entries, size, offset;
};

// Where the central directory lies, from the end record and, when there is one, the zip64 end record.
CentralDirectory findCentralDirectory(ZipInput& in) {
  const uint64_t size = in.size();
  if (size < kEndLen) unreadable("no end of central directory");
  // The end record is 22 bytes plus a comment of at most 0xFFFF, so it lies within this tail,
  // capped at the archive's size.
  const size_t tailLen = static_cast<size_t>(std::min<uint64_t>(size, kEndLen + 0xFFFF));
  const std::string tail = in.readAt(size - tailLen, tailLen);
  // The end record comes last; its comment runs exactly to the end of the archive.
  size_t at = std::string::npos;
  // Scans backwards; a candidate counts only if its comment-length field equals the bytes left
  // after it. With no comment, the match is at tailLen - 22 with a length of 0, and a signature
  // inside a comment fails the test.
  for (size_t k = tailLen - kEndLen + 1; k-- > 0;)
    if (le32(tail, k) == kEndSig && le16(tail, k + 20) == tailLen - k - kEndLen) {
      at = k;
      break;
    }
  if (at == std::string::npos) unreadable("no end of central directory");
  const uint64_t endAt = size - tailLen + at;
  // This disk, the directory's disk, and this disk's entry count against the total must all show
  // one disk.
  if (le16(tail, at + 4) != 0 || le16(tail, at + 6) != 0 || le16(tail, at + 8) != le16(tail, at + 10))
    unreadable("an archive over several disks");
  CentralDirectory cd{le16(tail, at + 10), le32(tail, at + 12), le32(tail, at + 16)};
  uint64_t cdEnd = endAt;

  // A zip64 locator, when present, sits immediately before the end record and overrides the
  // classic values.
  if (endAt >= kLocatorLen) {
    const std::string loc = in.readAt(endAt - kLocatorLen, kLocatorLen);
    if (le32(loc, 0) == kLocatorSig) {
      const uint64_t end64At = le64(loc, 8);
      if (le32(loc, 4) != 0 || le32(loc, 16) > 1) unreadable("an archive over several disks");
      // The whole 56-byte zip64 end record must fit before the locator; the check is ordered to
      // avoid overflow.
      if (end64At > endAt - kLocatorLen || endAt - kLocatorLen - end64At < kEnd64Len)
        unreadable("zip64 end record out of place");
      const std::string e64 = in.readAt(end64At, kEnd64Len);
      if (le32(e64, 0) != kEnd64Sig) unreadable("zip64 end record missing");
      if (le32(e64, 16) != 0 || le32(e64, 20) != 0 || le64(e64, 24) != le64(e64, 32))
        unreadable("an archive over several disks");
      cd = {le64(e64, 32), le64(e64, 40), le64(e64, 48)};
      // With zip64, the directory must end before the zip64 end record rather than the classic
      // one.
      cdEnd = end64At;
    }
  }
  if (cd.offset > cdEnd || cd.size > cdEnd - cd.offset) unreadable("central directory out of place");
  // Each central record takes at least 46 bytes, so a 92-byte directory holds at most 2 entries;
  // this also bounds the reserve in readZipDirectory.
  if (cd.entries > cd.size / kCentralLen) unreadable("more entries than the central directory holds");
  return cd;
}

// The zip64 extra field holds, in this order, each value whose header field is at its maximum.
void readZip64Extra(const std::string& cd, size_t extraAt, size_t extraLen, ZipEntry& e, uint64_t& disk) {
  // Only fields at their maximum are taken from the extra, in the order size, compressed size,
  // offset, disk. If only the offset is wide, the block's first 8 bytes are the offset.
  const bool wideSize = e.size == kMax32, wideCompressed = e.compressedSize == kMax32;
  const bool wideOffset = e.headerOffset == kMax32, wideDisk = disk == kMax16;
  if (!(wideSize || wideCompressed || wideOffset || wideDisk)) return;
  bool found = false;
  // Extra blocks are id, length, data; the walk stops at the first zip64 block.
  for (size_t x = 0; x + 4 <= extraLen && !found;) {
    const uint16_t id = le16(cd, extraAt + x), len = le16(cd, extraAt + x + 2);
    if (len > extraLen - x - 4) unreadable("damaged extra field");
    if (id == kZip64Extra) {
      size_t f = extraAt + x + 4;
      const size_t fend = f + len;
      auto next = [&](int bytes) {
        // A zip64 block too short for a value it must hold is refused.
        if (fend - f < static_cast<size_t>(bytes)) unreadable("zip64 field missing");
        const uint64_t v = le(cd, f, bytes);
        f += static_cast<size_t>(bytes);
        return v;
      };
      if (wideSize) e.size = next(8);
      if (wideCompressed) e.compressedSize = next(8);
      if (wideOffset) e.headerOffset = next(8);
      if (wideDisk) disk = next(4);
      found = true;
    }
    x += 4 + len;
  }
  if (!found) unreadable("zip64 field missing");
}

// Members lie apart and before the directory, so no byte is read for two of them (their local
// extra fields, unknown here, only lengthen them).
void checkMembersApart(const std::vector<ZipEntry>& entries, uint64_t cdOffset) {
  // Each span starts at the header and covers the fixed header, the name and the data, a lower
  // bound on the member's extent.
  std::vector<std::pair<uint64_t, uint64_t>> spans;
  spans.reserve(entries.size());
  for (const ZipEntry& e : entries) {
    const uint64_t least = kLocalLen + static_cast<uint64_t>(e.rawName.size());
    if (e.headerOffset > cdOffset || e.compressedSize > cdOffset - e.headerOffset ||
        least > cdOffset - e.headerOffset - e.compressedSize)
      unreadable("a member lies beyond the central directory");
    spans.emplace_back(e.headerOffset, e.headerOffset + least + e.compressedSize);
  }
  // Sorted by start, members overlap when one starts before the previous ends. A member at 0 with
  // a 5-byte name and 10 bytes of data ends at 45, so one at 40 fails.
  std::sort(spans.begin(), spans.end());
  for (size_t k = 1; k < spans.size(); ++k)
    if (spans[k].first < spans[k - 1].second) unreadable("members overlap");
}

}  // namespace

std::vector<ZipEntry> readZipDirectory(ZipInput& in) {
  const CentralDirectory dir = findCentralDirectory(in);
  // The size fits, having been checked against the directory's position.
  const std::string cd = in.readAt(dir.offset, static_cast<size_t>(dir.size));
  std::vector<ZipEntry> out;
  out.reserve(static_cast<size_t>(dir.entries));
  size_t pos = 0;
  for (uint64_t i = 0; i < dir.entries; ++i) {
    // Each record needs its 46 fixed bytes and signature before the next entry is parsed.
    if (cd.size() - pos < kCentralLen || le32(cd, pos) != kCentralSig) unreadable("damaged central directory");
    ZipEntry e;
    e.flags = le16(cd, pos + 8);
    e.method = le16(cd, pos + 10);
    e.crc = le32(cd, pos + 16);
    e.compressedSize = le32(cd, pos + 20);
    e.size = le32(cd, pos + 24);
    const size_t nameLen = le16(cd, pos + 28), extraLen = le16(cd, pos + 30), commentLen = le16(cd, pos + 32);
    uint64_t disk = le16(cd, pos + 34);
    e.headerOffset = le32(cd, pos + 42);
    // Name, extra and comment must all lie within the directory.
    if (cd.size() - pos - kCentralLen < nameLen + extraLen + commentLen) unreadable("damaged central directory");
    e.rawName = QByteArray(cd.data() + pos + kCentralLen, static_cast<qsizetype>(nameLen));
    e.name = entryName(e.rawName, e.flags);
    // Must run before the disk check, because a disk field of 0xFFFF is resolved by the extra.
    readZip64Extra(cd, pos + kCentralLen + nameLen, extraLen, e, disk);
    if (disk != 0) unreadable("an archive over several disks");
    out.push_back(std::move(e));
    pos += kCentralLen + nameLen + extraLen + commentLen;
  }
  checkMembersApart(out, dir.offset);
  return out;
}

std::unique_ptr<ByteSource> openStoredMember(ZipInput& in, const ZipEntry& e) {
  // Bit 0 marks encryption and bit 6 strong encryption.
  if (e.flags & 0x41) throw ArrayFileError("encrypted member");
  if (e.method != 0) throw ArrayFileError("compressed member");
  if (e.compressedSize != e.size) throw ArrayFileError("stored member whose two sizes differ");
  const std::string local = in.readAt(e.headerOffset, kLocalLen);
  if (le32(local, 0) != kLocalSig) throw ArrayFileError("damaged local header");
  const uint64_t nameLen = le16(local, 26), extraLen = le16(local, 28);
  // The data starts after the local extra, whose length may differ from the central one, so it is
  // taken from the local header.
  if (le16(local, 8) != e.method || QByteArray::fromStdString(in.readAt(e.headerOffset + kLocalLen, nameLen)) != e.rawName)
    throw ArrayFileError("local header does not match the central directory");
  return in.stretch(e.headerOffset + kLocalLen + nameLen + extraLen, e.size);
}

void ZipWriter::put(const std::string& bytes) {
  if (out_.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()))
    throw ArrayFileError(QStringLiteral("cannot write: %1").arg(out_.errorString()));
  // offset_ counts every byte written and supplies each member's header offset.
  offset_ += bytes.size();
}

void ZipWriter::add(const QString& name, const ByteChain& data) {
  // One timestamp, taken at the first add, serves every local and central header.
  if (!stamped_) {
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    // DOS date packs years since 1980, month and day; earlier years clamp to 1980. DOS time halves
    // the seconds, so 14:30:07 packs as 14<<11 | 30<<5 | 3.
    date_ = static_cast<uint16_t>((std::max(d.year(), 1980) - 1980) << 9 | d.month() << 5 | d.day());
    time_ = static_cast<uint16_t>(t.hour() << 11 | t.minute() << 5 | t.second() / 2);
    stamped_ = true;
  }
  const QByteArray n = name.toUtf8();
  const uint64_t size = data.size();
  const uint32_t crc = data.crc();
  // A size equal to 0xFFFFFFFF also goes wide, since that value is the zip64 marker.
  const bool wide = mode_ == Zip64::Always || size >= kMax32;
  std::string h;
  putLE(h, kLocalSig, 4);
  putLE(h, wide ? 45 : 20, 2);
  // Any non-ASCII character makes the Latin-1 reading of the UTF-8 bytes differ from the name,
  // which sets the UTF-8 flag.
  putLE(h, QString::fromLatin1(n) == name ? 0 : 0x800, 2);
  putLE(h, 0, 2);
  putLE(h, time_, 2);
  putLE(h, date_, 2);
  putLE(h, crc, 4);
  putLE(h, wide ? kMax32 : size, 4);
  putLE(h, wide ? kMax32 : size, 4);
  putLE(h, static_cast<uint64_t>(n.size()), 2);
  // 20 = 4 bytes of block header plus both 8-byte sizes; the local zip64 block never carries the
  // offset.
  putLE(h, wide ? 20 : 0, 2);
  h.append(n.constData(), static_cast<size_t>(n.size()));
  if (wide) {
    putLE(h, kZip64Extra, 2);
    putLE(h, 16, 2);
    putLE(h, size, 8);
    putLE(h, size, 8);
  }
  // Taken before the header is written: the central record points at the header.
  const uint64_t offset = offset_;
  put(h);
  data.writeTo(out_);
  // The data bypasses put, so the offset is advanced here by hand.
  offset_ += size;
  written_.push_back({n, crc, size, offset});
}

void ZipWriter::finish() {
  const bool always = mode_ == Zip64::Always;
  const uint64_t cdOffset = offset_;
  std::string cd;
  for (const Written& w : written_) {
    // Size and offset widen separately, so the extra holds 16, 8 or 24 bytes; a small member past
    // 4 GiB gets only its offset.
    const bool wideSize = always || w.size >= kMax32, wideOffset = always || w.offset >= kMax32;
    std::string extra;
    if (wideSize || wideOffset) {
      putLE(extra, kZip64Extra, 2);
      putLE(extra, (wideSize ? 16 : 0) + (wideOffset ? 8 : 0), 2);
      if (wideSize) {
        putLE(extra, w.size, 8);
        putLE(extra, w.size, 8);
      }
      if (wideOffset) putLE(extra, w.offset, 8);
    }
    const bool wide = !extra.empty();
    putLE(cd, kCentralSig, 4);
    putLE(cd, 3 << 8 | (wide ? 45 : 20), 2);  // made on Unix
    putLE(cd, wide ? 45 : 20, 2);
    // Gives the same flag as add: the two readings agree only for ASCII bytes.
    putLE(cd, QString::fromLatin1(w.name) == QString::fromUtf8(w.name) ? 0 : 0x800, 2);
    putLE(cd, 0, 2);
    putLE(cd, time_, 2);
    putLE(cd, date_, 2);
    putLE(cd, w.crc, 4);
    putLE(cd, wideSize ? kMax32 : w.size, 4);
    putLE(cd, wideSize ? kMax32 : w.size, 4);
    putLE(cd, static_cast<uint64_t>(w.name.size()), 2);
    putLE(cd, extra.size(), 2);
    // Comment length, starting disk and internal attributes are all zero.
    putLE(cd, 0, 2);
    putLE(cd, 0, 2);
    putLE(cd, 0, 2);
    putLE(cd, uint64_t(0100644) << 16, 4);  // a regular file, rw-r--r--
    putLE(cd, wideOffset ? kMax32 : w.offset, 4);
    cd.append(w.name.constData(), static_cast<size_t>(w.name.size()));
    cd += extra;
  }
  put(cd);
  const uint64_t entries = written_.size(), cdSize = cd.size();
  // An empty archive stays the bare end record: readers know a zip by its first four bytes, and
  // for an empty one those are the end record's.
  const bool wideEnd = entries > 0 && (always || entries >= kMax16 || cdSize >= kMax32 || cdOffset >= kMax32);
  std::string end;
  if (wideEnd) {
    // The locator written below points back to this offset.
    const uint64_t end64At = offset_;
    putLE(end, kEnd64Sig, 4);
    // The size field excludes the signature and itself: 56 - 12 = 44.
    putLE(end, kEnd64Len - 12, 8);
    putLE(end, 3 << 8 | 45, 2);
    putLE(end, 45, 2);
    putLE(end, 0, 4);
    putLE(end, 0, 4);
    putLE(end, entries, 8);
    putLE(end, entries, 8);
    putLE(end, cdSize, 8);
    putLE(end, cdOffset, 8);
    putLE(end, kLocatorSig, 4);
    putLE(end, 0, 4);
    putLE(end, end64At, 8);
    putLE(end, 1, 4);
  }
  putLE(end, kEndSig, 4);
  putLE(end, 0, 2);
  putLE(end, 0, 2);
  // With a zip64 end record, the classic fields hold their maxima so that readers take the zip64
  // values.
  putLE(end, wideEnd ? kMax16 : entries, 2);
  putLE(end, wideEnd ? kMax16 : entries, 2);
  putLE(end, wideEnd ? kMax32 : cdSize, 4);
  putLE(end, wideEnd ? kMax32 : cdOffset, 4);
  putLE(end, 0, 2);
  put(end);
}

}  // namespace kv
