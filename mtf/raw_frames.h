#pragma once
// Raw camera frames and the one-dimensional profiles the image tool measures from them.
#include <cstdint>
#include <span>
#include <utility>

#include <Eigen/Core>
#include <QString>

#include "common/errors.h"

namespace kv::mtf {

using Frame = Eigen::Array<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

// Index of the element nearest v: smallest absolute difference, the lower index on ties, NaN
// elements ignored. Throws on an empty or all-NaN array.
Eigen::Index nearestIndex(std::span<const double> a, double v);
inline Eigen::Index nearestIndex(const Eigen::ArrayXd& a, double v) {
  return nearestIndex(std::span<const double>(a.data(), size_t(a.size())), v);
}

// A slice [start, stop) of a sequence of length n with the indexing rules of the frame tool's
// region bounds: negative ends count from the end, both ends are clipped, and a stop before the
// start selects nothing. Returns (first, count).
std::pair<Eigen::Index, Eigen::Index> sliceRange(long long start, long long stop, Eigen::Index n);

// frame_<n>.bin: width and height as unsigned 16-bit little-endian, then the pixels row by row.
// Throws kv::Error when the file is missing, unreadable or of another size than its header says.
Frame readRawFrame(const QString& path);
QString framePath(const QString& folder, long long n);

struct CookSettings {
  double dark = 0;
  double g1 = 1, b = 1, r = 1, g2 = 1;
  bool rgbMode = false;
  // Region bounds as the fields hold them; truncated toward zero when used.
  double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  bool edgeProjection = true;
  double angleDeg = 0;
  bool uniformLargestGap = false;
  bool uniformBins = false;
  double nbin = 0;
  bool rowProfile = true;  // the line profile follows a row ("y slider"), else a column
  double xValue = 0, yValue = 0;
  bool reverse = false;
  double pixelSize = 1;  // micrometres per pixel
};

struct CookedFrame {
  Eigen::ArrayXd intensities;
  Eigen::ArrayXd distances;  // micrometres
  Frame frame;               // corrected: (pixel - dark), divided by the gain tile when asked
  Eigen::ArrayXd rows;       // 0..H
  Eigen::ArrayXd cols;       // 0..W
};

// Dark value and colour gain tile applied to a raw frame. The tile covers whole 2 x 2 cells
// only, so the gains need an even width and height.
Frame correctFrame(const Frame& raw, const CookSettings& s);
// Resampling of ascending distances x on a grid of step 1/nbin, or of the largest gap when nbin
// is 0; each grid point takes the intensity of the nearest sample.
std::pair<Eigen::ArrayXd, Eigen::ArrayXd> dataRegularizer(const Eigen::ArrayXd& x, const Eigen::ArrayXd& y,
                                                         double nbin = 0);
CookedFrame cookFrame(const Frame& raw, const CookSettings& s);
CookedFrame cookData(const QString& sourceFile, const CookSettings& s);

// The row (or column) of the frame nearest `value` over the region read from 1, with the index
// list's matching slice as positions: the line profiles of the streaming display.
std::pair<Eigen::ArrayXd, Eigen::ArrayXd> lineProfile(const Frame& frame, const Eigen::ArrayXd& rows,
                                                     const Eigen::ArrayXd& cols, const CookSettings& s,
                                                     bool alongRow);

}  // namespace kv::mtf
