#include "state/column_csv.h"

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

void appendNumber(QByteArray& out, const Eigen::ArrayXd& a, Eigen::Index row) {
  if (row < a.size()) out += pyRepr(a[row]);
  else out += "nan";
}

}  // namespace

void writeColumnPairCsv(const QString& path, const std::vector<ColumnPair>& pairs,
                        std::optional<Eigen::Index> valueRows) {
  if (pairs.empty()) throw Error("no lines to export");
  Eigen::Index rows = 0;
  if (valueRows) {
    rows = *valueRows;
  } else {
    for (const auto& p : pairs) rows = std::max(rows, p.x.size());
  }
  rows = std::max<Eigen::Index>(rows, 100);
  for (const auto& p : pairs)
    if (p.x.size() > rows || p.y.size() > rows) throw Error("a line is longer than the table");

  QByteArray out;
  out.reserve(static_cast<qsizetype>((rows + 2) * static_cast<Eigen::Index>(pairs.size()) * 40));
  for (size_t i = 0; i < pairs.size(); ++i) {
    if (i) out += ',';
    appendCell(out, pairs[i].title ? *pairs[i].title : QStringLiteral("nan"));
    out += ',';
  }
  out += '\n';
  for (size_t i = 0; i < pairs.size(); ++i) {
    if (i) out += ',';
    appendCell(out, pairs[i].xLabel);
    out += ',';
    appendCell(out, pairs[i].yLabel);
  }
  out += '\n';
  for (Eigen::Index r = 0; r < rows; ++r) {
    for (size_t i = 0; i < pairs.size(); ++i) {
      if (i) out += ',';
      appendNumber(out, pairs[i].x, r);
      out += ',';
      appendNumber(out, pairs[i].y, r);
    }
    out += '\n';
  }

  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size() || !f.commit())
    throw Error(QStringLiteral("cannot write %1: %2").arg(path, f.errorString()));
}

}  // namespace kv
