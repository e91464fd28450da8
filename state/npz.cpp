#include "state/npz.h"

#include <zip.h>

#include <QFileInfo>

#include "state/npy.h"

namespace kv {

namespace {

QString zipMessage(zip_error_t* err) { return QString::fromUtf8(zip_error_strerror(err)); }

void discard(zip* z) {
  if (z) zip_discard(z);
}

}  // namespace

NpzArchive::NpzArchive(NpzArchive&&) noexcept = default;
NpzArchive& NpzArchive::operator=(NpzArchive&&) noexcept = default;
NpzArchive::~NpzArchive() = default;

NpzArchive NpzArchive::fromBytes(QByteArray bytes) {
  NpzArchive a;
  a.bytes_ = std::move(bytes);
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(a.bytes_.constData(),
                                               static_cast<zip_uint64_t>(a.bytes_.size()), 0, &err);
  if (!src) {
    const QString m = zipMessage(&err);
    zip_error_fini(&err);
    throw ArrayFileError("not a readable archive: " + m);
  }
  zip_t* z = zip_open_from_source(src, ZIP_RDONLY, &err);
  if (!z) {
    zip_source_free(src);
    const QString m = zipMessage(&err);
    zip_error_fini(&err);
    throw ArrayFileError("not a readable archive: " + m);
  }
  zip_error_fini(&err);
  a.zip_ = std::unique_ptr<zip, void (*)(zip*)>(z, discard);
  const zip_int64_t n = zip_get_num_entries(z, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    const char* name = zip_get_name(z, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
    if (!name) throw ArrayFileError("archive member without a name");
    a.names_.push_back(QString::fromUtf8(name));
  }
  return a;
}

NpzArchive NpzArchive::open(const QString& path) {
  try {
    NpzArchive a = fromBytes(readWholeFile(path));
    a.label_ = QFileInfo(path).fileName();
    return a;
  } catch (const ArrayFileError& e) {
    throw ArrayFileError(QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(),
                                                      QString::fromUtf8(e.what())));
  }
}

QStringList NpzArchive::names() const {
  QStringList out;
  for (const auto& n : names_) out << (n.endsWith(QLatin1String(".npy")) ? n.chopped(4) : n);
  return out;
}

bool NpzArchive::contains(const QString& name) const { return names().contains(name); }

ValueList NpzArchive::record(const QString& name, unsigned kinds) const {
  const QString where = label_.isEmpty() ? name : label_ + " " + name;
  auto fail = [&](const QString& why) -> ArrayFileError {
    return ArrayFileError(QStringLiteral("%1: %2").arg(where, why));
  };
  zip_int64_t index = -1;
  for (size_t i = 0; i < names_.size() && index < 0; ++i)
    if (names_[i] == name + ".npy") index = static_cast<zip_int64_t>(i);
  for (size_t i = 0; i < names_.size() && index < 0; ++i)
    if (names_[i] == name) index = static_cast<zip_int64_t>(i);
  if (index < 0) throw fail(QStringLiteral("no such member"));

  zip_t* z = zip_.get();
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(z, static_cast<zip_uint64_t>(index), 0, &st) != 0)
    throw fail(QString::fromUtf8(zip_strerror(z)));
  if (!(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_COMP_METHOD))
    throw fail(QStringLiteral("member without size"));
  if (st.comp_method != ZIP_CM_STORE) throw fail(QStringLiteral("compressed member"));
  if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
    throw fail(QStringLiteral("encrypted member"));
  // Stored data lies inside the archive, so a larger claim is false.
  if (st.size > static_cast<zip_uint64_t>(bytes_.size()))
    throw fail(QStringLiteral("member size beyond the end of the archive"));

  zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(index), 0);
  if (!f) throw fail(QString::fromUtf8(zip_strerror(z)));
  std::string data(static_cast<size_t>(st.size), '\0');
  zip_uint64_t got = 0;
  QString error;
  while (got < st.size) {
    const zip_int64_t r = zip_fread(f, data.data() + got, st.size - got);
    if (r < 0) {
      error = QString::fromUtf8(zip_file_strerror(f));
      break;
    }
    if (r == 0) {
      error = QStringLiteral("member shorter than its size");
      break;
    }
    got += static_cast<zip_uint64_t>(r);
  }
  if (error.isEmpty()) {
    // Reading past the end makes the library compare the checksum.
    char extra;
    const zip_int64_t r = zip_fread(f, &extra, 1);
    if (r < 0) error = QString::fromUtf8(zip_file_strerror(f));
    else if (r > 0) error = QStringLiteral("member longer than its size");
  }
  if (zip_fclose(f) != 0 && error.isEmpty()) error = QStringLiteral("member read error");
  if (!error.isEmpty()) throw fail(error);
  try {
    return decodeNpy(data, kinds);
  } catch (const ArrayFileError& e) {
    throw fail(QString::fromUtf8(e.what()));
  }
}

QByteArray encodeNpz(const std::vector<ValueList>& records) {
  // The archive library writes nothing for an archive without members; the array library
  // writes the bare end record, which is what readers expect.
  if (records.empty()) return QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0');

  std::vector<QByteArray> members;  // must outlive zip_close
  members.reserve(records.size());
  for (const auto& r : records) members.push_back(encodeNpy(r));

  zip_error_t err;
  zip_error_init(&err);
  auto failWith = [&](const QString& why) -> ArrayFileError {
    zip_error_fini(&err);
    return ArrayFileError("cannot build archive: " + why);
  };
  zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &err);
  if (!out) throw failWith(zipMessage(&err));
  zip_source_keep(out);
  zip_t* z = zip_open_from_source(out, ZIP_TRUNCATE, &err);
  if (!z) {
    zip_source_free(out);
    zip_source_free(out);
    throw failWith(zipMessage(&err));
  }
  for (size_t i = 0; i < members.size(); ++i) {
    const QByteArray name = QStringLiteral("arr_%1.npy").arg(i).toUtf8();
    zip_source_t* s = zip_source_buffer(z, members[i].constData(),
                                        static_cast<zip_uint64_t>(members[i].size()), 0);
    zip_int64_t idx = s ? zip_file_add(z, name.constData(), s, ZIP_FL_OVERWRITE) : -1;
    if (idx < 0) {
      if (s) zip_source_free(s);
      const QString m = QString::fromUtf8(zip_strerror(z));
      zip_discard(z);
      zip_source_free(out);
      throw failWith(m);
    }
    zip_set_file_compression(z, static_cast<zip_uint64_t>(idx), ZIP_CM_STORE, 0);
  }
  if (zip_close(z) != 0) {
    const QString m = QString::fromUtf8(zip_strerror(z));
    zip_discard(z);
    zip_source_free(out);
    throw failWith(m);
  }
  QByteArray bytes;
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_source_stat(out, &st) != 0 || zip_source_open(out) != 0) {
    zip_source_free(out);
    throw failWith(QStringLiteral("archive buffer unreadable"));
  }
  bytes.resize(static_cast<qsizetype>(st.size));
  const zip_int64_t r = zip_source_read(out, bytes.data(), st.size);
  zip_source_close(out);
  zip_source_free(out);
  zip_error_fini(&err);
  if (r < 0 || static_cast<zip_uint64_t>(r) != st.size)
    throw ArrayFileError("cannot build archive: archive buffer unreadable");
  return bytes;
}

void writeNpz(const QString& path, const std::vector<ValueList>& records) {
  saveWholeFile(path, encodeNpz(records));
}

}  // namespace kv
