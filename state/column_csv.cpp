#include "state/column_csv.h"

#include <cstring>

#include <QSaveFile>

#include "common/errors.h"
#include "common/number_text.h"

namespace kv {

namespace {

void appendCell(QByteArray& out, const QString& cell) {
  const QByteArray u = cell.toUtf8();
  if (!u.contains(',') && !u.contains('"') && !u.contains('\n') && !u.contains('\r')) {
    out += u;
    return;
  }
  out += '"';
  for (char c : u) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// The values are formatted into one buffer that goes to the file whenever it fills, so a table
// of any size costs one buffer's worth of fresh memory.
constexpr qsizetype kChunk = qsizetype(1) << 20;

class ChunkedFile {
 public:
  explicit ChunkedFile(const QString& path) : file_(path) {
    if (!file_.open(QIODevice::WriteOnly)) fail();
    buf_.resize(kChunk + 4096);
  }
  // Room for at least `need` more bytes.
  char* reserve(qsizetype need) {
    if (used_ + need > buf_.size()) {
      flush();
      if (need > buf_.size()) buf_.resize(need);
    }
    return buf_.data() + used_;
  }
  void advance(char* to) { used_ = to - buf_.data(); }
  bool full() const { return used_ >= kChunk; }
  void flush() {
    if (used_ && file_.write(buf_.constData(), used_) != used_) fail();
    used_ = 0;
  }
  void commit() {
    flush();
    if (!file_.commit()) fail();
  }

 private:
  [[noreturn]] void fail() {
    throw Error(QStringLiteral("cannot write %1: %2").arg(file_.fileName(), file_.errorString()));
  }
  QSaveFile file_;
  QByteArray buf_;
  qsizetype used_ = 0;
};

}  // namespace

void writeColumnPairViews(const QString& path, const std::vector<ColumnPairView>& pairs,
                          std::optional<Eigen::Index> valueRows) {
  if (pairs.empty()) throw Error("no lines to export");
  Eigen::Index rows = 0;
  if (valueRows) {
    rows = *valueRows;
  } else {
    for (const auto& p : pairs) rows = std::max(rows, Eigen::Index(p.x.size()));
  }
  rows = std::max<Eigen::Index>(rows, 100);
  for (const auto& p : pairs)
    if (Eigen::Index(p.x.size()) > rows || Eigen::Index(p.y.size()) > rows)
      throw Error("a line is longer than the table");

  // Pairs often share their x values (several curves over one axis): each row's text of those
  // is formatted once and copied.
  const size_t np = pairs.size();
  std::vector<int> sameX(np, -1);
  for (size_t i = 0; i < np; ++i)
    for (size_t j = 0; j < i && sameX[i] < 0; ++j) {
      const auto a = pairs[i].x, b = pairs[j].x;
      if (sameX[j] < 0 && a.size() == b.size() &&
          (a.empty() || a.data() == b.data() || std::memcmp(a.data(), b.data(), a.size_bytes()) == 0))
        sameX[i] = int(j);
    }

  QByteArray head;
  for (size_t i = 0; i < np; ++i) {
    if (i) head += ',';
    appendCell(head, pairs[i].title ? *pairs[i].title : QStringLiteral("nan"));
    head += ',';
  }
  head += '\n';
  for (size_t i = 0; i < np; ++i) {
    if (i) head += ',';
    appendCell(head, pairs[i].xLabel);
    head += ',';
    appendCell(head, pairs[i].yLabel);
  }
  head += '\n';

  ChunkedFile out(path);
  char* p = out.reserve(head.size());
  std::memcpy(p, head.constData(), size_t(head.size()));
  out.advance(p + head.size());
  const qsizetype rowMax = qsizetype(np) * 2 * (kPyReprMax + 1) + 1;
  std::vector<std::pair<const char*, const char*>> xCell(np);
  auto number = [](char* at, std::span<const double> a, Eigen::Index r) {
    if (r < Eigen::Index(a.size())) return pyReprTo(at, a[size_t(r)]);
    return std::copy_n("nan", 3, at);
  };
  for (Eigen::Index r = 0; r < rows; ++r) {
    p = out.reserve(rowMax);
    for (size_t i = 0; i < np; ++i) {
      if (i) *p++ = ',';
      if (sameX[i] >= 0) {
        // A number's text is at most 24 characters: one fixed-size move, not a call to memmove.
        const auto [from, to] = xCell[size_t(sameX[i])];
        char cellText[24];
        std::memcpy(cellText, from, sizeof cellText);
        std::memcpy(p, cellText, sizeof cellText);
        p += to - from;
      } else {
        char* start = p;
        p = number(p, pairs[i].x, r);
        xCell[i] = {start, p};
      }
      *p++ = ',';
      p = number(p, pairs[i].y, r);
    }
    *p++ = '\n';
    out.advance(p);
  }
  out.commit();
}

void writeColumnPairCsv(const QString& path, const std::vector<ColumnPair>& pairs,
                        std::optional<Eigen::Index> valueRows) {
  std::vector<ColumnPairView> views;
  views.reserve(pairs.size());
  for (const ColumnPair& c : pairs)
    views.push_back({c.title, c.xLabel, c.yLabel, {c.x.data(), size_t(c.x.size())}, {c.y.data(), size_t(c.y.size())}});
  writeColumnPairViews(path, views, valueRows);
}

}  // namespace kv
