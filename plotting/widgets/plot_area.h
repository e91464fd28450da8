#pragma once
// The plot pipeline and interaction area of a workspace: the map and slice figures, what the last
// plot action drew, the sliders and cursor lines, the graph options and colour lists, and the
// handlers that plot, move the cursors, label and size the figures. It reads the workspace form's
// plot controls, connects them itself through guardedConnect, and asks the rest of the workspace
// only through plotNeeds.
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <Eigen/Core>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include "common/widgets/guarded_connect.h"
#include "import/background_choice.h"
#include "import/data_set.h"
#include "import/import_preset.h"
#include "plotting/slices.h"
#include "plotting/widgets/map_slices_frame.h"
#include "plotting/widgets/plot_controls.h"
#include "plotting/widgets/plot_drawn.h"

class QApplication;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QStatusBar;
class QWidget;

namespace kv {

class Axes;
class Figure;
class Line;
struct FigureMouseEvent;
struct SliceRequest;

// What the plot area asks of the rest of its workspace, filled in by the workspace.
struct plotNeeds {
  QApplication* app = nullptr;
  QRect uisize_main;
  // The form's figure layouts (the map's, the left and the right slice figure's), which take the
  // figures, their toolbars, sliders and options buttons.
  QGridLayout* layout2D = nullptr;
  QGridLayout* layoutDyn = nullptr;
  QGridLayout* layoutSpec = nullptr;
  // The workspace's size now, which sizes the options windows.
  std::function<QSize()> workspaceSize;
  // A modal "Warning!" box over the workspace (or the data chooser that plots) with a text; it
  // returns when the box is closed.
  std::function<void(const QString& text)> warn;
  std::function<QStatusBar*()> statusBar;  // where the notes go (none: only the log)
  // Import and sources: the layout the data was read with, the data dictionary, the current key
  // (empty: no data set chosen yet).
  std::function<ImportLayout()> importLayout;
  std::function<const DataDict&()> data;
  std::function<QString()> currentKey;
  // The text of the plot mode checked in the Modes menu ("" when none).
  std::function<QString()> plotMode;
  // Formulas and background: the background the plot action subtracts.
  std::function<backgroundChoice()> background;
};

// What the last plot action drew is its plotDrawn part.
class plotArea : public QObject, public mapSlicesFrame, public plotDrawn {
 public:
  // controls: the plot controls of the workspace's form, bound and held there; they outlive the area.
  plotArea(plotNeeds needs, const plotControls& controls, const connectionRegistry& wiring);
  ~plotArea() override;

  // Connects the form's plot controls, the sliders and the figures' buttons to the handlers.
  void connectPage();

  // ---- canvases and dark style ----
  // The canvases, toolbars and colour-bar axes in the form's three figure layouts, in a style.
  void addPlotCanvas(const QString& contourStyleToUse, const QString& contourLabelColor);
  void addPlotCanvas();
  // The options buttons and colour switches over the slice figures and the map.
  void addMenuToPlots();
  void makeSliders();
  // The map's ticks (inward, labels inside) and axis labels of a data mode: XYZ shows them on the left and bottom.
  void decorateMapAxes(bool xyz);
  // Clears and decorates the figures for the data mode now checked: the map's axes, ticks and
  // colour bar, the label attributes on the axes, the slice figures unless held, and the redraw.
  void resetMapFigure();
  void darkChanged();

  // ---- the plot action and the drawing ----
  // The plot action; noMessage only silences the note for an empty data box.
  void submitButtonPushed(bool noMessage = false);
  // The map of a data set picked in the data box, over the last map plot's slice values, range and
  // background points (only the cleared map before the first). A map that cannot be drawn there
  // leaves the figures as a plot that could not draw it does, and the failure goes on to the caller.
  void drawPickedMap(const QString& key);
  // Clears lines, texts, maps, legend and title of ax unless condToHold; limits and labels stay.
  void customAxClear(Axes* ax, bool condToHold = false, bool keepLegend = true);
  // Throws kv::Error naming the field when a field is not a number or does not fit a slider.
  void prepSliders();
  // Places the map's cursors at the fields' values, and first each slider under an axis formula
  // along its axis as the map has just been drawn.
  void updateSliderLoc();
  void cosmeticsAfterSubmit();
  Line* plotdyn(plotModeNumber plmd = plotModeNumber::left, bool multmodex = true,
                const std::vector<double>& tsc = {0});
  Line* plotspec(plotModeNumber plmd = plotModeNumber::right, bool multmodex = true,
                 const std::vector<double>& tsc = {0});
  // Draws one figure for a plot mode number: slices return their last line, the map sets cs2D and
  // cb2D and returns null. twr is read and rewritten.
  Line* plotxyz(const DataDict& d, plotModeNumber plmd, const QStringList& nd, const std::vector<double>& wt,
                std::vector<double>& twr, Axes* ax, const QString& marker = QStringLiteral("-"),
                const QString& color3D = QStringLiteral("jet"), bool multmode = true,
                const std::vector<double>& tscatter = {0}, bool showleg = false, bool normatx = false, double xnorm = 0,
                bool normaty = false, double ynorm = 0, bool absmode = false);
  static Eigen::ArrayXd wslice(const DataSet& set, double y);
  static Eigen::ArrayXd tslice(const DataSet& set, double x);
  // The label, title and legend texts of an options window on one axes.
  void addLabel(Axes* ax, class optsWindow* opts);
  // The shortened legend texts; on failure the log gets it and the texts come back unchanged.
  QStringList legshorten(const QStringList& texts);

