#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "common/nearest_index.h"
#include "mtf/frame_analysis.h"
#include "mtf/mtf_math.h"
#include "mtf/raw_frames.h"
#include "tests/mtf/synthetic_frames.h"

namespace kv::mtf {
namespace {

QByteArray frameBytes(int w, int h, const std::vector<unsigned>& px) {
  QByteArray b;
  auto put = [&b](unsigned v) {
    b.append(char(v & 0xff));
    b.append(char((v >> 8) & 0xff));
  };
  put(unsigned(w));
  put(unsigned(h));
  for (unsigned v : px) put(v);
  return b;
}

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
  const QString path = dir.filePath(name);
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
  return path;
}

RawFrame rawOf(int h, int w, const std::vector<unsigned>& v) {
  RawFrame f;
  f.width = w;
  f.height = h;
  for (unsigned x : v) f.pixels.push_back(std::uint16_t(x));
  return f;
}

std::vector<double> vec(const Eigen::ArrayXd& a) { return {a.data(), a.data() + a.size()}; }

Profile cooked(const RawFrame& f, const CookSettings& s) {
  ProjectionBuffers work;
  Profile p;
  cookFrame(FrameSource(f, s), s, work, p);
  return p;
}

TEST(RawFrames, ReadsLittleEndianRowsAndAppliesDarkAndGains) {
  QTemporaryDir dir;
  // 4 x 2 with 1..8 row by row, and one value above 255 to check the byte order.
  RawFrame raw;
  readRawFrame(writeFile(dir, "frame_1.bin", frameBytes(4, 2, {1, 2, 3, 4, 5, 6, 7, 8})), raw);
  ASSERT_EQ(raw.height, 2);
  ASSERT_EQ(raw.width, 4);
  RawFrame big;
  readRawFrame(writeFile(dir, "big.bin", frameBytes(2, 1, {258, 65535})), big);
  EXPECT_EQ(big.pixels, (std::vector<std::uint16_t>{258, 65535}));

  CookSettings s;
  s.dark = 1;
  const Frame dark = correctFrame(raw, s);
  EXPECT_EQ(vec(dark.row(0).transpose()), (std::vector<double>{0, 1, 2, 3}));
  EXPECT_EQ(vec(dark.row(1).transpose()), (std::vector<double>{4, 5, 6, 7}));

  s.rgbMode = true;
  s.g1 = 1, s.b = 2, s.r = 4, s.g2 = 8;
  const Frame gained = correctFrame(raw, s);
  EXPECT_EQ(vec(gained.row(0).transpose()), (std::vector<double>{0, 0.5, 2, 1.5}));
  EXPECT_EQ(vec(gained.row(1).transpose()), (std::vector<double>{1, 0.625, 1.5, 0.875}));
  // The stages read the same values from the 16-bit frame, row by row and one by one.
  const FrameSource src(raw, s);
  std::vector<double> row(4);
  src.row(1, 0, 4, row.data());
  EXPECT_EQ(row, (std::vector<double>{1, 0.625, 1.5, 0.875}));
  EXPECT_EQ(src.at(0, 1), 0.5);
  EXPECT_EQ(src.range(Region{0, 2, 0, 4}), std::make_pair(0.0, 2.0));
  EXPECT_EQ(src.range(Region{1, 2, 1, 4}), std::make_pair(0.625, 1.5));  // a region from odd pixels
  EXPECT_EQ(src.range(Region{0, 1, 1, 2}), std::make_pair(0.5, 0.5));

  // Values below the dark value stay negative.
  s.rgbMode = false;
  s.dark = 10;
  EXPECT_EQ(correctFrame(raw, s)(0, 0), -9);
}

TEST(RawFrames, RefusesFilesAndFramesThatDoNotFit) {
  QTemporaryDir dir;
  RawFrame f;
  EXPECT_THROW(readRawFrame(dir.filePath("frame_9.bin"), f), Error);
  EXPECT_THROW(readRawFrame(writeFile(dir, "short.bin", frameBytes(3, 3, {1, 2, 3})), f), Error);
  QByteArray longer = frameBytes(2, 2, {1, 2, 3, 4});
  longer.append(char(0));
  EXPECT_THROW(readRawFrame(writeFile(dir, "long.bin", longer), f), Error);
  EXPECT_THROW(readRawFrame(writeFile(dir, "none.bin", QByteArray("\x01", 1)), f), Error);
  EXPECT_EQ(framePath("/a/F", 12), QStringLiteral("/a/F/frame_12.bin"));

  CookSettings s;
  s.rgbMode = true;
  s.xmax = s.ymax = 5;
  EXPECT_THROW(correctFrame(rawOf(2, 3, {1, 1, 1, 1, 1, 1}), s), Error);  // odd width
  EXPECT_THROW(correctFrame(rawOf(3, 2, {1, 1, 1, 1, 1, 1}), s), Error);  // odd height
  s.rgbMode = false;
  EXPECT_NO_THROW(correctFrame(rawOf(3, 3, std::vector<unsigned>(9, 1)), s));
  EXPECT_THROW(cooked(rawOf(1, 4, {1, 1, 1, 1}), s), Error);  // one row
}

// One region for every path: 0-based, the maximum excluded, clipped to the frame, never wrapping.
TEST(Region, BoundsAreZeroBasedClippedAndNeverWrap) {
  struct Case {
    double xmin, xmax, ymin, ymax;
    Region expect;  // r0, r1, c0, c1 of a frame of 48 rows and 64 columns
  };
  const Case cases[] = {
      {0, 64, 0, 48, {0, 48, 0, 64}},     // the Min and Max buttons: the whole frame
      {1, 64, 1, 48, {1, 48, 1, 64}},
      {10, 74, 5, 60, {5, 48, 10, 64}},   // beyond the frame: clipped
      {-5, 3, -1, 2, {0, 2, 0, 3}},       // below 0: clipped, not counted from the end
      {2.9, 7.99, 0, 48, {0, 48, 2, 7}},  // truncated toward zero
      {30, 20, 0, 48, {0, 48, 30, 30}},   // maximum below minimum: nothing
      {70, 80, 0, 48, {0, 48, 64, 64}},
  };
  for (const Case& k : cases) {
    CookSettings s;
    s.xmin = k.xmin, s.xmax = k.xmax, s.ymin = k.ymin, s.ymax = k.ymax;
    const Region g = regionOf(s, 48, 64);
    EXPECT_EQ(std::vector<Eigen::Index>({g.r0, g.r1, g.c0, g.c1}),
              std::vector<Eigen::Index>({k.expect.r0, k.expect.r1, k.expect.c0, k.expect.c1}))
        << k.xmin << " " << k.xmax << " " << k.ymin << " " << k.ymax;
  }
  // The pixel under a cursor position: pixel c spans c to c + 1.
  struct At {
    double x;
    Eigen::Index pixel;
  };
  for (const At a : {At{0, 0}, At{2.5, 2}, At{2.99, 2}, At{3.0, 3}, At{63.9, 63}, At{64, -1}, At{-0.1, -1}, At{NAN, -1}})
    EXPECT_EQ(pixelAt(a.x, 64), a.pixel) << a.x;
}

// A 3 x 2 frame (3 columns, 2 rows) whose columns hold {5, 1}, {7, 3}, {9, 2}.
CookSettings edgeSettings() {
  CookSettings s;
  s.xmin = 0, s.xmax = 3, s.ymin = 0, s.ymax = 2;
  s.edgeProjection = true;
  s.angleDeg = 0;
  s.pixelSize = 1;
  return s;
}
const RawFrame kEdgeFrame = rawOf(2, 3, {5, 7, 9, 1, 3, 2});

TEST(EdgeProjection, AngleZeroSortsEachColumnAndLargestGapTakesItsSmallest) {
  CookSettings s = edgeSettings();
  Profile c = cooked(kEdgeFrame, s);
  EXPECT_EQ(vec(c.distances), (std::vector<double>{0, 0, 1, 1, 2, 2}));
  EXPECT_EQ(vec(c.intensities), (std::vector<double>{1, 5, 3, 7, 2, 9}));

  struct Case {
    bool gap, bins;
    double nbin;
  };
  // Largest gap; both boxes (largest gap wins); bins with nbin 0 (largest gap again).
  for (const Case k : {Case{true, false, 4}, Case{true, true, 4}, Case{false, true, 0}}) {
    s.uniformLargestGap = k.gap;
    s.uniformBins = k.bins;
    s.nbin = k.nbin;
    s.pixelSize = 2;  // the grid is built in pixels, then scaled
    c = cooked(kEdgeFrame, s);
    EXPECT_EQ(vec(c.distances), (std::vector<double>{0, 2}));
    EXPECT_EQ(vec(c.intensities), (std::vector<double>{1, 3}));
  }
  s.uniformLargestGap = false;
  s.nbin = 2;  // step 1/2: the point halfway takes the lower sample
  s.pixelSize = 1;
  c = cooked(kEdgeFrame, s);
  EXPECT_EQ(vec(c.distances), (std::vector<double>{0, 0.5, 1, 1.5}));
  EXPECT_EQ(vec(c.intensities), (std::vector<double>{1, 1, 3, 3}));
}

TEST(EdgeProjection, RegionIsClippedAndMustHoldTwoRowsAndColumns) {
  CookSettings s = edgeSettings();
  s.xmin = 1;
  s.xmax = 3 + 10;
  EXPECT_EQ(vec(cooked(kEdgeFrame, s).intensities), (std::vector<double>{3, 7, 2, 9}));
  s.xmin = 2.9;  // truncated to 2: a single column
  EXPECT_THROW(cooked(kEdgeFrame, s), Error);
  s = edgeSettings();
  s.ymax = 1;
  EXPECT_THROW(cooked(kEdgeFrame, s), Error);
  s = edgeSettings();
  s.angleDeg = 90;  // the distance follows the rows
  const Profile c = cooked(kEdgeFrame, s);
  EXPECT_NEAR(c.distances[0], 0, 1e-12);
  EXPECT_NEAR(c.distances[5], 1, 1e-12);
  EXPECT_EQ(vec(c.intensities.head(3)), (std::vector<double>{5, 7, 9}));
}

// The projection is built without sorting, split over threads by bands of distance; it must give
// what sorting the (distance, intensity) pairs gives, and what resampling those does on a grid of
// 1/nbin or of the largest gap between them: ties, duplicates, empty bins and band edges included,
// on regions of one band up to many, square or a couple of pixels thin.
TEST(EdgeProjection, BinnedResamplingMatchesSortingThePairs) {
  struct Shape {
    int rows, cols;
  };
  ProjectionBuffers reused;  // kept across shapes, as a stream keeps it across frames
  for (const Shape shape : {Shape{15, 19}, Shape{90, 120}, Shape{2, 3000}, Shape{2500, 2}, Shape{3, 700}}) {
    std::mt19937 g(7);
    RawFrame f;
    f.height = shape.rows + 2;
    f.width = shape.cols + 4;
    for (int k = 0; k < f.width * f.height; ++k) f.pixels.push_back(std::uint16_t(g() % 50));  // many equal counts
    for (double angle : {0.0, 5.0, 45.0, 90.0, -30.0, 135.0, -120.0, 180.0, 36.87, 0.01, 89.99, -90.0}) {
      CookSettings s;
      s.xmin = 2, s.xmax = 2 + shape.cols, s.ymin = 1, s.ymax = 1 + shape.rows;
      s.angleDeg = angle;
      s.dark = 3;
      s.pixelSize = 1;
      std::vector<std::pair<double, double>> pairs;
      const double a = angle * std::numbers::pi / 180;
      for (int j = 0; j < shape.rows; ++j)
        for (int i = 0; i < shape.cols; ++i) {
          double d = std::sin(a) * double(j) + std::cos(a) * double(i);
          if (d == 0) d = 0;
          pairs.emplace_back(d, double(f.pixels[size_t((1 + j) * f.width + 2 + i)]) - 3);
        }
      std::sort(pairs.begin(), pairs.end());
      Eigen::ArrayXd d(Eigen::Index(pairs.size())), v(Eigen::Index(pairs.size()));
      for (size_t k = 0; k < pairs.size(); ++k) d[Eigen::Index(k)] = pairs[k].first, v[Eigen::Index(k)] = pairs[k].second;
      struct Resampling {
        bool gap, bins;
        double nbin;  // 0 with bins: the largest gap
      };
      for (const Resampling r : {Resampling{false, false, 0}, Resampling{true, false, 0}, Resampling{false, true, 0},
                                 Resampling{true, true, 7}, Resampling{false, true, 1}, Resampling{false, true, 2},
                                 Resampling{false, true, 4}, Resampling{false, true, 7}, Resampling{false, true, 40}}) {
        SCOPED_TRACE(testing::Message() << shape.rows << " x " << shape.cols << ", angle " << angle << ", gap "
                                        << r.gap << ", bins " << r.bins << ", nbin " << r.nbin);
        s.uniformLargestGap = r.gap;
        s.uniformBins = r.bins;
        s.nbin = r.nbin;
        Eigen::ArrayXd ed = d, ev = v;  // unresampled: the sorted pairs themselves
        if (r.gap || r.bins) std::tie(ed, ev) = dataRegularizer(d, v, r.gap ? 0 : r.nbin);
        const Profile p = cooked(f, s);
        ASSERT_EQ(vec(p.distances), vec(ed));
        ASSERT_EQ(vec(p.intensities), vec(ev));
        Profile again;
        cookFrame(FrameSource(f, s), s, reused, again);
        ASSERT_EQ(vec(again.distances), vec(ed));
        ASSERT_EQ(vec(again.intensities), vec(ev));
      }
    }
  }
}

// A profile longer than the tool takes is refused with what it would hold and what to change;
// one of exactly that length is built. The bound counts the bins, the region's pixels or the
// largest-gap grid, whichever the profile would be.
TEST(EdgeProjection, AProfileBeyondTheBoundIsRefusedWithItsLength) {
  static_assert(kMaxProfileSamples == 1 << 18);
  struct Case {
    bool gap, bins;
    double nbin;
    Eigen::Index rows, cols;  // at angle 0 the distances are the column indices, twice or more each
    Eigen::Index samples;
    const char* advice;  // nullptr: taken
  } cases[] = {
      {false, true, 1, 2, 262145, 262144, nullptr},
      {false, true, 1, 2, 262146, 262145, "choose fewer bins a pixel or a smaller region"},
      {false, true, 512, 2, 513, 262144, nullptr},
      {false, true, 512, 2, 514, 262656, "choose fewer bins a pixel or a smaller region"},
      {false, false, 0, 2, 131072, 262144, nullptr},
      {false, false, 0, 5, 52429, 262145, "choose a resampling or a smaller region"},
      {true, false, 0, 2, 262145, 262144, nullptr},
      {true, false, 0, 2, 262146, 262145, "choose a smaller region or a resampling by bins a pixel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << " x " << c.cols << ", nbin " << c.nbin << ", gap " << c.gap);
    RawFrame f;
    f.height = c.rows;
    f.width = c.cols;
    f.pixels.assign(size_t(c.rows * c.cols), 7);
    CookSettings s;
    s.xmax = double(c.cols), s.ymax = double(c.rows);
    s.uniformLargestGap = c.gap;
    s.uniformBins = c.bins;
    s.nbin = c.nbin;
    if (!c.advice) {
      EXPECT_EQ(cooked(f, s).intensities.size(), c.samples);
      continue;
    }
    try {
      cooked(f, s);
      ADD_FAILURE() << "taken";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), "The profile would hold " + std::to_string(c.samples) +
                                           " samples: the image tool takes at most 262144 a frame; " + c.advice);
    }
  }
}

