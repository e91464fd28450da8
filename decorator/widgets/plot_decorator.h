#pragma once
// The Decorate page: one publication figure laid out from multi-curve files. Widgets only: the
// page's state and handlers are its area's (decorate_area.h).
#include <QDialog>
#include <QRect>
#include <QString>

#include "common/widgets/guarded_connect.h"
#include "plotting/figure/figure.h"

class QApplication;
class QResizeEvent;
class QShowEvent;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QGridLayout;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QShortcut;
class QSpinBox;
class QSplitter;

namespace kv {

class NavigationToolbar_new;

class plotDecorator : public QDialog {
  Q_OBJECT
 public:
  // workspaceGeometry: the workspace as it was built, which the page's sizes follow; wiring: the
  // workspace's connections, which name the page's widgets behind "plotDec".
  plotDecorator(QApplication* app, const QString& sourceData, const QRect& workspaceGeometry,
                const connectionRegistry& wiring);

  QApplication* app = nullptr;
  QRect currWindowSize;   // the primary screen
  QRect currWindowSize2;  // the workspace as it was built

  // Shows fonts, labels and colorsFrame and checks their boxes, or hides and unchecks them.
  void showAll(bool on);
  void showHideItems(QWidget* frame, bool flag);
  // kind "width": the splitter's panes become [size, mainFrame width - size]; "height" likewise.
  void splitterValueChanged(QSplitter* splitter, int size, const QString& kind);
  void makeTight();
  // Draws and tight layouts asked for from now on are done once, when control is back in the
  // event loop: a user action redraws the figure once however many handlers its signals run.
  void holdDrawsUntilIdle();
  // What is held is drawn now (before the figure is saved).
  void drawHeldNow();

  QGridLayout* layoutMain = nullptr;
  QFrame* mainFrame = nullptr;
  QSplitter* mainSplitter = nullptr;
  QSplitter* plotSplitter = nullptr;
  QFrame* framePlot = nullptr;
  QSpinBox* fW = nullptr;
  QSpinBox* fH = nullptr;
  QCheckBox* keepRatio = nullptr;
  QLineEdit* wAspect = nullptr;
  QLineEdit* hAspect = nullptr;
  QComboBox* ratioBox = nullptr;

  QWidget* imports = nullptr;
  QWidget* decorations = nullptr;
  QWidget* fonts = nullptr;
  QWidget* figSizes = nullptr;
  QWidget* labels = nullptr;
  QWidget* misc = nullptr;
  QWidget* colorsFrame = nullptr;
  QCheckBox* importscb = nullptr;
  QCheckBox* decorationscb = nullptr;
  QCheckBox* fontscb = nullptr;
  QCheckBox* sizescb = nullptr;
  QCheckBox* labelscb = nullptr;
  QCheckBox* misccb = nullptr;
  QCheckBox* colorscb = nullptr;
  QCheckBox* allcb = nullptr;

  QComboBox* filesLoc = nullptr;
  QPushButton* selectButton = nullptr;
  QPushButton* sourceButton = nullptr;
  QPushButton* impOptionsBtn = nullptr;
  QPushButton* refreshButton = nullptr;
  QComboBox* listprefs_main = nullptr;
  QComboBox* dataBox = nullptr;
  QListWidget* rcList = nullptr;
  QPushButton* submitButton = nullptr;

  QCheckBox* custColors = nullptr;
  QCheckBox* custMarkers = nullptr;
  QRadioButton* rgbMode = nullptr;
  QRadioButton* cmyMode = nullptr;
  QRadioButton* noneMode = nullptr;
  QButtonGroup* buttonGroup = nullptr;

