#pragma once
// The navigation toolbar of every figure: the base's buttons and read-out, a context menu that
// copies the figure to the clipboard or releases it into a window of its own, and the write-back
// of a zoom or pan into the owner's range fields (or, on the image tool, its region bounds).
#include <array>
#include <functional>
#include <memory>

#include <QString>

#include "import/data_set.h"
#include "plotting/figure/navigation_toolbar.h"

class QApplication;
class QLineEdit;
class QMenu;
class QSpinBox;
class QStatusBar;

namespace kv {

class Axes;

// The owner's range fields that a zoom or pan moves, and what decides it (the workspace's plot
// area sets them; a toolbar without them writes no ranges).
struct zoomRangeFields {
  std::function<bool()> skip;  // nothing is written (an axis formula is on)
  std::function<bool()> maps;  // the data are maps: the left figure moves x, the right one y
  Axes* left = nullptr;
  Axes* right = nullptr;
  std::function<const DataSet*()> current;  // the data set the fields belong to; null: none
  QLineEdit* xminValue = nullptr;
  QLineEdit* xmaxValue = nullptr;
  QLineEdit* yminValue = nullptr;
  QLineEdit* ymaxValue = nullptr;
  std::function<QStatusBar*()> statusBar;  // where the toolbar's notes go
};

class Axes;
class PlotCanvas;
class newFigure;

// How a toolbar behaves; each left out keeps its default.
struct toolbarOptions {
  bool isGraph = true;            // a zoom or pan moves the owner's range fields (with autoZoomRange)
  bool isEquation = false;        // an equation figure: Home, Pan and Save only, with their own tips
  bool autoZoomRange = true;      // a zoom or pan writes the ranges at all
  bool needReleaseFigure = true;  // the context menu offers "Release figure"
  bool imageMode = false;         // the image tool's map: a zoom writes the region bounds
  // The image tool's toolbars and their released windows: a release copies data and colour only,
  // failures go to the console.
  bool imageFlavour = false;
};

// The image tool's region bounds that a zoom of its map writes.
struct regionSpinBoxes {
  QSpinBox* xminValue = nullptr;
  QSpinBox* xmaxValue = nullptr;
  QSpinBox* yminValue = nullptr;
  QSpinBox* ymaxValue = nullptr;
};

class NavigationToolbar_new : public NavigationToolbar {
  Q_OBJECT
 public:
  NavigationToolbar_new(PlotCanvas* figure_canvas, Axes* ax, QApplication* app = nullptr,
                        const toolbarOptions& options = {});

  PlotCanvas* figCanvas = nullptr;
  Axes* ax = nullptr;
  QApplication* app = nullptr;
  bool isGraph = true;
  bool autoZoomRange = true;
  bool needReleaseFigure = true;
  bool imageMode = false;
  bool imageFlavour = false;
  zoomRangeFields rangeFields;
  // With imageMode: the bounds a zoom writes (none: the zoom's failure is logged).
  regionSpinBoxes regionFields;
  // The legend columns of a released figure (none: one column).
  std::function<int()> legendColumns;
  // Horizontal limits [left end, right end] x [on entering a mode, on leaving it].
  std::array<std::array<double, 2>, 2> xlimits{};

  void zoom() override;
  void pan() override;

  // Saves the figure as "Saved Figures"/tempimg.<format> at 300 dpi and puts only its URL on the
  // clipboard. A failure is logged and shown as a red note; the clipboard keeps what it had.
  void copyFig(const QString& formatFig = QStringLiteral("svg"), bool isTransparent = true);
  // A window with this figure's lines, labels and legend; shown. Returns it (it deletes itself on close).
  newFigure* releaseFigure();

  // The context menu's entries, made anew each time, and what a chosen entry does.
  std::unique_ptr<QMenu> makeContextMenu();
  void runMenuEntry(const QString& entry);

  // The font family that an SVG copy makes the default of figures made afterwards (empty: none yet).
  static QString svgCopyFontFamily();
  // The font size that a copy made it (0: none).
  static double svgCopyFontSize();
  // What an SVG copy sets for the figures made afterwards, for the rest of the run.
  static void setSvgCopyStyle(const QString& family, double fontSize = 0);

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void writeRegion();
  void writeRanges();
  void logFailure() const;
  QStatusBar* noteBar() const;
  bool recorded_ = false;  // before-limits have been taken in this toolbar
};

}  // namespace kv
