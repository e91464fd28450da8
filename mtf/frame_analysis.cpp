/*
 * Turns one raw frame into what the image tool draws, and runs a stream of such frames.
 * measureCurves takes the profile to normalised spectra and, with smoothing on, to smoothed and
 * residual curves and their spectra; measureShown samples the shown source into a scaled image
 * and, when asked, cursor profiles. analyseFrame chains the two for one frame. MtfStream::start
 * and next each read one frame through measure, which keeps running sums for averaging, the align
 * trace, and what shownValue needs to read back a pixel of the last shown image.
 */
#include "mtf/frame_analysis.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "common/nearest_index.h"

namespace kv::mtf {

namespace {

// takeFFT divided by its largest magnitude (NaN ignored), into `out`.
void normalisedSpectrum(const Eigen::ArrayXd& x, const Eigen::ArrayXd& y, double step, Spectrum& out) {
  out = takeFFT(x, y, step);
  double top = std::numeric_limits<double>::quiet_NaN();
  for (double v : out.mag)
    if (!std::isnan(v) && (std::isnan(top) || v > top)) top = v;
  // If every magnitude is NaN, top stays NaN and so does every divided value.
  out.mag /= top;
}

void applyLens(const AnalysisSettings& s, Spectrum& sp) {
  // Dereferences s.lens; measureCurves throws first when lensOn is set without a lens.
  if (s.lensOn) sp = useLensMTF(sp, *s.lens);
}

}  // namespace

void measureCurves(const AnalysisSettings& s, AnalysisBuffers& work, FrameResult& out) {
  // Checked before anything is written, so this failure leaves out as it was.
  if (s.lensOn && !s.lens) throw Error(QStringLiteral("Lens correction is on but no lens MTF has been loaded"));
  const Profile& p = out.profile;
  if (p.distances.size() == 0) throw Error(QStringLiteral("The region of interest gives an empty profile"));
  normalisedSpectrum(p.distances, p.intensities, s.lpmmStep, out.mtf);
  applyLens(s, out.mtf);
  out.hasSmoothed = s.smooth;
  if (!s.smooth) return;
  // Kept in work so that smoothingTransfer below is given the same window that smoothed the data.
  work.window = smoothingWindow(s.window, s.windowLength, p.intensities.size());
  smoothenData(p.distances, p.intensities, work.window, s.derivative, out.smoothed);
  normalisedSpectrum(out.smoothed.x, out.smoothed.residual, s.lpmmStep, out.residualSpectrum);
  applyLens(s, out.residualSpectrum);
  normalisedSpectrum(out.smoothed.x, out.smoothed.smooth, s.lpmmStep, out.smoothedSpectrum);
  // What the window and the derivative did to the spectrum is divided out again.
  const Eigen::Index bins = out.smoothedSpectrum.freq.size();  // half of takeFFT's n
  // 2 * bins restores the FFT length: 256 bins pass 512 and 256.
  divideByTransfer(out.smoothedSpectrum, smoothingTransfer(2 * bins, bins, work.window, s.derivative));
  applyLens(s, out.smoothedSpectrum);
}

void measureShown(const FrameSource& shown, const AnalysisSettings& s, bool cursorProfiles, FrameResult& out) {
  const Region g = regionOf(s.cook, shown.rows(), shown.cols());
  // An empty region throws before out is touched.
  if (g.empty()) throw Error(QStringLiteral("The region of interest holds no pixel"));
  out.hasCursorProfiles = cursorProfiles;
  // Without cursor profiles, rowX and the rest keep what an earlier frame left; hasCursorProfiles
  // tells the reader whether to use them.
  if (cursorProfiles) {
    lineProfile(shown, g, s.cook, true, out.rowX, out.rowY);
    lineProfile(shown, g, s.cook, false, out.columnX, out.columnY);
  }
  DisplayImage& im = out.image;
  const auto [lo, hi] = shown.range(g);
  im.region = g;
  im.largest = hi;
  // A display size of 0, or one larger than the region, gives one cell per pixel.
  im.cols = int(s.displayCols > 0 ? std::min<Eigen::Index>(g.cols(), s.displayCols) : g.cols());
  im.rows = int(s.displayRows > 0 ? std::min<Eigen::Index>(g.rows(), s.displayRows) : g.rows());
  im.cells.resize(size_t(im.rows) * size_t(im.cols));
  // A region larger than the screen shows the pixel nearest each cell's centre, as drawing every
  // pixel without interpolation would.
  auto source = [](int k, int count, Eigen::Index n, Eigen::Index first) {
    // Worked in 64-bit and always below first + n, since 2k + 1 is at most 2 * count - 1. Four
    // cells over 10 rows from row 0 pick rows 1, 3, 6 and 8.
    return first + Eigen::Index((2 * std::int64_t(k) + 1) * n / (2 * std::int64_t(count)));
  };
  for (int j = 0; j < im.rows; ++j) {
    const Eigen::Index r = source(j, im.rows, g.rows(), g.r0);
    double* row = im.cells.data() + size_t(j) * size_t(im.cols);
    // Dividing by the region's largest value maps that pixel to 255.
    for (int i = 0; i < im.cols; ++i) row[i] = shown.at(r, source(i, im.cols, g.cols(), g.c0)) / hi * 255.0;
  }
  const double a = lo / hi * 255.0, b = hi / hi * 255.0;
  // A NaN bound falls back to the other, and min and max keep low below high even when a negative
  // hi flips the order.
  im.low = std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b);
  im.high = std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b);
}