TEST(LineProfile, TakesTheRowOrColumnUnderTheCursorOverTheRegion) {
  // 4 columns, 3 rows: value = 10 * row + column.
  const RawFrame f = rawOf(3, 4, {0, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23});
  CookSettings s;
  s.edgeProjection = false;
  s.xmin = 0, s.xmax = 4, s.ymin = 0, s.ymax = 3;  // the bound buttons' 0 and W: every column
  s.pixelSize = 2;
  s.yValue = 1.5;  // inside row 1
  Profile c = cooked(f, s);
  EXPECT_EQ(vec(c.intensities), (std::vector<double>{10, 11, 12, 13}));
  EXPECT_EQ(vec(c.distances), (std::vector<double>{0, 2, 4, 6}));

  s.reverse = true;
  c = cooked(f, s);
  EXPECT_EQ(vec(c.intensities), (std::vector<double>{13, 12, 11, 10}));
  EXPECT_EQ(vec(c.distances), (std::vector<double>{-6, -4, -2, 0}));
  s.reverse = false;

  s.xmin = 1, s.xmax = 9;  // past the frame: clipped to columns 1..3
  c = cooked(f, s);
  EXPECT_EQ(vec(c.intensities), (std::vector<double>{11, 12, 13}));
  EXPECT_EQ(vec(c.distances), (std::vector<double>{2, 4, 6}));

  s.rowProfile = false;
  s.xValue = 2.7;
  s.ymin = 1;
  c = cooked(f, s);
  EXPECT_EQ(vec(c.intensities), (std::vector<double>{12, 22}));
  EXPECT_EQ(vec(c.distances), (std::vector<double>{2, 4}));
  s.xValue = 4;  // past the last column
  EXPECT_THROW(cooked(f, s), Error);

  s.rowProfile = true;
  s.yValue = 3;
  EXPECT_THROW(cooked(f, s), Error);
  s.yValue = 0;
  s.xmin = 3, s.xmax = 3;
  EXPECT_THROW(cooked(f, s), Error);  // an empty region
}

