#include "decorator/decor_reader.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "common/errors.h"
#include "common/exception_log.h"
#include "common/number_text.h"

namespace kv {

namespace {

// A start row, start column or scale as typed; start numbers are truncated toward zero.
double numberField(const QString& text, const char* what) {
  const std::optional<double> v = pyFloat(text);
  if (!v) throw Error(QStringLiteral("The %1 \"%2\" is not a number").arg(QLatin1String(what), text));
  return *v;
}

int startField(const QString& text, const char* what) {
  const double v = std::trunc(numberField(text, what));
  // Positions count from 1; anything else lies outside every table.
  if (!(v >= 1) || v > 1e9) throw Error(QStringLiteral("The %1 \"%2\" lies outside the table").arg(QLatin1String(what), text));
  return static_cast<int>(v);
}

// The numeric rows of a multi-curve file, read by position: every row below the titles and the
// labels, each cell a number or NaN (a cell that is no number); rows without any number go.
struct Cells {
  std::vector<std::vector<double>> value;
  std::vector<std::vector<bool>> number;
  int width = 0;  // cells of the widest row
  int rows() const { return static_cast<int>(value.size()); }
  bool isNumber(int row, int col) const {  // both from 0; cells beyond a row's end are none
    return row >= 0 && row < rows() && col >= 0 && col < static_cast<int>(number[size_t(row)].size()) &&
           number[size_t(row)][size_t(col)];
  }
  double at(int row, int col) const { return isNumber(row, col) ? value[size_t(row)][size_t(col)] : NAN; }
};

Cells cellsOf(const TextTable& rows) {
  Cells c;
  for (qsizetype r = 2; r < rows.size(); ++r) {
    std::vector<double> v;
    std::vector<bool> isNum;
    bool any = false;
    for (const QString& cell : rows[r]) {
      const std::optional<double> d = pyFloat(cell);
      v.push_back(d ? *d : NAN);
      isNum.push_back(d.has_value());
      any = any || d.has_value();
    }
    if (!any) continue;
    c.width = std::max(c.width, static_cast<int>(v.size()));
    c.value.push_back(std::move(v));
    c.number.push_back(std::move(isNum));
  }
  return c;
}

// Where an axis of a curve lies: a column from a start row down, or a row from a start cell
// across (all counted from 1).
struct Axis {
  bool column = true;
  int line = 1;   // the column, or the row
  int first = 1;  // the first row, or the first cell
  int length(const Cells& c) const { return (column ? c.rows() : c.width) - first + 1; }
  bool isNumber(const Cells& c, int i) const {  // i from 0 along the axis
    return column ? c.isNumber(first - 1 + i, line - 1) : c.isNumber(line - 1, first - 1 + i);
  }
  double at(const Cells& c, int i) const { return column ? c.at(first - 1 + i, line - 1) : c.at(line - 1, first - 1 + i); }
};

void checkAxis(const Cells& c, const Axis& a) {
  if (a.column ? (a.line > c.width || a.first > c.rows()) : (a.line > c.rows() || a.first > c.width))
    throw Error(QStringLiteral("%1 %2 from %3 %4 lies outside the table of %5 rows and %6 columns")
                    .arg(a.column ? QStringLiteral("Column") : QStringLiteral("Row"))
                    .arg(a.line)
                    .arg(a.column ? QStringLiteral("row") : QStringLiteral("cell"))
                    .arg(a.first)
                    .arg(c.rows())
                    .arg(c.width));
}

Eigen::ArrayXd valuesAt(const Cells& c, const Axis& a, const std::vector<int>& idx) {
  Eigen::ArrayXd out(static_cast<Eigen::Index>(idx.size()));
  for (size_t k = 0; k < idx.size(); ++k) out[Eigen::Index(k)] = a.at(c, idx[k]);
  return out;
}

// An axis alone (its partner generated, or running the other way) keeps the stretch from its
// first number to its last: the empty cells that pad a shorter curve go.
Eigen::ArrayXd aloneOf(const Cells& c, const Axis& a) {
  int lo = 0, hi = a.length(c) - 1;
  while (lo <= hi && !a.isNumber(c, lo)) ++lo;
  while (hi >= lo && !a.isNumber(c, hi)) --hi;
  std::vector<int> idx;
  for (int i = lo; i <= hi; ++i) idx.push_back(i);
  return valuesAt(c, a, idx);
}

// Two axes that run the same way pair their cells place by place (the same row of two columns,
// the same cell of two rows), each from its own start: a place where neither holds a number is
// left out, so each curve keeps its own length; a cell that is no number is NaN.
std::pair<Eigen::ArrayXd, Eigen::ArrayXd> pairOf(const Cells& c, const Axis& x, const Axis& y) {
  if (x.column != y.column) return {aloneOf(c, x), aloneOf(c, y)};
  const int from = std::min(x.first, y.first) - 1;
  const int to = std::max(x.first + x.length(c), y.first + y.length(c)) - 2;
  std::vector<int> xi, yi;
  for (int p = from; p <= to; ++p) {
    const int i = p - (x.first - 1), j = p - (y.first - 1);
    const bool xIn = i >= 0 && i < x.length(c), yIn = j >= 0 && j < y.length(c);
    if (!(xIn && x.isNumber(c, i)) && !(yIn && y.isNumber(c, j))) continue;
    if (xIn) xi.push_back(i);
    if (yIn) yi.push_back(j);
  }
  return {valuesAt(c, x, xi), valuesAt(c, y, yi)};
}

Eigen::ArrayXd counts(Eigen::Index n, double scale) {
  return Eigen::ArrayXd::LinSpaced(n, 1.0, static_cast<double>(n)) * scale;
}

QByteArray fileBytes(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) throw Error(QStringLiteral("Cannot open the file %1").arg(path));
  return f.readAll();
}

}  // namespace

