#pragma once
// .npz archives of object-array .npy members (project files).
#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "state/pickle.h"
#include "state/value.h"
#include "state/zip_store.h"

class QSaveFile;

namespace kv {

class NpzArchive {
 public:
  // Opens the archive from its bytes or from a file (kept open and read member by member as
  // records are asked for); the path is used as given.
  static NpzArchive fromBytes(QByteArray bytes);
  static NpzArchive open(const QString& path);
  NpzArchive(NpzArchive&&) noexcept;
  NpzArchive& operator=(NpzArchive&&) noexcept;
  ~NpzArchive();

  int size() const { return static_cast<int>(entries_.size()); }
  // Member names as the array library lists them: "arr_0" for the member "arr_0.npy".
  QStringList names() const;
  bool contains(const QString& name) const;
  // Reads and checks one member: stored, CRC correct, a valid object-array .npy. Its arrays are
  // read from the archive straight into the values.
  ValueList record(const QString& name, unsigned kinds = kRecordKinds) const;

 private:
  NpzArchive() = default;
  std::unique_ptr<ZipInput> input_;
  std::vector<ZipEntry> entries_;  // in archive order
  QString label_;
};

using Zip64 = ZipWriter::Zip64;

// Writes the members arr_0.npy, arr_1.npy, ... stored without compression, each as soon as it is
// added, through a temporary file that replaces the one at `path` on commit (atomically: until
// then, and when anything fails, the old file stays as it was). Throws ArrayFileError.
class NpzWriter {
 public:
  explicit NpzWriter(const QString& path, Zip64 zip64 = Zip64::WhenNeeded);
  ~NpzWriter();
  void add(const ValueList& record);
  void commit();

 private:
  QString path_;
  std::unique_ptr<QSaveFile> file_;
  std::optional<ZipWriter> zip_;
  int members_ = 0;
};

// The archive's bytes, as NpzWriter writes them.
QByteArray encodeNpz(const std::vector<ValueList>& records, Zip64 zip64 = Zip64::WhenNeeded);
void writeNpz(const QString& path, const std::vector<ValueList>& records);

}  // namespace kv
