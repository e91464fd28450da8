#pragma once
// .npy files holding one-dimensional object arrays (tab state files and project members).
#include <string_view>

#include <QByteArray>
#include <QString>

#include "state/pickle.h"
#include "state/value.h"

namespace kv {

// Reads format versions 1.0, 2.0 and 3.0; the elements are checked against `kinds`.
ValueList decodeNpy(std::string_view file, unsigned kinds = kRecordKinds);
// Version 1.0 with the header padded so the pickle starts at a multiple of 64.
QByteArray encodeNpy(const ValueList& items);

// The path is used as given. Writing replaces the file atomically: a failed write leaves the
// old file as it was.
ValueList readNpy(const QString& path, unsigned kinds = kRecordKinds);
void writeNpy(const QString& path, const ValueList& items);

// Reads a whole file, refusing more than `limit` bytes; throws ArrayFileError.
QByteArray readWholeFile(const QString& path, qint64 limit = qint64(1) << 40);
// Writes through a temporary file renamed over `path`; throws ArrayFileError.
void saveWholeFile(const QString& path, const QByteArray& bytes);

}  // namespace kv
