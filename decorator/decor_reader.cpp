#include "decorator/decor_reader.h"

#include <algorithm>
#include <cmath>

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

double cellNumber(const QString& cell) {
  const std::optional<double> v = pyFloat(cell);
  if (!v) throw Error(QStringLiteral("The cell \"%1\" is not a number").arg(cell));
  return *v;
}

// Column col (from 1) over rows firstRow..N (from 1), both ends included.
Eigen::ArrayXd columnOf(const TextTable& t, int col, int firstRow) {
  const int n = static_cast<int>(t.size());
  const int w = static_cast<int>(t.first().size());
  if (col > w || firstRow > n)
    throw Error(QStringLiteral("Column %1 from row %2 lies outside the table of %3 rows and %4 columns")
                    .arg(col)
                    .arg(firstRow)
                    .arg(n)
                    .arg(w));
  Eigen::ArrayXd out(n - firstRow + 1);
  for (int r = firstRow; r <= n; ++r) out[r - firstRow] = cellNumber(t[r - 1][col - 1]);
  return out;
}

// Row row (from 1) over cells firstCol..W (from 1), both ends included.
Eigen::ArrayXd rowOf(const TextTable& t, int row, int firstCol) {
  const int n = static_cast<int>(t.size());
  const int w = static_cast<int>(t.first().size());
  if (row > n || firstCol > w)
    throw Error(QStringLiteral("Row %1 from column %2 lies outside the table of %3 rows and %4 columns")
                    .arg(row)
                    .arg(firstCol)
                    .arg(n)
                    .arg(w));
  Eigen::ArrayXd out(w - firstCol + 1);
  for (int c = firstCol; c <= w; ++c) out[c - firstCol] = cellNumber(t[row - 1][c - 1]);
  return out;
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

DecorDataSet decorDataSetOf(const ImportLayout& l, TextTable rows, const QString& key) {
  if (rows.size() < 2) throw Error(QStringLiteral("%1 has fewer than two rows").arg(key));
  DecorDataSet s;
  s.a = key;
  s.plotTitles = rows[0];
  s.xyLabels = rows[1];
  const int curves = static_cast<int>(s.plotTitles.size() / 2);

  nonfloatRemover(rows);
  const int rowX = startField(l.rowXst, "x start row");
  const int colX = startField(l.colXst, "x start column");
  const int rowY = startField(l.rowYst, "y start row");
  const int colY = startField(l.colYst, "y start column");
  const double scale = numberField(l.coefx, "scale");

  for (int k = 0; k < curves; ++k) {
    const int cX = colX + 2 * k, cY = colY + 2 * k;
    Eigen::ArrayXd x, y;
    const bool xTaken = l.xOrient == Orient::Col || l.xOrient == Orient::Row;
    const bool yTaken = l.yOrient == Orient::Col || l.yOrient == Orient::Row;
    if (xTaken) x = l.xOrient == Orient::Col ? columnOf(rows, cX, rowX) : rowOf(rows, rowX, cX);
    if (yTaken) y = l.yOrient == Orient::Col ? columnOf(rows, cY, rowY) : rowOf(rows, rowY, cY);
    if (!xTaken && yTaken && l.xOrient == Orient::None && l.xRule == QLatin1String("y-row/col")) {
      x = counts(y.size(), scale);
    } else if (xTaken && !yTaken && l.yOrient == Orient::None && l.yRule == QLatin1String("x-row/col")) {
      y = counts(x.size(), scale);
    } else if (!xTaken || !yTaken) {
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
    TextTable rows;
    try {
      rows = parseDelimitedText(fileBytes(dir.filePath(e)), l.delimiter);
    } catch (...) {
      // An unreadable file is logged and goes on without rows, which then stops the folder.
      genLogforException();
    }
    const QString key = decorKey(name, folderName);
    out.data[key] = decorDataSetOf(l, std::move(rows), key);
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
