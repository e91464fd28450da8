// Files of numbers read into their cleaned tables: counted, then parsed straight into one array
// of that size, by several threads on large files.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include <emmintrin.h>

#include <QFile>
#include <QFileInfo>

#include <fast_float/fast_float.h>

#include "common/side_by_side.h"
#include "import/csv_split.h"

namespace kv {

namespace csv {

void reshapeFront(RowMajorArray& a, Eigen::Index rows, Eigen::Index cols) {
  a.resize(a.size(), 1);  // same number of values: nothing moves
  if (rows * cols != a.size()) a.conservativeResize(rows * cols, 1);
  a.resize(rows, cols);
}

}  // namespace csv

namespace {

using namespace csv;

// The bytes [from, to) of a file (to < 0: up to its end), read in pieces into one reused buffer.
class PieceReader {
 public:
  PieceReader(const QString& path, size_t piece, qint64 from = 0, qint64 to = -1)
      : piece_(std::max<size_t>(piece, 1)), from_(from), to_(to) {
    f_.setFileName(path);
    if (!f_.open(QIODevice::ReadOnly)) throw Error(QStringLiteral("Cannot open %1").arg(path));
    rewind();
  }
  // Keeps the bytes from keep on and appends the next piece; false at the end of the range with
  // nothing kept. A kept part that fills the buffer (one long row) makes it grow.
  bool next(const char* keep) {
    const size_t kept = keep ? size_t(end_ - keep) : 0;
    if (kept) std::memmove(buf_.data(), keep, kept);
    if (kept + piece_ > buf_.size()) buf_.resize(std::max(buf_.size() * 2, kept + piece_));
    size_t have = kept;
    while (!eof_ && have < kept + piece_) {
      qint64 want = qint64(kept + piece_ - have);
      if (to_ >= 0) want = std::min(want, to_ - at_);
      const qint64 n = want > 0 ? f_.read(buf_.data() + have, want) : 0;
      if (n < 0) throw Error(QStringLiteral("Cannot read %1").arg(f_.fileName()));
      if (n == 0) eof_ = true;
      have += size_t(n);
      at_ += n;
    }
    if (!eof_ && (at_ == to_ || f_.atEnd())) eof_ = true;
    begin_ = buf_.data();
    end_ = buf_.data() + have;
    return have > 0 || !eof_;
  }
  const char* begin() const { return begin_; }
  const char* end() const { return end_; }
  bool atEnd() const { return eof_; }
  // Another range of the same file.
  void setRange(qint64 from, qint64 to) {
    from_ = from;
    to_ = to;
    rewind();
  }
  // Back to the start of the range, for a second pass.
  void rewind() {
    f_.seek(from_);
    at_ = from_;
    eof_ = to_ >= 0 && from_ >= to_;
    begin_ = end_ = nullptr;
  }

