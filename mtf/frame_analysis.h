#pragma once
// One frame of the image tool, from the raw file to every curve and image the window draws, and
// the stream of frames around it (cycle, averaging, align trace). No widgets: the window reads its
// controls into AnalysisSettings and draws what comes back.
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <Eigen/Core>
#include <QString>

#include "common/errors.h"
#include "mtf/mtf_math.h"
#include "mtf/raw_frames.h"

namespace kv::mtf {

struct AnalysisSettings {
  QString folder;          // frames are folder/frame_<n>.bin
  long long cycle = 1;     // frames 1..cycle are read in turn
  CookSettings cook;       // correction, region, profile
  bool showProfile = true;  // profile and MTF; off: the row and column under the cursors
  bool average = false;     // the lines show the mean of each cycle, the image the running mean
  bool smooth = true;
  QString window = QStringLiteral("hann");
  double windowLength = 11;
  bool derivative = true;  // smoothed curve and residual differentiated (edge to line spread)
  double lpmmStep = 1;
  bool lensOn = false;
  std::shared_ptr<const LensMtf> lens;  // needed when lensOn
  bool align = false;
  double alignFreq = 0;  // lp/mm
  bool footprint = false;
  // Most image cells shown across and down (the image's size on screen); 0: one cell per pixel.
  int displayCols = 0, displayRows = 0;
};

// The region of the frame shown as an image: scaled so that its largest value is 255.
struct DisplayImage {
  std::vector<double> cells;  // rows x cols, row 0 the region's first row
  int rows = 0, cols = 0;
  Region region;
  double low = std::numeric_limits<double>::quiet_NaN();  // smallest and largest scaled value
  double high = std::numeric_limits<double>::quiet_NaN();
  double largest = std::numeric_limits<double>::quiet_NaN();  // the region's largest value before scaling
};

// A frame that could not be read or measured, with the reason; a stream goes on with the next turn.
struct FrameError : Error {
  FrameError(const std::string& reason, long long n) : Error(reason), frame(n) {}
  long long frame = 0;  // the frame number the turn read
};

struct FrameResult {
  bool cycleEnd = false;     // the turn past the last frame of the cycle: nothing read or drawn
  bool linesUpdated = false;  // false while averaging before the cycle's last frame
  long long frame = 0;       // the frame number read
  Eigen::Index frameWidth = 0, frameHeight = 0;
  // Left figure: the profile (edge spread or line profile) and, smoothing on, the smoothed
  // curve and the residual over the kept distances (their derivatives with the derivative on).
  Profile profile;
  Smoothed smoothed;
  bool hasSmoothed = false;
  // Right figure: the MTF of the profile, of the residual and of the smoothed curve; the last
  // divided by the smoothing and derivative transfer function. Footprint: only from start().
  Spectrum mtf, residualSpectrum, smoothedSpectrum;
  Eigen::ArrayXd footprint;
  std::vector<double> traceK, traceV;  // align trace: (k, MTF at the frequency nearest alignFreq)
  // The row under yValue and the column under xValue across the region (pixel indices).
  Eigen::ArrayXd rowX, rowY, columnX, columnY;
  bool hasCursorProfiles = false;
  DisplayImage image;
};

// Scratch memory of one frame's measurement, reused from frame to frame.
struct AnalysisBuffers {
  ProjectionBuffers projection;
  Eigen::ArrayXd window;
};

// The measurement of one frame: profile, smoothing, spectra, cursor profiles and the image, as
// `s` asks. `frame` is what the profile is taken from, `shown` what the image and the cursor
// profiles show (the same frame, or the running mean). Throws kv::Error with a reason a user can read.
void analyseFrame(const FrameSource& frame, const FrameSource& shown, const AnalysisSettings& s, AnalysisBuffers& work,
                  FrameResult& out);
// The same for one frame on its own, without buffers kept; throws kv::Error the same way.
FrameResult analyseFrame(const RawFrame& raw, const AnalysisSettings& s);
// Its two halves: smoothing and spectra of out.profile; the cursor profiles (when asked) and the image.
void measureCurves(const AnalysisSettings& s, AnalysisBuffers& work, FrameResult& out);
void measureShown(const FrameSource& shown, const AnalysisSettings& s, bool cursorProfiles, FrameResult& out);

// The stream of a run: frame 1 at the start, then frames 1..cycle in turn with a turn that reads
// nothing after each cycle; running sums for averaging; the align trace. Buffers live as long as
// the stream, so frames after the first allocate nothing of a frame's size.
class MtfStream {
 public:
  // A new run: empties the sums and the align trace, then reads and measures frame 1.
  const FrameResult& start(const AnalysisSettings& s);
  // The next turn of the loop. Both throw FrameError for a frame that fails (the sums keep what
  // they held); the next turn goes on with the next frame.
  const FrameResult& next(const AnalysisSettings& s);
  long long framesRead() const { return framesRead_; }
  // The scaled value of frame pixel (row, col) of the image last shown, when it lies in its region.
  std::optional<double> shownValue(Eigen::Index row, Eigen::Index col) const;

 private:
  const FrameResult& measure(const AnalysisSettings& s, long long n, bool first);
  void clearSums();
  RawFrame raw_;
  CookSettings rawCook_;  // the correction the raw frame was read with
  Frame frameSum_;
  Eigen::ArrayXd profileSum_;
  long long sumCount_ = 0, profileCount_ = 0;  // frames in each sum, counted apart: either may start mid-cycle
  long long i_ = 0;
  long long framesRead_ = 0;
  bool shownIsMean_ = false, shownValid_ = false;
  AnalysisBuffers work_;
  FrameResult result_;
};

}  // namespace kv::mtf
