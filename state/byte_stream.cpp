#include "state/byte_stream.h"

#include <algorithm>
#include <cstring>

#include <QFile>

#ifdef __linux__
#include <fcntl.h>
#endif
#ifdef __unix__
#include <cerrno>
#include <unistd.h>
#endif

#include "common/side_by_side.h"
#include "state/crc32.h"
#include "state/value.h"

namespace kv {

namespace {

// Big enough that one system call carries a useful amount; array data bypass it.
constexpr size_t kFileBuffer = size_t(1) << 18;
// Array data at least this long are referenced, not copied, by a chain.
constexpr size_t kReferenceFrom = 4096;
// Reads at least this long go in pieces side by side, each at least kPieceGrain long: small
// enough that a piece is still in cache for its checksum.
constexpr size_t kPiecesFrom = size_t(8) << 20;
constexpr size_t kPieceGrain = size_t(1) << 20;
// A device write of at most this much at a time; to a file, each step's write-back starts at once.
constexpr qint64 kWriteStep = qint64(1) << 23;

// Starts writing the last n bytes written to the file to disk without waiting for them, so a sync
// at the end of a long write waits for its last steps only.
void startWriteBack(QFileDevice* file, qint64 n) {
#ifdef __linux__
  if (!file || n < kWriteStep || !file->flush()) return;
  const int fd = file->handle();
  const qint64 end = file->pos();
  if (fd >= 0 && end >= n) sync_file_range(fd, end - n, n, SYNC_FILE_RANGE_WRITE);
#else
  (void)file;
  (void)n;
#endif
}

}  // namespace

std::string_view ByteSource::take(uint64_t n) {
  if (n > remaining_) throw ArrayFileError("truncated or oversized length in pickle");
  const std::string_view s = takeRaw(static_cast<size_t>(n));
  passed(s.data(), s.size());
  return s;
}

void ByteSource::read(char* dst, uint64_t n) {
  if (n > remaining_) throw ArrayFileError("truncated or oversized length in pickle");
  if (n >= kPiecesFrom && readsApart()) {
    readInPieces(dst, static_cast<size_t>(n));
    return;
  }
  readRaw(dst, static_cast<size_t>(n));
  passed(dst, static_cast<size_t>(n));
}

void ByteSource::readInPieces(char* dst, size_t n) {
  struct Piece {
    size_t length = 0;
    uint32_t crc = 0;
  };
  std::vector<Piece> pieces(pieceCount(n, kPieceGrain));
  inPieces(n, kPieceGrain, [&](size_t k, size_t begin, size_t end) {
    readRawAt(dst + begin, begin, end - begin);
    pieces[k].length = end - begin;
    if (withCrc_) pieces[k].crc = crc32(0, dst + begin, end - begin);
  });
  skipRaw(n);
  remaining_ -= n;
  consumed_ += n;
  if (withCrc_)
    for (const Piece& p : pieces) crc_ = crc32Combine(crc_, p.crc, p.length);
}

void ByteSource::drain() {
  while (remaining_ > 0) take(std::min<uint64_t>(remaining_, kFileBuffer));
}

void ByteSource::passed(const char* p, size_t n) {
  remaining_ -= n;
  consumed_ += n;
  if (withCrc_) crc_ = crc32(crc_, p, n);
}

std::string_view MemorySource::takeRaw(size_t n) {
  const std::string_view s = bytes_.substr(pos_, n);
  pos_ += n;
  return s;
}

void MemorySource::readRaw(char* dst, size_t n) {
  if (n) std::memcpy(dst, bytes_.data() + pos_, n);
  pos_ += n;
}

void MemorySource::readRawAt(char* dst, uint64_t at, size_t n) const {
  if (n) std::memcpy(dst, bytes_.data() + pos_ + at, n);
}

FileSource::FileSource(QFile& file, uint64_t offset, uint64_t length, bool withCrc)
    : ByteSource(length, withCrc), file_(file), next_(offset) {}

void FileSource::endsEarly() const {
  throw ArrayFileError(QStringLiteral("cannot read %1: the file ends early").arg(file_.fileName()));
}

bool FileSource::readsApart() const {
#ifdef __unix__
  return file_.handle() >= 0;
#else
  return false;
#endif
}

void FileSource::fill(char* dst, size_t n) {
  if (!file_.seek(static_cast<qint64>(next_)))
    throw ArrayFileError(QStringLiteral("cannot read %1: %2").arg(file_.fileName(), file_.errorString()));
  size_t got = 0;
  while (got < n) {
    const qint64 r = file_.read(dst + got, static_cast<qint64>(n - got));
    if (r <= 0) endsEarly();
    got += static_cast<size_t>(r);
  }
  next_ += n;
}

void FileSource::readRawAt(char* dst, uint64_t at, size_t n) const {
  // What the buffer holds first, then the file from where the buffer ends.
  const size_t buffered = end_ - start_;
  if (at < buffered) {
    const size_t m = std::min<size_t>(n, buffered - static_cast<size_t>(at));
    std::memcpy(dst, buf_.data() + start_ + at, m);
    dst += m;
    at += m;
    n -= m;
  }
#ifdef __unix__
  uint64_t from = next_ + (at - buffered);
  while (n > 0) {
    const ssize_t r = ::pread(file_.handle(), dst, n, static_cast<off_t>(from));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) endsEarly();
    dst += r;
    from += static_cast<uint64_t>(r);
    n -= static_cast<size_t>(r);
  }
#else
  if (n) endsEarly();
#endif
}

