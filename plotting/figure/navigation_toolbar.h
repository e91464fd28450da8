#pragma once
// Base navigation toolbar of a canvas: home, back, forward, pan, zoom (rectangle), save and a
// pointer read-out. Subclasses override zoom()/pan() or listen to modeChanged.
#include <QList>
#include <QPointF>
#include <QToolBar>
#include <optional>
#include <utility>
#include <vector>

class QLabel;

namespace kv {

class PlotCanvas;
struct FigureMouseEvent;

class NavigationToolbar : public QToolBar {
  Q_OBJECT
 public:
  enum class Mode { None, Pan, Zoom };
  enum class Button { Home, Back, Forward, Pan, Zoom, Save };
  static QList<Button> standardButtons();

  explicit NavigationToolbar(PlotCanvas* canvas, QWidget* parent = nullptr,
                             const QList<Button>& buttons = standardButtons(), bool coordinates = true);

  PlotCanvas* canvas() const { return canvas_; }
  Mode mode() const { return mode_; }
  QAction* action(Button b) const;  // null when the toolbar has no such button
  QString coordinatesText() const;

  // Mode toggles: clicking the active mode leaves it, clicking another enters that one.
  virtual void zoom();
  virtual void pan();
  void home();
  void back();
  void forward();
  // Asks for a file name and saves the figure (PNG or SVG by the extension).
  virtual void saveFigure();
  // Records the current limits of every axes as a view (home is the first one recorded).
  void pushView();

 signals:
  void modeChanged(kv::NavigationToolbar::Mode previous, kv::NavigationToolbar::Mode current);

 private:
  using View = std::vector<std::pair<std::pair<double, double>, std::pair<double, double>>>;
  void setMode(Mode m);
  void applyView(const View& v);
  View currentView() const;
  void onPress(const FigureMouseEvent& e);
  void onRelease(const FigureMouseEvent& e);
  void onMove(const FigureMouseEvent& e);
  // After a full redraw the read-out is made again where the pointer last was, from what is drawn now.
  void refreshCoordinates();

  PlotCanvas* canvas_;
  Mode mode_ = Mode::None;
  std::vector<View> views_;
  int viewIndex_ = -1;
  QList<std::pair<Button, QAction*>> actions_;
  QLabel* coords_ = nullptr;
  std::optional<QPointF> pointer_;  // where the read-out was last made, in canvas pixels
};

}  // namespace kv
