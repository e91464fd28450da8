// Every input goes through both readers: as a .npy file and as an .npz archive. Refusals are
// expected; crashes, hangs, leaks and undefined behaviour are what the fuzzer looks for.
#include <cstddef>
#include <cstdint>

#include "state/npy.h"
#include "state/npz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    kv::decodeNpy(bytes, kv::kRecordKinds | kv::kSettingsKinds);
  } catch (const kv::ArrayFileError&) {
  }
  try {
    const auto archive = kv::NpzArchive::fromBytes(QByteArray(bytes.data(), static_cast<qsizetype>(size)));
    for (const QString& name : archive.names()) {
      try {
        archive.record(name);
      } catch (const kv::ArrayFileError&) {
      }
    }
  } catch (const kv::ArrayFileError&) {
  }
  return 0;
}
