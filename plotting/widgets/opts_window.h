#pragma once
// "Graph Options": the texts and switches of one figure. It holds state only; the drawing code reads it.
#include <QDialog>
#include <QString>

class QCheckBox;
class QDoubleSpinBox;
class QLineEdit;
class QSpinBox;
class QVBoxLayout;

namespace kv {

class optsWindow : public QDialog {
  Q_OBJECT
 public:
  // kind: "Left Figure", "Right Figure", "Top Figure", "FFT" or any other text; xyzMode chooses the
  // captions. The reduced form (the image tool's) has no peaks row, no XY-only boxes, and names the
  // top window's label field graphZlabel.
  optsWindow(const QString& kind, bool xyzMode, bool reduced = false);

  QString kind;
  bool xyzMode = false;
  bool reduced = false;

  QLineEdit* graphLabel = nullptr;
  QLineEdit* graphTitle = nullptr;
  QLineEdit* graphLegends = nullptr;
  QLineEdit* graphVlabel = nullptr;
  QLineEdit* graphHlabel = nullptr;
  QLineEdit* graphZlabel = nullptr;

  QCheckBox* showPeaksCb = nullptr;
  QSpinBox* peaksNo = nullptr;
  QDoubleSpinBox* peaksThreshold = nullptr;
  QCheckBox* absz = nullptr;
  QCheckBox* flipz = nullptr;
  QCheckBox* semilogz = nullptr;
  QCheckBox* semilogx = nullptr;
  QCheckBox* holdcb = nullptr;
  QCheckBox* auto_xlimcb = nullptr;
  QCheckBox* auto_zlimcb = nullptr;
  QCheckBox* needShortLeg = nullptr;
  QCheckBox* sciCb = nullptr;
  QCheckBox* rightCb = nullptr;
  QCheckBox* topCb = nullptr;
  QCheckBox* rotateCb = nullptr;
  QCheckBox* coloredAxesCb = nullptr;

  QCheckBox* mirrorX = nullptr;
  QCheckBox* mirrorY = nullptr;

 private:
  QLineEdit* textRow(const char* name, const QString& caption);
  QCheckBox* box(const char* name, const QString& caption, bool on = false);
  QVBoxLayout* layout_ = nullptr;
};

}  // namespace kv
