#pragma once
// The Image Analysis tool: streams raw frames and shows the region of interest, its profile and its MTF.
#include <memory>
#include <optional>

#include <Eigen/Core>
#include <QDialog>
#include <QMessageBox>
#include <QRect>
#include <QString>
#include <QStringList>

#include "common/widgets/guarded_connect.h"
#include "mtf/frame_analysis.h"
#include "mtf/mtf_math.h"
#include "mtf/raw_frames.h"
#include "plotting/widgets/map_slices_frame.h"

class QAbstractSpinBox;
class QApplication;
class QCheckBox;
class QComboBox;
class QFrame;
class QGridLayout;
class QPushButton;
class QSlider;
class QSpinBox;
class QSplitter;
class QStatusBar;
class QTimer;

namespace kv {

class Axes;
class Figure;
class Line;
class MapArtist;
class NavigationToolbar_new;
class PlotCanvas;
class clrDlg;
class optsWindow;
struct FigureMouseEvent;

// Its image, profile and MTF figures, sliders and figure controls are a map-and-slices frame.
class mtfWindow : public QDialog, public mapSlicesFrame {
  Q_OBJECT
 public:
  explicit mtfWindow(QApplication* app, bool needShowed = true);
  ~mtfWindow() override;

  QApplication* app = nullptr;
  bool plotImage = false;
  QRect currWindowSize;
  QRect uisize_main;
  QString xrightlb, yrightlb, xtoplb, ytoplb, ztoplb, xleftlb, yleftlb;
  // The single number 1 until a lens MTF file is read: no lens MTF yet.
  Eigen::ArrayXd lensMTF_y;
  std::shared_ptr<const mtf::LensMtf> lensMTF;
  double pixelSize = 0;
  std::optional<QStringList> legendtext_spec;

  // Frame source.
  QComboBox* filesLoc = nullptr;
  QPushButton* selectBtn = nullptr;
  QAbstractSpinBox* noOfFramesSaved = nullptr;
  QComboBox* filesLocDark = nullptr;
  // Correction.
  QAbstractSpinBox* darkValue = nullptr;
  QAbstractSpinBox* g1Value = nullptr;
  QAbstractSpinBox* bValue = nullptr;
  QAbstractSpinBox* rValue = nullptr;
  QAbstractSpinBox* g2Value = nullptr;
  QCheckBox* rgbMode = nullptr;
  // Region of interest: frame columns and rows.
  QSpinBox* xminValue = nullptr;
  QSpinBox* xmaxValue = nullptr;
  QSpinBox* yminValue = nullptr;
  QSpinBox* ymaxValue = nullptr;
  QPushButton* getxminButton = nullptr;
  QPushButton* getxmaxButton = nullptr;
  QPushButton* getyminButton = nullptr;
  QPushButton* getymaxButton = nullptr;
  // Profile.
  QCheckBox* supRes = nullptr;
  QCheckBox* uniformCb = nullptr;
  QCheckBox* uniformCb2 = nullptr;
  QCheckBox* reverseX = nullptr;
  QAbstractSpinBox* angleValue = nullptr;
  QAbstractSpinBox* pixelValue = nullptr;
  QAbstractSpinBox* nbin = nullptr;
  QComboBox* sliderUse = nullptr;
  QAbstractSpinBox* xValue = nullptr;
  QAbstractSpinBox* yValue = nullptr;
  // Smoothing.
  QCheckBox* smoothCb = nullptr;
  QCheckBox* showDerESF = nullptr;
  QComboBox* windowMode = nullptr;
  QAbstractSpinBox* smWindow = nullptr;
  // MTF.
  QAbstractSpinBox* lpmmStep = nullptr;
  QCheckBox* lensMTFcb = nullptr;
  QComboBox* lensMTFloc = nullptr;
  QPushButton* lensMTFSelect = nullptr;
  QCheckBox* showFoot = nullptr;
  QCheckBox* aligncb = nullptr;
  QAbstractSpinBox* alignValue = nullptr;
  // Display.
  QCheckBox* showESF = nullptr;
  QCheckBox* aveCb = nullptr;
  QComboBox* markerx = nullptr;
  QComboBox* markerlsx = nullptr;
  QComboBox* markery = nullptr;
  QComboBox* markerlsy = nullptr;
  QAbstractSpinBox* fontsizeval = nullptr;
  QComboBox* aspectFigure = nullptr;
  // Actions and containers.
  QPushButton* submitButton = nullptr;
  QPushButton* resetAxBtn = nullptr;
  QSplitter* mainSplitterVert = nullptr;
  QFrame* frameDyn = nullptr;
  QFrame* frameSpec = nullptr;
  QWidget* plotLimits = nullptr;