TEST(DataRegularizer, StepsAndLength) {
  Eigen::ArrayXd x(4), y(4);
  x << 0, 0, 1, 2;
  y << 1, 5, 7, 9;
  auto [gx, gy] = dataRegularizer(x, y, 0);
  EXPECT_EQ(vec(gx), (std::vector<double>{0, 1}));
  EXPECT_EQ(vec(gy), (std::vector<double>{1, 7}));
  std::tie(gx, gy) = dataRegularizer(x, y, 4);
  EXPECT_EQ(gx.size(), 8);
  EXPECT_DOUBLE_EQ(gx[7], 1.75);
  EXPECT_THROW(dataRegularizer(Eigen::ArrayXd::Zero(3), Eigen::ArrayXd::Zero(3), 0), Error);  // no gap
  EXPECT_THROW(dataRegularizer(Eigen::ArrayXd(), Eigen::ArrayXd(), 2), Error);
}

// The window itself is the shared module's (tested there); the tool's form names it capitalised.
TEST(Smoothing, WindowNamesAreLookedUpInAnyCase) {
  const Eigen::ArrayXd x = Eigen::ArrayXd::LinSpaced(20, 0, 19), y = (x * 0.7).sin();
  for (const char* name : {"Hann", "BOXCAR", "Triang"}) {
    const Smoothed a = smoothenData(x, y, QString::fromLatin1(name), 5, false);
    const Smoothed b = smoothenData(x, y, QString::fromLatin1(name).toLower(), 5, false);
    EXPECT_TRUE((a.smooth == b.smooth).all()) << name;
  }
}

