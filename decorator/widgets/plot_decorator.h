#pragma once
// The Decorate page: one publication figure laid out from multi-curve files.
#include <array>

#include <QDialog>
#include <QRect>
#include <QString>
#include <QStringList>

class QApplication;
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

class coreWindow;
class projectWindow;

class plotDecorator : public QDialog {
  Q_OBJECT
 public:
  plotDecorator(QApplication* app, coreWindow* mainDialog, const QString& sourceData, projectWindow* parentWindow);

  QApplication* app = nullptr;
  coreWindow* mainDialog = nullptr;
  projectWindow* parentWindow = nullptr;
  QRect currWindowSize;   // the primary screen
  QRect currWindowSize2;  // the workspace when the page was built
  QString clrgen_hex;
  std::array<double, 3> clrgen_rgb{1, 1, 1};
  QStringList impw_list;
  QString defPreset;

  // Shows fonts, labels and colorsFrame and checks their boxes, or hides and unchecks them.
  void showAll(bool on);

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
  QPushButton* cpmainbtn = nullptr;

 private:
  // The figure mainfigcanvas with its toolbar mainTlb.
  void addFigure();
  // The decorator presets of the user folder's "Decorator", else the built-in list.
  void loadPresets();
 // ---- reader and presets (decorator/widgets/decor_presets_*.cpp) ----
 public:
  // ---- end reader and presets ----
};

}  // namespace kv
