#pragma once
// The FFT page of a workspace. Its handlers are the FFT area's (fft_area.h).
#include <QDialog>
#include <QRect>

#include "analysis/widgets/data_boxes.h"

class QAbstractSpinBox;
class QApplication;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QGridLayout;
class QLineEdit;
class QPushButton;
class QShortcut;
class QSpinBox;
class QSplitter;

namespace kv {

class Axes;
class Figure;
class NavigationToolbar_new;
class PlotCanvas;

// Widgets only: the page's run data are the FFT area's (fft_area.h).
class fftWindow : public QDialog, public dataBoxes {
  Q_OBJECT
 public:
  explicit fftWindow(QApplication* app);

  QApplication* app = nullptr;
  QRect currWindowSize;

  QGridLayout* layoutMain = nullptr;
  QGridLayout* layoutFFT = nullptr;
  QGridLayout* layoutFun = nullptr;
  QFrame* frameFun = nullptr;
  QSplitter* mainSplitter = nullptr;
  QPushButton* fftSubmitBtn = nullptr;
  QCheckBox* tRangecb = nullptr;
  QLineEdit* tRange1 = nullptr;
  QLineEdit* tRange2 = nullptr;
  QAbstractSpinBox* zeroPadValue = nullptr;
  QLineEdit* zeroPadShow = nullptr;
  QComboBox* windowMode = nullptr;
  QSpinBox* smWindow = nullptr;
  QCheckBox* dcSmoothRemcb = nullptr;
  QCheckBox* dcFunRemcb = nullptr;
  QButtonGroup* buttonGroup = nullptr;
  QCheckBox* tryFun = nullptr;
  QCheckBox* fitFun = nullptr;
  QCheckBox* corrcb = nullptr;
  QCheckBox* showLegends = nullptr;
  QCheckBox* showDatacb = nullptr;
  QCheckBox* showDCcb = nullptr;
  QCheckBox* showRescb = nullptr;
  QCheckBox* showDataFFTcb = nullptr;
  QCheckBox* showDCFFTcb = nullptr;
  QCheckBox* showResFFTcb = nullptr;
  QLineEdit* freqLabel = nullptr;
  QCheckBox* fRangecb = nullptr;
  QLineEdit* fRange1 = nullptr;
  QLineEdit* fRange2 = nullptr;

  // Made in code.
  QShortcut* loadDefShortcut = nullptr;  // Ctrl+L: the workspace's loadDefBtn
  QShortcut* saveDefShortcut = nullptr;  // Ctrl+S: the workspace's saveDefBtn
  QPushButton* cpfftbtn = nullptr;
  QPushButton* reportShow = nullptr;
  QPushButton* optright = nullptr;
  QPushButton* cpmainbtn = nullptr;
  QPushButton* reportShowm = nullptr;
  QPushButton* optleft = nullptr;
  QPushButton* cpeqbtn = nullptr;

  // The FFT figure (object name "fitfigcanvas"), the signal figure ("mainfigcanvas") and the
  // equation figure ("eqcanvas"); mFFT, mMain and mFun are the same canvases.
  PlotCanvas* fitfigcanvas = nullptr;
  PlotCanvas* mFFT = nullptr;
  Figure* figFFT = nullptr;
  Axes* axFFT = nullptr;
  PlotCanvas* mainfigcanvas = nullptr;
  PlotCanvas* mMain = nullptr;
  Figure* figMain = nullptr;
  Axes* axMain = nullptr;
  PlotCanvas* eqcanvas = nullptr;
  PlotCanvas* mFun = nullptr;
  Axes* axFun = nullptr;
  NavigationToolbar_new* mainTlb = nullptr;
  NavigationToolbar_new* fftTlb = nullptr;
  NavigationToolbar_new* eqTlb = nullptr;

 private:
  // The FFT, signal and equation figures with their toolbars.
  void addFigures();
};

}  // namespace kv
