#include "state/column_csv.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#ifdef __linux__
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>
#endif

#include "common/errors.h"
#include "common/number_text.h"
#include "common/side_by_side.h"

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

// The table goes to a new file beside the old one, which takes the old one's place once whole:
// a write that fails part-way (a full disk) leaves the old file as it was. Not QSaveFile: its
// commit syncs to disk, and its rename over the old file makes ext4 write every block out at
// once; together several times the formatting of a table rewritten at every step of a spin box.
// The two names are swapped instead where the system can, and the old file is then removed.
class ReplacingFile {
 public:
  explicit ReplacingFile(const QString& path) : path_(path) {
    const QFileInfo info(path);
    if (info.isSymLink()) path_ = info.symLinkTarget();
    for (int attempt = 0; attempt < 8 && !file_.isOpen(); ++attempt) {
      file_.setFileName(QStringLiteral("%1.%2.new").arg(path_).arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
      if (file_.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) break;
      if (file_.error() != QFileDevice::OpenError || !file_.exists()) fail(file_.errorString());
    }
    if (!file_.isOpen()) fail(file_.errorString());
    const QFileInfo target(path_);
    swap_ = target.isFile();
    if (swap_) file_.setPermissions(target.permissions());
  }
  ~ReplacingFile() {
    if (!committed_) file_.remove();
  }
  void write(const char* data, qint64 size) {
    if (size && file_.write(data, size) != size) fail(file_.errorString());
  }
  void commit() {
    file_.close();
    if (file_.error() != QFileDevice::NoError) fail(file_.errorString());
    const std::filesystem::path from = QFile::encodeName(file_.fileName()).toStdString(),
                                to = QFile::encodeName(path_).toStdString();
#ifdef __linux__
    if (swap_ && renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0) {
      committed_ = true;
      ::unlink(from.c_str());
      return;
    }
#endif
    std::error_code e;
    std::filesystem::rename(from, to, e);
    if (e) fail(QString::fromStdString(e.message()));
    committed_ = true;
  }

 private:
  [[noreturn]] void fail(const QString& reason) {
    throw Error(QStringLiteral("cannot write %1: %2").arg(path_, reason));
  }
  QString path_;
  QFile file_;
  bool swap_ = false;  // the old file is a file, which may swap names with the new one
  bool committed_ = false;
};

// The value rows of one table: which pairs share another's x, and how to write a run of rows.
class RowWriter {
 public:
  explicit RowWriter(const std::vector<ColumnPairView>& pairs) : pairs_(pairs), sameX_(pairs.size(), -1) {
    // Pairs often share their x values (several curves over one axis): each row's text of those
    // is formatted once and copied.
    const size_t np = pairs.size();
    for (size_t i = 0; i < np; ++i)
      for (size_t j = 0; j < i && sameX_[i] < 0; ++j) {
        const auto a = pairs[i].x, b = pairs[j].x;
        if (sameX_[j] < 0 && a.size() == b.size() &&
            (a.empty() || a.data() == b.data() || std::memcmp(a.data(), b.data(), a.size_bytes()) == 0))
          sameX_[i] = int(j);
      }
  }

  // The most one row can take.
  qsizetype rowMax() const { return qsizetype(pairs_.size()) * 2 * (kPyReprMax + 1) + 1; }

  // Rows [from, to) at out, which has room for their rowMax each; returns the end.
  char* rows(Eigen::Index from, Eigen::Index to, char* p) const {
    const size_t np = pairs_.size();
    const char* xFrom[16];
    int xLen[16];
    std::vector<const char*> xFromMany;
    std::vector<int> xLenMany;
    const char** cellFrom = xFrom;
    int* cellLen = xLen;
    if (np > 16) {
      xFromMany.resize(np);
      xLenMany.resize(np);
      cellFrom = xFromMany.data();
      cellLen = xLenMany.data();
    }
    auto number = [](char* at, std::span<const double> a, Eigen::Index r) {
      if (r < Eigen::Index(a.size())) return pyReprTo(at, a[size_t(r)]);
      return std::copy_n("nan", 3, at);
    };
    for (Eigen::Index r = from; r < to; ++r) {
      for (size_t i = 0; i < np; ++i) {
        if (i) *p++ = ',';
        if (sameX_[i] >= 0) {
          // A number's text is at most 24 characters: one fixed-size move, not a call to memmove.
          char cellText[24];
          std::memcpy(cellText, cellFrom[sameX_[i]], sizeof cellText);
          std::memcpy(p, cellText, sizeof cellText);
          p += cellLen[sameX_[i]];
        } else {
          char* start = p;
          p = number(p, pairs_[i].x, r);
          cellFrom[i] = start;
          cellLen[i] = int(p - start);
        }
        *p++ = ',';
        p = number(p, pairs_[i].y, r);
      }
      *p++ = '\n';
    }
    return p;
  }

