#pragma once
// The import and sources area of a workspace: the import options window (impw) and its preset
// list, the sources and their loading into the data dictionary, the data preview and the XY+Z
// maker. It connects its windows and the workspace's sources panel itself, through
// guardedConnect, and asks the rest of the workspace only through importNeeds.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include "common/lazy_owned.h"
#include "common/ordered_map.h"
#include "common/widgets/guarded_connect.h"
#include "import/data_set.h"
#include "import/import_preset.h"
#include "import/range_fill.h"
#include "import/reader.h"
#include "import/source_read.h"

class QAction;
class QActionGroup;
class QComboBox;
class QDialog;
class QFileDialog;
class QItemSelectionModel;
class QPushButton;
class QSettings;
class QStatusBar;
class QTableView;
class QWidget;

namespace kv {

class impOptionsWindow;
class multWindow;
class xyzMakerWindow;

// One group made by the XY+Z maker, as it was when made.
struct makerGroupRecord {
  QStringList members;
  QStringList values;
};

// What the import area asks of the rest of its workspace, filled in by the workspace.
struct importNeeds {
  // The workspace's size now, which sizes the choosers; a folder chosen in the platform's dialog
  // over the workspace (empty: none chosen).
  std::function<QSize()> workspaceSize;
  std::function<QString(const QString& caption)> chooseFolder;
  QRect uisize_main;              // the project window's first size: where sub-windows open
  std::function<QStatusBar*()> statusBar;
  QWidget* mbar = nullptr;  // the workspace's menu bar, under which pop-up notes show
  QSettings* settings = nullptr;
  LazyOwned<QFileDialog>* fileDialog = nullptr;  // the workspace's one file dialog
  // The workspace's sources panel.
  QComboBox* filesLoc = nullptr;
  QComboBox* dataBox = nullptr;
  QComboBox* listprefs_main = nullptr;
  QPushButton *sourceButton = nullptr, *refreshButton = nullptr, *refreshAllButton = nullptr;
  QPushButton *addButton = nullptr, *addallButton = nullptr, *dataButton = nullptr, *impOptionsBtn = nullptr;
  // Plotting: the limit fields take a data set's ranges (Load); the data list takes a key it
  // does not hold yet, at its end.
  std::function<void(const RangeTexts& ranges)> setLimits;
  std::function<void(const QString& key)> addToDataList;
  // The menu bar: Data > Find and the entries that open this area's windows.
  QActionGroup* importTypes = nullptr;
  QAction *findFolder = nullptr, *findFolders = nullptr, *findFiles = nullptr;
  QAction *cleanSourcesAction = nullptr, *xyzMakerAction = nullptr, *plotControlsAction = nullptr;
  // The workspace's data dictionary.
  DataDict* d = nullptr;
  // Plotting: the data mode switch, a data set picked in the data box, the shortened legend texts.
  std::function<void()> modechanged;
  std::function<void(const QString& key)> dataSetChosen;
  std::function<QStringList(const QStringList&)> legshorten;
  // A data set picked in the data chooser runs the plot action and the FFT and Fit pages (the
  // Fit page only while fitcb is off).
  std::function<void()> submitButtonPushed, fftSubmitButtonPushed, fitSubmitButtonPushed;
  std::function<bool()> fitcbChecked;
};

class importArea : public QObject {
 public:
  // Makes the area's windows (hidden, without a parent widget).
  importArea(importNeeds needs, const connectionRegistry& wiring);
  ~importArea() override;

  // Connects the area's windows, the sources panel and the Data menu's entries to the handlers.
  void connectPage();

  // For the other areas.
  // The layout impw shows (presetName empty: listprefs_main names it).
  ImportLayout importLayout() const;
  // The preset chosen in listprefs_main.
  QString presetChoice() const;
  // Checks the data mode button of mode (none for Unset).
  void setDataMode(DataMode mode);
  // The area's windows, which close with the project window.
  std::vector<QWidget*> windows() const;

