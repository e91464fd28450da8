#pragma once
// Zip archives of stored (uncompressed) members, zip64 included: the container of .npz files.
// Read from memory or from a file, member data through a ByteSource with its CRC-32.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QByteArray>
#include <QString>

#include "state/byte_stream.h"

class QFile;
class QIODevice;

namespace kv {

// Random access to the archive's bytes.
class ZipInput {
 public:
  virtual ~ZipInput() = default;
  virtual uint64_t size() const = 0;
  // n bytes from offset; throws ArrayFileError when they are not all there.
  virtual std::string readAt(uint64_t offset, size_t n) = 0;
  virtual std::unique_ptr<ByteSource> stretch(uint64_t offset, uint64_t n) = 0;

  static std::unique_ptr<ZipInput> ofBytes(QByteArray bytes);
  // Keeps the file open; throws ArrayFileError when it cannot be opened.
  static std::unique_ptr<ZipInput> ofFile(const QString& path);
};

struct ZipEntry {
  QString name;
  QByteArray rawName;
  uint16_t flags = 0, method = 0;
  uint32_t crc = 0;
  uint64_t compressedSize = 0, size = 0;
  uint64_t headerOffset = 0;
};

// The entries of the central directory, in its order. Throws ArrayFileError ("not a readable
// archive: ...") for anything but a single-disk archive whose entries lie apart, before the
// directory.
std::vector<ZipEntry> readZipDirectory(ZipInput& in);

// The member's stored bytes, its local header checked against the entry; the source's CRC is
// to be compared with entry.crc once it is drained. Throws ArrayFileError.
std::unique_ptr<ByteSource> openStoredMember(ZipInput& in, const ZipEntry& entry);

// Writes stored members one after the other, then the central directory. With Zip64::Always
// every header carries its zip64 form, as readers must take it; otherwise only what needs it.
class ZipWriter {
 public:
  enum class Zip64 { WhenNeeded, Always };
  ZipWriter(QIODevice& out, Zip64 mode) : out_(out), mode_(mode) {}
  void add(const QString& name, const ByteChain& data);
  void finish();

 private:
  struct Written {
    QByteArray name;
    uint32_t crc;
    uint64_t size, offset;
  };
  void put(const std::string& bytes);
  QIODevice& out_;
  Zip64 mode_;
  uint64_t offset_ = 0;
  uint16_t time_ = 0, date_ = 0;
  bool stamped_ = false;
  std::vector<Written> written_;
};

}  // namespace kv
