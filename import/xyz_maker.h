#pragma once
// Stacking a series of XY data sets into one map, one column per member at its group value.
#include <vector>

#include <QString>

#include "import/data_set.h"

namespace kv {

struct GroupStack {
  DataSet map;
  bool xDiffer = false;  // members' x values differ where they overlap: "Members have different x values"
};

// members[i] is stacked at values[i]; only the first values.size() members take part. Columns
// follow the values in ascending order (equal values keep member order); row r of a column is the
// member's r-th sample; w comes from the first longest member; missing samples are NaN.
// Throws kv::Error for no values, more values than members, or a member without x values.
GroupStack stackGroup(const QString& name, const std::vector<const DataSet*>& members, const std::vector<double>& values);

}  // namespace kv