QStringList DecorDataSet::curveTitles() const {
  QStringList out;
  for (qsizetype i = 0; i + 1 < plotTitles.size(); i += 2) out << plotTitles[i];
  return out;
}

QString decorKey(const QString& fileName, const QString& folderName) { return fileName + kKeyJoiner + folderName; }

bool isDecorExtension(const QString& extension) {
  return extension == QLatin1String(".csv") || extension == QLatin1String(".txt") ||
         extension == QLatin1String(".dat");
}

DecorDataSet decorDataSetOf(const ImportLayout& l, const TextTable& rows, const QString& key) {
  if (rows.size() < 2) throw Error(QStringLiteral("%1 has fewer than two rows").arg(key));
  DecorDataSet s;
  s.a = key;
  s.plotTitles = rows[0];
  s.xyLabels = rows[1];
  const int curves = static_cast<int>(s.plotTitles.size() / 2);

  const Cells cells = cellsOf(rows);
  if (cells.rows() == 0) throw Error(QStringLiteral("%1 holds no number below its titles and labels").arg(key));
  const int rowX = startField(l.rowXst, "x start row");
  const int colX = startField(l.colXst, "x start column");
  const int rowY = startField(l.rowYst, "y start row");
  const int colY = startField(l.colYst, "y start column");
  const double scale = numberField(l.coefx, "scale");

  for (int k = 0; k < curves; ++k) {
    const int cX = colX + 2 * k, cY = colY + 2 * k;
    const bool xTaken = l.xOrient == Orient::Col || l.xOrient == Orient::Row;
    const bool yTaken = l.yOrient == Orient::Col || l.yOrient == Orient::Row;
    const Axis ax = l.xOrient == Orient::Col ? Axis{true, cX, rowX} : Axis{false, rowX, cX};
    const Axis ay = l.yOrient == Orient::Col ? Axis{true, cY, rowY} : Axis{false, rowY, cY};
    if (xTaken) checkAxis(cells, ax);
    if (yTaken) checkAxis(cells, ay);
    Eigen::ArrayXd x, y;
    if (xTaken && yTaken) {
      std::tie(x, y) = pairOf(cells, ax, ay);
    } else if (!xTaken && yTaken && l.xOrient == Orient::None && l.xRule == QLatin1String("y-row/col")) {
      y = aloneOf(cells, ay);
      x = counts(y.size(), scale);
    } else if (xTaken && !yTaken && l.yOrient == Orient::None && l.yRule == QLatin1String("x-row/col")) {
      x = aloneOf(cells, ax);
      y = counts(x.size(), scale);
    } else {
      throw Error(QStringLiteral("No values for the generated axis of %1").arg(key));
    }
    if (l.flip) {
      x.reverseInPlace();
      y.reverseInPlace();
    }
    s.xAll.push_back(std::move(x));
    s.yAll.push_back(std::move(y));
  }
  return s;
}

DecorReadResult xyDecDataGenerator(const ImportLayout& l, const QString& folder) {
  if (!isDecorExtension(l.extension))
    throw Error(QStringLiteral("Multi-curve files are read as .csv, .txt or .dat, not \"%1\"").arg(l.extension));
  if (l.delimiter == Delimiter::Other) throw Error("Choose a delimiter: \",\", \"space\" or \"tab\"");
  // The layout fields stop the whole folder before any file is read.
  startField(l.rowXst, "x start row");
  startField(l.colXst, "x start column");
  startField(l.rowYst, "y start row");
  startField(l.colYst, "y start column");
  numberField(l.coefx, "scale");

  QDir dir(folder);
  if (!dir.exists()) throw Error(QStringLiteral("Cannot open the folder %1").arg(folder));
  const QString folderName = QFileInfo(QDir::cleanPath(dir.absolutePath())).fileName();
  const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);

  DecorReadResult out;
  for (const QString& e : entries) {
    if (!e.endsWith(l.extension, Qt::CaseSensitive)) continue;
    const QString name = e.chopped(4);
    const QString key = decorKey(name, folderName);
    try {
      out.data[key] = decorDataSetOf(l, parseDelimitedText(fileBytes(dir.filePath(e)), l.delimiter), key);
    } catch (const std::exception&) {
      // A file that cannot be read or laid out is left out; the others are read.
      genLogforException();
      out.skipped << e;
      continue;
    }
    out.names << name;
    out.folders << folderName;
  }
  return out;
}

QStringList sortedDecorKeys(const DecorDict& data) {
  QStringList keys;
  for (const auto& [k, v] : data) keys << k;
  // Character codes, as a plain string compare gives (capitals before small letters).
  std::sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) { return a.compare(b) < 0; });
  return keys;
}

}  // namespace kv
