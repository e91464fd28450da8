/*
 * Reads delimited number files into data sets by an import layout. readDelimited checks the
 * extension, takes the start positions from the layout (or the fixed sample positions), gathers
 * the sources (each matching entry of a folder, one file, or the sample) and reads each into a
 * NumberTable. From each table it builds either several curves (allSets) or one curve or map
 * (oneSet), and collects warnings for dropped rows and unclosed quotes. parseDelimitedText and
 * nonfloatRemover give a table as text, then reduce it to numeric cells in rows of the commonest
 * length.
 */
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

#include "common/errors.h"
#include "common/number_text.h"
#include "import/csv_split.h"
#include "import/mac_roman.h"

namespace kv {

namespace {

// Collects the cells csv::splitCsv passes it as text decoded from Mac Roman; fastField always
// returns false, so no cell is taken on that path.
struct TextSink {
  TextTable table;
  QStringList row;
  bool fastField(const char*&, const char*, char) { return false; }
  void field(const char* b, const char* e) { row << decodeMacRoman(b, e - b); }
  // std::exchange leaves row empty for the next row.
  void endRow() { table << std::exchange(row, {}); }
  void abandonRow() { row.clear(); }
};

// The most common of the lengths; of equally common ones the first met.
template <class Lengths>
size_t modeLength(const Lengths& lengths) {
  // Counts come first so that the second pass, in input order, keeps the first length met among
  // equal counts. For lengths 3,5,5,3 both counts are 2: 3 is taken first, and 5 does not replace
  // it because only a strictly greater count does. No lengths gives 0.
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

// The characters trimmed from both ends of a cell before it is tested as a number in isNumberText.
bool isPyBlank(char16_t c) {
  return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// ---- layout ----

QString fileNameOf(const QString& path) { return QFileInfo(path).fileName(); }

// Truncates toward zero, so "2.9" gives 2 and "0.5" gives 0, which is refused. NaN and infinity
// are refused too. The cap at 1e15 keeps the cast to long long in range.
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

// Start rows and columns are 1-based. The defaults are the sample layout: x and y down columns
// from row 1 and column 1, with step 1.
struct Positions {
  Orient x = Orient::Col, y = Orient::Col;
  long long rowX = 1, colX = 1, rowY = 1, colY = 1, rowZ = 1, colZ = 1;
  double stepX = 1, stepY = 1;
  QString xRule, yRule;
};

// Throws at the first bad field, in the order below; the z start is read only when withZ is set.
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

// Holds a reference to the table, so it must not be used once that table has been moved away.
struct Reading {
  const RowMajorArray& t;
  QString file;

  Eigen::Index rows() const { return t.rows(); }
  Eigen::Index cols() const { return t.cols(); }

  // Row r from column c (1-based).
  Eigen::ArrayXd rowRun(long long r, long long c) const {
    // A row past the end throws, while a start column past the end gives an empty run. With 5
    // columns, c = 6 gives no values.
    if (r > rows())
      throw Error(QStringLiteral("Row %1 lies past the end of %2 (%3 rows)").arg(r).arg(file).arg(rows()));
    if (c > cols()) return {};
    // From column c to the last: cols() - c + 1 values, e.g. c = 2 of 5 columns gives 4.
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

// Multiples of step from 1: n = 3 and step 0.5 give 0.5, 1, 1.5.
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
  // A start past the end gives 0 rows or columns for z rather than a negative count.
  const Eigen::Index zr = std::max<Eigen::Index>(0, rows - rowZ + 1);
  const Eigen::Index zc = std::max<Eigen::Index>(0, cols - colZ + 1);
  // A block starting at row 1 and column 1 is the whole table and is returned unmoved.
  if (zr == rows && zc == cols) return std::move(t);
  double* base = t.data();
  // Each row moves towards the front and never onto a row still to be moved.
  if (zc > 0)
    for (Eigen::Index r = 0; r < zr; ++r)
      std::memmove(base + r * zc, base + (rowZ - 1 + r) * cols + (colZ - 1), size_t(zc) * sizeof(double));
  csv::reshapeFront(t, zr, zc);
  return std::move(t);
}

// One data set from one file (the "Selected" import type, and every map); the map takes the
// table's storage.
DataSet oneSet(RowMajorArray&& table, const QString& file, const Positions& p, bool xyz, bool flip, bool checkLengths,
               const QString& key) {
  if (p.x == Orient::None && p.y == Orient::None) throw Error("x and y cannot both be none");
  const Reading rd{table, file};
  if (xyz) rd.needTwoRows();
  // Taken before the table is moved into zBlockInPlace, for the z-row and z-col length rules.
  const Eigen::Index zr = std::max<Eigen::Index>(0, rd.rows() - p.rowZ + 1);
  const Eigen::Index zc = std::max<Eigen::Index>(0, rd.cols() - p.colZ + 1);
  Eigen::ArrayXd x, y;
  if (p.x != Orient::None) x = rd.run(p.x, p.rowX, p.colX);
  if (p.y != Orient::None) y = rd.run(p.y, p.rowY, p.colY);
  // The length of a generated axis: the other axis's length for "y-row/col" or "x-row/col", or the
  // z block's rows or columns in XYZ mode. Any other rule throws.
  auto ruleLength = [&](const QString& rule, const char* other, const Eigen::ArrayXd& otherAxis) -> Eigen::Index {
    if (rule == QLatin1String(other)) return otherAxis.size();
    if (xyz && rule == QLatin1String("z-row")) return zr;
    if (xyz && rule == QLatin1String("z-col")) return zc;
    throw Error(QStringLiteral("The length rule \"%1\" does not apply here").arg(rule));
  };
  if (p.x == Orient::None) x = generated(ruleLength(p.xRule, "y-row/col", y), p.stepX);
  if (p.y == Orient::None) y = generated(ruleLength(p.yRule, "x-row/col", x), p.stepY);
  // Both axes are reversed; the map below is reversed too, which in Eigen turns it in both
  // directions so it still matches x and y.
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
  // After the transpose, x must match the map's columns and y its rows.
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
  // For x along row 1 from column 2, y down column 1 from row 2 and z from (2, 2), the cell (1, 1)
  // is the corner.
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
  // Mixed orientations, or either axis none, give no curves at all, with no error.
  if (!((p.x == Orient::Row && p.y == Orient::Row) || (p.x == Orient::Col && p.y == Orient::Col))) return;
  rd.needTwoRows();
  const bool rows = p.x == Orient::Row;
  // The number of rows (or columns) over which the curves are laid.
  const long long n = rows ? rd.rows() : rd.cols();
  auto add = [&](long long i, Eigen::ArrayXd x, Eigen::ArrayXd y) {
    if (flip) {
      x.reverseInPlace();
      y.reverseInPlace();
    }
    checkCurve(x, y, rd.file);
    // The suffix is the row or column number, or the pair number, of the curve.
    const QString name = src.name + QLatin1Char('_') + QString::number(i);
    const QString key = dataSetKey(name, src.folder, preset);
    out.data[key] = DataSet::curve(key, std::move(x), std::move(y));
    out.names << name;
    out.folders << src.folder;
  };
  // One x shared by every curve; each row (or column) from y's start to the last gives one y.
  if (type == ImportType::AllYRowsCols) {
    const Eigen::ArrayXd x = rd.run(p.x, p.rowX, p.colX);
    for (long long i = rows ? p.rowY : p.colY; i <= n; ++i)
      add(i, x, rows ? rd.rowRun(i, p.colY) : rd.colRun(i, p.rowY));
  } else {
    // Pair i uses row (or column) 2i-1 as x and 2i as y, counting pairs from x's start. With n =
    // 5, i runs to 3 and 2·3 > 5 throws; with n = 4 both pairs are whole.
    for (long long i = rows ? p.rowX : p.colX; i <= (n + 1) / 2; ++i) {
      if (2 * i > n)
        throw Error(QStringLiteral("The last pair of %1 has no y %2").arg(rd.file, rows ? QStringLiteral("row") : QStringLiteral("column")));
      add(i, rows ? rd.rowRun(2 * i - 1, p.colX) : rd.colRun(2 * i - 1, p.rowX),
          rows ? rd.rowRun(2 * i, p.colY) : rd.colRun(2 * i, p.rowY));
    }
  }
}

}  // namespace

// A byte-order mark at the start is skipped; unclosedQuote may be null when the caller does not
// need it.
TextTable parseDelimitedText(const QByteArray& bytes, Delimiter delimiter, bool* unclosedQuote) {
  const char delim = csv::delimiterChar(delimiter);
  const char* end = bytes.constData() + bytes.size();
  TextSink sink;
  bool unclosed = false;
  csv::splitCsv(csv::skipBom(bytes.constData(), end), end, delim, true, sink, unclosed);
  if (unclosedQuote) *unclosedQuote = unclosed;
  return std::move(sink.table);
}

// Blanks are trimmed from both ends, and any character at or above 0x80 makes the cell not a
// number before pyFloat is asked.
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

// Works in place: non-number cells go, then rows left empty, then every row whose length differs
// from the commonest. Row lengths 3, 3, 2 keep the two rows of 3 and report 1 dropped. A table
// with no number left throws.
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
  csv::delimiterChar(layout.delimiter);
  const bool xyz = layout.isXYZ();
  // Several curves per file only for the "All" import types outside the sample and XYZ mode.
  const bool all = mode != ReadMode::Single && !xyz && layout.importType != ImportType::Selected;
  // The z start positions are read for every layout but the "All" ones.
  const Positions pos = mode == ReadMode::Single ? samplePositions() : readPositions(layout, !all);

  std::vector<Source> sources;
  if (mode == ReadMode::Multiple) {
    QDir dir(path);
    if (!dir.exists()) throw Error(QStringLiteral("Cannot open the folder %1").arg(path));
    // The folder's own name, taken from the last part of the cleaned path.
    const QString folder = QFileInfo(QDir::cleanPath(path)).fileName();
    const QStringList entries =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString& e : entries)
      if (e.endsWith(ext, Qt::CaseSensitive)) sources.push_back({dir.filePath(e), e.chopped(4), folder});
  } else if (mode == ReadMode::Files) {
    const QFileInfo fi(path);
    const QString file = fi.fileName();
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    // The name loses only its last extension; the folder is the parent directory's name.
    sources.push_back({path, dot < 0 ? file : file.left(dot), fi.absoluteDir().dirName()});
  } else {
    sources.push_back({path, QStringLiteral("Sample Data"), QStringLiteral("Sample Data Location")});
  }

  ReadResult out;
  // Only non-sample reads look for a corner cell.
  const bool corner = mode != ReadMode::Single && hasCornerCell(pos, xyz);
  for (const Source& src : sources) {
    const QString file = fileNameOf(src.path);
    NumberTable nt = csv::readNumbers(src.path, layout.delimiter, csv::kPiece, corner, csv::kPartBytes);
    addWarnings(nt, file, out.warnings);
    if (all) {
      // The "All" types keep no table.
      allSets(Reading{nt.values, file}, pos, layout.importType, layout.flip, src, layout.presetName, out);
      continue;
    }
    const QString key = dataSetKey(src.name, src.folder, layout.presetName);
    // A copy is kept before the table's storage passes to oneSet.
    if (tables == Tables::Keep || mode == ReadMode::Single) out.tables.push_back(nt.values);
    // The preview uses only the table, so its fixed layout need not fit the file.
    out.data[key] = oneSet(std::move(nt.values), file, pos, xyz, layout.flip, mode != ReadMode::Single, key);
    out.names << src.name;
    out.folders << src.folder;
  }
  return out;
}

}  // namespace kv
