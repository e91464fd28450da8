#pragma once
// What the image tool's benchmarks share: the frequency step a measurement can take, and whether
// the tool takes a profile at all.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QString>

#include "mtf/frame_analysis.h"
#include "mtf/widgets/mtf_window.h"

namespace kvbench {

// The tool shown at the size a user's screen gives it, reading `frames` frames from a folder with
// the benches' dark level.
inline void showToolOn(kv::mtfWindow& tool, const QString& folder, int frames) {
  tool.resize(1340, 720);
  tool.show();
  QCoreApplication::processEvents();
  tool.filesLoc->clear();
  tool.filesLoc->addItem(folder);
  qobject_cast<QSpinBox*>(tool.noOfFramesSaved)->setValue(frames);
  qobject_cast<QDoubleSpinBox*>(tool.darkValue)->setValue(100);
}

// The tool's refusal of the profile of the frame at these settings, empty when it takes it.
inline QString profileRefusal(const kv::mtf::CookSettings& c, const kv::mtf::RawFrame& raw) {
  try {
    kv::mtf::ProjectionBuffers work;
    kv::mtf::Profile p;
    kv::mtf::cookFrame(kv::mtf::FrameSource(raw, c), c, work, p);
    return {};
  } catch (const kv::Error& refused) {
    return QString::fromUtf8(refused.what());
  }
}

// The step the tool takes for the frame at these settings: the one asked for, or, when the tool
// refuses it, the finest it takes for the profile and its smoothed part, printed with the
// refusal so that the figures after it name the step they were measured at. A refusal of
// something else ends the bench.
inline double stepTaken(kv::mtf::AnalysisSettings s, const kv::mtf::RawFrame& raw, const char* what) {
  const double asked = s.lpmmStep;
  try {
    kv::mtf::analyseFrame(raw, s);
    return asked;
  } catch (const kv::Error& refused) {
    double least = asked;
    try {
      kv::mtf::ProjectionBuffers work;
      kv::mtf::Profile p;
      kv::mtf::cookFrame(kv::mtf::FrameSource(raw, s.cook), s.cook, work, p);
      least = kv::mtf::finestStep(p.distances);
      if (s.smooth) {
        const kv::mtf::Smoothed kept = kv::mtf::smoothenData(p.distances, p.intensities, s.window, s.windowLength, false);
        if (kept.x.size() > 1) least = std::max(least, kv::mtf::finestStep(kept.x));
      }
      s.lpmmStep = least;
      if (least > asked) kv::mtf::analyseFrame(raw, s);
    } catch (const kv::Error& again) {
      std::fprintf(stderr, "FAILED: %s: the tool refuses the settings: %s\n", what, again.what());
      std::exit(1);
    }
    if (!(least > asked)) {
      std::fprintf(stderr, "FAILED: %s: the tool refuses the settings: %s\n", what, refused.what());
      std::exit(1);
    }
    std::printf("  %s: the step %g lp/mm is refused (\"%s\"); measured at %g lp/mm\n", what, asked, refused.what(),
                least);
    return least;
  }
}

}  // namespace kvbench
