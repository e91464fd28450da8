#pragma once
// Raw camera frames and the one-dimensional profiles the image tool measures from them.
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include <Eigen/Core>
#include <QString>

#include "common/errors.h"
#include "common/side_by_side.h"

namespace kv::mtf {

using Frame = Eigen::Array<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

// frame_<n>.bin: width and height as unsigned 16-bit little-endian, then the pixels row by row.
// The counts stay 16-bit until a stage needs them as numbers.
struct RawFrame {
  Eigen::Index width = 0, height = 0;
  std::vector<std::uint16_t> pixels;  // row by row
  const std::uint16_t* row(Eigen::Index r) const { return pixels.data() + r * width; }
};

// Reads into `into`, reusing its buffer. Throws kv::Error when the file is missing, unreadable
// or of another size than its header says.
void readRawFrame(const QString& path, RawFrame& into);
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

// The region of interest in frame pixels: rows r0..r1 - 1 and columns c0..c1 - 1, counted from 0.
// Every path (projection, line profile, image, cursors) takes the same pixels.
struct Region {
  Eigen::Index r0 = 0, r1 = 0, c0 = 0, c1 = 0;
  Eigen::Index rows() const { return r1 - r0; }
  Eigen::Index cols() const { return c1 - c0; }
  bool empty() const { return rows() <= 0 || cols() <= 0; }
};
// Bounds truncated toward zero, then clipped to a frame of h rows and w columns; a maximum at or
// below its minimum selects nothing.
Region regionOf(const CookSettings& s, Eigen::Index h, Eigen::Index w);

// The pixel under a position of the image (pixel c covers c to c + 1): its index, or -1 outside 0..n - 1.
Eigen::Index pixelAt(double position, Eigen::Index n);

// The corrected value of one pixel: (count - dark), divided by the colour gain tile when asked.
// The tile covers whole 2 x 2 cells only, so the gains need an even width and height.
inline double correctedValue(std::uint16_t count, Eigen::Index r, Eigen::Index c, const CookSettings& s) {
  const double v = double(count) - s.dark;
  if (!s.rgbMode) return v;
  const double g = (r & 1) ? ((c & 1) ? s.g2 : s.r) : ((c & 1) ? s.b : s.g1);
  return v / g;
}
// Throws when the gain tile does not fit the frame.
void checkGainTile(Eigen::Index h, Eigen::Index w, const CookSettings& s);
// The whole frame corrected, as doubles.
Frame correctFrame(const RawFrame& raw, const CookSettings& s);

// Pixel values of the frame a stage reads: a raw frame corrected on the fly, or the mean of the
// corrected frames summed so far.
class FrameSource {
 public:
  FrameSource(const RawFrame& raw, const CookSettings& s) : raw_(&raw), s_(&s), h_(raw.height), w_(raw.width) {}
  FrameSource(const Frame& sum, double count) : sum_(&sum), scale_(1.0 / count), h_(sum.rows()), w_(sum.cols()) {}
  Eigen::Index rows() const { return h_; }
  Eigen::Index cols() const { return w_; }
  double at(Eigen::Index r, Eigen::Index c) const {
    return raw_ ? correctedValue(raw_->row(r)[c], r, c, *s_) : (*sum_)(r, c) * scale_;
  }
  // n values of row r from column c0 on.
  void row(Eigen::Index r, Eigen::Index c0, Eigen::Index n, double* out) const;
  // Smallest and largest value of the region, NaN ignored (NaN when there is none).
  std::pair<double, double> range(const Region& g) const;

 private:
  const RawFrame* raw_ = nullptr;
  const CookSettings* s_ = nullptr;
  const Frame* sum_ = nullptr;
  double scale_ = 1;
  Eigen::Index h_ = 0, w_ = 0;
};

// Resampling of ascending distances x on a grid of step 1/nbin, or of the largest gap when nbin
// is 0; each grid point takes the intensity of the nearest sample.
std::pair<Eigen::ArrayXd, Eigen::ArrayXd> dataRegularizer(const Eigen::ArrayXd& x, const Eigen::ArrayXd& y,
                                                         double nbin = 0);

// The most samples a profile of the edge projection may hold: smoothing and drawing cost grow
// with them, and a streamed frame of a whole 2048 x 1536 frame must stay well within a tenth of a
// second (mtf_smoothing_bench measures the largest setting taken). cookFrame refuses a longer
// profile before building it.
inline constexpr Eigen::Index kMaxProfileSamples = Eigen::Index(1) << 18;

// Working memory of the edge projection, kept from frame to frame.
struct ProjectionBuffers {
  // An array the projection writes in full before reading it: grown (or given back when far too
  // large) only when a frame's size changes, never filled on its own.
  template <class T>
  struct Scratch {
    std::unique_ptr<T[]> data;
    size_t size = 0;
    T* hold(size_t n) {
      if (n > size || n < size / 4) {
        data.reset();  // the old array goes before the new one comes
        data = std::make_unique_for_overwrite<T[]>(n);
        size = n;
        adviseHugePages(data.get(), n * sizeof(T));
      }
      return data.get();
    }
  };
  struct Cell {
    double loD, loV, hiD, hiV;  // nearest samples at the cell's two ends, smallest intensity on ties
  };
  struct Pair {
    double d, v;
  };
  Scratch<Cell> cells;
  Scratch<Pair> pairs;
  std::vector<std::vector<double>> rows;  // one row of pixel values per thread
  // The largest gap last found and what it depends on (the region's size and the normal), so
  // that frames of one region and angle search for it once.
  struct Gap {
    Eigen::Index rows = -1, cols = -1;
    double sa = 0, ca = 0, step = 0;
  } gap;
};

// The profile of a frame (distances in micrometres, intensities) into reused arrays.
struct Profile {
  Eigen::ArrayXd distances;  // micrometres
  Eigen::ArrayXd intensities;
};
// Edge projection or line profile of the region, then scaled by the pixel size and reversed
// when asked. Throws kv::Error naming what the frame or the settings lack.
void cookFrame(const FrameSource& frame, const CookSettings& s, ProjectionBuffers& work, Profile& out);

// One row (alongRow) or column of the frame across the region, the row under yValue or the
// column under xValue; positions are the pixel indices. Throws when that row or column is
// outside the frame.
void lineProfile(const FrameSource& frame, const Region& g, const CookSettings& s, bool alongRow,
                 Eigen::ArrayXd& positions, Eigen::ArrayXd& values);

}  // namespace kv::mtf
