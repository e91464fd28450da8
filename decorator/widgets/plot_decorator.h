#pragma once
// The Decorate page: one publication figure laid out from multi-curve files.
#include <array>

#include <QDialog>
#include <QRect>
#include <QString>
#include <QStringList>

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
struct decorateNeeds;

class plotDecorator : public QDialog {
  Q_OBJECT
 public:
  // needs: what the page asks of its workspace (its area's); wiring: the workspace's connections.
  plotDecorator(QApplication* app, const QString& sourceData, const decorateNeeds& needs,
                const connectionRegistry& wiring);

  QApplication* app = nullptr;
  QRect currWindowSize;   // the primary screen
  QRect currWindowSize2;  // the workspace as it was built
  QString clrgen_hex;
  std::array<double, 3> clrgen_rgb{1, 1, 1};
  QStringList impw_list;
  QString defPreset;

  // Shows fonts, labels and colorsFrame and checks their boxes, or hides and unchecks them.
  void showAll(bool on);
  void showHideItems(QWidget* frame, bool flag);

  // Figure size. The steps end quietly where a size or aspect text is not a whole number or a
  // divisor is zero, leaving what was not yet set as it was.
  // kind "width": the splitter's panes become [size, mainFrame width - size]; "height" likewise.
  void splitterValueChanged(QSplitter* splitter, int size, const QString& kind);
  // A new figure width (box fW) or height (fH): the other size follows the kept ratio, or the
  // aspect fields follow the two sizes.
  void splitterMoved(QSpinBox* box, int size, const QString& kind);
  void ratioChanged();
  // "w:h" reduced; throws kv::Error for 0 and 0.
  static QString calculate_aspect(long long width, long long height);
  void makeTight();
  // Draws and tight layouts asked for from now on are done once, when control is back in the
  // event loop: a user action redraws the figure once however many handlers its signals run.
  void holdDrawsUntilIdle();
  // What is held is drawn now (before the figure is saved).
  void drawHeldNow();

  // Texts of the figure: kind "x", "y", "title", "label" or "legends", on or off by its box.
  void addInfoToAx(const QString& text, const QString& kind);
  void updateLabelLoc();
  // The figure label at the view's top left, moved by loc1Coef and loc2Coef.
  Text* addLabel(Axes* ax, const QString& text);

  // Colour and marker lists, the formula and range lists.
  void openColorDialog();
  void textColorChanged();
  void claddBtn();
  void clremBtn();
  void maddBtn();
  void mremBtn();
  void addToList(QListWidget* list, const QString& text);
  void remFromList(QListWidget* thisList);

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
  Text* ann = nullptr;  // the figure label; null until first set

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // The page's own connections (the preset controls are connected by loadPresets).
  void connectControls();
  void removeTexts();
  // The form's widgets into their members, by object name.
  void bindForm();
  // The figure mainfigcanvas with its toolbar mainTlb.
  void addFigure();
  // The decorator presets of the user folder's "Decorator", else the built-in list.
  void loadPresets();
  bool drawsHeld_ = false;
  const decorateNeeds& needs_;
  connectionRegistry wiring_;
 // ---- reader and presets (decorator/widgets/decor_presets_*.cpp) ----
 public:
  // The page's settings as one decorator preset line; changes nothing.
  QString getCurrentDecorPresets() const;
  // Applies the preset named by listprefs' current text, field by field, each widget's handlers
  // running as it is set; a failure stops at its field and is logged.
  void prefimp();
  // The user's preset list file (Decorator/decors_default.txt); throws what stops it.
  void loadDefimpBtn();
  // The built-in list (prs/decors_default.txt), with the note "Default view loaded!"; without
  // that file the coded preset, with an orange note.
  void loadIntimpBtn();
  void selectimpBtn(bool checked = false);
  void loadimpBtn(bool checked = false);
  void addpresetBtn(bool checked = false);
  void rempresetBtn(bool checked = false);
  void saveDefPresetBtn(bool checked = false);
  void savePresBtn(bool checked = false);

 private:
  // A loaded list into impw_list and its names, sorted, into listprefs (the first one current).
  void fillPresetList(const QStringList& items);
  // defPreset := the list's last line, "default" (logged) for an empty list.
  void takeDefaultPreset();
  // One field of a preset line into its widget; false when the value leaves it unchanged.
  void applyPresetField(int field, const QString& text);
  // The green 0.5 s pop-up over listprefs_main.
  void presetNote(const QString& text);
  // The red pop-up naming why the failure being handled kept the presets from being saved.
  void saveFailedNote();
  // ---- end reader and presets ----
};

}  // namespace kv
