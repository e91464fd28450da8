#pragma once
// One imported curve or map, its key, and a workspace's dictionary of them.
#include <Eigen/Core>
#include <QString>
#include <QStringList>

#include "common/ordered_map.h"

namespace kv {

using RowMajorArray = Eigen::Array<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

// The field names are stored with the tab state: `a` key; `x`, `y` of a curve; `t` (x axis),
// `w` (y axis) and `d` (rows follow `w`, columns follow `t`) of a map.
struct DataSet {
  enum class Shape { XY, XYZ };
  Shape shape = Shape::XY;
  QString a;
  Eigen::ArrayXd x, y;
  Eigen::ArrayXd t, w;
  RowMajorArray d;

  bool isMap() const { return shape == Shape::XYZ; }
  static DataSet curve(QString key, Eigen::ArrayXd x, Eigen::ArrayXd y) {
    DataSet s;
    s.a = std::move(key);
    s.x = std::move(x);
    s.y = std::move(y);
    return s;
  }
  static DataSet map(QString key, Eigen::ArrayXd t, Eigen::ArrayXd w, RowMajorArray d) {
    DataSet s;
    s.shape = Shape::XYZ;
    s.a = std::move(key);
    s.t = std::move(t);
    s.w = std::move(w);
    s.d = std::move(d);
    return s;
  }
};

using DataDict = QOrderedMap<DataSet>;

inline const QString kKeyJoiner = QStringLiteral("     /");
// A source entry is its path, this separator and the preset name shown when it was made; tab
// state and project files keep entries as these texts, so it never changes.
inline const QString kSourceSeparator = QStringLiteral("   -Import preset:");

inline QString dataSetKey(const QString& name, const QString& folder, const QString& preset) {
  return name + kKeyJoiner + folder + kKeyJoiner + preset;
}
inline QStringList splitDataSetKey(const QString& key) { return key.split(kKeyJoiner); }
// The import preset a data set was read with; empty for a key without joiner (an XY+Z group).
inline QString presetOfKey(const QString& key) {
  const qsizetype at = key.lastIndexOf(kKeyJoiner);
  return at < 0 ? QString() : key.mid(at + kKeyJoiner.size());
}

// Add's rule: a present key takes the new data set in its old place, new keys are appended.
inline void mergeDataDict(DataDict& into, const DataDict& from) {
  for (const auto& [key, set] : from) into[key] = set;
}

}  // namespace kv
