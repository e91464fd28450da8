#pragma once
// .npy files holding one-dimensional object arrays (tab state files and project members).
#include <string_view>

#include <QByteArray>
#include <QString>

#include "state/pickle.h"
#include "state/value.h"

namespace kv {

class ByteChain;
class ByteSource;

// Reads format versions 1.0, 2.0 and 3.0; the elements are checked against `kinds`.
ValueList decodeNpy(std::string_view file, unsigned kinds = kRecordKinds);
// The same from a source, read as far as the array goes.
ValueList decodeNpy(ByteSource& in, unsigned kinds = kRecordKinds);
// Version 1.0 with the header padded so the pickle starts at a multiple of 64.
QByteArray encodeNpy(const ValueList& items);
// The same appended to a chain that refers to the items' arrays: they must outlive it.
void npyChain(const ValueList& items, ByteChain& out);

// The path is used as given. Writing replaces the file atomically: a failed write leaves the
// old file as it was.
ValueList readNpy(const QString& path, unsigned kinds = kRecordKinds);
void writeNpy(const QString& path, const ValueList& items);

// Writes through a temporary file renamed over `path`; throws ArrayFileError.
void saveChain(const QString& path, const ByteChain& chain);

}  // namespace kv
