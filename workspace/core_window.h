#pragma once
// The workspace of one tab. Its handlers are defined beside the areas they belong to
// (import/widgets/core_window_import.cpp, plotting/widgets/core_window_plot.cpp, ...).
#include <memory>
#include <optional>
#include <vector>

#include <Eigen/Core>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>

#include "common/ordered_map.h"
#include "import/data_set.h"
#include "state/value.h"

class QAction;
class QActionGroup;
class QApplication;
class QCheckBox;
class QComboBox;
class QFileDialog;
class QFrame;
class QGridLayout;
class QLabel;
class QLayout;
class QLineEdit;
class QListWidget;
class QMenu;
class QMenuBar;
class QPushButton;
class QSettings;
class QSlider;
class QSpinBox;
class QSplitter;
class QStatusBar;
class QTableView;

namespace kv {

class projectWindow;
class impOptionsWindow;
class funOptionsWindow;
class pyFunWindow;
class xyzMakerWindow;
class fitWindow;
class fftWindow;
class plotDecorator;
class mtfWindow;
class clrDlg;
class multWindow;
class optsWindow;
class ColorBar;
class Line;

// One group made by the XY+Z maker, as it was when made.
struct makerGroupRecord {
  QStringList members;
  QStringList values;
};

class coreWindow : public QDialog {
  Q_OBJECT
 public:
  // Throws FormError (after telling the user) when a form or resource cannot be loaded.
  coreWindow(QApplication* app, QRect uisize_main, projectWindow* parentWindow);
  ~coreWindow() override;

  QApplication* app = nullptr;
  QRect uisize_main;
  projectWindow* parentWindow = nullptr;

  // Menu bar and the actions the tab widget connects.
  QMenuBar* mbar = nullptr;
  QAction* addTab = nullptr;
  QAction* fitter = nullptr;
  QAction* fftTaker = nullptr;
  QAction* plotDecAction = nullptr;
  QAction* imageAction = nullptr;

  // Sub-windows, each made once and owned by the workspace (no parent widget).
  impOptionsWindow* impw = nullptr;
  funOptionsWindow* funw = nullptr;
  pyFunWindow* pyFunsDlg = nullptr;
  xyzMakerWindow* xyzmaker = nullptr;
  fitWindow* fitw = nullptr;
  fftWindow* fftw = nullptr;
  plotDecorator* plotDec = nullptr;
  mtfWindow* mtfWindow_ = nullptr;

  // The page widgets as plain widgets, for the tab widget.
  QWidget* fitPage() const;
  QWidget* fftPage() const;
  QWidget* decoratePage() const;
  // The import options window's preset chooser (its current text names the tab).
  QComboBox* presetList() const;

  // Menu bar (the tab widget's actions above are part of it).
  QMenuBar* menuAdder();
  QMenu* loadMenu = nullptr;
  QActionGroup* importTypes = nullptr;
  QAction* findFolder = nullptr;
  QAction* findFolders = nullptr;
  QAction* findFiles = nullptr;
  QAction* cleanSourcesAction = nullptr;
  QAction* clearListsAction = nullptr;
  QAction* dataExporterAction = nullptr;
  QAction* resetAction = nullptr;
  QAction* loadDefAction = nullptr;
  QAction* saveDefAction = nullptr;
  QAction* loadAsAction = nullptr;
  QAction* saveAsAction = nullptr;
  QAction* xyzMakerAction = nullptr;
  QMenu* modes = nullptr;
  QActionGroup* plotModes = nullptr;
  QAction* singleMode = nullptr;
  QAction* multD = nullptr;
  QAction* multXY = nullptr;
  QAction* matchD = nullptr;
  QAction* multAve = nullptr;
  QMenu* views = nullptr;
  QAction* hideShowAllAction = nullptr;
  QAction* figure2D = nullptr;
  QAction* figureDyn = nullptr;
  QAction* figureSpec = nullptr;
  QAction* graphAction = nullptr;
  QAction* plotControlsAction = nullptr;
  QAction* plotAction = nullptr;
  QAction* dataListAction = nullptr;
  QAction* dataLinkListAction = nullptr;
  QAction* ySliceAction = nullptr;
  QAction* xSliceAction = nullptr;
  QAction* yLimsAction = nullptr;
  QAction* xLimsAction = nullptr;
  QAction* fxyAction = nullptr;
  QAction* fzAction = nullptr;