TEST(Smoothing, ConvolvesWithZerosBeyondTheEndsAndDropsTheLastTenth) {
  Eigen::ArrayXd x = Eigen::ArrayXd::LinSpaced(10, 0, 9), y = Eigen::ArrayXd::LinSpaced(10, 1, 10);
  Smoothed s = smoothenData(x, y, "boxcar", 3, false);
  ASSERT_EQ(s.smooth.size(), 9);
  ASSERT_EQ(s.residual.size(), 9);
  ASSERT_EQ(s.x.size(), 9);
  EXPECT_DOUBLE_EQ(s.smooth[0], 1.0);  // (0 + 1 + 2) / 3
  EXPECT_DOUBLE_EQ(s.smooth[4], 5.0);
  EXPECT_DOUBLE_EQ(s.residual[0], 0.0);
  EXPECT_DOUBLE_EQ(s.x[8], 8.0);

  // A window longer than the curve is as long as the curve.
  Eigen::ArrayXd x3(3), y3(3);
  x3 << 0, 1, 2;
  y3 << 3, 6, 9;
  s = smoothenData(x3, y3, "boxcar", 100, false);
  EXPECT_DOUBLE_EQ(s.smooth[0], 3.0);  // (3 + 6) / 3: centre 1 of a 3-long window
  EXPECT_EQ(s.smooth.size(), 2);

  EXPECT_EQ(smoothenData(Eigen::ArrayXd::LinSpaced(15, 0, 14), Eigen::ArrayXd::Ones(15), "hann", 5, false).x.size(), 13);
  EXPECT_EQ(smoothenData(Eigen::ArrayXd::Zero(1), Eigen::ArrayXd::Ones(1), "hann", 5, false).x.size(), 0);
  EXPECT_THROW(smoothenData(Eigen::ArrayXd::Zero(1), Eigen::ArrayXd::Ones(1), "hann", 5, true), Error);
  EXPECT_THROW(smoothenData(x, y, "hann", 0, false), Error);
  EXPECT_THROW(smoothenData(x, y, "gaussian", 5, false), Error);
}