 private:
  QFile f_;
  size_t piece_;
  qint64 from_, to_, at_ = 0;
  std::vector<char> buf_;
  const char* begin_ = nullptr;
  const char* end_ = nullptr;
  bool eof_ = false;
};

// Cells that can hold a number: runs of bytes that are no delimiter and no line end. Counted first,
// so the numbers go into an array of their final size at once.
class CellCounter {
 public:
  explicit CellCounter(char delim) : delim_(static_cast<unsigned char>(delim)) {}
  void add(const char* text, size_t n) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    size_t i = 0;
    // Sixteen bytes at once: a byte is 0xFF where it is a separator, and a cell starts where a
    // separator comes before a byte that is none. Each lane counts its starts for up to 255
    // blocks before the lanes are summed.
    const __m128i d = _mm_set1_epi8(char(delim_)), lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
    const __m128i zero = _mm_setzero_si128();
    __m128i last = _mm_insert_epi16(zero, prevSep_ ? 0xFF00 : 0, 7);  // byte 15: the byte before
    while (i + 16 <= n) {
      __m128i starts = zero;
      for (int b = 0; b < 255 && i + 16 <= n; ++b, i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i sep = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, d), _mm_cmpeq_epi8(v, lf)), _mm_cmpeq_epi8(v, cr));
        const __m128i before = _mm_or_si128(_mm_slli_si128(sep, 1), _mm_srli_si128(last, 15));
        starts = _mm_sub_epi8(starts, _mm_andnot_si128(sep, before));
        last = sep;
      }
      const __m128i sums = _mm_sad_epu8(starts, zero);
      cells_ += size_t(_mm_cvtsi128_si32(sums)) + size_t(_mm_extract_epi16(sums, 4));
    }
    uint32_t before = uint32_t(_mm_extract_epi16(last, 7)) >> 15;
    for (; i < n; ++i) {
      const uint32_t s = isSep(p[i]);
      cells_ += before & (s ^ 1);
      before = s;
    }
    prevSep_ = uint8_t(before);
  }
  size_t cells() const { return cells_; }

 private:
  uint32_t isSep(unsigned char c) const { return uint32_t((c == delim_) | (c == '\n') | (c == '\r')); }
  unsigned char delim_;
  uint8_t prevSep_ = 1;
  size_t cells_ = 0;
};

// The common cell -ddd.ddd with at most 19 digits and a value below 2^53: the digits as one whole
// number divided by an exact power of ten, the same correctly rounded value the general parser
// gives on its own fast path. Returns the end of the number, or null for anything else.
const char* simpleDecimal(const char* q, const char* end, double& v) {
  static constexpr double kTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                     1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const bool negative = q < end && *q == '-';
  if (negative) ++q;
  uint64_t m = 0;
  const char* start = q;
  while (q < end && unsigned(*q - '0') < 10) m = m * 10 + unsigned(*q++ - '0');
  const char* intEnd = q;
  ptrdiff_t frac = 0;
  if (q < end && *q == '.') {
    const char* f = ++q;
    while (q < end && unsigned(*q - '0') < 10) m = m * 10 + unsigned(*q++ - '0');
    frac = q - f;
  }
  const ptrdiff_t digits = (intEnd - start) + frac;
  if (digits == 0 || digits > 19 || m > (uint64_t(1) << 53)) return nullptr;
  if (q < end && (*q == 'e' || *q == 'E' || *q == '_')) return nullptr;
  v = double(m);
  if (frac) v /= kTens[frac];
  if (negative) v = -v;
  return q;
}

// Rows by length, run-length coded: a map's rows cost one entry.
struct RowLengths {
  std::vector<std::pair<size_t, size_t>> runs;  // length, rows of it in a row
  size_t rows = 0;
  void add(size_t len, size_t n = 1) {
    rows += n;
    if (!runs.empty() && runs.back().first == len) runs.back().second += n;
    else runs.push_back({len, n});
  }
};

// Numbers of every row, in order, into out (at most capacity of them; a growable store grows when
// the cell count was short). In the map layouts the corner cell (the first cell of the first row
// that holds a number) stays in its place whatever it holds: a text or an empty corner counts as NaN.
struct NumberSink {
  NumberSink(double* out, size_t capacity, RowMajorArray* growable, bool cornerRule)
      : out(out), capacity(capacity), growable(growable), corner(cornerRule) {}
  double* out;
  size_t capacity;
  RowMajorArray* growable;  // one column; null: a part of a store shared with other threads
  bool overflow = false;    // a value found no room (only without a growable store)
  size_t count = 0;
  RowLengths lengths;
  size_t rowStart = 0;
  bool corner;             // still to be found
  bool rowHasCorner = false;
  bool firstField = true;

  void push(double v) {
    if (count == capacity && !grow()) return;
    out[count++] = v;
  }
  bool grow() {
    if (!growable) {
      overflow = true;
      return false;
    }
    growable->conservativeResize(std::max<Eigen::Index>(16, growable->rows() * 3 / 2), 1);
    out = growable->data();
    capacity = size_t(growable->rows());
    return true;
  }
  void cornerCell(bool number, double v) {
    firstField = false;
    if (!corner) {
      if (number) push(v);
      return;
    }
    push(number ? v : std::numeric_limits<double>::quiet_NaN());
    rowHasCorner = !number;
  }

