/*
 * Builds the Graph Options dialog as one column of captioned text rows and check boxes, each with
 * an object name so it can be looked up by name. The constructor chooses the rows from the kind:
 * every kind gets label, title and legends; left and right figures add axis labels, peak controls
 * and plot switches; the top figure adds a Z label and two mirrors. Any other kind stops after
 * legends. Widgets that are not made stay null, so a reader must check them before use.
 */
#include "plotting/widgets/opts_window.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

namespace kv {

optsWindow::optsWindow(const QString& k, bool xyz, bool red) : QDialog(nullptr), kind(k), xyzMode(xyz), reduced(red) {
  setWindowTitle(QStringLiteral("Graph Options"));
  layout_ = new QVBoxLayout(this);

  graphLabel = textRow("graphLabel", QStringLiteral("Label: "));
  graphTitle = textRow("graphTitle", QStringLiteral("Title: "));
  graphLegends = textRow("graphLegends", QStringLiteral("Legends: "));

  // Only the exact texts "Left Figure" and "Right Figure" get the curve controls, and the
  // comparison is case-sensitive.
  const bool left = kind == QLatin1String("Left Figure");
  const bool right = kind == QLatin1String("Right Figure");
  if (left || right) {
    // v names the value axis: Z for XYZ data, Y otherwise. For example, in XYZ mode absz is
    // captioned "|Z|".
    const QString v = xyzMode ? QStringLiteral("Z") : QStringLiteral("Y");
    graphVlabel = textRow("graphVlabel", QStringLiteral("V. label: "));
    graphHlabel = textRow("graphHlabel", QStringLiteral("H. label: "));
    if (!reduced) {
      auto* row = new QFrame(this);
      row->setObjectName(QStringLiteral("peaksRow"));
      auto* h = new QHBoxLayout(row);
      h->setContentsMargins(0, 0, 0, 0);
      showPeaksCb = new QCheckBox(QStringLiteral("Show max n peaks: "), row);
      showPeaksCb->setObjectName(QStringLiteral("showPeaksCb"));
      peaksNo = new QSpinBox(row);
      peaksNo->setObjectName(QStringLiteral("peaksNo"));
      // Up to 99 peaks, with one by default. The threshold is a percentage from 0 to 99.99 that
      // starts at 10 and steps by 1.
      peaksNo->setRange(0, 99);
      peaksNo->setValue(1);
      peaksThreshold = new QDoubleSpinBox(row);
      peaksThreshold->setObjectName(QStringLiteral("peaksThreshold"));
      peaksThreshold->setRange(0, 99.99);
      peaksThreshold->setSingleStep(1);
      peaksThreshold->setValue(10);
      h->addWidget(showPeaksCb);
      h->addWidget(peaksNo);
      h->addWidget(new QLabel(QStringLiteral("% Threshold:"), row));
      h->addWidget(peaksThreshold);
      layout_->addWidget(row);
    }
    // The horizontal axis is Y only for the right figure of XYZ data; the left figure and every XY
    // figure use X.
    const QString axis = xyzMode && right ? QStringLiteral("Y") : QStringLiteral("X");
    absz = box("absz", QStringLiteral("|") + v + QStringLiteral("|"));
    flipz = box("flipz", QStringLiteral("-") + v);
    semilogz = box("semilogz", QStringLiteral("semilog(") + v + QStringLiteral(")"));
    semilogx = box("semilogx", QStringLiteral("semilog(") + axis + QStringLiteral(")"));
    holdcb = box("holdcb", QStringLiteral("Hold Current Line(s)"));
    // These four boxes start checked; all the others start unchecked.
    auto_xlimcb = box("auto_xlimcb", QStringLiteral("Auto Adjust Limits: ") + axis, true);
    auto_zlimcb = box("auto_zlimcb", QStringLiteral("Auto Adjust Limits: ") + v, true);
    needShortLeg = box("needShortLeg", QStringLiteral("Short Legends"), true);
    sciCb = box("sciCb", QStringLiteral("Scientific y"), true);
    if (!reduced) {
      rightCb = box("rightCb", QStringLiteral("y-label to right"));
      topCb = box("topCb", QStringLiteral("x-label to top"));
      rotateCb = box("rotateCb", QStringLiteral("Rotate plot (CCW)"));
      coloredAxesCb = box("coloredAxesCb", QStringLiteral("Colored axes"));
    }
  } else if (kind == QLatin1String("Top Figure")) {
    // The reduced top window stores its field in graphZlabel and the full one in graphVlabel,
    // under the matching object name; the other pointer stays null.
    QLineEdit* z = textRow(reduced ? "graphZlabel" : "graphVlabel", QStringLiteral("Z. label: "));
    (reduced ? graphZlabel : graphVlabel) = z;
    mirrorX = box("mirrorX", QStringLiteral("Mirror in X"));
    mirrorY = box("mirrorY", QStringLiteral("Mirror in Y"));
  }
}

// Appends a frame named name + "Row" that holds the caption and an edit named name, and returns
// the edit. The dialog owns both through the frame.
QLineEdit* optsWindow::textRow(const char* name, const QString& caption) {
  auto* row = new QFrame(this);
  row->setObjectName(QString::fromLatin1(name) + QStringLiteral("Row"));
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->addWidget(new QLabel(caption, row));
  auto* edit = new QLineEdit(row);
  edit->setObjectName(QString::fromLatin1(name));
  h->addWidget(edit);
  layout_->addWidget(row);
  return edit;
}

// Appends a check box named name, checked when on.
QCheckBox* optsWindow::box(const char* name, const QString& caption, bool on) {
  auto* cb = new QCheckBox(caption, this);
  cb->setObjectName(QString::fromLatin1(name));
  cb->setChecked(on);
  layout_->addWidget(cb);
  return cb;
}

}  // namespace kv