  // Made in code.
  QStatusBar* statusBar = nullptr;  // the tool's notes
  // The tool's connections; a failing handler prints "Error" (the tool's own form).
  connectionRegistry wiring;
  QTimer* streamTimer = nullptr;    // one streamed frame per turn of the event loop
  // The frame's figures: the image (top), the profile (left) and the MTF (right); its cursor
  // lines on the image: column xValue (vertical) and row yValue (horizontal).
  // Row indices 0..H and column indices 0..W of the last frame read; empty before the first.
  std::optional<Eigen::ArrayXd> rowIndices, colIndices;

  enum class Bound { XMin, XMax, YMin, YMax };

  void getFolderLoc();
  void getLensLoc();
  void adjustlimits(Bound which);
  void resetAxes();
  void correctForLens(int state);
  void fontBtn(double value);
  void splitterMovedAction();
  void optsDyn();
  void optsSpec();
  void opts2D();
  void clrDlgOpendyn();
  void clrDlgOpenspec();

  void prepSliders();
  void updateSliderLoc();
  void sliderxvaluechange(int position);
  void slideryvaluechange(int position);
  void sliderxvaluereleased();
  void slideryvaluereleased();
  void onClick2D(const FigureMouseEvent& event);
  void customAxClear(Axes* ax);

  // Starts the stream (frame 1 now, the others one per turn of the event loop) or stops it and exports.
  void runBtn();
  // Draws the region of interest as the top image with its colour bar.
  MapArtist* plot2D(const mtf::DisplayImage& image);

  QMessageBox::StandardButton maybeSave();
  // Its project window closed: the stream stops as at Run (its lines exported) and the tool goes
  // with its own windows, asking nothing, as the project's close has asked already.
  void endWithProject();
  // Escape rejects a dialog, which hides it without a close event: here it closes the window, so
  // the stream stops and the prompt asks as for the close button.
  void reject() override;
  void saveBtn();
  void loadBtn();
  void dataExporter();

  // The controls as the measurement needs them, read now.
  mtf::AnalysisSettings readSettings() const;
  // The stream of frames behind the figures: its frame counter tells how many frames were read.
  const mtf::MtfStream& stream() const { return stream_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // The lines of the current run; made when a frame first needs them, updated in place after.
  struct RunLines {
    Line* profile = nullptr;   // the profile, or the row under the cursor
    Line* residual = nullptr;
    Line* smoothed = nullptr;
    Line* right = nullptr;     // the MTF of the profile, the align trace, or the column under the cursor
    Line* resSpec = nullptr;
    Line* smSpec = nullptr;
    Line* footprint = nullptr;
    enum class Right { None, Mtf, Trace, Column } rightShows = Right::None;
  };
  void bindForm();
  void addPlotCanvas();
  void addMenuToPlots();
  void connectControls();
  void markSettingsStale();
  void style2D();
  void streamTurn();
  void drawFrame(const mtf::FrameResult& r, bool first);
  void updateLines(const mtf::FrameResult& r, bool first);
  void updateLegends();
  void showFailure(const QString& reason, double ms);
  void refreshSettings();
  void replaceCursor(Line*& line, bool vertical, double at, const QColor& color, double alpha);
  void drawColourBar(double lo, double hi);
  void styleColourBar();
  mtf::MtfStream stream_;
  mtf::AnalysisSettings settings_;
  bool settingsStale_ = true;
  RunLines lines_;
  QStringList legendDyn_, legendSpec_;  // the texts the legends show now
  double fontPt_ = 0;  // the size the font size field last set; 0: the figures' default
};

}  // namespace kv
