#pragma once
// The column-pair CSV layout every exported table uses: two columns per curve, the curve's
// title in row 0, its axis labels in row 1, its values from row 2, "nan" where nothing stands.
#include <optional>
#include <span>
#include <vector>

#include <Eigen/Core>
#include <QString>

#include "common/errors.h"

namespace kv {

struct ColumnPair {
  std::optional<QString> title;  // "nan" when absent
  QString xLabel, yLabel;
  Eigen::ArrayXd x, y;
};

// The same pair over values held elsewhere, for large tables that should not be copied.
struct ColumnPairView {
  std::optional<QString> title;
  QString xLabel, yLabel;
  std::span<const double> x, y;
};

// Writes at least 100 value rows, or `valueRows` when larger; without it the table is sized
// by the longest x. Cells holding a comma, a double quote or a line break are quoted.
// Throws kv::Error when there is nothing to write, a pair is longer than the table, or the
// file cannot be written. The file is replaced as a whole: a table that cannot be written, or
// whose writing fails part-way (a full disk), leaves the old file as it was.
void writeColumnPairCsv(const QString& path, const std::vector<ColumnPair>& pairs,
                        std::optional<Eigen::Index> valueRows = std::nullopt);
void writeColumnPairViews(const QString& path, const std::vector<ColumnPairView>& pairs,
                          std::optional<Eigen::Index> valueRows = std::nullopt);

}  // namespace kv
