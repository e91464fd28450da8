#pragma once
// The map-and-slices frame: a map figure with a colour-bar axes, two slice figures, their
// toolbars, the two cursor sliders over the map, the options buttons and colour switches over
// each figure, and the graph options and colour list windows they open. The workspace and the
// image tool both show their data in one; each puts it into its own form's three figure layouts.
#include <functional>
#include <memory>
#include <optional>

#include <QSize>
#include <QString>

class QApplication;
class QCheckBox;
class QColor;
class QFrame;
class QGridLayout;
class QPushButton;
class QSlider;
class QWidget;

namespace kv {

class Axes;
class Figure;
class Line;
class NavigationToolbar_new;
class PlotCanvas;
class clrDlg;
class optsWindow;

// Sizes a window (when a size is given) and shows it beside anchor, dx pixels to the right (showAtAnchor).
void showAtButton(QWidget* window, const QWidget* anchor, std::optional<QSize> size, double dx);

class mapSlicesFrame {
 public:
  // How the frame's figures behave.
  struct looks {
    // The image tool's toolbars: no zoom write-back into range fields, the map's toolbar in image mode.
    bool imageTool = false;
    // Below this a figure cannot hold its tick labels, axis labels and factors apart (0: no minimum).
    int minWidth = 0, minHeight = 0;
    // The legend columns of a figure the toolbars release (none: one column).
    std::function<int()> legendColumns;
  };

  mapSlicesFrame();
  virtual ~mapSlicesFrame();
  mapSlicesFrame(const mapSlicesFrame&) = delete;
  mapSlicesFrame& operator=(const mapSlicesFrame&) = delete;

  // The canvases, toolbars and colour-bar axes, made in owner and put into the three layouts
  // (remade by a style switch: delete the old ones with dropFigures first).
  void makeFigures(QWidget* owner, QApplication* app, const looks& how);
  // Deletes the canvases and toolbars and forgets every pointer into them.
  void dropFigures();
  // The two sliders over the map.
  void makeSliders(QWidget* owner);
  // The options buttons and colour switches over the slice figures and the map.
  void makeControls(QWidget* owner);
  // Opens a graph options window of size at the top-left corner of its figure's options button:
  // the right figure's 5% and the map's 7.5% of referenceWidth to the left.
  void optsShowLeft(QSize size);
  void optsShowRight(QSize size, int referenceWidth);
  void optsShowMap(QSize size, int referenceWidth);
  // Opens the left or the right figure's colour list window at its options button, the right one
  // 5% of referenceWidth to the left.
  void clrDlgShowLeft();
  void clrDlgShowRight(int referenceWidth);
  // Closes those of the graph options and colour list windows that are open.
  void closeFigureWindows();
  // The slider positions as values.
  double sliderxValue() const;
  double slideryValue() const;
  // Puts a cursor line on ax anew at v; the old one leaves ax first, if ax still holds it.
  static void placeCursor(Axes* ax, Line*& line, double v, bool vertical, const QColor& color,
                          std::optional<double> alpha);
  // Redraws only the cursor layer over the buffered image; the screen follows the handle while the
  // mouse is held.
  void draw_blit(PlotCanvas* canvas, Axes* axes, Line* line);

  // The axis labels of the left and the right slice figure.
  void setSliceLabels(const QString& xLeft, const QString& yLeft, const QString& xRight, const QString& yRight);

  // The form's figure layouts: the map's, the left slice figure's and the right one's.
  QGridLayout* layout2D = nullptr;
  QGridLayout* layoutDyn = nullptr;
  QGridLayout* layoutSpec = nullptr;

  // The map (top), the left and the right slice figures.
  PlotCanvas* m2D = nullptr;
  PlotCanvas* mdyn = nullptr;
  PlotCanvas* mspec = nullptr;
  Figure* fig2D = nullptr;
  Figure* figdyn = nullptr;
  Figure* figspec = nullptr;
  Axes* ax2D = nullptr;
  Axes* axdyn = nullptr;
  Axes* axspec = nullptr;
  Axes* c_map_ax = nullptr;
  NavigationToolbar_new* m2DTlb = nullptr;
  NavigationToolbar_new* mdynTlb = nullptr;
  NavigationToolbar_new* mspecTlb = nullptr;
  NavigationToolbar_new* navDyn = nullptr;  // the left figure's toolbar under a second name
  // Cursor lines on the map.
  Line* line2Dx = nullptr;
  Line* line2Dy = nullptr;

  QSlider* sliderx = nullptr;
  QSlider* slidery = nullptr;
  int sliderxPrec = 100;
  int slideryPrec = 20;

  QFrame* controlsFrameDyn = nullptr;
  QFrame* controlsFrameSpec = nullptr;
  QFrame* controlsFrame2D = nullptr;
  QPushButton* optleft = nullptr;
  QPushButton* optright = nullptr;
  QPushButton* opt2D = nullptr;
  QCheckBox* clrCbdyn = nullptr;
  QCheckBox* clrCbspec = nullptr;
  QPushButton* clrBtndyn = nullptr;
  QPushButton* clrBtnspec = nullptr;

  // Graph options and colour lists of the figures (windows without a parent, owned here).
  std::unique_ptr<optsWindow> optsDynW, optsSpecW, opts2DW;
  std::unique_ptr<clrDlg> clxdlgL, clxdlgR;

 private:
  bool imageTool_ = false;
};

}  // namespace kv
