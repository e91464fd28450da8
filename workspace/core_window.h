#pragma once
// The workspace of one tab: its form (core_window_form.h), the area objects it owns, and the
// handlers it carries for them, one-line forwarders defined in workspace/core_window_<area>.cpp.
#include <memory>
#include <optional>
#include <vector>

#include <QDialog>
#include <QPointer>
#include <QRect>
#include <QStringList>

#include "common/lazy_owned.h"
#include "common/widgets/guarded_connect.h"
#include "import/data_set.h"
#include "import/import_preset.h"
#include "state/record_applied.h"
#include "state/value.h"
#include "workspace/core_window_form.h"

class QAction;
class QApplication;
class QComboBox;
class QFileDialog;
class QMenuBar;
class QSettings;
class QSpinBox;
class QStatusBar;

namespace kv {

class workspaceHost;
class impOptionsWindow;
class formulasArea;
class fitWindow;
class fftArea;
class fitArea;
class fftWindow;
class decorateArea;
class importArea;
class tabStateArea;
class plotArea;
class mtfWindow;
class multWindow;
class listFamily;
class optsWindow;
class Line;

class coreWindow : public QDialog, public coreWindowForm {
  Q_OBJECT
 public:
  // Throws FormError (after telling the user) when a form or resource cannot be loaded.
  coreWindow(QApplication* app, QRect uisize_main, workspaceHost* parentWindow);
  ~coreWindow() override;

  QApplication* app = nullptr;
  QRect uisize_main;
  workspaceHost* parentWindow = nullptr;  // the project window

  // Sub-windows, each made once and owned by the workspace (no parent widget).
  fitWindow* fitw = nullptr;
  // The tab's image tool, made when first asked for (Tools > Image Analysis).
  mtfWindow* imageTool();
  std::unique_ptr<multWindow> multSourceChooserDec;

  // The page widgets as plain widgets, for the tab widget.
  QWidget* fitPage() const;
  QWidget* fftPage() const;
  // The Decorate page is built when first asked for; builtDecoratePage() never builds it.
  QWidget* decoratePage() const;
  QWidget* builtDecoratePage() const;
  // The tab widget inserted the Decorate page as a tab: its sizes, fonts and presets are applied.
  void decoratePageInserted();
  // The import options window's preset chooser (its current text names the tab).
  QComboBox* presetList() const;

  // Makes the menu bar and its entries (workspace/menu_bar.cpp).
  QMenuBar* menuAdder();

  // Tools > Image Analysis: activates, raises and shows this tab's own tool.
  void runImageAnalysis();
  // The check state of multdaddcb (0 off, 2 on) chooses "Multiple at single x and y" or "Selected".
  void multDataShortcut(int state);

  // The project window's status bar, where the tab's status notes go (none without a project window).
  QStatusBar* statusBar() const;

  // Handlers of other areas that construction calls.
  void prefimp_main();
  void initMainConnections();
  void modechangedMain();
  void modechanged();
  void importAxesLabels();
  // The aspect rule for frameDyn and frameSpec with the Decorate page's fW.
  void splitterMovedAction();
  void reportModifiedConnections();

  // Below, a section per area: what the workspace carries for it, defined in workspace/core_window_<area>.cpp.
  // What one area asks of another is in workspace/area_links.h, under the names the answering area carries.
  // Frame: the wiring, panels, list widgets and the data mode switch. Every connection of this
  // workspace, and where the failures of its handlers are told.
  connectionRegistry wiring;
  // The modified mark on the project window's title.
  void addModifiedIcon();

  // Panels and figures (workspace/core_window_frame.cpp).
  void widgetHiderShower(const QList<QWidget*>& widgets, QAction* entry);
  void figHiderShower(QWidget* frame, QAction* entry);
  void hideShowAll();
  // The aspect rule over two slice frames; fW receives each frame's height.
  void splitterMovedAction(QSpinBox* fW, QWidget* first, QWidget* second, const QString& dimension);
  // Clears and redecorates the figures for the data mode now checked (the slice figures unless held).
  void resetMapFigure();

