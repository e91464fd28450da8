#pragma once
// The range fields' texts from one data set: the map's axes t and w in XYZ mode ("%.1e"), the
// curve's x and y in XY mode ("%.2e"); NaN values ignored, rounded outward so no data is cut off.
// An axis stored from high to low fills its fields in that order (min field = first value).
#include <QString>

#include "import/data_set.h"

namespace kv {

struct RangeTexts {
  QString xmin, xmax, ymin, ymax;
};

RangeTexts rangeTexts(const DataSet& set, bool xyzMode);

}  // namespace kv
