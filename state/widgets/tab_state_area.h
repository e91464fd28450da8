#pragma once
// The tab state and export area of a workspace: the tab state record written and applied
// (saveBtn3, loadBtn3 and the oldest layout's fallback), the Tab menu's files, the export of the
// plotted lines and the figure copy. Reading the widgets into a record and applying a decoded
// record to them is the workspace's (it touches every area); the area asks for both through
// tabStateNeeds.
#include <functional>
#include <optional>
#include <utility>

#include <QObject>
#include <QString>
#include <QStringList>

#include "common/widgets/guarded_connect.h"
#include "state/record_applied.h"
#include "state/tab_record.h"

class QAction;
class QFileDialog;
class QSettings;
class QShortcut;
class QStatusBar;
class QWidget;

namespace kv {

class Axes;
class PlotCanvas;

// A slice figure as the export reads it.
struct exportedFigure {
  Axes* ax = nullptr;
  QStringList legends;
  // Its options window's axis and value labels (graphHlabel, graphVlabel); none without the window.
  std::optional<std::pair<QString, QString>> labels;
};

// What the area asks of the rest of its workspace, filled in by the workspace.
struct tabStateNeeds {
  // A file name chosen in the platform's save dialog over the workspace (empty: none chosen).
  std::function<QString(const QString& caption, const QString& filter)> chooseSaveFile;
  std::function<QStatusBar*()> statusBar;     // the project window's, where the notes go
  QWidget* mbar = nullptr;                    // the menu bar, under which notes pop up
  QSettings* settings = nullptr;              // the workspace's settings (the file dialog's state)
  std::function<QFileDialog*()> newFileDialog;  // a new dialog that becomes the workspace's one
  // The record of the widgets as they stand; with shareArrays its arrays are the data
  // dictionary's own.
  std::function<ValueList(bool fit, bool fft, bool shareArrays)> collectRecord;
  // Applies a decoded record of a current layout in its order, taking each running entry from
  // the replay; the tail's own notes are shown when showPopInfo. Throws where the reading ends.
  // Returns the presets named by the record that the tab lacks.
  std::function<recordGaps(decodedRecord& record, recordReplay& replay, bool needLoaded, bool showPopInfo)>
      applyRecord;
  // The oldest layout's reading (loadBtn) of a record; never throws.
  std::function<void(ValueList record)> loadBtn;
  std::function<void()> submitButtonPushed;
  // Clears the map and the two slice figures and redraws their canvases.
  std::function<void()> clearFigures;
  // The export: whether the tab reads XYZ data, the figure chosen in graphsel ("plot left" or
  // "plot right"), and a slice figure (the right one or the left one).
  std::function<bool()> xyzMode;
  std::function<QString()> targetFigure;
  std::function<exportedFigure(bool right)> sliceFigure;
};

class tabStateArea : public QObject {
 public:
  tabStateArea(tabStateNeeds needs, const connectionRegistry& wiring);

  // The Tab menu's and Data > Export data's actions.
  void connectMenu(QAction* resetAction, QAction* loadDefAction, QAction* saveDefAction, QAction* loadAsAction,
                   QAction* saveAsAction, QAction* dataExporterAction);
  // Ctrl+L and Ctrl+S of a page reach loadDefBtn and saveDefBtn of this tab.
  void connectPageShortcuts(QShortcut* loadDef, QShortcut* saveDef);

  // The record (fit block at 49-66, FFT block after it); written as an .npy file when needSaved and
  // a name are given, else returned. Failures: the log and a red note. With dataViews the returned
  // record's arrays are the data dictionary's own: it must be used before the dictionary changes.
  std::optional<ValueList> saveBtn3(const QString& nameToSave = {}, const saveOptions& how = {});
  // Applies a record: datatoload is a file path (text) or, with arrayLoadMode, the record itself (a
  // list, consumed). Its length tells which blocks it holds; the block flags only leave a held
  // block unapplied. Failures are handled inside (the log, the oldest layout's reading for a length
  // of no other layout, notes); it never throws.
  RecordApplied loadBtn3(Value datatoload, const loadOptions& how = {});

  // Tab menu.
  void resetBtn();
  void loadDefBtn();
  void saveDefBtn();
  void loadasBtn();
  void saveasBtn();

  // Data > Export data: the lines the slice figures draw, cursor and zero lines left out, as
  // column-pair CSV files in the user folder's "Data". Throws where the export fails.
  void dataExporter();
  // Saves the canvas's figure as "Saved Figures"/tempimg.<formatFig> (600 dpi, transparent) and puts
  // only that file's URL on the clipboard. A failure is logged; the clipboard keeps what it had.
  void copyfig(PlotCanvas* fromcanvas, const QString& formatFig = QStringLiteral("svg"));

  tabStateNeeds needs;
  connectionRegistry wiring;

 private:
  void note(const QString& text, const QString& colour, std::optional<double> duration = 0.5) const;
  // A record of no current layout, read again in the oldest layout and re-plotted.
  void loadOldLayout(ValueList record, bool showPopInfo);
};

}  // namespace kv
