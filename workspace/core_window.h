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

#include "common/lazy_owned.h"
#include "common/widgets/guarded_connect.h"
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
class QItemSelectionModel;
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

class workspaceHost;
class impOptionsWindow;
class funOptionsWindow;
class pyFunWindow;
class xyzMakerWindow;
class fitWindow;
class fftArea;
class fftWindow;
class decorateArea;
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
  coreWindow(QApplication* app, QRect uisize_main, workspaceHost* parentWindow);
  ~coreWindow() override;

  QApplication* app = nullptr;
  QRect uisize_main;
  workspaceHost* parentWindow = nullptr;  // the project window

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
  mtfWindow* mtfWindow_ = nullptr;

  // The page widgets as plain widgets, for the tab widget.
  QWidget* fitPage() const;
  QWidget* fftPage() const;
  QWidget* decoratePage() const;
  // The tab widget inserted the Decorate page as a tab: its sizes, fonts and presets are applied.
  void decoratePageInserted();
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
  // needSaved and a name are given, else returned. Failures: the log and a red note. The first
  // record a tab writes (its reset state, during construction) also connects the pages' shortcuts.
  // With dataViews the returned record's arrays are the data dictionary's own, not copies: it must
  // be used (written) before the dictionary changes.
  std::optional<ValueList> saveBtn3(const QString& nameToSave = {}, bool needSaved = true, bool showPopInfo = true,
                                    bool fitneedsaved = true, bool fftneedsaved = true, bool dataViews = false);

  // The project window's status bar, where the tab's status notes go (none without a project window).
  QStatusBar* statusBar() const;

  // Handlers of other areas that construction calls.
  void prefimp_main();
  void funimp_main();
  void initMainConnections();
  void modechangedMain();
  void modechanged();
  void importAxesLabels();
  // The aspect rule for frameDyn and frameSpec with the Decorate page's fW.
  void splitterMovedAction();
  void reportModifiedConnections();

  // Each area below declares its own handlers and state in its own section; each is defined in
  // that area's core_window_<area>.cpp.
  // ---- frame: wiring, panels, list widgets, data mode switch (workspace/) ----
  // Every connection of this workspace, and where the failures of its handlers are told.
  connectionRegistry wiring;
  // Wiring (workspace/wiring.cpp): rows of the connection table that found no widget or no
  // handler of that name with fitting parameters when the workspace was wired.
  QStringList unresolvedWiring;
  // The modified mark on the project window's title.
  Q_INVOKABLE void addModifiedIcon();

  // Panels and figures (workspace/core_window_frame.cpp).
  void widgetHiderShower(const QList<QWidget*>& widgets, QAction* entry);
  void figHiderShower(QWidget* frame, QAction* entry);
  void hideShowAll();
  // The aspect rule over two slice frames; fW receives each frame's height.
  void splitterMovedAction(QSpinBox* fW, QWidget* first, QWidget* second, const QString& dimension);
  // Clears and decorates the figures for the data mode now checked: the map's axes, ticks and
  // colour bar, the label attributes on the axes, the slice figures unless held, and the redraw.
  void resetMapFigure();

  // List widgets.
  Q_INVOKABLE void yaddBtn(bool checked = false);
  Q_INVOKABLE void yremBtn(bool checked = false);
  Q_INVOKABLE void xaddBtn(bool checked = false);
  Q_INVOKABLE void xremBtn(bool checked = false);
  Q_INVOKABLE void yraddBtn(bool checked = false);
  Q_INVOKABLE void yrremBtn(bool checked = false);
  Q_INVOKABLE void xraddBtn(bool checked = false);
  Q_INVOKABLE void xrremBtn(bool checked = false);
  Q_INVOKABLE void fxaddBtn(bool checked = false);
  Q_INVOKABLE void fxremBtn(bool checked = false);
  Q_INVOKABLE void fyaddBtn(bool checked = false);
  Q_INVOKABLE void fyremBtn(bool checked = false);
  Q_INVOKABLE void flzaddBtn(bool checked = false);
  Q_INVOKABLE void flzremBtn(bool checked = false);
  Q_INVOKABLE void frzaddBtn(bool checked = false);
  Q_INVOKABLE void frzremBtn(bool checked = false);
  Q_INVOKABLE void dataaddBtn(bool checked = false);
  Q_INVOKABLE void dataremBtn(bool checked = false);
  Q_INVOKABLE void dataGraddBtn(bool checked = false);
  Q_INVOKABLE void dataGrremBtn(bool checked = false);
  Q_INVOKABLE void clearLists(bool checked = false);
  Q_INVOKABLE void xbgaddBtn(bool checked = false);
  QStringList getitems(const QListWidget* list) const;
  QStringList getitemsqc(const QComboBox* box) const;

 private:
  // While a Fit, FFT or Decorate page is the project's current tab, File > Save gives way to
  // the page's Ctrl+S (two shortcuts of one window on one key would both stay silent).
  bool eventFilter(QObject* watched, QEvent* event) override;
  void settleSaveShortcut();

 public:
  // ---- end frame ----
  // ---- import options and preset lists (import/widgets/core_window_import.cpp) ----
  // Opens the import options window at the button (workspace, Decorate page or XY+Z maker).
  Q_INVOKABLE void impOptBtnClicked(QWidget* buttonClicked);
  // Applies the preset shown in impw's listprefs; throws kv::Error, its callers log or fail on it.
  Q_INVOKABLE void prefimp();
  // prefimp_main with the Decorate page's listprefs_main; a failure is logged.
  Q_INVOKABLE void prefimp_Dec();
  Q_INVOKABLE void addpresetBtn(bool checked = false);
  Q_INVOKABLE void rempresetBtn(bool checked = false);
  // Preset list files. The default and built-in loaders throw kv::Error.
  void loadDefimpBtn();
  void loadIntimpBtn();
  Q_INVOKABLE void loadimpBtn(bool checked = false);
  Q_INVOKABLE void selectimpBtn(bool checked = false);
  Q_INVOKABLE void savePresBtn(bool checked = false);
  Q_INVOKABLE void saveDefPresetBtn(bool checked = false);
  // Reads a folder (addmode "multiple"), a file ("Files") or the sample file ("single") through the
  // layout impw shows and the preset named by listprefs_main. Throws kv::Error naming the file.
  struct ReadResult xyzdatagenerator(const QString& filesloc, const QString& addmode = QStringLiteral("multiple"));
  // The orange notes of a read (rows dropped, unclosed quotes); false when there is none, so the
  // caller shows its own success note instead.
  bool showReadWarnings(const QStringList& warnings);
  // ---- end import ----
  // ---- sources, loading, function presets, user function files (import/widgets/core_window_sources.cpp) ----
  // Sources and loading; the function half is in import/widgets/core_window_functions.cpp.
  Q_INVOKABLE void getFolderLoc(bool checked = false);
  // Appends source entries for the paths under the checked find mode; enables the load buttons.
  void executeFiles(const QStringList& paths);
  Q_INVOKABLE void cleanBtn(bool checked = false);
  Q_INVOKABLE void refreshBtn(bool checked = false);
  Q_INVOKABLE void addBtn(bool checked = false);
  Q_INVOKABLE void loadallBtn(bool checked = false);
  // initialRun has no effect; the tab state loaders pass it.
  Q_INVOKABLE void addallBtn(bool loadMode = false, bool initialRun = false);
  Q_INVOKABLE void dataBoxActivated(int index);
  Q_INVOKABLE void multDataBtn(bool checked = false);
  Q_INVOKABLE void dataChooserItemChanged(int row);
  Q_INVOKABLE void multDataAddBtn(bool checked = false);
  // combo: a QComboBox of sources; chooser: its multWindow.
  Q_INVOKABLE void multSourceBtn(QObject* combo, QObject* chooser);
  Q_INVOKABLE void multSourceRemBtn(QObject* chooser, QObject* combo);
  // The data sets of one source entry and their keys, sorted. Throws kv::Error.
  struct SourceRead {
    DataDict data;
    QStringList keys;
    QStringList warnings;  // the reader's orange notes
  };
  SourceRead readSourceEntry(const QString& entry) const;
  // Writes the range fields from one data set, rounded outward.
  void rangeFill(const DataSet& set);

  // Function presets and the user function file.
  Q_INVOKABLE void funOptBtnClicked(bool checked = false);
  // Applies the preset shown in listfuns; throws kv::Error (the activation's form logs instead).
  void funimp();
  Q_INVOKABLE void funimp(int index);
  Q_INVOKABLE void funimp_main(int index);
  Q_INVOKABLE void addfunBtn(bool checked = false);
  Q_INVOKABLE void remfunBtn(bool checked = false);
  Q_INVOKABLE void selectPyBtn(bool checked = false);
  // The user function file of pyfileloc, run anew; null (after logging why) when it cannot run.
  std::shared_ptr<class PyUnit> execPyFuns();
  Q_INVOKABLE void viewPyFuns(bool checked = false);
  Q_INVOKABLE void addPyFuns(bool checked = false);
  // Function preset list files. The default and built-in loaders throw kv::Error.
  void loadDeffunBtn();
  void loadIntfunBtn();
  Q_INVOKABLE void loadfunBtn(bool checked = false);
  Q_INVOKABLE void selectfunBtn(bool checked = false);
  Q_INVOKABLE void saveFunBtn(bool checked = false);
  Q_INVOKABLE void saveDefFunBtn(bool checked = false);
  void showFunctionList(const QStringList& list);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 public:
  // ---- end sources ----
  // ---- formulas, operators, background data (import/widgets/core_window_formulas.cpp) ----
  // fdValue is shown only while bgvalue reads "Custom".
  Q_INVOKABLE void operatorChanged(int index = -1);
  Q_INVOKABLE void bgdataaddBtn(bool checked = false);
  Q_INVOKABLE void bgdataremBtn(bool checked = false);
  // The user formulas over their bound inputs; throw FormulaError. Over arrays a single-number
  // result is spread over the input's length; over single numbers an array result is an error.
  Eigen::ArrayXd fx(const QString& text, const Eigen::ArrayXd& x) const;
  double fx(const QString& text, double x) const;
  Eigen::ArrayXd flx(const QString& text, const Eigen::ArrayXd& x) const;
  double flx(const QString& text, double x) const;
  Eigen::ArrayXd fy(const QString& text, const Eigen::ArrayXd& y) const;
  double fy(const QString& text, double y) const;
  Eigen::ArrayXd flz(const QString& text, const Eigen::ArrayXd& z) const;
  double flz(const QString& text, double z) const;
  Eigen::ArrayXd frz(const QString& text, const Eigen::ArrayXd& z) const;
  double frz(const QString& text, double z) const;
  Eigen::ArrayXd fly(const QString& text, const Eigen::ArrayXd& y, const Eigen::ArrayXd& x) const;
  double fly(const QString& text, double y, double x) const;
  Eigen::ArrayXd fry(const QString& text, const Eigen::ArrayXd& y, const Eigen::ArrayXd& x) const;
  double fry(const QString& text, double y, double x) const;
  // ---- end formulas ----
  // ---- data preview and XY+Z maker (import/widgets/core_window_xyz.cpp) ----
  // Data preview (import/widgets/core_window_preview.cpp). The files of the last accepted sample
  // choice, the first being the sample file; absent until one was accepted.
  std::optional<QStringList> filelocPreview;
  // The axis being picked in the preview: "x", "y", "z" or "none".
  QString dataSelect = QStringLiteral("none");
  // Selection model of the table shown last.
  QItemSelectionModel* selections = nullptr;
  Q_INVOKABLE void selectPrefSampleBtn(bool checked = false);
  Q_INVOKABLE void showPreviewDf(bool checked = false);
  Q_INVOKABLE void xSelection(bool checked = false);
  Q_INVOKABLE void ySelection(bool checked = false);
  Q_INVOKABLE void zSelection(bool checked = false);
  void tableSelectionChanged();

  // XY+Z maker: members as listed at the last value refresh, and the values as numbers in member
  // order and ascending.
  QStringList dlistGr;
  std::vector<double> xdataGrnotsort, xdataGr;
  Q_INVOKABLE void xyzmakerClicked(bool checked = false);
  Q_INVOKABLE void getGrFolderLoc(bool checked = false);
  Q_INVOKABLE void addGrBtn(bool checked = false);
  Q_INVOKABLE void autogenX(bool checked = false);
  Q_INVOKABLE void xGraddBtn(bool checked = false);
  Q_INVOKABLE void xGrremBtn(bool checked = false);
  Q_INVOKABLE void addtoGroup(bool checked = false);
  Q_INVOKABLE void remfrGr(bool checked = false);
  Q_INVOKABLE void grtomain(bool checked = false);
  Q_INVOKABLE void cleanGrBtn(bool checked = false);
  // The members and values of a made group, in a small modal window.
  void grnameClicked(const makerGroupRecord& record);
  // ---- end xyz ----
  // ---- plotting: canvases, plot action, drawing, options, colours (plotting/widgets/core_window_plot.cpp) ----
  // The three figures of the workspace; remade at every dark style switch, so read them at the time of use.
  class PlotCanvas* m2D = nullptr;
  class PlotCanvas* mdyn = nullptr;
  class PlotCanvas* mspec = nullptr;
  class Figure* fig2D = nullptr;
  class Figure* figdyn = nullptr;
  class Figure* figspec = nullptr;
  class Axes* ax2D = nullptr;
  class Axes* axdyn = nullptr;
  class Axes* axspec = nullptr;
  class Axes* c_map_ax = nullptr;
  class NavigationToolbar_new* m2DTlb = nullptr;
  class NavigationToolbar_new* mdynTlb = nullptr;
  class NavigationToolbar_new* mspecTlb = nullptr;
  class NavigationToolbar_new* navDyn = nullptr;  // the left figure's toolbar under a second name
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

  // What the last plot action drew, for the sliders, the map redraw, the export and the analysis pages.
  QStringList nd;
  // tr_ is the x range [x min, x max] (QObject already has a tr).
  std::vector<double> w, t, tr_, wr, twr, tsc{0};
  std::vector<double> xr, yr, xyr;
  Line* lineplotdyn = nullptr;   // null: the drawing made no line
  Line* lineplotspec = nullptr;
  Line* linedyn = nullptr;
  Line* linespec = nullptr;
  Line* linespec0 = nullptr;
  Line* line2Dx = nullptr;
  Line* line2Dy = nullptr;
  class MapArtist* cs2D = nullptr;
  // Orange notes raised while the current plot action draws; its closing note keeps them.
  QStringList plotWarnings;

  // The plot action; noMessage only silences the note for an empty data box.
  Q_INVOKABLE void submitButtonPushed(bool noMessage = false);
  Q_INVOKABLE void darkChanged();
  Q_INVOKABLE void optsDyn(bool checked = false);
  Q_INVOKABLE void optsSpec(bool checked = false);
  Q_INVOKABLE void opts2D(bool checked = false);
  // The FFT page's options windows, opened at the given button.
  Q_INVOKABLE void optsShow(QWidget* anchor, QWidget* window);
  Q_INVOKABLE void clrDlgOpendyn(bool checked = false);
  Q_INVOKABLE void clrDlgOpenspec(bool checked = false);

  void addPlotCanvas(const QString& contourStyleToUse, const QString& contourLabelColor);
  // The map's ticks (inward, labels inside) and axis labels of a data mode: XYZ shows them on the left and bottom.
  void decorateMapAxes(bool xyz);
  // Clears lines, texts, maps, legend and title of ax unless condToHold; limits and labels stay.
  void customAxClear(class Axes* ax, bool condToHold = false, bool keepLegend = true);
  // Throws kv::Error naming the field when a field is not a number or does not fit a slider.
  void prepSliders();
  void updateSliderLoc();
  void cosmeticsAfterSubmit();
  Line* plotdyn(double plmd = 2, bool multmodex = true, const std::vector<double>& tsc = {0});
  Line* plotspec(double plmd = 1, bool multmodex = true, const std::vector<double>& tsc = {0});
  // Draws one figure for a plot mode number: slices (2, 2.2, 2.5, 1, 1.2, 1.5) return their last line,
  // the map (0) sets cs2D and cb2D and returns null. twr is read and rewritten.
  Line* plotxyz(const DataDict& d, double plmd, const QStringList& nd, const std::vector<double>& wt,
                std::vector<double>& twr, class Axes* ax, const QString& marker = QStringLiteral("-"),
                const QString& color3D = QStringLiteral("jet"), bool multmode = true,
                const std::vector<double>& tscatter = {0}, bool showleg = false, bool normatx = false, double xnorm = 0,
                bool normaty = false, double ynorm = 0, bool absmode = false);
  static Eigen::ArrayXd wslice(const DataSet& set, double y);
  static Eigen::ArrayXd tslice(const DataSet& set, double x);
  // The label, title and legend texts of an options window on one axes.
  void addLabel(class Axes* ax, optsWindow* opts);
  // Colours of the cycle used by slices, per axes since its last clearing.
  std::vector<std::pair<const void*, int>> cycleUsed;
  // The shortened legend texts; on failure the log gets it and the texts come back unchanged.
  QStringList legshorten(const QStringList& texts);
  // ---- end plotting ----
  // ---- interaction: sliders, toolbars, XY curves, labels, peaks (plotting/widgets/core_window_interact.cpp) ----
  // Slider moves: the cursor lines follow by a fast redraw of the map's cursor layer, and in "Selected"
  // the other figure's slice is taken again live. The release commits the value with resting cursors.
  Q_INVOKABLE void sliderxvaluechange(int value = 0);
  Q_INVOKABLE void slideryvaluechange(int value = 0);
  Q_INVOKABLE void sliderxvaluereleased();
  Q_INVOKABLE void slideryvaluereleased();
  // A press inside the map (not on its colour bar, not while zooming or panning) plots again there.
  Q_INVOKABLE void onClick2D(const struct FigureMouseEvent& e);
  // Paints the moved cursor over the buffered map (the map itself is not rendered again).
  void draw_blit(class PlotCanvas* canvas, class Axes* ax, Line* line);
  // XY curves of nd on one figure; returns the last curve. Throws where the drawing must end.
  Line* plotxy(const DataDict& d, const QStringList& nd, const std::vector<double>& xyr, class Figure* fig,
               class Axes* ax, bool absmode, const QString& marker, const std::vector<double>& tscatter,
               bool showleg, bool normatx, double xnorm);
  Q_INVOKABLE Line* plotxymode(class Figure* fig, class Axes* ax, bool absmode, const std::vector<double>& tsc);
  Q_INVOKABLE void refineBtn(int state = 0);
  Q_INVOKABLE void fontBtn(int size);
  // Fills a limit field from the current data set: xyzName/xyName the array, which "min" or "max".
  Q_INVOKABLE void adjustlimits(QLineEdit* field, const QString& xyzName, const QString& xyName, const QString& which);
  // ---- end interaction ----
  // ---- fit page: terms, parameters, sliders, formula LaTeX (analysis/widgets/core_window_fit.cpp) ----
  // LaTeX of a formula text; empty when the formula holds a form that is not rendered.
  std::optional<QString> py2tex(const QString& formula);
  // Keep the two data boxes of a page (the Fit or the FFT page) in step.
  Q_INVOKABLE void xdataboxchanged(QWidget* refWindow);
  Q_INVOKABLE void ydataboxchanged(QWidget* refWindow);
  // Fit terms: add the text of fValueEdit, remove terms, follow an edit in place.
  Q_INVOKABLE void faddBtn(bool checked = false);
  Q_INVOKABLE void fremBtn(bool checked = false);
  Q_INVOKABLE void funEdited();
  // Makes as many sliders as parsValue says.
  Q_INVOKABLE void addremparam(bool checked = false);
  // The numbers of inparams into the sliders, in order.
  Q_INVOKABLE void quickparamaddBtn(bool checked = false);
  // The live update of the simulated or trial curves when slider index's value changes.
  void paramchanged(const QString& text, int index);
  // The fit terms joined by "+".
  QString fitFormulaText() const;
  // Shows the LaTeX of a prepared formula (or the text itself) on the equation figure; throws
  // kv::Error when even that cannot be typeset.
  void renderFitFormula(const QString& prepared);
  // Font size of a canvas's axis and tick labels, then a tight layout.
  void resizeAxis(class PlotCanvas* canvas, double fontValue);
  // ---- end fit page ----
  // ---- fit run and stored models (analysis/widgets/core_window_fit_run.cpp) ----
  // The fitted parameter values of the last fit (also the FFT page's formula background).
  std::vector<double> popt;
  // A fit formula (or one term) over x and p whose pyF is the user function file run anew at
  // every evaluation (execPyFuns). Throws FormulaError when the text is not such a formula.
  class FitFormula fitEvaluator(const QString& text);
  // The last simulate run: its grid, parameters, the formula as it read then, and its curve.
  Eigen::ArrayXd x_sim;
  std::vector<double> psim;
  std::shared_ptr<const class FitFormula> simfun;
  Line* linesim = nullptr;
  // The last try run: its x (the input x), parameters, trial curve and one curve per term.
  Eigen::ArrayXd x_try;
  std::vector<double> ptry;
  Line* linetry = nullptr;
  QList<Line*> linetries;
  // Runs the Fit page in the first mode checked; a failure is logged and shown as a red note.
  Q_INVOKABLE void fitSubmitButtonPushed(bool checked = false);
  // Residuals of the last try or fit, one more curve per press in the open residual window.
  Q_INVOKABLE void residShowFun(bool checked = false);
  QPointer<class newFigure> residWindow;
  // Stored models and their comparison (analysis/widgets/fit_run_models.cpp).
  Q_INVOKABLE void modelsUpdate(bool checked = false);
  Q_INVOKABLE void modelsClear(bool checked = false);
  Q_INVOKABLE void modelsCompare(bool checked = false);
  Q_INVOKABLE void comparisonInfoAdd(bool checked = false);
  Q_INVOKABLE void comparisonInfoRem(bool checked = false);
  // ---- end fit run ----
  // ---- fft page: the area (analysis/widgets/fft_area.h), its handlers forwarded (workspace/core_window_fft.cpp) ----
  class fftArea& fft() const;
  fftWindow* fftPageWindow() const;
  std::vector<QWidget*> fftSubWindows() const;  // its options windows
  Q_INVOKABLE void fftSubmitButtonPushed();      // a failure: the red note "FFT failed: <reason>"
  Q_INVOKABLE void showHideFunFFT();
  std::pair<Eigen::ArrayXd, Eigen::ArrayXd> takeFFT(const Eigen::ArrayXd& y, const Eigen::ArrayXd& x);
  // What the page asks of the Fit page (core_window_fit.cpp) and of the slice options (core_window_plot.cpp).
  std::vector<double> fitSliderValues() const;  // of the first parsValue sliders; throws when fewer
  QString fitFormulaField() const;              // fValue
  std::optional<QString> fitRunNotAFit() const;  // the run the Fit page's mode makes, unless a fit
  bool sliceScientific() const;                  // either slice figure's sciCb
  // ---- end fft ----
  // ---- tab state record, older versions, Tab menu (workspace/tab_record.cpp, workspace/tab_menu.cpp) ----
  // How a record was applied: to its end with the green note, to its end with a note that must stay
  // (a re-plot would replace it), or not to its end.
  enum class RecordApplied { Fully, WithNote, Partly };
  // Applies a tab state record: datatoload is a file path (text) or, with arrayLoadMode, the record
  // itself (a list, consumed: its arrays move into the data dictionary). The record's length tells
  // which blocks it holds; the block flags only leave a held block unapplied. Failures are handled
  // inside (the log, the oldest layout's reading for a length of no other layout, notes); it never
  // throws.
  RecordApplied loadBtn3(Value datatoload, bool arrayLoadMode = false, bool needLoaded = true, bool showPopInfo = true,
                         bool fitneedloaded = true, bool fftneedloaded = true);
  // The reading of the oldest layout, walking the frames and menus in child order; never throws.
  void loadBtn(const Value& datatoload, bool arrayLoadMode = false, bool needLoaded = true, bool showPopInfo = true,
               bool fitneedloaded = true);
  // Tab menu.
  Q_INVOKABLE void resetBtn(bool checked = false);
  Q_INVOKABLE void loadDefBtn(bool checked = false);
  Q_INVOKABLE void saveDefBtn(bool checked = false);
  Q_INVOKABLE void loadasBtn(bool checked = false);
  Q_INVOKABLE void saveasBtn(bool checked = false);
  // Ctrl+L and Ctrl+S of the Fit and FFT pages reach loadDefBtn and saveDefBtn of this tab.
  void connectPageShortcuts();
  // ---- end tab state ----
  // ---- export of plotted lines and figure copy (workspace/core_window_export.cpp) ----
  // Data > Export data: the lines the slice figures draw, cursor and zero lines left out, as
  // column-pair CSV files in the user folder's "Data"; the outcome is a status note.
  Q_INVOKABLE void dataExporter(bool checked = false);
  // Saves the canvas's figure as "Saved Figures"/tempimg.<formatFig> (600 dpi, transparent) and
  // puts only that file's URL on the clipboard. A failure is logged; the clipboard keeps what it had.
  Q_INVOKABLE void copyfig(class PlotCanvas* fromcanvas, const QString& formatFig = QStringLiteral("svg"));
  // ---- end export ----
  // ---- decorate page: the area (decorator/widgets/decorate_area.h) and the handlers the
  // workspace carries for it, forwarded to the area (workspace/core_window_decorate.cpp) ----
  class decorateArea& decorate() const;
  void decSubmitButton();
  void customAxisClearDec(class Axes* ax, bool keepTitle = false);
  void customAutoScale(class Axes* ax);
  void applyMarkers();
  void decUpdateLegend();
  void applyFonts();
  void applyFontsAll();
  void applyFontsLabels(bool checkMark);
  void copyfigDec(class PlotCanvas* fromcanvas, const QString& formatFig = QStringLiteral("svg"));
  void getFolderLocGeneral(QComboBox* sourcesList);
  void refreshBtnDec(bool checked = false);
  void loadRowsandCols(const QString& dictStr);
  struct DecorReadResult xyDecDataGenerator(const QString& filesloc);
  // ---- end decorate ----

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
  std::unique_ptr<optsWindow> optsDynW, optsSpecW, opts2DW;

  // State the other areas read.
  QRect currWindowSize;
  // Made when a chooser first needs it.
  LazyOwned<QFileDialog> file_dialog;
  std::unique_ptr<QSettings> settings;
  bool presetHidden = true;
  Eigen::ArrayXd x_fit_global, y_fit_global, y_fitData_global;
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
  // The Decorate page's area, with what it asks of the others (workspace/core_window_decorate.cpp).
  void makeDecorateArea();
  std::unique_ptr<decorateArea> decorate_;
  // The FFT page's area, with what it asks of the others (workspace/core_window_fft.cpp).
  void makeFftArea();
  std::unique_ptr<fftArea> fft_;
  template <class T, class... Args>
  T* own(Args&&... args);

  // The sub-windows above that have no owner of their own; a page the tab widget deleted is skipped.
  std::vector<QPointer<QObject>> owned_;
};

}  // namespace kv