void FileSource::skipRaw(size_t n) {
  const size_t buffered = std::min(n, end_ - start_);
  start_ += buffered;
  next_ += n - buffered;
}

std::string_view FileSource::takeRaw(size_t n) {
  if (end_ - start_ < n) {
    // Keep the unread bytes, then read at least a buffer's worth (never past this stretch).
    const size_t have = end_ - start_;
    const size_t want = static_cast<size_t>(std::min<uint64_t>(std::max(n, kFileBuffer), remaining()));
    std::string next(std::max(want, n), '\0');
    if (have) std::memcpy(next.data(), buf_.data() + start_, have);
    fill(next.data() + have, next.size() - have);
    buf_ = std::move(next);
    start_ = 0;
    end_ = buf_.size();
  }
  const std::string_view s(buf_.data() + start_, n);
  start_ += n;
  return s;
}

void FileSource::readRaw(char* dst, size_t n) {
  const size_t buffered = std::min(n, end_ - start_);
  if (buffered) std::memcpy(dst, buf_.data() + start_, buffered);
  start_ += buffered;
  if (n > buffered) fill(dst + buffered, n - buffered);
}

void ByteChain::extendOwn(size_t n) {
  size_ += n;
  if (!pieces_.empty() && !pieces_.back().external) {
    pieces_.back().length += n;
    return;
  }
  pieces_.push_back({nullptr, own_.size() - n, n});
}

void ByteChain::append(const char* p, size_t n) {
  if (!n) return;
  own_.append(p, n);
  extendOwn(n);
}

void ByteChain::reference(const char* p, size_t n) {
  if (n < kReferenceFrom) {
    append(p, n);
    return;
  }
  pieces_.push_back({p, 0, n});
  size_ += n;
}

uint32_t ByteChain::crc() const {
  uint32_t c = 0;
  forEach([&c](const char* p, size_t n) { c = crc32(c, p, n); });
  return c;
}

QByteArray ByteChain::flatten() const {
  QByteArray out;
  out.reserve(static_cast<qsizetype>(size_));
  forEach([&out](const char* p, size_t n) { out.append(p, static_cast<qsizetype>(n)); });
  return out;
}

void ByteChain::writeTo(QIODevice& out) const {
  auto* file = qobject_cast<QFileDevice*>(&out);
  forEach([&out, file](const char* p, size_t n) {
    while (n > 0) {
      const qint64 step = std::min<qint64>(static_cast<qint64>(n), kWriteStep);
      const qint64 w = out.write(p, step);
      if (w <= 0) throw ArrayFileError(QStringLiteral("cannot write: %1").arg(out.errorString()));
      startWriteBack(file, w);
      p += w;
      n -= static_cast<size_t>(w);
    }
  });
}

}  // namespace kv
