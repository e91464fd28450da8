#pragma once
// The two data boxes of a page (the Fit or the FFT page), which name the slice figure it reads:
// "x..." and "y..." name the same figure, so the two are kept in step.
class QComboBox;

namespace kv {

struct dataBoxes {
  QComboBox* xdatabox = nullptr;
  QComboBox* ydatabox = nullptr;
};

}  // namespace kv