  // Tools > Image Analysis: activates, raises and shows this tab's own tool.
  void runImageAnalysis();
  // The check state of multdaddcb (0 off, 2 on) chooses "Multiple at single x and y" or "Selected".
  void multDataShortcut(int state);

  // The import options window's details: shown with "Hide Settings", hidden with "Show Settings".
  void showPreset();
  void showHidePreset();

  // The tab state record (fit block at 49-66, FFT block after it); written as an .npy file when
  // needSaved and a name are given, else returned. Failures: the log and a red note.
  std::optional<ValueList> saveBtn3(const QString& nameToSave = {}, bool needSaved = true, bool showPopInfo = true,
                                    bool fitneedsaved = true, bool fftneedsaved = true);

  // The project window's status bar, where the tab's status notes go (none without a project window).
  QStatusBar* statusBar() const;

  // Handlers of other areas that construction calls; see core_window_pending.cpp for those not yet built.
  void prefimp_main();
  void funimp_main();
  void initMainConnections();
  void modechangedMain();
  void modechanged();
  void importAxesLabels();
  // The aspect rule for frameDyn and frameSpec with the Decorate page's fW.
  void splitterMovedAction();
  void reportModifiedConnections();

  // Form korvella.ui.
  QFrame* frame2D = nullptr;
  QFrame* frameDyn = nullptr;
  QFrame* frameSpec = nullptr;
  QGridLayout* layout2D = nullptr;
  QGridLayout* layoutDyn = nullptr;
  QGridLayout* layoutSpec = nullptr;
  QSplitter* mainSplitterVert = nullptr;
  QLayout* menuLayout = nullptr;
  QComboBox* aspectFigure = nullptr;
  QWidget* controlwindowframe = nullptr;

  QWidget* plotLimits = nullptr;
  QWidget* controlsframe = nullptr;
  QWidget* dataListFrame = nullptr;
  QWidget* dataLinkFrame = nullptr;
  QWidget* ysliceFrame = nullptr;
  QWidget* xsliceFrame = nullptr;
  QWidget* ylimFrame = nullptr;
  QWidget* xlimFrame = nullptr;
  QWidget* fxyFrame = nullptr;
  QWidget* fzzFrame = nullptr;

  QComboBox* filesLoc = nullptr;
  QComboBox* dataBox = nullptr;
  QComboBox* listprefs_main = nullptr;
  QPushButton* sourceButton = nullptr;
  QPushButton* refreshButton = nullptr;
  QPushButton* refreshAllButton = nullptr;
  QPushButton* addButton = nullptr;
  QPushButton* addallButton = nullptr;
  QPushButton* dataButton = nullptr;
  QPushButton* impOptionsBtn = nullptr;

  QPushButton* submitButton = nullptr;
  QCheckBox* legcb = nullptr;
  QCheckBox* refinecb = nullptr;
  QCheckBox* darkCheck = nullptr;
  QCheckBox* rgbcol = nullptr;
  QCheckBox* multdaddcb = nullptr;
  QSpinBox* fontsizeval = nullptr;
  QSpinBox* legCols = nullptr;
  QComboBox* graphsel = nullptr;
  QComboBox* markerx = nullptr;
  QComboBox* markerlsx = nullptr;
  QComboBox* markery = nullptr;
  QComboBox* markerlsy = nullptr;