  // ---- options windows and colour lists ----
  void optsDyn(bool checked = false);
  void optsSpec(bool checked = false);
  void opts2D(bool checked = false);
  // The FFT page's options windows, opened at the given button.
  void optsShow(QWidget* anchor, QWidget* window);
  void clrDlgOpendyn(bool checked = false);
  void clrDlgOpenspec(bool checked = false);

  // ---- interaction ----
  // Slider moves: the cursor lines follow by a fast redraw of the map's cursor layer, and in "Selected"
  // the other figure's slice is taken again live. The release commits the value with resting cursors.
  // Before anything is plotted they only write the value into the field. Under an axis formula a
  // slider runs along the axis as drawn, and its field takes the own value of the column (row)
  // drawn nearest the handle.
  void sliderxvaluechange(int value = 0);
  void slideryvaluechange(int value = 0);
  void sliderxvaluereleased();
  void slideryvaluereleased();
  // A press inside the map (not on its colour bar, not while zooming or panning) plots again there.
  void onClick2D(const FigureMouseEvent& e);
  // XY curves of nd on one figure; returns the last curve. Throws where the drawing must end.
  Line* plotxy(const DataDict& d, const QStringList& nd, const std::vector<double>& xyr, Figure* fig, Axes* ax,
               bool absmode, const QString& marker, const std::vector<double>& tscatter, bool showleg, bool normatx,
               double xnorm);
  Line* plotxymode(Figure* fig, Axes* ax, bool absmode, const std::vector<double>& tsc);
  void refineBtn(int state = 0);
  void fontBtn(int size);
  // Fills a limit field from the current data set: xyzName/xyName the array, which "min" or "max".
  void adjustlimits(QLineEdit* field, const QString& xyzName, const QString& xyName, const QString& which);
  // The options windows' axis labels from the import layout's labels.
  void importAxesLabels();

  // Orange notes raised while the current plot action draws; its closing note keeps them.
  QStringList plotWarnings;
  // Where the map drawn last has its columns and rows: under an axis formula a press on it and the
  // cursor lines follow them (empty while no map is drawn).
  MapGrid mapGrid;
  // The sliders' scales while each runs along an axis drawn through a formula (none: it counts own
  // values, value × precision).
  std::optional<DrawnSlider> xAlong, yAlong;
  // Colours of the cycle used by slices, per axes since its last clearing.
  std::vector<std::pair<const void*, int>> cycleUsed;

  // Fills a slice request's ranges, formulas, averaging and z limits from the form's controls for
  // the left (true) or right figure; req.nd must be set.
  void readSliceControls(SliceRequest& req, bool left) const;

  // The workspace form's plot controls (the form holds them; the area reads and connects them).
  const plotControls& form;
  plotNeeds needs;
  connectionRegistry wiring;

 private:
  bool xyz() const;
  QWidget* figureOwner() const;
  const DataDict& d() const { return needs.data(); }
  QStatusBar* statusBar() const { return needs.statusBar ? needs.statusBar() : nullptr; }
  // Steps of the plot action.
  void plotMaps(const QString& current, const QString& mode);
  void plotCurves(const QString& current, const QString& mode);
  void resetLabelsAfterPlot(bool xyz);
  void placeAlongDrawnAxes(double x, double y);
  // The value a slider stands for: the own value of the column (row) under it.
  double sliderxOwn() const;
  double slideryOwn() const;
  // The slice figures cleared unless held, as each map plot starts.
  void clearSliceFigures();
  // A map that could not be drawn: its figure and colour bar are left empty, so the data set drawn
  // before never stands under another's name.
  void clearUndrawnMap();
  Line* drawMap(const DataSet& set, const std::vector<double>& tscatter, Axes* ax, const QString& color3D,
                std::vector<double>& range);
  Line* drawSlices(const DataDict& data, plotModeNumber plmd, const QStringList& keys, const std::vector<double>& wt,
                   std::vector<double>& range, Axes* ax, const QString& marker, bool multmode,
                   const std::vector<double>& tscatter, bool showleg, double norm, bool normOn, bool absmode);
  void sliceLegend(Axes* ax, bool left, int firstNew);
  void xyLegend(Axes* ax, const QStringList& legends, int held, bool shorten);
  void succeeded();
};

}  // namespace kv