void analyseFrame(const FrameSource& frame, const FrameSource& shown, const AnalysisSettings& s, AnalysisBuffers& work,
                  FrameResult& out) {
  out.linesUpdated = true;
  // Cleared so that, with the profile off, smoothing left in out by an earlier call is not drawn.
  out.hasSmoothed = false;
  if (s.showProfile) {
    cookFrame(frame, s.cook, work.projection, out.profile);
    measureCurves(s, work, out);
  }
  // With the profile off, the cursor profiles take its place.
  measureShown(shown, s, !s.showProfile, out);
}

FrameResult analyseFrame(const RawFrame& raw, const AnalysisSettings& s) {
  FrameResult out;
  AnalysisBuffers work;
  // The same source is both the profile frame and the shown image, because a single frame has no
  // running mean.
  const FrameSource src(raw, s.cook);
  out.frameWidth = raw.width;
  out.frameHeight = raw.height;
  analyseFrame(src, src, s, work, out);
  return out;
}

void MtfStream::clearSums() { sumCount_ = profileCount_ = 0; }

const FrameResult& MtfStream::start(const AnalysisSettings& s) {
  clearSums();
  i_ = 0;
  result_.traceK.clear();
  result_.traceV.clear();
  result_.footprint.resize(0);
  // first = true keeps frame 1 out of any average, so it starts from empty sums.
  measure(s, 1, true);
  if (s.footprint && s.showProfile)
    result_.footprint = pixelFootprint(result_.mtf.freq, s.cook.pixelSize);
  return result_;
}

const FrameResult& MtfStream::next(const AnalysisSettings& s) {
  result_.cycleEnd = false;
  // Throws before i_ moves.
  if (s.cycle < 1) throw FrameError("The cycle holds no frame", result_.frame);
  // i_ runs 1..cycle, and the turn after that reads nothing. With cycle 2: start reads 1, then
  // next reads 1, 2, marks the cycle's end, then reads 1 again.
  if (++i_ > s.cycle) {
    clearSums();
    i_ = 0;
    result_.cycleEnd = true;
    return result_;
  }
  return measure(s, i_, false);
}

