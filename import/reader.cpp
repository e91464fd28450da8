#include "import/reader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fast_float/fast_float.h>

#include "common/errors.h"
#include "common/number_text.h"
#include "import/mac_roman.h"

namespace kv {

namespace {

// ---- reading in pieces ----

// A file is read in pieces of this size into one reused buffer, so its text never lies in memory
// whole: the numbers go straight into the array they end in.
constexpr size_t kPiece = size_t(1) << 20;

class PieceReader {
 public:
  PieceReader(const QString& path, size_t piece) : piece_(std::max<size_t>(piece, 1)) {
    f_.setFileName(path);
    if (!f_.open(QIODevice::ReadOnly)) throw Error(QStringLiteral("Cannot open %1").arg(path));
    buf_.resize(piece_);
  }
  // Keeps the bytes from keep on and appends the next piece; false at the end of the file with
  // nothing kept. A kept part that fills the buffer (one long row) makes it grow.
  bool next(const char* keep) {
    const size_t kept = keep ? size_t(end_ - keep) : 0;
    if (kept) std::memmove(buf_.data(), keep, kept);
    if (kept + piece_ > buf_.size()) buf_.resize(std::max(buf_.size() * 2, kept + piece_));
    size_t have = kept;
    while (!eof_ && have < kept + piece_) {
      const qint64 n = f_.read(buf_.data() + have, qint64(kept + piece_ - have));
      if (n < 0) throw Error(QStringLiteral("Cannot read %1").arg(f_.fileName()));
      if (n == 0) eof_ = true;
      have += size_t(n);
    }
    if (!eof_ && f_.atEnd()) eof_ = true;
    begin_ = buf_.data();
    end_ = buf_.data() + have;
    return have > 0 || !eof_;
  }
  const char* begin() const { return begin_; }
  const char* end() const { return end_; }
  bool atEnd() const { return eof_; }
  // Back to the start, for a second pass.
  void rewind() {
    f_.seek(0);
    eof_ = false;
    begin_ = end_ = nullptr;
  }

