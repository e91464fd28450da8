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

class NavigationToolbar_new : public NavigationToolbar {
  Q_OBJECT
 public:
  // parent is ignored: the toolbar takes the parent of the layout it is put in.
  NavigationToolbar_new(PlotCanvas* figure_canvas, Axes* ax, QWidget* mainDialog, QWidget* parent = nullptr,
                        QApplication* app = nullptr, bool isGraph = true, bool isEquation = false,
                        bool autoZoomRange = true, bool needReleaseFigure = true, bool imageMode = false);

  PlotCanvas* figCanvas = nullptr;
  Axes* ax = nullptr;
  QWidget* mainDialog = nullptr;
  QApplication* app = nullptr;
  bool isGraph = true;
  bool autoZoomRange = true;
  bool needReleaseFigure = true;
  bool imageMode = false;
  // The image tool's toolbars and their released windows: a release copies data and colour only,
  // failures go to the console.
  bool imageFlavour = false;
  zoomRangeFields rangeFields;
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