 private:
  const std::vector<ColumnPairView>& pairs_;
  std::vector<int> sameX_;
};

// Large tables are formatted in blocks of rows by a few helper threads, each block into a buffer
// of its own, while the calling thread writes the blocks in order: formatting numbers is nearly
// the whole cost, and a table rewritten at every step of a spin box is worth the cores. The
// buffers are kept for the next table, as fresh memory is slow to touch.
constexpr Eigen::Index kBlockRows = 4096;

struct Block {
  std::unique_ptr<char[]> data;
  qsizetype capacity = 0, used = 0;
  Eigen::Index index = -1;  // the block it holds, -1 when free
};

class BlockPool {
 public:
  std::mutex& lock() { return use_; }
  std::vector<Block>& blocks(size_t n, qsizetype capacity) {
    if (blocks_.size() < n) blocks_.resize(n);
    for (Block& b : blocks_) {
      if (b.capacity < capacity) {
        b.data.reset(new char[size_t(capacity)]);
        b.capacity = capacity;
      }
      b.index = -1;
    }
    return blocks_;
  }

 private:
  std::mutex use_;
  std::vector<Block> blocks_;
};

BlockPool& blockPool() {
  static BlockPool pool;
  return pool;
}

void writeBlocks(ReplacingFile& out, const RowWriter& rows, Eigen::Index nRows) {
  const Eigen::Index nBlocks = (nRows + kBlockRows - 1) / kBlockRows;
  const unsigned cores = unsigned(coresForSplit());
  const int helpers = int(std::min<Eigen::Index>(std::min(3u, cores - 1), nBlocks - 1));
  const qsizetype capacity = kBlockRows * rows.rowMax();
  std::lock_guard<std::mutex> inUse(blockPool().lock());
  if (helpers <= 0) {
    Block& b = blockPool().blocks(1, capacity)[0];
    for (Eigen::Index k = 0; k < nBlocks; ++k) {
      const Eigen::Index from = k * kBlockRows, to = std::min(nRows, from + kBlockRows);
      out.write(b.data.get(), rows.rows(from, to, b.data.get()) - b.data.get());
    }
    return;
  }
  // A ring of 2 (helpers + 1) buffers: block k goes to buffer k % ring once the block before it
  // there is written.
  const size_t ring = size_t(2 * (helpers + 1));
  std::vector<Block>& blocks = blockPool().blocks(ring, capacity);
  std::mutex m;
  std::condition_variable changed;
  Eigen::Index next = 0;   // the next block to format
  Eigen::Index taken = 0;  // blocks written to the file
  bool stop = false;
  auto format = [&] {
    std::unique_lock<std::mutex> g(m);
    while (!stop && next < nBlocks) {
      const Eigen::Index k = next++;
      Block& b = blocks[size_t(k) % ring];
      changed.wait(g, [&] { return stop || k < taken + Eigen::Index(ring); });
      if (stop) return;
      g.unlock();
      const Eigen::Index from = k * kBlockRows, to = std::min(nRows, from + kBlockRows);
      b.used = rows.rows(from, to, b.data.get()) - b.data.get();
      g.lock();
      b.index = k;
      changed.notify_all();
    }
  };
  std::vector<std::thread> team;
  for (int h = 0; h < helpers; ++h) team.emplace_back(format);
  auto finish = [&] {
    {
      std::lock_guard<std::mutex> g(m);
      stop = true;
    }
    changed.notify_all();
    for (std::thread& t : team) t.join();
  };
  try {
    for (Eigen::Index k = 0; k < nBlocks; ++k) {
      Block& b = blocks[size_t(k) % ring];
      {
        std::unique_lock<std::mutex> g(m);
        changed.wait(g, [&] { return b.index == k; });
      }
      out.write(b.data.get(), b.used);
      std::lock_guard<std::mutex> g(m);
      b.index = -1;
      ++taken;
      changed.notify_all();
    }
  } catch (...) {  // thread boundary: the writer threads are joined before the failure goes on
    finish();
    throw;
  }
  finish();
}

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

  const size_t np = pairs.size();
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

  ReplacingFile out(path);
  out.write(head.constData(), head.size());
  writeBlocks(out, RowWriter(pairs), rows);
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