  QLineEdit* xValue = nullptr;
  QLineEdit* yValue = nullptr;
  QLineEdit* xminValue = nullptr;
  QLineEdit* xmaxValue = nullptr;
  QLineEdit* yminValue = nullptr;
  QLineEdit* ymaxValue = nullptr;
  QLineEdit* xnormValue = nullptr;
  QLineEdit* ynormValue = nullptr;
  QLineEdit* xbgValue = nullptr;
  QLineEdit* ybgValue = nullptr;
  QLineEdit* yaveValue = nullptr;
  QLineEdit* fxyValue = nullptr;
  QLineEdit* flrzValue = nullptr;
  QLineEdit* fdValue = nullptr;
  QLabel* xlb = nullptr;
  QLabel* ylb = nullptr;
  QLabel* ybglb = nullptr;
  QLabel* ynormlb = nullptr;
  QListWidget* xList = nullptr;
  QListWidget* yList = nullptr;
  QListWidget* xrList = nullptr;
  QListWidget* yrList = nullptr;
  QListWidget* fxList = nullptr;
  QListWidget* fyList = nullptr;
  QListWidget* flzList = nullptr;
  QListWidget* frzList = nullptr;
  QListWidget* dataList = nullptr;
  QListWidget* bgdataList = nullptr;
  QCheckBox* xavecb = nullptr;
  QCheckBox* yavecb = nullptr;
  QCheckBox* xrCb = nullptr;
  QCheckBox* yrCb = nullptr;
  QCheckBox* xnormcb = nullptr;
  QCheckBox* ynormcb = nullptr;
  QCheckBox* fxcb = nullptr;
  QCheckBox* fycb = nullptr;
  QCheckBox* flzcb = nullptr;
  QCheckBox* frzcb = nullptr;
  QCheckBox* bgdataCb = nullptr;
  QComboBox* bgvalue = nullptr;
  QPushButton* xaddButton = nullptr;
  QPushButton* xremButton = nullptr;
  QPushButton* yaddButton = nullptr;
  QPushButton* yremButton = nullptr;
  QPushButton* xraddButton = nullptr;
  QPushButton* xrremButton = nullptr;
  QPushButton* yraddButton = nullptr;
  QPushButton* yrremButton = nullptr;
  QPushButton* fxaddButton = nullptr;
  QPushButton* fxremButton = nullptr;
  QPushButton* fyaddButton = nullptr;
  QPushButton* fyremButton = nullptr;
  QPushButton* flzaddButton = nullptr;
  QPushButton* flzremButton = nullptr;
  QPushButton* frzaddButton = nullptr;
  QPushButton* frzremButton = nullptr;
  QPushButton* dataAddButton = nullptr;
  QPushButton* dataRemButton = nullptr;
  QPushButton* bgdataAddButton = nullptr;
  QPushButton* bgdataRemButton = nullptr;
  QPushButton* xbgaddButton = nullptr;
  QPushButton* ybgaddButton = nullptr;
  QPushButton* xAddBtn = nullptr;
  QPushButton* yAddBtn = nullptr;
  QPushButton* getxminButton = nullptr;
  QPushButton* getxmaxButton = nullptr;
  QPushButton* getyminButton = nullptr;
  QPushButton* getymaxButton = nullptr;

  // Further sub-windows, owned here as well.
  std::unique_ptr<clrDlg> clxdlgL, clxdlgR;
  std::unique_ptr<QDialog> dfPrevDlg;
  QTableView* view = nullptr;
  std::unique_ptr<multWindow> multDataChooser, multSourceChooser, multSourceChooserDec;
  // optsDynW and optsSpecW are made anew at every data mode switch.
  std::unique_ptr<optsWindow> optsDynW, optsSpecW, opts2DW, optsFFTMainW, optsFFTW;

  // State the other areas read.
  QRect currWindowSize;
  std::unique_ptr<QFileDialog> file_dialog;
  std::unique_ptr<QSettings> settings;
  bool presetHidden = true;
  Eigen::ArrayXd x_fit_global, y_fit_global, y_fitData_global;
  QList<Line*> plotDecLines;
  QString xleftlb, yleftlb, xrightlb, yrightlb, xtoplb, ytoplb, ztoplb;
  ColorBar* cb2D = nullptr;
  QStringList legendtext_dyn, legendtext_spec;
  QList<double> minmax_xy;
  DataDict d;
  DataDict dGr, dGrtemp;
  QOrderedMap<makerGroupRecord> grdatanames;
  QStringList dGrnames, xlistGr;
  QString contStyleToUse, axcolor2D;
  QSlider* sliderx = nullptr;
  QSlider* slidery = nullptr;
  int sliderxPrec = 100;
  int slideryPrec = 20;
  // The in-memory import and function preset lists and their default names.
  QStringList impw_list, funw_list;
  QString defPreset, defFunction;
  // LaTeX text of the current fit formula.
  QString lat;

 signals:
  void screenSizeChanged(QRect);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void build();
  void bindForm();
  // Construction steps that the import, function, figure and wiring code fill in.
  void loadStartImportPresets();
  void loadStartFunctionPresets();
  void addPlotCanvas();
  void addMenuToPlots();
  void makeSliders();
  void applyPanelVisibility();
  // The Decorate page offers the import preset names and shows the workspace's current one.
  void followPresetsOnDecorator();
  template <class T, class... Args>
  T* own(Args&&... args);

  // The sub-windows above that have no owner of their own; a page the tab widget deleted is skipped.
  std::vector<QPointer<QObject>> owned_;
};

}  // namespace kv
