#pragma once
// The background the plot action subtracts, as the formulas area's widgets give it.
#include <QString>
#include <QStringList>

namespace kv {

struct backgroundChoice {
  bool on = false;        // bgdataCb
  QStringList rows;       // bgdataList, paired with the curves by position
  QString customFormula;  // fdValue, for the "Custom" operator
};

}  // namespace kv
