#include "import/reader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <memory>
#include <unordered_map>

#ifdef __linux__
#include <sys/mman.h>
#endif

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fast_float/fast_float.h>

#include "common/errors.h"
#include "common/number_text.h"
#include "import/mac_roman.h"

namespace kv {

namespace {

// ---- memory ----

// First touches of fresh pages cost more than parsing a map does; huge pages cut their number
// 512-fold. Only advice: without it the buffers work the same.
constexpr size_t kHugePage = size_t(2) << 20;

void adviseHugePages([[maybe_unused]] void* p, [[maybe_unused]] size_t bytes) {
#ifdef __linux__
  if (bytes < 2 * kHugePage) return;
  const uintptr_t b = (reinterpret_cast<uintptr_t>(p) + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t e = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(kHugePage - 1);
  if (e > b) madvise(reinterpret_cast<void*>(b), e - b, MADV_HUGEPAGE);
#endif
}

template <class T>
struct Buffer {
  struct Free {
    void operator()(T* p) const { std::free(p); }
  };
  std::unique_ptr<T[], Free> data;
  size_t capacity = 0;

  explicit Buffer(size_t n) : capacity(n) {
    const size_t bytes = std::max<size_t>(1, (n * sizeof(T) + kHugePage - 1) / kHugePage * kHugePage);
    void* p = bytes >= 2 * kHugePage ? std::aligned_alloc(kHugePage, bytes) : std::malloc(bytes);
    if (!p) throw std::bad_alloc();
    adviseHugePages(p, bytes);
    data.reset(static_cast<T*>(p));
  }
};

RowMajorArray newArray(Eigen::Index rows, Eigen::Index cols) {
  RowMajorArray a(rows, cols);
  adviseHugePages(a.data(), static_cast<size_t>(a.size()) * sizeof(double));
  return a;
}

// ---- splitting by the csv rules ----

enum class End { Delimiter, Line, File };

char delimiterChar(Delimiter d) {
  switch (d) {
    case Delimiter::Comma: return ',';
    case Delimiter::Space: return ' ';
    case Delimiter::Tab: return '\t';
    case Delimiter::Other: break;
  }
  throw Error("Choose a delimiter: \",\", \"space\" or \"tab\"");
}

const char* skipBom(const char* p, const char* end) {
  if (end - p >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) return p + 3;
  return p;
}

inline const char* afterLineEnd(const char* p, const char* end) {
  if (*p == '\r' && p + 1 < end && p[1] == '\n') return p + 2;
  return p + 1;
}

// Blanks that Python strips around a number, as Mac Roman bytes (0xCA is the no-break space).
inline bool isBlankByte(unsigned char c) { return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0xCA; }

bool cellNumber(const char* b, const char* e, double& v) {
  while (b < e && isBlankByte(static_cast<unsigned char>(*b))) ++b;
  while (e > b && isBlankByte(static_cast<unsigned char>(e[-1]))) --e;
  return parseCell(b, e, v);  // bytes >= 0x80 never belong to a number: no decoding needed
}

// Splits [p, end) into rows of fields. The sink gets field(begin, end) for each field (quoted
// ones unescaped into a buffer) and endRow() at each line end; a sink with a number fast path
// may take a whole field first. Returns true when a quoted field ran to the end of the text.
template <class Sink>
bool splitCsv(const char* p, const char* end, char delim, Sink& sink) {
  bool unclosed = false;
  std::string buf;
  while (p < end) {
    if (*p == '\r' || *p == '\n') {
      p = afterLineEnd(p, end);
      sink.endRow();
      continue;
    }
    for (;;) {
      End how;
      if (!sink.fastField(p, end, delim)) {
        if (p < end && *p == '"') {
          buf.clear();
          ++p;
          for (;;) {
            if (p == end) {
              unclosed = true;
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
          sink.field(buf.data(), buf.data() + buf.size());
        } else {
          const char* start = p;
          while (p < end && *p != delim && *p != '\r' && *p != '\n') ++p;
          sink.field(start, p);
        }
      }
      if (p == end) {
        how = End::File;
      } else if (*p == delim) {
        ++p;
        how = End::Delimiter;
        if (p == end) sink.field(p, p);  // a trailing delimiter ends with an empty field
      } else {
        p = afterLineEnd(p, end);
        how = End::Line;
      }
      if (how != End::Delimiter || p == end) {
        sink.endRow();
        break;
      }
    }
  }
  return unclosed;
}

struct RowSpan {
  size_t start, count;
};

struct NumberSink {
  // Every number but the last takes at least two bytes with its delimiter, so half the text
  // length bounds the count.
  explicit NumberSink(size_t textBytes) : values(textBytes / 2 + 1) {}
  Buffer<double> values;
  size_t count = 0;
  std::vector<RowSpan> rows;
  size_t rowStart = 0;

  void push(double v) { values.data[count++] = v; }

  // Plain numbers are parsed straight from the text; anything else takes the full field path.
  bool fastField(const char*& p, const char* end, char delim) {
    const char* q = p;
    if (delim != ' ')
      while (q < end && *q == ' ') ++q;
    const char* d = q < end && *q == '-' ? q + 1 : q;
    if (d == end || !((*d >= '0' && *d <= '9') || *d == '.')) return false;
    double v;
    auto r = fast_float::from_chars(q, end, v);
    if (r.ec != std::errc()) return false;
    const char* e = r.ptr;
    if (delim != ' ')
      while (e < end && *e == ' ') ++e;
    if (e != end && *e != delim && *e != '\n' && *e != '\r') return false;
    push(v);
    p = e;
    return true;
  }
  void field(const char* b, const char* e) {
    double v;
    if (cellNumber(b, e, v)) push(v);
  }
  void endRow() {
    if (count > rowStart) rows.push_back({rowStart, count - rowStart});
    rowStart = count;
  }
};

struct TextSink {
  TextTable table;
  QStringList row;
  bool fastField(const char*&, const char*, char) { return false; }
  void field(const char* b, const char* e) { row << decodeMacRoman(b, e - b); }
  void endRow() { table << std::exchange(row, {}); }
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

// One data set from one file (the "Selected" import type, and every map).
DataSet oneSet(const Reading& rd, const Positions& p, bool xyz, bool flip, bool checkLengths, const QString& key) {
  if (p.x == Orient::None && p.y == Orient::None) throw Error("x and y cannot both be none");
  RowMajorArray z;
  if (xyz) {
    rd.needTwoRows();
    const Eigen::Index zr = std::max<Eigen::Index>(0, rd.rows() - p.rowZ + 1);
    const Eigen::Index zc = std::max<Eigen::Index>(0, rd.cols() - p.colZ + 1);
    z = newArray(zr, zc);
    if (zr && zc) z = rd.t.block(p.rowZ - 1, p.colZ - 1, zr, zc);
  }
  Eigen::ArrayXd x, y;
  if (p.x != Orient::None) x = rd.run(p.x, p.rowX, p.colX);
  if (p.y != Orient::None) y = rd.run(p.y, p.rowY, p.colY);
  auto ruleLength = [&](const QString& rule, const char* other, const Eigen::ArrayXd& otherAxis) -> Eigen::Index {
    if (rule == QLatin1String(other)) return otherAxis.size();
    if (xyz && rule == QLatin1String("z-row")) return z.rows();
    if (xyz && rule == QLatin1String("z-col")) return z.cols();
    throw Error(QStringLiteral("The length rule \"%1\" does not apply here").arg(rule));
  };
  if (p.x == Orient::None) x = generated(ruleLength(p.xRule, "y-row/col", y), p.stepX);
  if (p.y == Orient::None) y = generated(ruleLength(p.yRule, "x-row/col", x), p.stepY);
  if (flip) {
    x.reverseInPlace();
    y.reverseInPlace();
  }
  if (!xyz) {
    if (checkLengths) checkCurve(x, y, rd.file);
    return DataSet::curve(key, std::move(x), std::move(y));
  }
  if (flip) z.reverseInPlace();
  if (p.x == Orient::Col || p.y == Orient::Row) {
    RowMajorArray zt = newArray(z.cols(), z.rows());
    zt = z.transpose();
    z = std::move(zt);
  }
  if (checkLengths && (x.size() != z.cols() || y.size() != z.rows()))
    throw Error(QStringLiteral("Lengths differ in %1: x has %2 values and y %3, the map is %4 x %5 (rows x columns)")
                    .arg(rd.file)
                    .arg(x.size())
                    .arg(y.size())
                    .arg(z.rows())
                    .arg(z.cols()));
  return DataSet::map(key, std::move(x), std::move(y), std::move(z));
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

NumberTable parseNumbers(const char* begin, const char* end, Delimiter delimiter, const QString& fileName) {
  const char delim = delimiterChar(delimiter);
  begin = skipBom(begin, end);
  NumberSink sink(static_cast<size_t>(end - begin));
  NumberTable out;
  out.unclosedQuote = splitCsv(begin, end, delim, sink);
  if (sink.rows.empty()) throw Error(QStringLiteral("No numbers in %1").arg(fileName));

  std::vector<size_t> lengths;
  lengths.reserve(sink.rows.size());
  for (const auto& r : sink.rows) lengths.push_back(r.count);
  const size_t cols = modeLength(lengths);
  size_t kept = 0;
  for (const auto& r : sink.rows) kept += r.count == cols;
  out.droppedRows = static_cast<int>(sink.rows.size() - kept);
  out.values = newArray(static_cast<Eigen::Index>(kept), static_cast<Eigen::Index>(cols));
  double* to = out.values.data();
  if (out.droppedRows == 0) {
    std::memcpy(to, sink.values.data.get(), kept * cols * sizeof(double));
  } else {
    for (const auto& r : sink.rows)
      if (r.count == cols) {
        std::memcpy(to, sink.values.data.get() + r.start, cols * sizeof(double));
        to += cols;
      }
  }
  return out;
}

}  // namespace

NumberTable parseNumberTable(const QByteArray& bytes, Delimiter delimiter, const QString& fileName) {
  return parseNumbers(bytes.constData(), bytes.constData() + bytes.size(), delimiter, fileName);
}

NumberTable readNumberTable(const QString& path, Delimiter delimiter) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) throw Error(QStringLiteral("Cannot open %1").arg(path));
  // Read into our own buffer: one read, and huge pages for a big file.
  const qint64 size = f.size();
  Buffer<char> text(static_cast<size_t>(std::max<qint64>(size, 0)));
  qint64 got = 0;
  while (got < size) {
    const qint64 n = f.read(text.data.get() + got, size - got);
    if (n <= 0) break;
    got += n;
  }
  if (got < size) throw Error(QStringLiteral("Cannot read %1").arg(path));
  return parseNumbers(text.data.get(), text.data.get() + got, delimiter, fileNameOf(path));
}

TextTable parseDelimitedText(const QByteArray& bytes, Delimiter delimiter, bool* unclosedQuote) {
  const char delim = delimiterChar(delimiter);
  const char* end = bytes.constData() + bytes.size();
  TextSink sink;
  const bool unclosed = splitCsv(skipBom(bytes.constData(), end), end, delim, sink);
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

ReadResult readDelimited(const ImportLayout& layout, const QString& path, ReadMode mode) {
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
  for (const Source& src : sources) {
    const QString file = fileNameOf(src.path);
    NumberTable nt = readNumberTable(src.path, layout.delimiter);
    addWarnings(nt, file, out.warnings);
    const Reading rd{nt.values, file};
    if (all) {
      allSets(rd, pos, layout.importType, layout.flip, src, layout.presetName, out);
      continue;
    }
    const QString key = dataSetKey(src.name, src.folder, layout.presetName);
    // The preview uses only the table, so its fixed layout need not fit the file.
    out.data[key] = oneSet(rd, pos, xyz, layout.flip, mode != ReadMode::Single, key);
    out.names << src.name;
    out.folders << src.folder;
    out.tables.push_back(std::move(nt.values));
  }
  return out;
}

}  // namespace kv
