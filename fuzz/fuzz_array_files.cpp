// Every input goes through every reader: as a .npy file and as an .npz archive, each from memory
// and from a file. Refusals are expected; crashes, hangs, leaks and undefined behaviour are what
// the fuzzer looks for, and so is a file that reads back differently once written again, or a
// checksum that differs from the plain table form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

#include <QFile>
#include <QString>

#include "state/crc32.h"
#include "state/npy.h"
#include "state/npz.h"

namespace {

constexpr unsigned kAll = kv::kRecordKinds | kv::kSettingsKinds;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

// One file per fuzzing process, rewritten for each input.
const QString& scratchFile() {
  static const QString path = QStringLiteral("/tmp/fuzz_array_files_%1.bin").arg(getpid());
  return path;
}

void npyReadBack(const kv::ValueList& items) {
  const QByteArray again = kv::encodeNpy(items);
  check(kv::decodeNpy(std::string_view(again.constData(), static_cast<size_t>(again.size())), kAll) == items,
        ".npy written again reads back differently");
}

void npzMembers(const kv::NpzArchive& archive) {
  for (const QString& name : archive.names()) {
    try {
      const kv::ValueList items = archive.record(name, kAll);
      for (const kv::Zip64 mode : {kv::Zip64::WhenNeeded, kv::Zip64::Always})
        check(kv::NpzArchive::fromBytes(kv::encodeNpz({items}, mode)).record(QStringLiteral("arr_0"), kAll) == items,
              ".npz member written again reads back differently");
    } catch (const kv::ArrayFileError&) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const size_t cut = size ? data[0] % (size + 1) : 0;
  check(kv::crc32(kv::crc32(0, data, cut), data + cut, size - cut) == kv::crc32Table(0, data, size),
        "CRC-32 differs from the table form");

  try {
    npyReadBack(kv::decodeNpy(bytes, kAll));
  } catch (const kv::ArrayFileError&) {
  }
  try {
    npzMembers(kv::NpzArchive::fromBytes(QByteArray(bytes.data(), static_cast<qsizetype>(size))));
  } catch (const kv::ArrayFileError&) {
  }

  {
    QFile f(scratchFile());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes.data(), static_cast<qint64>(size)) != static_cast<qint64>(size))
      std::abort();
  }
  try {
    npyReadBack(kv::readNpy(scratchFile(), kAll));
  } catch (const kv::ArrayFileError&) {
  }
  try {
    npzMembers(kv::NpzArchive::open(scratchFile()));
  } catch (const kv::ArrayFileError&) {
  }
  return 0;
}