 private:
  QFile f_;
  size_t piece_;
  std::vector<char> buf_;
  const char* begin_ = nullptr;
  const char* end_ = nullptr;
  bool eof_ = false;
};

// Makes a hold rows x cols of its first rows * cols values, in storage order, without copying
// them; a smaller size gives the rest of the memory back.
void reshapeFront(RowMajorArray& a, Eigen::Index rows, Eigen::Index cols) {
  a.resize(a.size(), 1);  // same number of values: nothing moves
  if (rows * cols != a.size()) a.conservativeResize(rows * cols, 1);
  a.resize(rows, cols);
}

// ---- splitting by the csv rules ----

char delimiterChar(Delimiter d) {
  switch (d) {
    case Delimiter::Comma: return ',';
    case Delimiter::Space: return ' ';
    case Delimiter::Tab: return '\t';
    case Delimiter::Other: break;
  }
  throw Error("Choose a delimiter: \",\", \"space\" or \"tab\"");
}

constexpr char kBom[] = "\xEF\xBB\xBF";

const char* skipBom(const char* p, const char* end) {
  if (end - p >= 3 && std::memcmp(p, kBom, 3) == 0) return p + 3;
  return p;
}

// Blanks that Python strips around a number, as Mac Roman bytes (0xCA is the no-break space).
inline bool isBlankByte(unsigned char c) { return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0xCA; }

bool cellNumber(const char* b, const char* e, double& v) {
  while (b < e && isBlankByte(static_cast<unsigned char>(*b))) ++b;
  while (e > b && isBlankByte(static_cast<unsigned char>(e[-1]))) --e;
  return parseCell(b, e, v);  // bytes >= 0x80 never belong to a number: no decoding needed
}

// Splits [p, end) into rows of fields. The sink gets field(begin, end) for each field (quoted ones
// unescaped into a buffer) and endRow() at each line end; a sink with a number fast path may take a
// whole field first. Unless final, [p, end) is only a piece of the text: a row that reaches its
// end is given up (abandonRow) and the return value points at its start, to be parsed again with
// the next piece. Sets unclosed when a quoted field runs to the end of the text.
template <class Sink>
const char* splitCsv(const char* p, const char* end, char delim, bool final, Sink& sink, bool& unclosed) {
  std::string buf;
  while (p < end) {
    const char* rowStart = p;
    if (*p == '\r' || *p == '\n') {
      if (*p == '\r' && p + 1 == end && !final) return rowStart;
      p = *p == '\r' && p + 1 < end && p[1] == '\n' ? p + 2 : p + 1;
      sink.endRow();
      continue;
    }
    auto giveUp = [&] {
      sink.abandonRow();
      return rowStart;
    };
    for (;;) {
      if (!sink.fastField(p, end, delim)) {
        if (p < end && *p == '"') {
          buf.clear();
          ++p;
          bool open = false;
          for (;;) {
            if (p == end) {
              open = true;
              break;
            }
            const char c = *p++;
            if (c != '"') {
              buf += c;
              continue;
            }
            if (p < end && *p == '"') {
              buf += '"';
              ++p;
              continue;
            }
            // After the closing quote the rest of the field is plain text.
            while (p < end && *p != delim && *p != '\r' && *p != '\n') buf += *p++;
            break;
          }
          if (p == end && !final) return giveUp();
          if (open) unclosed = true;
          sink.field(buf.data(), buf.data() + buf.size());
        } else {
          const char* start = p;
          while (p < end && *p != delim && *p != '\r' && *p != '\n') ++p;
          if (p == end && !final) return giveUp();
          sink.field(start, p);
        }
      } else if (p == end && !final) {
        return giveUp();
      }
      if (p == end) {
        sink.endRow();
        break;
      }
      if (*p == delim) {
        ++p;
        if (p == end) {
          if (!final) return giveUp();
          sink.field(p, p);  // a trailing delimiter ends with an empty field
          sink.endRow();
          break;
        }
        continue;
      }
      if (*p == '\r' && p + 1 == end && !final) return giveUp();
      p = *p == '\r' && p + 1 < end && p[1] == '\n' ? p + 2 : p + 1;
      sink.endRow();
      break;
    }
  }
  return p;
}

// Cells that can hold a number: runs of bytes that are no delimiter and no line end. Counted first,
// so the numbers go into an array of their final size at once.
class CellCounter {
 public:
  explicit CellCounter(char delim) : delim_(static_cast<unsigned char>(delim)) {}
  void add(const char* text, size_t n) {
    if (n == 0) return;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    cells_ += prevSep_ & (sep(p[0]) ^ 1);
    // Each byte against the one before it, in blocks whose byte-wide sums cannot overflow: the
    // loop vectorises.
    size_t i = 1;
    while (i < n) {
      const size_t m = std::min<size_t>(n - i, 255);
      uint8_t starts = 0;
      for (size_t j = i; j < i + m; ++j) starts += sep(p[j - 1]) & (sep(p[j]) ^ 1);
      cells_ += starts;
      i += m;
    }
    prevSep_ = sep(p[n - 1]);
  }
  size_t cells() const { return cells_; }

 private:
  uint8_t sep(unsigned char c) const { return uint8_t((c == delim_) | (c == '\n') | (c == '\r')); }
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
  void add(size_t len) {
    ++rows;
    if (!runs.empty() && runs.back().first == len) ++runs.back().second;
    else runs.push_back({len, 1});
  }
};

// Numbers of every row, in order, into values (at most capacity of them). In the map layouts the
// corner cell (the first cell of the first row that holds a number) stays in its place whatever it
// holds: a text or an empty corner counts as NaN.
struct NumberSink {
  NumberSink(RowMajorArray& store, bool cornerRule) : store(store), corner(cornerRule) {}
  RowMajorArray& store;  // one column; grows only if the cell count was short
  size_t count = 0;
  RowLengths lengths;
  size_t rowStart = 0;
  bool corner;             // still to be found
  bool rowHasCorner = false;
  bool firstField = true;

