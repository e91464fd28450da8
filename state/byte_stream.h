#pragma once
// The array-file codec's byte streams. A reader parses a ByteSource as it goes, so array data go
// from the file straight into their arrays; a writer produces a ByteChain whose large pieces are
// the arrays' own memory, written out without a copy.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QByteArray>

class QFile;
class QIODevice;

namespace kv {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  uint64_t remaining() const { return remaining_; }
  uint64_t consumed() const { return consumed_; }
  // The next n bytes, valid until the next call. Throws ArrayFileError when fewer remain.
  std::string_view take(uint64_t n);
  // The next n bytes into dst; a long stretch is read in pieces side by side, since writing fresh
  // memory for the first time costs more than one thread can carry.
  void read(char* dst, uint64_t n);
  // Reads what is left, so the checksum covers it.
  void drain();
  // CRC-32 of the bytes passed on so far, when asked for at construction.
  uint32_t crc() const { return crc_; }

 protected:
  ByteSource(uint64_t length, bool withCrc) : remaining_(length), withCrc_(withCrc) {}
  virtual std::string_view takeRaw(size_t n) = 0;
  virtual void readRaw(char* dst, size_t n) = 0;
  // Bytes [at, at + n) of those still to come into dst, leaving the position; several threads call
  // it at once on pieces apart. skipRaw then moves past them.
  virtual void readRawAt(char* dst, uint64_t at, size_t n) const = 0;
  virtual void skipRaw(size_t n) = 0;
  // Whether readRawAt may be called from several threads at once.
  virtual bool readsApart() const { return true; }

 private:
  void readInPieces(char* dst, size_t n);
  void passed(const char* p, size_t n);
  uint64_t remaining_;
  uint64_t consumed_ = 0;
  bool withCrc_;
  uint32_t crc_ = 0;
};

// Bytes in memory that outlive the source.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes, bool withCrc = false)
      : ByteSource(bytes.size(), withCrc), bytes_(bytes) {}

 private:
  std::string_view takeRaw(size_t n) override;
  void readRaw(char* dst, size_t n) override;
  void readRawAt(char* dst, uint64_t at, size_t n) const override;
  void skipRaw(size_t n) override { pos_ += n; }
  std::string_view bytes_;
  size_t pos_ = 0;
};

// `length` bytes of an open file from `offset`; the file must stay open while the source reads.
class FileSource final : public ByteSource {
 public:
  FileSource(QFile& file, uint64_t offset, uint64_t length, bool withCrc = false);

 private:
  std::string_view takeRaw(size_t n) override;
  void readRaw(char* dst, size_t n) override;
  void readRawAt(char* dst, uint64_t at, size_t n) const override;
  void skipRaw(size_t n) override;
  bool readsApart() const override;
  void fill(char* dst, size_t n);
  [[noreturn]] void endsEarly() const;
  QFile& file_;
  uint64_t next_;  // file position of the first byte not yet in the buffer
  std::string buf_;
  size_t start_ = 0, end_ = 0;  // unread bytes of buf_
};

// Bytes in order: the writer's own bytes, and references to memory that must outlive the chain.
class ByteChain {
 public:
  void append(const char* p, size_t n);
  void append(std::string_view s) { append(s.data(), s.size()); }
  void append(char c) { own_.push_back(c); extendOwn(1); }
  void reference(const char* p, size_t n);
  uint64_t size() const { return size_; }
  // Calls f(pointer, length) for each piece in order.
  template <class F>
  void forEach(F&& f) const {
    for (const Piece& piece : pieces_)
      f(piece.external ? piece.external : own_.data() + piece.offset, piece.length);
  }
  uint32_t crc() const;
  QByteArray flatten() const;
  // Throws ArrayFileError when the device does not take every byte.
  void writeTo(QIODevice& out) const;

 private:
  struct Piece {
    const char* external;  // null for the chain's own bytes
    size_t offset, length;
  };
  void extendOwn(size_t n);
  std::string own_;
  std::vector<Piece> pieces_;
  uint64_t size_ = 0;
};

}  // namespace kv