  // Import options and preset lists (import_area.cpp). Every handler a user starts takes its
  // failures the one way: the log entry and the red note.
  void impOptBtnClicked(QWidget* buttonClicked);
  // Applies the preset shown in impw's listprefs; throws kv::Error.
  void prefimp();
  void prefimp_main();
  // prefimp_main with the preset chosen on the Decorate page.
  void prefimp_Dec(const QString& choice);
  void addpresetBtn(bool checked = false);
  void rempresetBtn(bool checked = false);
  // Preset list files; the default and built-in loaders throw kv::Error.
  void loadDefimpBtn();
  void loadIntimpBtn();
  void loadimpBtn(bool checked = false);
  void selectimpBtn(bool checked = false);
  void savePresBtn(bool checked = false);
  void saveDefPresetBtn(bool checked = false);
  // The user's default list, else the built-in one, silently; then its default preset.
  void loadStartPresets();
  // The details of impw: shown with "Hide Settings", hidden with "Show Settings".
  void showPreset();
  void showHidePreset();
  // Reads a folder ("multiple"), a file ("Files") or the sample file ("single") through the
  // layout impw shows and the preset named by listprefs_main. Throws kv::Error naming the file.
  ReadResult xyzdatagenerator(const QString& filesloc, const QString& addmode = QStringLiteral("multiple"));
  // The orange notes of a read; false when there is none, so the caller shows its own note.
  bool showReadWarnings(const QStringList& warnings);

  // Sources and loading (import_area_sources.cpp).
  void getFolderLoc(bool checked = false);
  // Appends source entries for the paths under the checked find mode; enables the load buttons.
  void executeFiles(const QStringList& paths);
  void cleanBtn(bool checked = false);
  void refreshBtn(bool checked = false);
  void addBtn(bool checked = false);
  void loadallBtn(bool checked = false);
  void addallBtn(bool loadMode = false, bool initialRun = false);
  void dataBoxActivated(int index);
  void multDataBtn(bool checked = false);
  void dataChooserItemChanged(int row);
  void multDataAddBtn(bool checked = false);
  // combo: a QComboBox of sources; chooser: its multWindow.
  void multSourceBtn(QObject* combo, QObject* chooser);
  void multSourceRemBtn(QObject* chooser, QObject* combo);
  // The data sets of one source entry and their keys, sorted. Throws kv::Error.
  SourceRead readSourceEntry(const QString& entry) const;
  // Writes the range fields from one data set, rounded outward.
  void rangeFill(const DataSet& set);

  // Data preview (import_area_preview.cpp).
  void selectPrefSampleBtn(bool checked = false);
  void showPreviewDf(bool checked = false);
  void xSelection(bool checked = false);
  void ySelection(bool checked = false);
  void zSelection(bool checked = false);
  void tableSelectionChanged();

  // XY+Z maker (import_area_xyz.cpp).
  void xyzmakerClicked(bool checked = false);
  void getGrFolderLoc(bool checked = false);
  void addGrBtn(bool checked = false);
  void autogenX(bool checked = false);
  void xGraddBtn(bool checked = false);
  void xGrremBtn(bool checked = false);
  void dataGraddBtn(bool checked = false);
  void dataGrremBtn(bool checked = false);
  void addtoGroup(bool checked = false);
  void remfrGr(bool checked = false);
  void grtomain(bool checked = false);
  void cleanGrBtn(bool checked = false);
  // The members and values of a made group, in a small modal window.
  void grnameClicked(const makerGroupRecord& record);

  // The windows, each made once and owned here.
  impOptionsWindow* impw = nullptr;
  xyzMakerWindow* xyzmaker = nullptr;
  std::unique_ptr<QDialog> dfPrevDlg;
  QTableView* view = nullptr;
  std::unique_ptr<multWindow> multDataChooser, multSourceChooser;

  // The in-memory import preset list and its default name; whether impw's details are hidden.
  QStringList impw_list;
  QString defPreset;
  bool presetHidden = true;
  // Data preview: the files of the last accepted sample choice (the first is the sample file),
  // absent until one was accepted; the axis being picked ("x", "y", "z" or "none"); the
  // selection model of the table shown last.
  std::optional<QStringList> filelocPreview;
  QString dataSelect = QStringLiteral("none");
  QItemSelectionModel* selections = nullptr;
  // XY+Z maker: members as listed at the last value refresh, the values as numbers in member
  // order and ascending, the data sets read for it, the made groups and their records.
  QStringList dlistGr;
  std::vector<double> xdataGrnotsort, xdataGr;
  DataDict dGr, dGrtemp;
  QOrderedMap<makerGroupRecord> grdatanames;
  QStringList dGrnames, xlistGr;

  importNeeds needs;
  connectionRegistry wiring;

 private:
  // The layout every read of the area follows: impw's with listprefs_main's preset name.
  ImportLayout readLayout() const;
  void showImportList(const QStringList& items, bool takeDefault);
  void note(const QString& text, const QString& color) const;
  void refresh();
  void addSource();
  void addAll(bool loadMode);
  std::unique_ptr<impOptionsWindow> impw_;
  std::unique_ptr<xyzMakerWindow> xyzmaker_;
};

}  // namespace kv