  // Plain numbers are parsed straight from the text; anything else takes the full field path.
  bool fastField(const char*& p, const char* end, char delim) {
    const char* q = p;
    if (delim != ' ')
      while (q < end && *q == ' ') ++q;
    const char* d = q < end && *q == '-' ? q + 1 : q;
    if (d == end || !((*d >= '0' && *d <= '9') || *d == '.')) return false;
    double v;
    const char* e = simpleDecimal(q, end, v);
    if (!e) {
      auto r = fast_float::from_chars(q, end, v);
      if (r.ec != std::errc()) return false;
      e = r.ptr;
    }
    if (delim != ' ')
      while (e < end && *e == ' ') ++e;
    if (e != end && *e != delim && *e != '\n' && *e != '\r') return false;
    if (firstField) cornerCell(true, v);
    else push(v);
    p = e;
    return true;
  }
  void field(const char* b, const char* e) {
    double v;
    const bool number = cellNumber(b, e, v);
    // With blanks between cells, the empty cells before the first text are no cells at all.
    if (firstField && !(delimSpace && b == e)) cornerCell(number, v);
    else if (number) push(v);
  }
  void endRow() {
    const size_t n = count - rowStart;
    if (rowHasCorner && n == 1) {
      // The corner alone is no row: the row held no number, so the corner is still to come.
      count = rowStart;
    } else if (n > 0) {
      lengths.add(n);
      corner = false;
      rowStart = count;
    }
    rowHasCorner = false;
    firstField = true;
  }
  void abandonRow() {
    count = rowStart;
    rowHasCorner = false;
    firstField = true;
  }
  bool delimSpace = false;
};

// The clean-up of the numbers parsed: rows of the most common length (of equally common ones the
// first met) are packed at the front of the store, which then is the cleaned table.
NumberTable cleanTable(RowMajorArray&& store, const RowLengths& lengths, bool unclosed, const QString& fileName) {
  const auto& runs = lengths.runs;
  if (runs.empty()) throw Error(QStringLiteral("No numbers in %1").arg(fileName));
  std::unordered_map<size_t, size_t> totals;
  for (const auto& [len, n] : runs) totals[len] += n;
  size_t cols = 0, best = 0;
  for (const auto& [len, n] : runs)
    if (totals[len] > best) {
      best = totals[len];
      cols = len;
    }
  NumberTable out;
  out.unclosedQuote = unclosed;
  out.droppedRows = static_cast<int>(lengths.rows - best);
  if (out.droppedRows > 0) {
    double* base = store.data();
    size_t from = 0, to = 0;
    for (const auto& [len, n] : runs) {
      const size_t span = len * n;
      if (len == cols) {
        if (from != to) std::memmove(base + to, base + from, span * sizeof(double));
        to += span;
      }
      from += span;
    }
  }
  reshapeFront(store, static_cast<Eigen::Index>(best), static_cast<Eigen::Index>(cols));
  out.values = std::move(store);
  return out;
}

NumberTable parseNumbers(const char* begin, const char* end, Delimiter delimiter, const QString& fileName) {
  const char delim = delimiterChar(delimiter);
  begin = skipBom(begin, end);
  CellCounter cells(delim);
  cells.add(begin, size_t(end - begin));
  RowMajorArray store(static_cast<Eigen::Index>(cells.cells() + 1), 1);
  NumberSink sink(store.data(), size_t(store.rows()), &store, false);
  sink.delimSpace = delim == ' ';
  bool unclosed = false;
  splitCsv(begin, end, delim, true, sink, unclosed);
  return cleanTable(std::move(store), sink.lengths, unclosed, fileName);
}

