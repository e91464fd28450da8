#pragma once
// The Image Analysis tool: streams raw frames and shows the region of interest, its profile and its MTF.
#include <memory>
#include <optional>

#include <Eigen/Core>
#include <QDialog>
#include <QRect>
#include <QString>
#include <QStringList>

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

namespace kv {

class clrDlg;
class optsWindow;

class mtfWindow : public QDialog {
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
  QGridLayout* layout2D = nullptr;
  QGridLayout* layoutDyn = nullptr;
  QGridLayout* layoutSpec = nullptr;

  // Made in code.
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
  std::unique_ptr<optsWindow> optsDynW, optsSpecW, opts2DW;
  std::unique_ptr<clrDlg> clxdlgL, clxdlgR;

 private:
  // The last saved state of the user folder's "Saved Tabs"/defaultMTF.npy.
  void restoreState();
  // The image, profile and MTF figures with their toolbars and the colour bar axes.
  void addPlotCanvas();
  void addMenuToPlots();
};

}  // namespace kv