// Past the cheap direct sums the smoothing takes the FFT page's convolution (transforms for a long
// window, in blocks for data far longer than it): the same centred sums with zeros beyond the
// ends, to rounding. Where the sums are cheap they are taken as written, to the bit.
TEST(Smoothing, TransformsGiveTheDirectSums) {
  const struct {
    const char* label;
    Eigen::Index n;
    double window;
    const char* name;
    bool pastCheapSums;
  } rows[] = {
      {"even window", 3000, 2000, "hann", true},
      {"odd window, odd data", 3001, 1999, "triang", true},
      {"window longer than the data", 2501, 100000, "hann", true},
      {"data far longer than the window, in blocks", 300000, 301, "hann", true},
      {"short window over many samples", 500000, 11, "hann", true},
      {"cheap sums", 1000, 200, "blackman", false},
      {"one-point window", 1001, 1, "hann", false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.label);
    const Eigen::ArrayXd x = Eigen::ArrayXd::LinSpaced(r.n, 0, 0.25 * double(r.n - 1));
    Eigen::ArrayXd y(r.n);
    for (Eigen::Index k = 0; k < r.n; ++k)
      y[k] = 1500 * std::erfc((x[k] - 0.4 * x[r.n - 1]) / 3) + 7 * std::sin(0.37 * double(k)) + 100;
    const Eigen::ArrayXd w = smoothingWindow(r.name, r.window, r.n);
    const Eigen::Index m = w.size(), c = (m - 1) / 2, keep = Eigen::Index(std::trunc(double(r.n) - 0.1 * double(r.n)));
    ASSERT_EQ(double(keep) * double(m) > kDirectSmoothingProducts, r.pastCheapSums);
    Smoothed got;
    smoothenData(x, y, w, false, got);
    ASSERT_EQ(got.smooth.size(), keep);
    ASSERT_EQ(got.residual.size(), keep);
    const double tolerance = r.pastCheapSums ? 1e-12 * y.abs().maxCoeff() : 0.0;
    double worst = 0;
    for (Eigen::Index k = 0; k < keep; ++k) {
      double sum = 0;
      for (Eigen::Index i = std::max<Eigen::Index>(0, k + c - m + 1); i <= std::min(k + c, r.n - 1); ++i)
        sum += y[i] * w[k + c - i];
      worst = std::max({worst, std::abs(got.smooth[k] - sum), std::abs(got.residual[k] - (y[k] - sum))});
    }
    EXPECT_LE(worst, tolerance);
  }
}

TEST(Smoothing, DerivativeIsSecondOrderOnUnevenSpacing) {
  Eigen::ArrayXd x(4), f(4);
  x << 0, 1, 3, 4;
  f = x * x;
  Eigen::ArrayXd g = f;
  differentiate(g, x);
  EXPECT_DOUBLE_EQ(g[0], 1);  // one-sided ends
  EXPECT_DOUBLE_EQ(g[1], 2);
  EXPECT_DOUBLE_EQ(g[2], 6);
  EXPECT_DOUBLE_EQ(g[3], 7);
}

TEST(Fft, GridFollowsTheStepAndTheSampleCount) {
  // 100 samples 10 um apart: the spacing is 990 / 99 um, 0.01 mm, and the grid step 1 lp/mm.
  const Eigen::ArrayXd x = Eigen::ArrayXd::LinSpaced(100, 0, 990);
  Eigen::ArrayXd y(100);
  for (int m = 0; m < 100; ++m) y[m] = std::cos(2 * std::numbers::pi * 10 * m / 100.0);
  EXPECT_DOUBLE_EQ(sampleSpacingMm(x), 0.01);
  Spectrum s = takeFFT(x, y, 1);
  ASSERT_EQ(s.freq.size(), 50);
  EXPECT_NEAR(s.freq[1], 1.0, 1e-12);
  EXPECT_NEAR(s.freq[49], 49.0, 1e-12);
  Eigen::Index peak;
  s.mag.maxCoeff(&peak);
  EXPECT_EQ(peak, 10);
  EXPECT_NEAR(s.mag[10], 50, 1e-9);

  s = takeFFT(x, y, 0.5);  // n = 200: padded with 100 zeros
  EXPECT_EQ(s.freq.size(), 100);
  EXPECT_NEAR(s.freq[1], 0.5, 1e-12);
  EXPECT_NEAR(s.mag[0], std::abs(y.sum()), 1e-9);

  EXPECT_THROW(takeFFT(Eigen::ArrayXd::Constant(5, 3.0), Eigen::ArrayXd::Ones(5), 1), Error);   // dt = 0
  EXPECT_THROW(takeFFT(Eigen::ArrayXd::LinSpaced(5, 9, 0), Eigen::ArrayXd::Ones(5), 1), Error);  // decreasing
  EXPECT_THROW(takeFFT(x, y, 60), Error);    // above the Nyquist frequency
  EXPECT_THROW(takeFFT(x, y, 1e-9), Error);  // far too long a transform
  // The grid holds at most 32768 frequencies: 50 lp/mm in steps of 50 / 32768 just fits.
  EXPECT_EQ(takeFFT(x, y, 50.0 / 32768).freq.size(), 32768);
  try {
    takeFFT(x, y, 50.0 / 32769);
    ADD_FAILURE() << "32769 frequencies were taken";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "The frequency step gives no usable transform length: the MTF grid holds at most 32768 "
                           "frequencies, here a step of at least 0.0016 lp/mm");
  }
  EXPECT_THROW(takeFFT(Eigen::ArrayXd::Zero(1), Eigen::ArrayXd::Zero(1), 1), Error);
}

