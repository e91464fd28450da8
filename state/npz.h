#pragma once
// .npz archives of object-array .npy members (project files).
#include <memory>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "state/pickle.h"
#include "state/value.h"

struct zip;

namespace kv {

class NpzArchive {
 public:
  // Opens the archive from its bytes or from a file; the path is used as given.
  static NpzArchive fromBytes(QByteArray bytes);
  static NpzArchive open(const QString& path);
  NpzArchive(NpzArchive&&) noexcept;
  NpzArchive& operator=(NpzArchive&&) noexcept;
  ~NpzArchive();

  int size() const { return static_cast<int>(names_.size()); }
  // Member names as the array library lists them: "arr_0" for the member "arr_0.npy".
  QStringList names() const;
  bool contains(const QString& name) const;
  // Reads and checks one member: stored, CRC correct, a valid object-array .npy.
  ValueList record(const QString& name, unsigned kinds = kRecordKinds) const;

 private:
  NpzArchive() = default;
  QByteArray bytes_;
  std::unique_ptr<zip, void (*)(zip*)> zip_{nullptr, nullptr};
  std::vector<QString> names_;  // stored names, in archive order
  QString label_;
};

// Encodes the records as the members arr_0.npy, arr_1.npy, ... stored without compression.
QByteArray encodeNpz(const std::vector<ValueList>& records);
// Replaces the file atomically.
void writeNpz(const QString& path, const std::vector<ValueList>& records);

}  // namespace kv
