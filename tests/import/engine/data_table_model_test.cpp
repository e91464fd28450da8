/*
 * Checks that kv::dataTableModel shows a 2×3 array as text: each number in its shortest form, no
 * value for other roles or out-of-range cells.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "import/data_table_model.h"

TEST(DataTableModel, ShowsCellsAsShortestText) {
  kv::RowMajorArray t(2, 3);
  // Values fill row by row: the first three are row 0, so NAN lands at (0, 2) and -0.0 at (1, 2).
  t << 400.0, 1.5, NAN, 1e-05, 2.5e16, -0.0;
  kv::dataTableModel m(t);
  EXPECT_EQ(m.rowCount(), 2);
  EXPECT_EQ(m.columnCount(), 3);
  const char* expected[2][3] = {{"400.0", "1.5", "nan"}, {"1e-05", "2.5e+16", "-0.0"}};
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(m.data(m.index(r, c)).toString(), expected[r][c]);
  EXPECT_FALSE(m.data(m.index(0, 0), Qt::EditRole).isValid());
  EXPECT_FALSE(m.data(m.index(5, 0)).isValid());
  EXPECT_FALSE(m.headerData(0, Qt::Horizontal, Qt::DecorationRole).isValid());
}