// What smoothing and the central difference multiply a spectrum by, from their closed forms.
TEST(Mtf, SmoothingTransferFollowsTheWindowAndTheDerivative) {
  const Eigen::Index n = 10, count = 4;  // k / 10 cycles per sample, k = 0..3
  struct Case {
    Eigen::ArrayXd w;
    bool derivative;
    std::function<double(double)> expect;  // of 2 pi f dt
  };
  const double pi = std::numbers::pi;
  Eigen::ArrayXd one = Eigen::ArrayXd::Ones(1), two = Eigen::ArrayXd::Constant(2, 0.5), tri(3);
  tri << 0.25, 0.5, 0.25;
  const Case cases[] = {
      {one, false, [](double) { return 1.0; }},
      {one, true, [](double u) { return u == 0 ? 1.0 : std::abs(std::sin(u) / u); }},
      {two, false, [](double u) { return std::abs(std::cos(u / 2)); }},
      {tri, false, [](double u) { return (1 + std::cos(u)) / 2; }},
      {tri, true, [](double u) { return (1 + std::cos(u)) / 2 * (u == 0 ? 1.0 : std::abs(std::sin(u) / u)); }},
  };
  for (const Case& c : cases) {
    const Eigen::ArrayXd t = smoothingTransfer(n, count, c.w, c.derivative);
    ASSERT_EQ(t.size(), count);
    for (Eigen::Index k = 0; k < count; ++k) EXPECT_NEAR(t[k], c.expect(2 * pi * double(k) / double(n)), 1e-12) << k;
  }
  // A window longer than the transform: the sum over every sample, as written out.
  const Eigen::ArrayXd longW = Eigen::ArrayXd::LinSpaced(25, 1, 25) / 325.0;
  const Eigen::ArrayXd folded = smoothingTransfer(n, n, longW, true);
  for (Eigen::Index k = 0; k < n; ++k) {
    const double u = 2 * pi * double(k) / double(n);
    std::complex<double> acc = 0;
    for (Eigen::Index j = 0; j < longW.size(); ++j) acc += longW[j] * std::polar(1.0, -u * double(j));
    EXPECT_NEAR(folded[k], std::abs(acc) * (k ? std::abs(std::sin(u) / u) : 1.0), 1e-12) << k;
  }
  // Divided out, but never by less than 0.1.
  Spectrum s;
  s.freq = Eigen::ArrayXd::LinSpaced(4, 0, 3);
  s.mag = Eigen::ArrayXd::Constant(4, 0.5);
  Eigen::ArrayXd t(4);
  t << 1, 0.5, 0.1, 0.01;
  divideByTransfer(s, t);
  EXPECT_EQ(vec(s.mag), (std::vector<double>{0.5, 1, 5, 5}));
}

TEST(Mtf, LensFileDividesByPositionAndSetsItsStep) {
  const LensMtf lens = parseLensMtf(
      "# lens\n0, 1.0\n1,0.5 \n\n2,0.25\n3,0.5\n4,0.5\n5,0.5\n6,0.5\n7,0.5  # end\n8,0.5\n9,0.5\n");
  EXPECT_DOUBLE_EQ(lens.step, 1.0);  // 9 lp/mm over 9 intervals
  ASSERT_EQ(lens.mtf.size(), 10);

  Spectrum s;
  s.freq = Eigen::ArrayXd::LinSpaced(50, 0, 49);
  s.mag = Eigen::ArrayXd::Ones(50);
  Spectrum d = useLensMTF(s, lens);
  ASSERT_EQ(d.mag.size(), 10);
  EXPECT_DOUBLE_EQ(d.mag[1], 2);
  EXPECT_DOUBLE_EQ(d.mag[2], 4);

  s.mag = Eigen::ArrayXd::Ones(5);
  s.freq = Eigen::ArrayXd::LinSpaced(5, 0, 4);
  EXPECT_EQ(useLensMTF(s, lens).mag.size(), 5);

  EXPECT_DOUBLE_EQ(parseLensMtf("0,1,9\n4, 0.5 ,9\n").mtf[1], 0.5);  // further fields ignored
  EXPECT_DOUBLE_EQ(parseLensMtf("0,1,9\n4, 0.5 ,9\n").step, 4);
  EXPECT_THROW(parseLensMtf("0,1\n"), Error);             // one line
  EXPECT_THROW(parseLensMtf("0,1\n1,0.5,3\n"), Error);    // field counts differ
  EXPECT_THROW(parseLensMtf("0,1\n1,half\n"), Error);     // not a number
  EXPECT_THROW(parseLensMtf("0\n1\n"), Error);            // one field
  QTemporaryDir dir;
  EXPECT_THROW(readLensMtf(dir.filePath("nolens.txt")), Error);
}

TEST(Mtf, NormalisesToOneAndFootprintVanishesAtTheSamplingFrequency) {
  const Eigen::ArrayXd x = Eigen::ArrayXd::LinSpaced(100, 0, 990);
  const Spectrum zero = mtfOf(x, Eigen::ArrayXd::Zero(100), 1, nullptr);
  EXPECT_TRUE(std::isnan(zero.mag[0]));

  Eigen::ArrayXd f(3);
  f << 0, 100, 200;
  const Eigen::ArrayXd foot = pixelFootprint(f, 5);
  EXPECT_TRUE(std::isnan(foot[0]));
  EXPECT_NEAR(foot[1], 2 / std::numbers::pi, 1e-12);
  EXPECT_NEAR(foot[2], 0, 1e-12);
}

// The tool's form defaults: edge projection at 5 degrees, 4 bins per pixel, Hann smoothing of
// 11 samples with the derivative, 1 lp/mm steps, 5 um pixels.
AnalysisSettings toolDefaults() {
  AnalysisSettings s;
  s.cook.edgeProjection = true;
  s.cook.angleDeg = 5;
  s.cook.uniformBins = true;
  s.cook.nbin = 4;
  s.cook.pixelSize = 5;
  s.smooth = true;
  s.window = "Hann";
  s.windowLength = 11;
  s.derivative = true;
  s.lpmmStep = 1;
  return s;
}