// Just past the last line feed of [b, e), or e when there is none.
const char* afterLastLineEnd(const char* b, const char* e) {
  for (const char* p = e; p > b; --p)
    if (p[-1] == '\n') return p;
  return e;
}

// The cells of the reader's range, and whether it holds a quote.
struct CellCount {
  size_t cells = 0;
  bool quoted = false;
};

CellCount countCells(PieceReader& file, char delim) {
  CellCounter cells(delim);
  bool quoted = false;
  do {
    file.next(nullptr);
    const size_t n = size_t(file.end() - file.begin());
    cells.add(file.begin(), n);
    quoted = quoted || std::memchr(file.begin(), '"', n);
  } while (!file.atEnd());
  file.rewind();
  return {cells.cells(), quoted};
}

// The reader's range parsed into the sink, piece by piece; a byte-order mark is skipped only at
// the start of a file.
bool parsePieces(PieceReader& file, NumberSink& sink, char delim, bool fileStart) {
  bool unclosed = false, bomChecked = !fileStart;
  const char* keep = nullptr;
  for (;;) {
    file.next(keep);
    const bool final = file.atEnd();
    const char* b = file.begin();
    if (!bomChecked) {
      if (file.end() - b < 3 && !final) {
        keep = b;
        continue;
      }
      b = skipBom(b, file.end());
      bomChecked = true;
    }
    // Up to the last line end only, so a piece's last row is not parsed twice.
    const char* stop = final ? file.end() : afterLastLineEnd(b, file.end());
    keep = splitCsv(b, stop, delim, final, sink, unclosed);
    if (final) break;
  }
  return unclosed;
}

// The file on one thread: counted (unless the count is known), then parsed into an array of that size.
NumberTable readOnOneThread(const QString& path, char delim, size_t piece, bool cornerRule, std::optional<size_t> cells) {
  PieceReader file(path, piece);
  if (!cells) cells = countCells(file, delim).cells;
  RowMajorArray store(static_cast<Eigen::Index>(*cells + 1), 1);
  adviseHugePages(store.data(), size_t(store.size()) * sizeof(double));
  NumberSink sink(store.data(), size_t(store.rows()), &store, cornerRule);
  sink.delimSpace = delim == ' ';
  const bool unclosed = parsePieces(file, sink, delim, true);
  return cleanTable(std::move(store), sink.lengths, unclosed, QFileInfo(path).fileName());
}

// Just past the first line feed at or after byte at, or -1 when there is none before limit.
qint64 lineStartFrom(QFile& f, qint64 at, qint64 limit) {
  if (at <= 0) return 0;
  char buf[4096];
  f.seek(at - 1);
  for (qint64 pos = at - 1; pos < limit;) {
    const qint64 n = f.read(buf, std::min<qint64>(sizeof buf, limit - pos));
    if (n <= 0) return -1;
    if (const void* lf = std::memchr(buf, '\n', size_t(n))) return pos + (static_cast<const char*>(lf) - buf) + 1;
    pos += n;
  }
  return -1;
}

// Where the parts start: the first a short head (it holds the corner cell of a map, and is parsed
// before the rest so that their places in the array are known), then a few parts per core, each
// starting at a line start. Quoted line ends are found by the count: such a file is read whole.
std::vector<qint64> partStarts(const QString& path, qint64 size, size_t partBytes) {
  const qint64 parts = qint64(pieceCount(size_t(size), partBytes));
  std::vector<qint64> starts{0};
  if (parts < 2) return starts;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) throw Error(QStringLiteral("Cannot open %1").arg(path));
  constexpr qint64 kHead = 64 << 10;
  std::vector<qint64> nominal{std::min(kHead, size / (parts + 1))};
  for (qint64 k = 1; k < parts; ++k) nominal.push_back(size * k / parts);
  for (qint64 at : nominal) {
    const qint64 s = lineStartFrom(f, std::max(at, starts.back() + 1), size);
    if (s > starts.back() && s < size) starts.push_back(s);
  }
  return starts;
}