  QCheckBox* custcb = nullptr;
  QCheckBox* xlimcb = nullptr;
  QCheckBox* xrCb = nullptr;
  QCheckBox* xnormcb = nullptr;
  QCheckBox* fxcb = nullptr;
  QCheckBox* fycb = nullptr;
  QCheckBox* ylimcb = nullptr;
  QLineEdit* xminValue = nullptr;
  QLineEdit* xmaxValue = nullptr;
  QLineEdit* xbgValue = nullptr;
  QLineEdit* xnormValue = nullptr;
  QLineEdit* yminValue = nullptr;
  QLineEdit* ymaxValue = nullptr;
  QLineEdit* fxyValue = nullptr;
  QListWidget* xrList = nullptr;
  QListWidget* fxList = nullptr;
  QListWidget* fyList = nullptr;
  QPushButton* xraddButton = nullptr;
  QPushButton* xrremButton = nullptr;
  QPushButton* fxaddButton = nullptr;
  QPushButton* fxremButton = nullptr;
  QPushButton* fyaddButton = nullptr;
  QPushButton* fyremButton = nullptr;

  QListWidget* cList = nullptr;
  QListWidget* mList = nullptr;
  QLineEdit* clrtext = nullptr;
  QPushButton* chooseColor = nullptr;
  QPushButton* clrAdd = nullptr;
  QPushButton* clrRem = nullptr;
  QPushButton* mAdd = nullptr;
  QPushButton* mRem = nullptr;
  QComboBox* mcust1 = nullptr;
  QComboBox* mcust2 = nullptr;
  QComboBox* marker = nullptr;
  QComboBox* markerLine = nullptr;
  QComboBox* markerFilled = nullptr;
  QSpinBox* mS = nullptr;
  QSpinBox* mE = nullptr;
  QSpinBox* mL = nullptr;
  QComboBox* yAxisNotation = nullptr;

  QCheckBox* xcb = nullptr;
  QCheckBox* ycb = nullptr;
  QCheckBox* titlecb = nullptr;
  QCheckBox* labelcb = nullptr;
  QCheckBox* legendscb = nullptr;
  QLineEdit* xLabel = nullptr;
  QLineEdit* yLabel = nullptr;
  QLineEdit* title = nullptr;
  QLineEdit* figLabel = nullptr;
  QLineEdit* legends = nullptr;
  QSpinBox* loc1Coef = nullptr;
  QSpinBox* loc2Coef = nullptr;
  QSpinBox* legCols = nullptr;

  QSpinBox* labelFont = nullptr;
  QSpinBox* titleFont = nullptr;
  QSpinBox* xyFont = nullptr;
  QSpinBox* legFont = nullptr;
  QSpinBox* frameW = nullptr;
  QSpinBox* allFonts = nullptr;
  QSpinBox* xyMinorTicksL = nullptr;
  QSpinBox* xyMinorTicksW = nullptr;
  QSpinBox* xyTicksL = nullptr;
  QSpinBox* xyTicks = nullptr;
  QSpinBox* xyTicksW = nullptr;
  QCheckBox* minorTickcb = nullptr;
  QCheckBox* labelBold = nullptr;
  QCheckBox* titleBold = nullptr;
  QCheckBox* xyBold = nullptr;
  QCheckBox* legendsBold = nullptr;
  QCheckBox* xyTickBold = nullptr;
  QComboBox* labelFname = nullptr;
  QComboBox* titleFname = nullptr;
  QComboBox* xyFname = nullptr;
  QComboBox* legendsFname = nullptr;

  QComboBox* listprefs = nullptr;
  QLineEdit* presetloc = nullptr;
  QLineEdit* newPreset = nullptr;
  QPushButton* selectimpButton = nullptr;
  QPushButton* loadimpButton = nullptr;
  QPushButton* addpresetButton = nullptr;
  QPushButton* defpresetButton = nullptr;
  QPushButton* rempresetButton = nullptr;
  QPushButton* savepresetsButton = nullptr;

  // Made in code.
  QShortcut* loadDefShortcut = nullptr;  // Ctrl+L: the workspace's loadDefBtn
  QShortcut* saveDefShortcut = nullptr;  // Ctrl+S: the workspace's saveDefBtn
  PlotCanvas* mainfigcanvas = nullptr;
  PlotCanvas* mMain = nullptr;  // the same canvas
  Axes* axMain = nullptr;
  NavigationToolbar_new* mainTlb = nullptr;
  QPushButton* cpmainbtn = nullptr;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // The form's widgets into their members, by object name.
  void bindForm();
  // The figure mainfigcanvas with its toolbar mainTlb.
  void addFigure();
  bool drawsHeld_ = false;
};

}  // namespace kv