// MTF50 against exp(-2 pi^2 sigma^2 f^2) over frames of a known blur, noise 3 counts on a
// 3000-count step over a dark level of 100: the edge read off the smoothed spectrum (the MTF of
// the line spread), the line off the MTF of its profile. A line thinner than a pixel aliases
// (its sampled spectrum holds G(f) and G(1 - f)); at a quarter pixel the two add in quadrature.
TEST(Mtf, Mtf50OfKnownBlursWithTheDefaultSettings) {
  struct Case {
    bool edge;
    double sigma;
    int width;  // region columns (the line's profile length)
    double at;  // edge distance or line column from the region's first pixel
    double tolerance;
  };
  const Case cases[] = {
      {true, 0.7, 32, 16.3, 0.01},  {true, 1.5, 32, 16.3, 0.01},  {true, 3.0, 32, 16.3, 0.01},
      {false, 0.7, 32, 16.25, 0.01}, {false, 1.5, 32, 16.25, 0.01}, {false, 3.0, 32, 16.25, 0.01},
      {false, 2.0, 128, 60.25, 0.005},
  };
  for (const Case& c : cases) {
    kvtest::Blur b;
    b.edge = c.edge;
    b.sigma = c.sigma;
    b.at = c.at + 8;  // the region starts at column 8
    AnalysisSettings s = toolDefaults();
    s.cook.dark = 100;
    s.cook.xmin = 8, s.cook.xmax = 8 + c.width, s.cook.ymin = 0, s.cook.ymax = 64;
    s.cook.edgeProjection = c.edge;
    s.cook.yValue = 30;
    const FrameResult r = analyseFrame(kvtest::blurredFrame(c.width + 16, 64, b), s);
    const Spectrum& m = c.edge ? r.smoothedSpectrum : r.mtf;
    const double got = kvtest::mtf50(vec(m.freq), vec(m.mag));
    const double truth = kvtest::trueMtf50(c.sigma, 5);
    EXPECT_NEAR(got / truth - 1, 0, c.tolerance) << (c.edge ? "edge" : "line") << " sigma " << c.sigma << ": " << got
                                                 << " lp/mm, truth " << truth;
  }
}

TEST(Mtf, BlurredSlantedEdgeGivesItsLineSpreadOnTheLeft) {
  kvtest::Blur b;
  b.sigma = 1.5;
  b.at = 30;
  b.noise = 0;
  AnalysisSettings s = toolDefaults();
  s.cook.dark = 100;
  s.cook.xmin = 0, s.cook.xmax = 64, s.cook.ymin = 0, s.cook.ymax = 64;
  const FrameResult r = analyseFrame(kvtest::blurredFrame(64, 64, b), s);
  // The edge spread rises from 0 to 3000; its derivative peaks at the edge.
  EXPECT_NEAR(r.profile.intensities[0], 0, 1);
  EXPECT_NEAR(r.profile.intensities[r.profile.intensities.size() - 1], 3000, 1);
  EXPECT_NEAR(r.profile.distances[1] - r.profile.distances[0], 5.0 / 4, 1e-12);
  ASSERT_TRUE(r.hasSmoothed);
  Eigen::Index top;
  r.smoothed.smooth.maxCoeff(&top);
  EXPECT_NEAR(r.smoothed.x[top], 30 * 5, 2.5);
  EXPECT_DOUBLE_EQ(r.mtf.mag.maxCoeff(), 1.0);
  EXPECT_DOUBLE_EQ(r.smoothedSpectrum.mag[0], 1.0);
  EXPECT_FALSE(r.hasCursorProfiles);
  // The image: the region scaled to 255 at its largest value.
  EXPECT_EQ(r.image.rows, 64);
  EXPECT_EQ(r.image.cols, 64);
  EXPECT_DOUBLE_EQ(r.image.high, 255);
  EXPECT_NEAR(r.image.low, 0, 0.1);

  // A screen smaller than the region shows one pixel per cell, nearest the cell's centre.
  s.displayCols = 16;
  s.displayRows = 8;
  const RawFrame f = kvtest::blurredFrame(64, 64, b);
  const FrameResult small = analyseFrame(f, s);
  EXPECT_EQ(small.image.cols, 16);
  EXPECT_EQ(small.image.rows, 8);
  EXPECT_DOUBLE_EQ(small.image.cells[size_t(1 * 16 + 5)], (f.pixels[size_t(12 * 64 + 22)] - 100.0) / 3000.0 * 255);
}

TEST(Mtf, FailuresComeBackWithTheirReason) {
  const RawFrame f = kvtest::blurredFrame(32, 24, kvtest::Blur{});
  struct Case {
    std::function<void(AnalysisSettings&)> change;
    const char* reason;
  };
  const Case cases[] = {
      {[](AnalysisSettings& s) { s.cook.xmin = 40, s.cook.xmax = 50; }, "holds no pixel"},
      {[](AnalysisSettings& s) { s.cook.ymax = 1; }, "two rows and two columns"},
      {[](AnalysisSettings& s) { s.lensOn = true; }, "no lens MTF"},
      {[](AnalysisSettings& s) { s.window = "kaiser"; }, "Unknown window function: kaiser"},
      {[](AnalysisSettings& s) { s.lpmmStep = 900; }, "above the highest frequency"},
      {[](AnalysisSettings& s) { s.showProfile = false, s.cook.yValue = 24; }, "Row 24 is outside the frame"},
      {[](AnalysisSettings& s) { s.cook.edgeProjection = false, s.cook.xValue = -1, s.cook.rowProfile = false; },
       "Column -1 is outside the frame"},
      {[](AnalysisSettings& s) { s.cook.rgbMode = true; }, ""},
  };
  for (const Case& c : cases) {
    AnalysisSettings s = toolDefaults();
    s.cook.xmin = 0, s.cook.xmax = 32, s.cook.ymin = 0, s.cook.ymax = 24;
    s.cook.yValue = 10;
    c.change(s);
    QString failure;
    try {
      analyseFrame(f, s);
    } catch (const Error& e) {
      failure = QString::fromUtf8(e.what());
    }
    if (*c.reason) EXPECT_TRUE(failure.contains(QString::fromUtf8(c.reason))) << failure.toStdString();
    else EXPECT_EQ(failure, "");
  }
}

class StreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int n = 1; n <= 3; ++n) {
      kvtest::Blur b;
      b.sigma = 0.8 * n;
      b.seed = unsigned(n);
      ASSERT_TRUE(kvtest::writeFrameFile(kv::mtf::framePath(dir.path(), n), kvtest::blurredFrame(40, 32, b)));
    }
    s = toolDefaults();
    s.folder = dir.path();
    s.cycle = 3;
    s.cook.dark = 100;
    s.cook.xmin = 0, s.cook.xmax = 40, s.cook.ymin = 0, s.cook.ymax = 32;
  }
  QTemporaryDir dir;
  AnalysisSettings s;
  MtfStream stream;
};

TEST_F(StreamTest, CyclesThroughTheFramesWithAnEmptyTurnAfterEachCycle) {
  std::vector<long long> order;
  auto note = [&](const FrameResult& r) { order.push_back(r.cycleEnd ? 0 : r.frame); };
  note(stream.start(s));
  for (int k = 0; k < 8; ++k) note(stream.next(s));
  EXPECT_EQ(order, (std::vector<long long>{1, 1, 2, 3, 0, 1, 2, 3, 0}));
  EXPECT_EQ(stream.framesRead(), 7);

  // A missing frame fails with its reason, and the stream goes on with the next.
  QFile::remove(kv::mtf::framePath(dir.path(), 2));
  stream.start(s);
  stream.next(s);
  try {
    stream.next(s);
    ADD_FAILURE() << "frame 2 is missing";
  } catch (const FrameError& e) {
    EXPECT_TRUE(QString::fromUtf8(e.what()).contains("frame_2.bin"));
    EXPECT_EQ(e.frame, 2);
  }
  EXPECT_EQ(stream.next(s).frame, 3);
}

TEST_F(StreamTest, AlignTraceGrowsOnePointPerFrameAndAveragingOnePerCycle) {
  s.align = true;
  s.alignFreq = 40;
  const FrameResult& r = stream.start(s);
  for (int k = 0; k < 4; ++k) stream.next(s);  // frames 1, 2, 3 and the empty turn
  ASSERT_EQ(r.traceV.size(), 4u);
  EXPECT_EQ(r.traceK, (std::vector<double>{1, 2, 3, 4}));
  EXPECT_EQ(r.traceV[0], r.traceV[1]);  // the start and the first turn both read frame 1
  EXPECT_NE(r.traceV[1], r.traceV[2]);  // then other blurs
  EXPECT_NE(r.traceV[2], r.traceV[3]);
  const Eigen::Index k40 = v2in(r.mtf.freq, 40);
  EXPECT_EQ(r.traceV[3], r.mtf.mag[k40]);

  // Averaging: the lines change at the cycle's last frame only and show the mean of its frames;
  // the image shows the running mean at every frame.
  s.align = false;
  s.average = true;
  stream.start(s);
  std::vector<bool> updated;
  for (int k = 0; k < 3; ++k) {
    const FrameResult& t = stream.next(s);
    updated.push_back(t.linesUpdated);
  }
  EXPECT_EQ(updated, (std::vector<bool>{false, false, true}));
  Eigen::ArrayXd mean = Eigen::ArrayXd::Zero(r.profile.intensities.size());
  AnalysisSettings one = s;
  one.average = false;
  std::vector<double> meanFrame(40 * 32, -100);
  for (int n = 1; n <= 3; ++n) {
    RawFrame f;
    readRawFrame(kv::mtf::framePath(dir.path(), n), f);
    mean += analyseFrame(f, one).profile.intensities / 3;
    for (size_t k = 0; k < meanFrame.size(); ++k) meanFrame[k] += f.pixels[k] / 3.0;
  }
  EXPECT_LT((r.profile.intensities - mean).abs().maxCoeff(), 1e-9);
  // The image and its read-out: the mean of the three frames over its largest value, times 255.
  const double top = *std::max_element(meanFrame.begin(), meanFrame.end());
  EXPECT_NEAR(r.image.cells[size_t(5 * 40 + 39)], meanFrame[5 * 40 + 39] / top * 255, 1e-9);
  const std::optional<double> z = stream.shownValue(5, 39);
  ASSERT_TRUE(z.has_value());
  EXPECT_NEAR(*z, meanFrame[5 * 40 + 39] / top * 255, 1e-9);
  EXPECT_FALSE(stream.shownValue(5, 40).has_value());

  // The profile shown again within a cycle: the mean of the profiles summed since, frames 2 and 3.
  stream.start(s);
  s.showProfile = false;
  stream.next(s);
  s.showProfile = true;
  stream.next(s);
  ASSERT_TRUE(stream.next(s).linesUpdated);
  Eigen::ArrayXd later = Eigen::ArrayXd::Zero(r.profile.intensities.size());
  for (int n = 2; n <= 3; ++n) {
    RawFrame f;
    readRawFrame(kv::mtf::framePath(dir.path(), n), f);
    later += analyseFrame(f, one).profile.intensities / 2;
  }
  EXPECT_LT((r.profile.intensities - later).abs().maxCoeff(), 1e-9);
}

}  // namespace
}  // namespace kv::mtf