NumberTable readNumbersImpl(const QString& path, Delimiter delimiter, size_t piece, bool cornerRule, size_t partBytes) {
  const char delim = delimiterChar(delimiter);
  const qint64 size = QFileInfo(path).size();
  const std::vector<qint64> starts = partStarts(path, size, partBytes);
  if (starts.size() < 2) return readOnOneThread(path, delim, piece, cornerRule, std::nullopt);

  // One reader per thread, set to the part it takes.
  const size_t n = starts.size();
  std::vector<std::unique_ptr<PieceReader>> files;
  for (size_t t = 0; t < std::min(coresForSplit(), n); ++t)
    files.push_back(std::make_unique<PieceReader>(path, std::min(piece, kPiece / 8)));
  auto partOf = [&](size_t k, size_t t) -> PieceReader& {
    files[t]->setRange(starts[k], k + 1 < n ? starts[k + 1] : -1);
    return *files[t];
  };
  std::vector<CellCount> counts(n);
  eachInTurn(n, [&](size_t k, size_t t) { counts[k] = countCells(partOf(k, t), delim); });
  size_t cells = 0;
  bool quoted = false;
  for (const CellCount& c : counts) cells += c.cells, quoted = quoted || c.quoted;
  // A quote may hold a line end, so a part could start inside a field.
  if (quoted) return readOnOneThread(path, delim, piece, cornerRule, cells);

  RowMajorArray store(static_cast<Eigen::Index>(cells + 1), 1);
  adviseHugePages(store.data(), size_t(store.size()) * sizeof(double));
  double* base = store.data();
  // The head first: the corner cell may add a value its cells do not count.
  std::vector<NumberSink> sinks;
  sinks.emplace_back(base, counts[0].cells + 1, nullptr, cornerRule);
  sinks[0].delimSpace = delim == ' ';
  parsePieces(partOf(0, 0), sinks[0], delim, true);
  // Without the corner in the head, the rows after it would be read by another rule.
  if (sinks[0].overflow || (cornerRule && sinks[0].corner)) {
    store.resize(0, 1);  // the one-thread read makes its own: no second map-sized array beside it
    return readOnOneThread(path, delim, piece, cornerRule, cells);
  }
  size_t at = sinks[0].count;
  for (size_t k = 1; k < n; ++k) {
    sinks.emplace_back(base + at, counts[k].cells, nullptr, false);
    sinks[k].delimSpace = delim == ' ';
    at += counts[k].cells;
  }
  eachInTurn(n - 1, [&](size_t k, size_t t) { parsePieces(partOf(k + 1, t), sinks[k + 1], delim, false); });

  // The parts' numbers made one run (a part with text cells leaves a gap), their rows one list.
  RowLengths lengths;
  size_t to = 0;
  for (const NumberSink& s : sinks) {
    if (s.overflow) {
      store.resize(0, 1);
      return readOnOneThread(path, delim, piece, cornerRule, cells);
    }
    if (s.out != base + to) std::memmove(base + to, s.out, s.count * sizeof(double));
    to += s.count;
    for (const auto& [len, rows] : s.lengths.runs) lengths.add(len, rows);
  }
  return cleanTable(std::move(store), lengths, false, QFileInfo(path).fileName());
}

}  // namespace

namespace csv {

NumberTable readNumbers(const QString& path, Delimiter delimiter, size_t piece, bool cornerRule, size_t partBytes) {
  return readNumbersImpl(path, delimiter, piece, cornerRule, partBytes);
}

}  // namespace csv

NumberTable parseNumberTable(const QByteArray& bytes, Delimiter delimiter, const QString& fileName) {
  return parseNumbers(bytes.constData(), bytes.constData() + bytes.size(), delimiter, fileName);
}

NumberTable readNumberTable(const QString& path, Delimiter delimiter, size_t pieceBytes, size_t partBytes) {
  return csv::readNumbers(path, delimiter, pieceBytes, false, partBytes);
}

}  // namespace kv
