#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "mtf/mtf_math.h"
#include "mtf/raw_frames.h"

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

Frame frameOf(int h, int w, const std::vector<double>& v) {
  Frame f(h, w);
  for (int k = 0; k < h * w; ++k) f.data()[k] = v[size_t(k)];
  return f;
}

std::vector<double> vec(const Eigen::ArrayXd& a) { return {a.data(), a.data() + a.size()}; }

TEST(RawFrames, ReadsLittleEndianRowsAndAppliesDarkAndGains) {
  QTemporaryDir dir;
  // 4 x 2 with 1..8 row by row, and one value above 255 to check the byte order.
  const QString path = writeFile(dir, "frame_1.bin", frameBytes(4, 2, {1, 2, 3, 4, 5, 6, 7, 8}));
  const Frame raw = readRawFrame(path);
  ASSERT_EQ(raw.rows(), 2);
  ASSERT_EQ(raw.cols(), 4);
  EXPECT_EQ(readRawFrame(writeFile(dir, "big.bin", frameBytes(2, 1, {258, 65535})))(0, 1), 65535);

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

  // Values below the dark value stay negative.
  s.rgbMode = false;
  s.dark = 10;
  EXPECT_EQ(correctFrame(raw, s)(0, 0), -9);
}

TEST(RawFrames, RefusesFilesAndFramesThatDoNotFit) {
  QTemporaryDir dir;
  EXPECT_THROW(readRawFrame(dir.filePath("frame_9.bin")), Error);
  EXPECT_THROW(readRawFrame(writeFile(dir, "short.bin", frameBytes(3, 3, {1, 2, 3}))), Error);
  QByteArray longer = frameBytes(2, 2, {1, 2, 3, 4});
  longer.append(char(0));
  EXPECT_THROW(readRawFrame(writeFile(dir, "long.bin", longer)), Error);
  EXPECT_THROW(readRawFrame(writeFile(dir, "none.bin", QByteArray("\x01", 1))), Error);
  EXPECT_EQ(framePath("/a/F", 12), QStringLiteral("/a/F/frame_12.bin"));

  CookSettings s;
  s.rgbMode = true;
  EXPECT_THROW(correctFrame(Frame::Ones(2, 3), s), Error);  // odd width
  EXPECT_THROW(correctFrame(Frame::Ones(3, 2), s), Error);  // odd height
  s.rgbMode = false;
  EXPECT_NO_THROW(correctFrame(Frame::Ones(3, 3), s));
  s.xmax = s.ymax = 5;
  EXPECT_THROW(cookFrame(Frame::Ones(1, 4), s), Error);  // one row
}

TEST(RawFrames, NearestIndexTakesTheLowerOnTiesAndSkipsNaN) {
  const std::vector<double> a{0, 1, 2, 3};
  EXPECT_EQ(nearestIndex(a, 2.5), 2);
  EXPECT_EQ(nearestIndex(a, 2.6), 3);
  EXPECT_EQ(nearestIndex(a, -7), 0);
  const std::vector<double> withNan{NAN, 5, 4};
  EXPECT_EQ(nearestIndex(withNan, 0), 2);
  EXPECT_THROW(nearestIndex(std::vector<double>{NAN}, 0), Error);
  EXPECT_THROW(nearestIndex(std::vector<double>{}, 0), Error);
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
const Frame kEdgeFrame = frameOf(2, 3, {5, 7, 9, 1, 3, 2});

TEST(EdgeProjection, AngleZeroSortsEachColumnAndLargestGapTakesItsSmallest) {
  CookSettings s = edgeSettings();
  CookedFrame c = cookFrame(kEdgeFrame, s);
  EXPECT_EQ(vec(c.distances), (std::vector<double>{0, 0, 1, 1, 2, 2}));
  EXPECT_EQ(vec(c.intensities), (std::vector<double>{1, 5, 3, 7, 2, 9}));
  EXPECT_EQ(vec(c.rows), (std::vector<double>{0, 1, 2}));
  EXPECT_EQ(vec(c.cols), (std::vector<double>{0, 1, 2, 3}));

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
    c = cookFrame(kEdgeFrame, s);
    EXPECT_EQ(vec(c.distances), (std::vector<double>{0, 2}));
    EXPECT_EQ(vec(c.intensities), (std::vector<double>{1, 3}));
  }
  s.uniformLargestGap = false;
  s.nbin = 2;  // step 1/2: the point halfway takes the lower sample
  s.pixelSize = 1;
  c = cookFrame(kEdgeFrame, s);
  EXPECT_EQ(vec(c.distances), (std::vector<double>{0, 0.5, 1, 1.5}));
  EXPECT_EQ(vec(c.intensities), (std::vector<double>{1, 1, 3, 3}));
}

