/*
 * Reads .npz archives one member at a time, and writes them with each member an uncompressed
 * object-array .npy. NpzArchive keeps the zip input and its directory. record finds a member,
 * decodes it straight from its stored bytes, and then checks the member's CRC. NpzWriter opens a
 * QSaveFile and feeds a ZipWriter one npyChain per add. Only commit finishes the archive and
 * replaces the file; destroying the writer before that cancels the temporary file.
 */
#include "state/npz.h"

#include <QBuffer>
#include <QFileInfo>
#include <QSaveFile>

#include "state/byte_stream.h"
#include "state/npy.h"

namespace kv {

NpzArchive::NpzArchive(NpzArchive&&) noexcept = default;
NpzArchive& NpzArchive::operator=(NpzArchive&&) noexcept = default;
NpzArchive::~NpzArchive() = default;

NpzArchive NpzArchive::fromBytes(QByteArray bytes) {
  NpzArchive a;
  a.input_ = ZipInput::ofBytes(std::move(bytes));
  a.entries_ = readZipDirectory(*a.input_);
  return a;
}

NpzArchive NpzArchive::open(const QString& path) {
  try {
    NpzArchive a;
    a.input_ = ZipInput::ofFile(path);
    a.entries_ = readZipDirectory(*a.input_);
    a.label_ = QFileInfo(path).fileName();
    return a;
  } catch (const ArrayFileError& e) {
    throw ArrayFileError(QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), QString::fromUtf8(e.what())));
  }
}

QStringList NpzArchive::names() const {
  QStringList out;
  // Only a trailing .npy is dropped, so "arr_0.npy" lists as "arr_0" and other names stay whole.
  for (const ZipEntry& e : entries_) out << (e.name.endsWith(QLatin1String(".npy")) ? e.name.chopped(4) : e.name);
  return out;
}

bool NpzArchive::contains(const QString& name) const { return names().contains(name); }

ValueList NpzArchive::record(const QString& name, unsigned kinds) const {
  // Errors from an archive opened from a path name both the file and the member; from bytes, only
  // the member.
  const QString where = label_.isEmpty() ? name : label_ + " " + name;
  auto fail = [&](const QString& why) { return ArrayFileError(QStringLiteral("%1: %2").arg(where, why)); };
  const ZipEntry* entry = nullptr;
  // The .npy name is searched across all entries before the bare name, and the first match in
  // archive order wins.
  for (const QString& wanted : {name + QStringLiteral(".npy"), name})
    for (const ZipEntry& e : entries_)
      if (!entry && e.name == wanted) entry = &e;
  if (!entry) throw fail(QStringLiteral("no such member"));

  try {
    std::unique_ptr<ByteSource> in = openStoredMember(*input_, *entry);
    // Decoding stops where the array ends, so the rest of the member is read before its CRC can be
    // compared.
    auto damaged = [&] {
      in->drain();
      return in->crc() != entry->crc;
    };
    const QString crcError = QStringLiteral("CRC error: the member is damaged");
    ValueList items;
    try {
      items = decodeNpy(*in, kinds);
    } catch (const ArrayFileError&) {
      // A damaged member explains the refusal better than what it made of the parse.
      bool crcWrong = false;
      // A failure while draining is dropped, so the original parse error is the one rethrown.
      try {
        crcWrong = damaged();
      } catch (const ArrayFileError&) {
      }
      if (crcWrong) throw ArrayFileError(crcError);
      throw;
    }
    if (damaged()) throw ArrayFileError(crcError);
    return items;
  } catch (const ArrayFileError& e) {
    throw fail(QString::fromUtf8(e.what()));
  }
}

// The ZipWriter is made only after the open succeeds.
NpzWriter::NpzWriter(const QString& path, Zip64 zip64) : path_(path), file_(std::make_unique<QSaveFile>(path)) {
  if (!file_->open(QIODevice::WriteOnly))
    throw ArrayFileError(QStringLiteral("cannot write %1: %2").arg(path, file_->errorString()));
  zip_.emplace(*file_, zip64);
}

NpzWriter::~NpzWriter() {
  // A successful commit closes the save file, so only an unfinished write is cancelled and the old
  // file stays in place.
  if (file_ && file_->isOpen()) file_->cancelWriting();
}

void NpzWriter::add(const ValueList& record) {
  ByteChain member;
  npyChain(record, member);
  try {
    // members_ grows only after a member is written, so the names run arr_0, arr_1, ... without
    // gaps.
    zip_->add(QStringLiteral("arr_%1.npy").arg(members_), member);
  } catch (const ArrayFileError&) {
    throw ArrayFileError(QStringLiteral("cannot write %1: %2").arg(path_, file_->errorString()));
  }
  ++members_;
}

void NpzWriter::commit() {
  try {
    zip_->finish();
  } catch (const ArrayFileError&) {
    throw ArrayFileError(QStringLiteral("cannot write %1: %2").arg(path_, file_->errorString()));
  }
  if (!file_->commit()) throw ArrayFileError(QStringLiteral("cannot write %1: %2").arg(path_, file_->errorString()));
}

// Uses the same member names and layout as NpzWriter, built in a memory buffer.
QByteArray encodeNpz(const std::vector<ValueList>& records, Zip64 zip64) {
  QBuffer out;
  out.open(QIODevice::WriteOnly);
  ZipWriter zip(out, zip64);
  for (size_t i = 0; i < records.size(); ++i) {
    ByteChain member;
    npyChain(records[i], member);
    zip.add(QStringLiteral("arr_%1.npy").arg(i), member);
  }
  zip.finish();
  return out.data();
}

void writeNpz(const QString& path, const std::vector<ValueList>& records) {
  NpzWriter out(path);
  for (const ValueList& r : records) out.add(r);
  out.commit();
}

}  // namespace kv