  // The list widgets' buttons, Clear Lists, the background points' + and the readers, as lists().<name>: yaddBtn,
  // yremBtn, xaddBtn, xremBtn, yraddBtn, yrremBtn, xraddBtn, xrremBtn, fxaddBtn, fxremBtn, fyaddBtn, fyremBtn,
  // flzaddBtn, flzremBtn, frzaddBtn, frzremBtn, dataaddBtn, dataremBtn, clearLists, xbgaddBtn, getitems, getitemsqc.
  listFamily& lists() const;

  // Import and sources: the area (import/widgets/import_area.h); forwarders in core_window_import.cpp.
  importArea& import() const;
  // Handlers only the area carries, as import().<name>: showPreset, showHidePreset, dataGraddBtn, dataGrremBtn, prefimp,
  // rempresetBtn, loadimpBtn, selectimpBtn, savePresBtn, saveDefPresetBtn, getFolderLoc, dataChooserItemChanged,
  // loadDefimpBtn, loadIntimpBtn, readSourceEntry, tableSelectionChanged, addpresetBtn, xyzdatagenerator,
  // showReadWarnings, cleanBtn, refreshBtn, addBtn, loadallBtn, dataBoxActivated, multDataBtn, multDataAddBtn,
  // rangeFill, selectPrefSampleBtn, showPreviewDf, xSelection, ySelection, zSelection, xyzmakerClicked,
  // getGrFolderLoc, addGrBtn, autogenX, xGraddBtn, xGrremBtn, addtoGroup, remfrGr, grtomain, cleanGrBtn.
  // The layout the import options window shows (presetName empty: listprefs_main names it).
  ImportLayout importLayout() const;
  impOptionsWindow* impw() const;
  // The import area's windows, which close with the project window.
  std::vector<QWidget*> importWindows() const;
  // The Decorate page's source chooser's Remove (workspace/wiring.cpp).
  void multSourceRemBtn(QObject* chooser, QObject* combo);
  void executeFiles(const QStringList& paths);
  // initialRun has no effect; the tab state loaders pass it.
  void addallBtn(bool loadMode = false, bool initialRun = false);

  // Formulas, function presets and background: the area (import/widgets/formulas_area.h).
  class formulasArea& formulas() const;
  // Handlers and formulas only the area carries, as formulas().<name>: selectPyBtn, selectfunBtn, saveFunBtn,
  // operatorChanged, bgdataaddBtn, bgdataremBtn, funimp, addfunBtn, remfunBtn, viewPyFuns, addPyFuns,
  // loadDeffunBtn, loadIntfunBtn, loadfunBtn, saveDefFunBtn, fx, flx, fy, flz, frz, fly, fry.