  void push(double v) {
    if (count == size_t(store.rows())) store.conservativeResize(std::max<Eigen::Index>(16, store.rows() * 3 / 2), 1);
    store.data()[count++] = v;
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

struct TextSink {
  TextTable table;
  QStringList row;
  bool fastField(const char*&, const char*, char) { return false; }
  void field(const char* b, const char* e) { row << decodeMacRoman(b, e - b); }
  void endRow() { table << std::exchange(row, {}); }
  void abandonRow() { row.clear(); }
};

// The most common of the lengths; of equally common ones the first met.
template <class Lengths>
size_t modeLength(const Lengths& lengths) {
  std::unordered_map<size_t, size_t> counts;
  size_t best = 0, bestCount = 0;
  for (size_t n : lengths) ++counts[n];
  for (size_t n : lengths)
    if (counts[n] > bestCount) {
      best = n;
      bestCount = counts[n];
    }
  return best;
}

bool isPyBlank(char16_t c) {
  return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// ---- layout ----

QString fileNameOf(const QString& path) { return QFileInfo(path).fileName(); }

long long startPosition(const QString& text, const char* what) {
  const auto v = pyFloat(text);
  if (!v || !std::isfinite(*v)) throw Error(QStringLiteral("The %1 is not a number: \"%2\"").arg(QLatin1String(what), text));
  const double t = std::trunc(*v);
  if (t < 1) throw Error(QStringLiteral("The %1 must be 1 or more, not %2").arg(QLatin1String(what), text));
  return static_cast<long long>(std::min(t, 1e15));
}

double stepValue(const QString& text, const char* what) {
  const auto v = pyFloat(text);
  if (!v) throw Error(QStringLiteral("The %1 is not a number: \"%2\"").arg(QLatin1String(what), text));
  return *v;
}

struct Positions {
  Orient x = Orient::Col, y = Orient::Col;
  long long rowX = 1, colX = 1, rowY = 1, colY = 1, rowZ = 1, colZ = 1;
  double stepX = 1, stepY = 1;
  QString xRule, yRule;
};

Positions readPositions(const ImportLayout& l, bool withZ) {
  if (l.xOrient == Orient::Unset || l.yOrient == Orient::Unset)
    throw Error("Choose row, col or none for both x and y");
  Positions p;
  p.x = l.xOrient;
  p.y = l.yOrient;
  p.rowX = startPosition(l.rowXst, "x start row");
  p.colX = startPosition(l.colXst, "x start column");
  p.stepX = stepValue(l.coefx, "x step");
  p.rowY = startPosition(l.rowYst, "y start row");
  p.colY = startPosition(l.colYst, "y start column");
  p.stepY = stepValue(l.coefy, "y step");
  if (withZ) {
    p.rowZ = startPosition(l.rowZst, "z start row");
    p.colZ = startPosition(l.colZst, "z start column");
  }
  p.xRule = l.xRule;
  p.yRule = l.yRule;
  return p;
}

// The sample file is read with x and y down the first column, from the first row.
Positions samplePositions() { return Positions{}; }

struct Reading {
  const RowMajorArray& t;
  QString file;

  Eigen::Index rows() const { return t.rows(); }
  Eigen::Index cols() const { return t.cols(); }

  // Row r from column c (1-based).
  Eigen::ArrayXd rowRun(long long r, long long c) const {
    if (r > rows())
      throw Error(QStringLiteral("Row %1 lies past the end of %2 (%3 rows)").arg(r).arg(file).arg(rows()));
    if (c > cols()) return {};
    return t.row(r - 1).segment(c - 1, cols() - c + 1).transpose();
  }
  Eigen::ArrayXd colRun(long long c, long long r) const {
    if (c > cols())
      throw Error(QStringLiteral("Column %1 lies past the end of %2 (%3 columns)").arg(c).arg(file).arg(cols()));
    if (r > rows()) return {};
    return t.col(c - 1).segment(r - 1, rows() - r + 1);
  }
  Eigen::ArrayXd run(Orient o, long long row, long long col) const {
    return o == Orient::Row ? rowRun(row, col) : colRun(col, row);
  }
  void needTwoRows() const {
    if (rows() < 2) throw Error(QStringLiteral("%1 needs at least two rows of numbers").arg(file));
  }
};

Eigen::ArrayXd generated(Eigen::Index n, double step) {
  Eigen::ArrayXd a(n);
  for (Eigen::Index i = 0; i < n; ++i) a[i] = static_cast<double>(i + 1) * step;
  return a;
}

void checkCurve(const Eigen::ArrayXd& x, const Eigen::ArrayXd& y, const QString& file) {
  if (x.size() != y.size())
    throw Error(QStringLiteral("Lengths differ in %1: x has %2 values, y has %3").arg(file).arg(x.size()).arg(y.size()));
}

// The block of z from row rowZ and column colZ (1-based) on, moved to the front of the table's own
// storage, which becomes the matrix: no second array of the map's size.
RowMajorArray zBlockInPlace(RowMajorArray&& t, long long rowZ, long long colZ) {
  const Eigen::Index rows = t.rows(), cols = t.cols();
  const Eigen::Index zr = std::max<Eigen::Index>(0, rows - rowZ + 1);
  const Eigen::Index zc = std::max<Eigen::Index>(0, cols - colZ + 1);
  if (zr == rows && zc == cols) return std::move(t);
  double* base = t.data();
  // Each row moves towards the front and never onto a row still to be moved.
  if (zc > 0)
    for (Eigen::Index r = 0; r < zr; ++r)
      std::memmove(base + r * zc, base + (rowZ - 1 + r) * cols + (colZ - 1), size_t(zc) * sizeof(double));
  reshapeFront(t, zr, zc);
  return std::move(t);
}

// One data set from one file (the "Selected" import type, and every map); the map takes the
// table's storage.
DataSet oneSet(RowMajorArray&& table, const QString& file, const Positions& p, bool xyz, bool flip, bool checkLengths,
               const QString& key) {
  if (p.x == Orient::None && p.y == Orient::None) throw Error("x and y cannot both be none");
  const Reading rd{table, file};
  if (xyz) rd.needTwoRows();
  const Eigen::Index zr = std::max<Eigen::Index>(0, rd.rows() - p.rowZ + 1);
  const Eigen::Index zc = std::max<Eigen::Index>(0, rd.cols() - p.colZ + 1);
  Eigen::ArrayXd x, y;
  if (p.x != Orient::None) x = rd.run(p.x, p.rowX, p.colX);
  if (p.y != Orient::None) y = rd.run(p.y, p.rowY, p.colY);
  auto ruleLength = [&](const QString& rule, const char* other, const Eigen::ArrayXd& otherAxis) -> Eigen::Index {
    if (rule == QLatin1String(other)) return otherAxis.size();
    if (xyz && rule == QLatin1String("z-row")) return zr;
    if (xyz && rule == QLatin1String("z-col")) return zc;
    throw Error(QStringLiteral("The length rule \"%1\" does not apply here").arg(rule));
  };
  if (p.x == Orient::None) x = generated(ruleLength(p.xRule, "y-row/col", y), p.stepX);
  if (p.y == Orient::None) y = generated(ruleLength(p.yRule, "x-row/col", x), p.stepY);
  if (flip) {
    x.reverseInPlace();
    y.reverseInPlace();
  }
  if (!xyz) {
    if (checkLengths) checkCurve(x, y, file);
    return DataSet::curve(key, std::move(x), std::move(y));
  }
  RowMajorArray z = zBlockInPlace(std::move(table), p.rowZ, p.colZ);
  if (flip) z.reverseInPlace();
  // Rows follow y: a file whose rows follow x is turned over, which takes a second array.
  if (p.x == Orient::Col || p.y == Orient::Row) {
    RowMajorArray zt = z.transpose();
    z = std::move(zt);
  }
  if (checkLengths && (x.size() != z.cols() || y.size() != z.rows()))
    throw Error(QStringLiteral("Lengths differ in %1: x has %2 values and y %3, the map is %4 x %5 (rows x columns)")
                    .arg(file)
                    .arg(x.size())
                    .arg(y.size())
                    .arg(z.rows())
                    .arg(z.cols()));
  return DataSet::map(key, std::move(x), std::move(y), std::move(z));
}

// In the map layouts x runs along the first row and y down the first column (or the other way
// round); the cell where they meet belongs to neither, nor to the z block.
bool hasCornerCell(const Positions& p, bool xyz) {
  if (!xyz || (p.rowZ == 1 && p.colZ == 1)) return false;
  if (p.x == Orient::Row && p.y == Orient::Col) return p.rowX == 1 && p.colX >= 2 && p.colY == 1 && p.rowY >= 2;
  if (p.x == Orient::Col && p.y == Orient::Row) return p.colX == 1 && p.rowX >= 2 && p.rowY == 1 && p.colY >= 2;
  return false;
}

struct Source {
  QString path, name, folder;
};

void addWarnings(const NumberTable& nt, const QString& file, QStringList& warnings) {
  if (nt.droppedRows > 0) warnings << QStringLiteral("Rows of other length dropped: %1 (%2)").arg(nt.droppedRows).arg(file);
  if (nt.unclosedQuote) warnings << QStringLiteral("Unclosed quote in %1").arg(file);
}

// The "All" import types: several curves from one file.
void allSets(const Reading& rd, const Positions& p, ImportType type, bool flip, const Source& src,
             const QString& preset, ReadResult& out) {
  if (!((p.x == Orient::Row && p.y == Orient::Row) || (p.x == Orient::Col && p.y == Orient::Col))) return;
  rd.needTwoRows();
  const bool rows = p.x == Orient::Row;
  const long long n = rows ? rd.rows() : rd.cols();
  auto add = [&](long long i, Eigen::ArrayXd x, Eigen::ArrayXd y) {
    if (flip) {
      x.reverseInPlace();
      y.reverseInPlace();
    }
    checkCurve(x, y, rd.file);
    const QString name = src.name + QLatin1Char('_') + QString::number(i);
    const QString key = dataSetKey(name, src.folder, preset);
    out.data[key] = DataSet::curve(key, std::move(x), std::move(y));
    out.names << name;
    out.folders << src.folder;
  };
  if (type == ImportType::AllYRowsCols) {
    const Eigen::ArrayXd x = rd.run(p.x, p.rowX, p.colX);
    for (long long i = rows ? p.rowY : p.colY; i <= n; ++i)
      add(i, x, rows ? rd.rowRun(i, p.colY) : rd.colRun(i, p.rowY));
  } else {
    for (long long i = rows ? p.rowX : p.colX; i <= (n + 1) / 2; ++i) {
      if (2 * i > n)
        throw Error(QStringLiteral("The last pair of %1 has no y %2").arg(rd.file, rows ? QStringLiteral("row") : QStringLiteral("column")));
      add(i, rows ? rd.rowRun(2 * i - 1, p.colX) : rd.colRun(2 * i - 1, p.rowX),
          rows ? rd.rowRun(2 * i, p.colY) : rd.colRun(2 * i, p.rowY));
    }
  }
}

// The clean-up of the numbers parsed: rows of the most common length (of equally common ones the
// first met) are packed at the front of the store, which then is the cleaned table.
NumberTable cleanTable(RowMajorArray&& store, const NumberSink& sink, bool unclosed, const QString& fileName) {
  const auto& runs = sink.lengths.runs;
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
  out.droppedRows = static_cast<int>(sink.lengths.rows - best);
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
  NumberSink sink(store, false);
  sink.delimSpace = delim == ' ';
  bool unclosed = false;
  splitCsv(begin, end, delim, true, sink, unclosed);
  return cleanTable(std::move(store), sink, unclosed, fileName);
}

// Just past the last line feed of [b, e), or e when there is none.
const char* afterLastLineEnd(const char* b, const char* e) {
  for (const char* p = e; p > b; --p)
    if (p[-1] == '\n') return p;
  return e;
}

// A file read in pieces, twice: first its cells are counted, then its numbers go into an array of
// that size, which becomes the cleaned table. The text itself is never held whole.
NumberTable readNumbers(const QString& path, Delimiter delimiter, size_t piece, bool cornerRule) {
  const char delim = delimiterChar(delimiter);
  PieceReader file(path, piece);
  CellCounter cells(delim);
  do {
    file.next(nullptr);
    cells.add(file.begin(), size_t(file.end() - file.begin()));
  } while (!file.atEnd());
  file.rewind();

  RowMajorArray store(static_cast<Eigen::Index>(cells.cells() + 1), 1);
  NumberSink sink(store, cornerRule);
  sink.delimSpace = delim == ' ';
  bool unclosed = false, bomChecked = false;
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
  return cleanTable(std::move(store), sink, unclosed, fileNameOf(path));
}

}  // namespace

NumberTable parseNumberTable(const QByteArray& bytes, Delimiter delimiter, const QString& fileName) {
  return parseNumbers(bytes.constData(), bytes.constData() + bytes.size(), delimiter, fileName);
}

NumberTable readNumberTable(const QString& path, Delimiter delimiter, size_t pieceBytes) {
  return readNumbers(path, delimiter, pieceBytes, false);
}

TextTable parseDelimitedText(const QByteArray& bytes, Delimiter delimiter, bool* unclosedQuote) {
  const char delim = delimiterChar(delimiter);
  const char* end = bytes.constData() + bytes.size();
  TextSink sink;
  bool unclosed = false;
  splitCsv(skipBom(bytes.constData(), end), end, delim, true, sink, unclosed);
  if (unclosedQuote) *unclosedQuote = unclosed;
  return std::move(sink.table);
}

bool isNumberText(QStringView cell) {
  qsizetype b = 0, e = cell.size();
  while (b < e && isPyBlank(cell[b].unicode())) ++b;
  while (e > b && isPyBlank(cell[e - 1].unicode())) --e;
  std::string ascii;
  ascii.reserve(static_cast<size_t>(e - b));
  for (qsizetype i = b; i < e; ++i) {
    const char16_t c = cell[i].unicode();
    if (c >= 0x80) return false;
    ascii += static_cast<char>(c);
  }
  return pyFloat(std::string_view(ascii)).has_value();
}

TextTable& nonfloatRemover(TextTable& table, int* droppedRows) {
  for (QStringList& row : table) row.removeIf([](const QString& c) { return !isNumberText(c); });
  table.removeIf([](const QStringList& row) { return row.isEmpty(); });
  if (table.isEmpty()) throw Error("The table holds no number");
  std::vector<size_t> lengths;
  for (const QStringList& row : table) lengths.push_back(static_cast<size_t>(row.size()));
  const size_t cols = modeLength(lengths);
  const qsizetype before = table.size();
  table.removeIf([cols](const QStringList& row) { return static_cast<size_t>(row.size()) != cols; });
  if (droppedRows) *droppedRows = static_cast<int>(before - table.size());
  return table;
}

ReadResult readDelimited(const ImportLayout& layout, const QString& path, ReadMode mode, Tables tables) {
  const QString& ext = layout.extension;
  if (ext == QLatin1String(".xlsx")) throw Error(".xlsx files are not read: choose .csv, .txt or .dat");
  if (ext != QLatin1String(".csv") && ext != QLatin1String(".txt") && ext != QLatin1String(".dat"))
    throw Error(QStringLiteral("Unknown file extension \"%1\"").arg(ext));
  delimiterChar(layout.delimiter);
  const bool xyz = layout.isXYZ();
  const bool all = mode != ReadMode::Single && !xyz && layout.importType != ImportType::Selected;
  const Positions pos = mode == ReadMode::Single ? samplePositions() : readPositions(layout, !all);

  std::vector<Source> sources;
  if (mode == ReadMode::Multiple) {
    QDir dir(path);
    if (!dir.exists()) throw Error(QStringLiteral("Cannot open the folder %1").arg(path));
    const QString folder = QFileInfo(QDir::cleanPath(path)).fileName();
    const QStringList entries =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString& e : entries)
      if (e.endsWith(ext, Qt::CaseSensitive)) sources.push_back({dir.filePath(e), e.chopped(4), folder});
  } else if (mode == ReadMode::Files) {
    const QFileInfo fi(path);
    const QString file = fi.fileName();
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    sources.push_back({path, dot < 0 ? file : file.left(dot), fi.absoluteDir().dirName()});
  } else {
    sources.push_back({path, QStringLiteral("Sample Data"), QStringLiteral("Sample Data Location")});
  }

  ReadResult out;
  const bool corner = mode != ReadMode::Single && hasCornerCell(pos, xyz);
  for (const Source& src : sources) {
    const QString file = fileNameOf(src.path);
    NumberTable nt = readNumbers(src.path, layout.delimiter, kPiece, corner);
    addWarnings(nt, file, out.warnings);
    if (all) {
      allSets(Reading{nt.values, file}, pos, layout.importType, layout.flip, src, layout.presetName, out);
      continue;
    }
    const QString key = dataSetKey(src.name, src.folder, layout.presetName);
    if (tables == Tables::Keep || mode == ReadMode::Single) out.tables.push_back(nt.values);
    // The preview uses only the table, so its fixed layout need not fit the file.
    out.data[key] = oneSet(std::move(nt.values), file, pos, xyz, layout.flip, mode != ReadMode::Single, key);
    out.names << src.name;
    out.folders << src.folder;
  }
  return out;
}

}  // namespace kv