TEST(EdgeProjection, RegionIsClippedAndMustHoldTwoRowsAndColumns) {
  CookSettings s = edgeSettings();
  s.xmin = 1;
  s.xmax = 3 + 10;
  EXPECT_EQ(vec(cookFrame(kEdgeFrame, s).intensities), (std::vector<double>{3, 7, 2, 9}));
  s.xmin = 2.9;  // truncated to 2: a single column
  EXPECT_THROW(cookFrame(kEdgeFrame, s), Error);
  s = edgeSettings();
  s.ymax = 1;
  EXPECT_THROW(cookFrame(kEdgeFrame, s), Error);
  s = edgeSettings();
  s.angleDeg = 90;  // the distance follows the rows
  const CookedFrame c = cookFrame(kEdgeFrame, s);
  EXPECT_NEAR(c.distances[0], 0, 1e-12);
  EXPECT_NEAR(c.distances[5], 1, 1e-12);
  EXPECT_EQ(vec(c.intensities.head(3)), (std::vector<double>{5, 7, 9}));
}

TEST(LineProfile, CountsFromOneAndPicksTheNearestRowOrColumn) {
  // 4 columns, 3 rows: value = 10 * row + column.
  const Frame f = frameOf(3, 4, {0, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23});
  CookSettings s;
  s.edgeProjection = false;
  s.xmin = 1, s.xmax = 5, s.ymin = 1, s.ymax = 4;
  s.pixelSize = 2;
  s.yValue = 1.5;  // rows 1 and 2 equally near: row 1
  CookedFrame c = cookFrame(f, s);
  EXPECT_EQ(vec(c.intensities), (std::vector<double>{10, 11, 12, 13}));
  EXPECT_EQ(vec(c.distances), (std::vector<double>{0, 2, 4, 6}));

  s.reverse = true;
  c = cookFrame(f, s);
  EXPECT_EQ(vec(c.intensities), (std::vector<double>{13, 12, 11, 10}));
  EXPECT_EQ(vec(c.distances), (std::vector<double>{-6, -4, -2, 0}));
  s.reverse = false;

  s.rowProfile = false;
  s.xValue = 2.2;
  c = cookFrame(f, s);
  EXPECT_EQ(vec(c.intensities), (std::vector<double>{2, 12, 22}));
  EXPECT_EQ(vec(c.distances), (std::vector<double>{0, 2, 4}));
  s.xValue = 4 - 0.4;  // nearest column index 4 is past the last column
  EXPECT_THROW(cookFrame(f, s), Error);

  s.rowProfile = true;
  s.yValue = 3 - 0.4;
  EXPECT_THROW(cookFrame(f, s), Error);
  s.yValue = 0;
  s.xmin = 0, s.xmax = 4;  // the bound buttons' 0 and W select nothing here
  EXPECT_EQ(cookFrame(f, s).intensities.size(), 0);
  s.xmin = 1, s.xmax = 6;  // beyond W + 1: positions and values differ in length
  EXPECT_THROW(cookFrame(f, s), Error);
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

TEST(Smoothing, DerivativeIsSecondOrderOnUnevenSpacing) {
  Eigen::ArrayXd x(4), f(4);
  x << 0, 1, 3, 4;
  f = x * x;
  const Eigen::ArrayXd g = gradient(f, x);
  EXPECT_DOUBLE_EQ(g[0], 1);  // one-sided ends
  EXPECT_DOUBLE_EQ(g[1], 2);
  EXPECT_DOUBLE_EQ(g[2], 6);
  EXPECT_DOUBLE_EQ(g[3], 7);
}

TEST(Fft, GridFollowsTheStepAndTheSampleCount) {
  const Eigen::ArrayXd x = Eigen::ArrayXd::LinSpaced(100, 0, 990);  // dt = 0.0099 mm
  Eigen::ArrayXd y(100);
  for (int m = 0; m < 100; ++m) y[m] = std::cos(2 * std::numbers::pi * 10 * m / 100.0);
  Spectrum s = takeFFT(x, y, 1);
  ASSERT_EQ(s.freq.size(), 50);
  EXPECT_NEAR(s.freq[1], 1.0101010101, 1e-9);
  EXPECT_NEAR(s.freq[49], 49.4949494949, 1e-9);
  Eigen::Index peak;
  s.mag.maxCoeff(&peak);
  EXPECT_EQ(peak, 10);
  EXPECT_NEAR(s.mag[10], 50, 1e-9);

  s = takeFFT(x, y, 0.5);  // n = 202: padded with 102 zeros
  EXPECT_EQ(s.freq.size(), 101);
  EXPECT_NEAR(s.mag[0], std::abs(y.sum()), 1e-9);

  EXPECT_THROW(takeFFT(Eigen::ArrayXd::Constant(5, 3.0), Eigen::ArrayXd::Ones(5), 1), Error);   // dt = 0
  EXPECT_THROW(takeFFT(Eigen::ArrayXd::LinSpaced(5, 9, 0), Eigen::ArrayXd::Ones(5), 1), Error);  // decreasing
  EXPECT_THROW(takeFFT(x, y, 60), Error);    // above the Nyquist frequency
  EXPECT_THROW(takeFFT(x, y, 1e-9), Error);  // far too long a transform
  EXPECT_THROW(takeFFT(Eigen::ArrayXd(), Eigen::ArrayXd(), 1), Error);
}

// A slanted edge blurred by a Gaussian of sigma pixels: its MTF is exp(-2 pi^2 sigma^2 f^2).
TEST(Mtf, BlurredSlantedEdgeGivesTheGaussianMtfInLinePairsPerMillimetre) {
  const int h = 64, w = 64;
  const double sigma = 1.5, pixel = 5, angle = 5;
  const double a = angle * std::numbers::pi / 180;
  Frame f(h, w);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      const double d = std::sin(a) * r + std::cos(a) * c - 30;
      f(r, c) = 1000 + 2000 * 0.5 * std::erfc(-d / (sigma * std::sqrt(2.0)));
    }
  CookSettings s;
  s.xmin = 0, s.xmax = w, s.ymin = 0, s.ymax = h;
  s.angleDeg = angle;
  s.uniformBins = true;
  s.nbin = 4;
  s.pixelSize = pixel;
  s.dark = 1000;
  const CookedFrame c = cookFrame(f, s);
  ASSERT_GT(c.intensities.size(), 200);
  // The edge spread rises from 0 to 2000 across the profile.
  EXPECT_NEAR(c.intensities[0], 0, 1);
  EXPECT_NEAR(c.intensities[c.intensities.size() - 1], 2000, 1);
  EXPECT_NEAR(c.distances[1] - c.distances[0], pixel / 4, 1e-12);

  // Derivative without smoothing: the line spread, a Gaussian peaked at the edge.
  const Smoothed lsf = smoothenData(c.distances, c.intensities, "boxcar", 1, true);
  Eigen::Index top;
  lsf.smooth.maxCoeff(&top);
  EXPECT_NEAR(lsf.x[top], 30 * pixel, pixel / 2);
  EXPECT_NEAR(lsf.residual.abs().maxCoeff(), 0, 1e-9);

  const Spectrum m = mtfOf(lsf.x, lsf.smooth, 1, nullptr);
  EXPECT_DOUBLE_EQ(m.mag.maxCoeff(), 1.0);
  const double sigmaMm = sigma * pixel / 1000;
  for (double fr : {10.0, 20.0, 40.0, 60.0}) {
    const Eigen::Index k = nearestIndex(m.freq, fr);
    const double expect = std::exp(-2 * std::numbers::pi * std::numbers::pi * sigmaMm * sigmaMm * m.freq[k] * m.freq[k]);
    EXPECT_NEAR(m.mag[k], expect, 0.02) << "at " << m.freq[k] << " lp/mm";
  }
}

TEST(Mtf, LensFileDividesByPositionAndSetsItsStep) {
  const LensMtf lens = parseLensMtf(
      "# lens\n0, 1.0\n1,0.5 \n\n2,0.25\n3,0.5\n4,0.5\n5,0.5\n6,0.5\n7,0.5  # end\n8,0.5\n9,0.5\n");
  EXPECT_DOUBLE_EQ(lens.step, 0.9);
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

}  // namespace
}  // namespace kv::mtf