  // Plot pipeline and interaction: the area (plotting/widgets/plot_area.h); forwarders in core_window_plot.cpp.
  class plotArea& plot() const;
  // The figures and what the last plot action drew, for code that needs no more of the area.
  class mapSlicesFrame& figures() const;
  struct plotDrawn& drawn() const;
  // Handlers only the area carries, as plot().<name>: darkChanged, optsDyn, optsSpec, opts2D, clrDlgOpendyn,
  // clrDlgOpenspec, sliderxvaluechange, slideryvaluechange, sliderxvaluereleased, slideryvaluereleased, fontBtn,
  // adjustlimits, plotxyz.
  void submitButtonPushed(bool noMessage = false);
  void optsShow(QWidget* anchor, QWidget* window);
  void customAxClear(class Axes* ax, bool condToHold = false, bool keepLegend = true);
  void addLabel(class Axes* ax, optsWindow* opts);
  QStringList legshorten(const QStringList& texts);
  void onClick2D(const struct FigureMouseEvent& e);
  Line* plotxymode(class Figure* fig, class Axes* ax, bool absmode, const std::vector<double>& tsc);
  void refineBtn(int state = 0);
  // Fit page: the area (analysis/widgets/fit_area.h), fitw above its page; forwarders in core_window_fit.cpp.
  class fitArea& fit() const;
  // Handlers only the area carries, as fit().<name>: faddBtn, fremBtn, funEdited, quickparamaddBtn, paramchanged,
  // residShowFun, modelsUpdate, modelsClear, modelsCompare, comparisonInfoAdd, comparisonInfoRem, fitFormulaText,
  // renderFitFormula, fitEvaluator.
  // Its run data, the fitted values popt and the LaTeX lat among them, are the area's: fit().popt.
  std::optional<QString> py2tex(const QString& formula);
  void addremparam(bool checked = false);
  // FFT page: the area (analysis/widgets/fft_area.h); forwarders in core_window_fft.cpp.
  class fftArea& fft() const;
  // Handlers only the area carries, as fft().<name>: showHideFunFFT, takeFFT.
  fftWindow* fftPageWindow() const;
  std::vector<QWidget*> fftSubWindows() const;  // its options windows
  // Tab state and export: the area (state/widgets/tab_state_area.h); forwarders in core_window_state.cpp.
  class tabStateArea& tabState() const;
  // Handlers only the area carries, as tabState().<name>: resetBtn, loadasBtn, saveasBtn, dataExporter. The
  // oldest layout's reader loadBtn is beside the record's reading and applying (workspace/tab_record_entries.h).
  std::optional<ValueList> saveBtn3(const QString& nameToSave = {}, const saveOptions& how = {});
  RecordApplied loadBtn3(Value datatoload, const loadOptions& how = {});
  void loadDefBtn();
  void saveDefBtn();
  void copyfig(class PlotCanvas* fromcanvas, const QString& formatFig = QStringLiteral("svg"));

  // Decorate page: the area (decorator/widgets/decorate_area.h); forwarders in core_window_decorate.cpp.
  class decorateArea& decorate() const;
  // Handlers only the area carries, as decorate().<name>: applyMarkers, applyFonts, applyFontsAll, applyFontsLabels,
  // copyfigDec, getFolderLocGeneral, refreshBtnDec, loadRowsandCols, customAxisClearDec, customAutoScale,
  // decUpdateLegend, xyDecDataGenerator, decSubmitButton.

  // State the other areas read.
  QRect currWindowSize;
  // Made when a chooser first needs it.
  LazyOwned<QFileDialog> file_dialog;
  std::unique_ptr<QSettings> settings;
  DataDict d;

 signals:
  void screenSizeChanged(QRect);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // While a Fit, FFT or Decorate page is the project's current tab, File > Save gives way to
  // the page's Ctrl+S (two shortcuts of one window on one key would both stay silent).
  bool eventFilter(QObject* watched, QEvent* event) override;
  void settleSaveShortcut();
  void build();
  // The figures' option windows, the data mode's state, the window shown and its reset record written.
  void showStartState();
  // Construction calls on the plot area, as plot().<name>: addPlotCanvas, addMenuToPlots, makeSliders.
  // The areas, each made with what it asks of the others (workspace/core_window_<area>.cpp), and the
  // list family (workspace/list_family.h), a child of the workspace.
  void makePlotArea();
  void makeDecorateArea();
  void makeImportArea();
  void connectImportArea();
  void makeFftArea();
  void makeFitArea();
  void makeFormulasArea();
  void loadStartFunctionPresets();
  void makeTabStateArea();
  void makeListFamily();
  std::unique_ptr<plotArea> plot_;
  std::unique_ptr<decorateArea> decorate_;
  std::unique_ptr<importArea> import_;
  std::unique_ptr<fftArea> fft_;
  std::unique_ptr<fitArea> fit_;
  // Deleted in workspace/core_window_formulas.cpp, so only that file needs the area's header.
  struct formulasAreaDeleter {
    void operator()(formulasArea* area) const;
  };
  std::unique_ptr<formulasArea, formulasAreaDeleter> formulas_;
  std::unique_ptr<tabStateArea> tabState_;
  listFamily* lists_ = nullptr;

  mtfWindow* mtfWindow_ = nullptr;
  // The sub-windows above that have no owner of their own; a page the tab widget deleted is skipped.
  std::vector<QPointer<QObject>> owned_;
};

}  // namespace kv