const FrameResult& MtfStream::measure(const AnalysisSettings& s, long long n, bool first) {
  FrameResult& out = result_;
  out.cycleEnd = false;
  out.linesUpdated = false;
  // Cleared first, so after a failed frame shownValue returns nothing until a frame succeeds.
  shownValid_ = false;
  out.frame = n;
  try {
    readRawFrame(framePath(s.folder, n), raw_);
    ++framesRead_;
    // Kept so that shownValue corrects raw pixels with the settings they were read with, even if s
    // changes later.
    rawCook_ = s.cook;
    out.frameWidth = raw_.width;
    out.frameHeight = raw_.height;
    const FrameSource src(raw_, rawCook_);
    if (raw_.height < 2 || raw_.width < 2) throw Error(QStringLiteral("A frame needs at least two rows and two columns"));
    checkGainTile(raw_.height, raw_.width, rawCook_);
    // The first frame of a run is never averaged, so it clears the sums as any frame does that is
    // not averaged.
    const bool averaging = s.average && !first;
    if (!averaging) clearSums();
    bool update = true;
    if (averaging) {
      const Eigen::Index h = raw_.height, w = raw_.width;
      if (sumCount_ > 0 && (frameSum_.rows() != h || frameSum_.cols() != w))
        throw Error(QStringLiteral("The frame differs in size from the frames averaged so far"));
      if (s.showProfile) {
        cookFrame(src, s.cook, work_.projection, out.profile);
        if (profileCount_ > 0 && profileSum_.size() != out.profile.intensities.size())
          throw Error(QStringLiteral("The profile differs in length from the profiles averaged so far"));
      }
      // Nothing is added before both fit, so a refused frame leaves the sums as they were.
      if (sumCount_ == 0) {
        frameSum_.resize(h, w);
        frameSum_.setZero();
      }
      for (Eigen::Index r = 0; r < h; ++r) {
        double* sum = frameSum_.data() + r * w;
        // Pixels are corrected before they are added, so the mean needs no correction when it is
        // read back.
        for (Eigen::Index c = 0; c < w; ++c) sum[c] += correctedValue(raw_.row(r)[c], r, c, rawCook_);
      }
      ++sumCount_;
      if (s.showProfile) {
        if (profileCount_ == 0) profileSum_.setZero(out.profile.intensities.size());
        profileSum_ += out.profile.intensities;
        ++profileCount_;
        // The profile passed on becomes the running mean of the cycle so far.
        out.profile.intensities = profileSum_ / double(profileCount_);
      }
      // Curves are measured only on the cycle's last frame: with cycle 3, frames 1 and 2 only add
      // to the sums, and frame 3 measures the mean of all three.
      update = i_ == s.cycle;
    } else if (s.showProfile) {
      cookFrame(src, s.cook, work_.projection, out.profile);
    }
    // When averaging, sumCount_ is at least 1 here; otherwise the mean is built but not used, and
    // the floor of 1 avoids dividing by zero.
    const FrameSource mean(frameSum_, double(std::max<long long>(sumCount_, 1)));
    const FrameSource& shown = averaging ? mean : src;
    if (update && s.showProfile) {
      measureCurves(s, work_, out);
      if (s.align) {
        // Takes the MTF at the frequency bin nearest alignFreq; the trace numbers its points 1, 2,
        // 3 in the order they were added.
        const double v = out.mtf.mag[v2in(out.mtf.freq, s.alignFreq)];
        out.traceK.push_back(double(out.traceK.size() + 1));
        out.traceV.push_back(v);
      }
    }
    // Cursor profiles are taken only on a turn that updates the lines with the profile off.
    measureShown(shown, s, update && !s.showProfile, out);
    out.linesUpdated = update;
    shownIsMean_ = averaging;
    // Set only after the whole frame succeeded, so shownValue never mixes a failed frame with the
    // last good image.
    shownValid_ = true;
  } catch (const std::exception& e) {
    // Whatever stopped this frame, the stream goes on with the next: the turn's failure names it.
    throw FrameError(e.what(), n);
  }
  return out;
}

std::optional<double> MtfStream::shownValue(Eigen::Index row, Eigen::Index col) const {
  const Region& g = result_.image.region;
  // The region is half-open: r1 and c1 lie outside it.
  if (!shownValid_ || row < g.r0 || row >= g.r1 || col < g.c0 || col >= g.c1) return std::nullopt;
  // shownIsMean_ is set only after a frame was added to the sum, so sumCount_ is at least 1 here.
  const double v = shownIsMean_ ? frameSum_(row, col) * (1.0 / double(sumCount_))
                                : correctedValue(raw_.row(row)[col], row, col, rawCook_);
  // Same scaling as the image cells, so the value matches the cell drawn under the pixel.
  return v / result_.image.largest * 255.0;
}

}  // namespace kv::mtf
