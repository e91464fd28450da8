#include "state/widgets/tab_state_area.h"

#include <QAbstractItemView>
#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QShortcut>

#include "common/errors.h"
#include "common/exception_log.h"
#include "common/paths.h"
#include "common/widgets/file_view_selection.h"
#include "common/widgets/my_functions.h"
#include "plotting/figure/figure.h"
#include "state/column_csv.h"
#include "state/npy.h"

namespace kv {

namespace {

const QString kPartlyLoaded = QStringLiteral("Loading issue. Partially loaded.");
const QString kNotLoaded =
    QStringLiteral("Data could not be loaded! Check if the location of the data on the hard drive changed.");
const QString kStateKey = QStringLiteral("fileDialogState");

QString savedTab(const QString& name) {
  return QDir(makeFolderinDocuments(QStringLiteral("Saved Tabs"))).filePath(name);
}

Eigen::ArrayXd toArray(const std::vector<double>& v) {
  return Eigen::Map<const Eigen::ArrayXd>(v.data(), static_cast<Eigen::Index>(v.size()));
}

// Writes the first lines of the figure (all but `dropped` at the end: the cursor and zero lines of
// XYZ mode). A legend text the list lacks leaves the title "nan" when missingTitleAllowed (after
// logging it), else it fails the export.
void writeFigure(const exportedFigure& fig, int dropped, const QString& fileName, bool missingTitleAllowed) {
  if (!fig.ax) throw Error(QStringLiteral("The figure for %1 is not there").arg(fileName));
  if (!fig.labels) throw Error(QStringLiteral("The figure options for %1 are not there").arg(fileName));
  const std::vector<Line*> lines = fig.ax->lines();
  const int n = static_cast<int>(lines.size()) - dropped;
  if (n <= 0) throw Error(QStringLiteral("No plotted lines to write to %1").arg(fileName));
  std::vector<ColumnPair> pairs;
  pairs.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    ColumnPair p;
    if (i < fig.legends.size()) {
      p.title = fig.legends.at(i);
    } else {
      const QString missing = QStringLiteral("Line %1 of %2 has no legend text").arg(i).arg(fileName);
      if (!missingTitleAllowed) throw Error(missing);
      genLogforException(QStringLiteral("IndexError"), missing);
    }
    p.xLabel = fig.labels->first;
    p.yLabel = fig.labels->second;
    p.x = toArray(lines[static_cast<size_t>(i)]->xdata());
    p.y = toArray(lines[static_cast<size_t>(i)]->ydata());
    pairs.push_back(std::move(p));
  }
  writeColumnPairCsv(QDir(makeFolderinDocuments(QStringLiteral("Data"))).filePath(fileName), pairs);
}

}  // namespace

tabStateArea::tabStateArea(tabStateNeeds n, const connectionRegistry& w) : needs(std::move(n)), wiring(w) {}

void tabStateArea::connectMenu(QAction* resetAction, QAction* loadDefAction, QAction* saveDefAction,
                               QAction* loadAsAction, QAction* saveAsAction, QAction* dataExporterAction) {
  using A = tabStateArea;
  const auto triggered = &QAction::triggered;
  KV_CONNECT_NOTED(wiring, dataExporterAction, triggered, this,
                   "Data export failed! Make sure to Submit and Plot first!", &A::dataExporter);
  KV_CONNECT(wiring, resetAction, triggered, this, &A::resetBtn);
  KV_CONNECT(wiring, loadDefAction, triggered, this, &A::loadDefBtn);
  KV_CONNECT(wiring, saveDefAction, triggered, this, &A::saveDefBtn);
  KV_CONNECT(wiring, loadAsAction, triggered, this, &A::loadasBtn);
  KV_CONNECT(wiring, saveAsAction, triggered, this, &A::saveasBtn);
}

void tabStateArea::connectPageShortcuts(QShortcut* loadDef, QShortcut* saveDef) {
  if (loadDef) KV_CONNECT(wiring, loadDef, &QShortcut::activated, this, &tabStateArea::loadDefBtn);
  if (saveDef) KV_CONNECT(wiring, saveDef, &QShortcut::activated, this, &tabStateArea::saveDefBtn);
}

void tabStateArea::note(const QString& text, const QString& colour, std::optional<double> duration) const {
  showPopInfo(false, needs.statusBar ? needs.statusBar() : nullptr, text, needs.mbar, duration, colour);
}

std::optional<ValueList> tabStateArea::saveBtn3(const QString& nameToSave, const saveOptions& how) {
  try {
    const bool toFile = how.needSaved && !nameToSave.isEmpty();
    // A record written at once can refer to the data; one handed out is a value of its own.
    ValueList r = needs.collectRecord(how.fitneedsaved, how.fftneedsaved, how.dataViews || toFile);
    if (!toFile) return r;
    const QString path = nameToSave.endsWith(QLatin1String(".npy")) ? nameToSave : nameToSave + QStringLiteral(".npy");
    writeNpy(path, r);
    if (how.showPopInfo) note(QStringLiteral("Successfully saved!"), QStringLiteral("green"), 0.05);
  } catch (const std::exception&) {
    // The record's own note for a failed write, whatever showPopInfo asks; the caller goes on.
    genLogforException(std::current_exception());
    note(QStringLiteral("Issue with saving! Check read-write permissions."), QStringLiteral("red"));
  }
  return std::nullopt;
}

void tabStateArea::loadOldLayout(ValueList r, bool showPopInfo) {
  genLogforException(QStringLiteral("RecordError"),
                     QStringLiteral("A record of %1 entries fits no current layout; it is read in the oldest one")
                         .arg(static_cast<qulonglong>(r.size())));
  bool oldReadingRan = true;
  try {
    {
      const auto held = wiring.holdRuns();
      needs.loadBtn(std::move(r));
    }
    needs.submitButtonPushed();
  } catch (const std::exception&) {
    // The re-plot failed: the red note takes the place of the old-version note.
    oldReadingRan = false;
    genLogforException();
    if (showPopInfo) note(kNotLoaded, QStringLiteral("red"));
  }
  if (oldReadingRan && showPopInfo)
    note(QStringLiteral("This tab is saved from old version. Tried to import..."), QStringLiteral("orange"));
  if (showPopInfo) note(kPartlyLoaded, QStringLiteral("orange"));
}

RecordApplied tabStateArea::loadBtn3(Value datatoload, const loadOptions& how) {
  const bool showPopInfo = how.showPopInfo;
  ValueList r;
  try {
    r = how.arrayLoadMode ? recordOf(std::move(datatoload)) : readNpy(entryText(datatoload));
  } catch (const Error&) {
    // A file that cannot be read holds no record of any layout: there is nothing to read again.
    genLogforException();
    if (showPopInfo) note(kPartlyLoaded, QStringLiteral("orange"));
    return {RecordApplied::Partly, QStringLiteral("its record, which could not be read")};
  }
  if (!RecordLayout::ofLength(r.size())) {
    const size_t length = r.size();
    loadOldLayout(std::move(r), showPopInfo);
    return {RecordApplied::Partly,
            QStringLiteral("its record of %1 entries, read in the oldest layout as far as it goes")
                .arg(static_cast<qulonglong>(length))};
  }

  // A record read up to an entry of the wrong kind is applied up to that entry.
  std::optional<RecordStop> stop;
  decodedRecord whole;
  try {
    whole = decodeRecord(std::move(r), how.fitneedloaded, how.fftneedloaded);
  } catch (const RecordStop& e) {
    stop = e;
  }
  decodedRecord& record = stop ? *stop->read : whole;
  recordReplay replay(stop ? &*stop : nullptr);
  recordGaps gaps;
  try {
    // The runs its widgets would start wait for the end: the caller re-plots a record applied fully.
    const auto held = wiring.holdRuns();
    gaps = needs.applyRecord(record, replay, how.needLoaded, showPopInfo);
  } catch (const std::exception&) {
    // The reading ends here; what was applied stays, the log names the entry reached.
    const std::optional<size_t> at = replay.lastTaken();
    genLogforException(QStringLiteral("Tab state record of %1 entries, at %2")
                           .arg(static_cast<qulonglong>(record.length))
                           .arg(at ? QStringLiteral("entry %1 (%2)")
                                         .arg(static_cast<qulonglong>(*at))
                                         .arg(record.layout->entryName(*at))
                                   : QStringLiteral("its start")),
                       describeFailure(std::current_exception()));
    if (showPopInfo) note(kPartlyLoaded, QStringLiteral("orange"));
    return {RecordApplied::Partly, at ? QStringLiteral("everything from entry %1 (%2) on")
                                            .arg(static_cast<qulonglong>(*at))
                                            .arg(record.layout->entryName(*at))
                                      : QStringLiteral("its record")};
  }

  if (gaps.importPreset || gaps.functionPreset) {
    QStringList notes, notApplied;
    if (gaps.importPreset) {
      notes << QStringLiteral("Import preset \"%1\" not found! The saved data are kept; add the preset before "
                              "loading the sources again.")
                   .arg(*gaps.importPreset);
      notApplied << QStringLiteral("its import preset \"%1\", which the tab's list lacks").arg(*gaps.importPreset);
    }
    if (gaps.functionPreset) {
      notes << QStringLiteral("Function preset \"%1\" not found! The Fit page shows the one it had.")
                   .arg(*gaps.functionPreset);
      notApplied << QStringLiteral("its function preset \"%1\", which the Fit page's list lacks")
                        .arg(*gaps.functionPreset);
    }
    if (showPopInfo) note(notes.join(QLatin1Char(' ')), QStringLiteral("orange"));
    return {RecordApplied::WithNote, notApplied.join(QStringLiteral(" and "))};
  }
  if (showPopInfo) note(QStringLiteral("Successfully loaded!"), QStringLiteral("green"), 0.05);
  return RecordApplied::Fully;
}

void tabStateArea::resetBtn() {
  const QString path = savedTab(QStringLiteral("reset.npy"));
  // A reset that could not be read or applied is no success: the figures stay and the note says
  // which file (the reading has logged why).
  const loadOptions quiet{.needLoaded = false, .showPopInfo = false, .fitneedloaded = false};
  if (loadBtn3(Value(path), quiet) == RecordApplied::Partly) {
    const QString file = QDir::toNativeSeparators(path);
    note(QFileInfo::exists(path) ? QStringLiteral("Reset failed! %1 could not be applied in full.").arg(file)
                                 : QStringLiteral("Reset failed! %1 is missing; a new tab writes it.").arg(file),
         QStringLiteral("red"));
    return;
  }
  needs.clearFigures();
  note(QStringLiteral("Successfully reset!"), QStringLiteral("green"));
}

void tabStateArea::loadDefBtn() {
  try {
    // A note left by the reading stays: the re-plot would replace it.
    if (loadBtn3(Value(savedTab(QStringLiteral("default.npy")))) == RecordApplied::Fully) needs.submitButtonPushed();
  } catch (const std::exception&) {
    // The Tab menu's own note for a load that failed around the reading.
    genLogforException();
    note(kNotLoaded, QStringLiteral("orange"));
  }
}

void tabStateArea::saveDefBtn() { saveBtn3(savedTab(QStringLiteral("default"))); }

void tabStateArea::loadasBtn() {
  try {
    QFileDialog* dlg = needs.newFileDialog();
    const QVariant state = needs.settings->value(kStateKey);
    if (state.isValid()) dlg->restoreState(state.toByteArray());
    dlg->setAcceptMode(QFileDialog::AcceptOpen);
    dlg->setFileMode(QFileDialog::ExistingFiles);
    dlg->setNameFilter(QStringLiteral(".npy(*.npy)"));
    setFileViewSelection(dlg, QAbstractItemView::MultiSelection);
    if (dlg->exec() != QDialog::Accepted) return;
    needs.settings->setValue(kStateKey, dlg->saveState());
    const QStringList chosen = dlg->selectedFiles();
    if (chosen.isEmpty()) return;
    if (loadBtn3(Value(chosen.first())) == RecordApplied::Fully) needs.submitButtonPushed();
  } catch (const std::exception&) {
    // The Tab menu's own note for a load that failed around the reading.
    genLogforException();
    note(kNotLoaded, QStringLiteral("orange"));
  }
}

void tabStateArea::saveasBtn() {
  const QString path = needs.chooseSaveFile(QStringLiteral("Create New File"), QStringLiteral("npy(*.npy)"));
  saveBtn3(path);
}

void tabStateArea::dataExporter() {
  const QString done = QStringLiteral("Raw data (%1) is succesfully saved in Username/Documents/Korvella");
  if (needs.xyzMode()) {
    writeFigure(needs.sliceFigure(false), 1, QStringLiteral("dataxz.csv"), true);
    writeFigure(needs.sliceFigure(true), 2, QStringLiteral("datayz.csv"), true);
    note(done.arg(QStringLiteral("dataxz.csv and datayz.csv")), QStringLiteral("green"), std::nullopt);
  } else if (needs.targetFigure() == QLatin1String("plot right")) {
    writeFigure(needs.sliceFigure(true), 0, QStringLiteral("dataright.csv"), false);
    note(done.arg(QStringLiteral("dataright.csv")), QStringLiteral("green"), std::nullopt);
  } else {
    writeFigure(needs.sliceFigure(false), 0, QStringLiteral("dataleft.csv"), false);
    note(done.arg(QStringLiteral("dataleft.csv")), QStringLiteral("green"), std::nullopt);
  }
}

void tabStateArea::copyfig(PlotCanvas* fromcanvas, const QString& formatFig) {
  try {
    if (!fromcanvas || !fromcanvas->figure) throw Error(QStringLiteral("There is no figure to copy"));
    const QString format = formatFig.toLower();
    const QString path =
        QDir(makeFolderinDocuments(QStringLiteral("Saved Figures"))).filePath(QStringLiteral("tempimg.") + format);
    if (format == QLatin1String("svg"))
      fromcanvas->figure->saveSvg(path, true);
    else if (format == QLatin1String("png"))
      fromcanvas->figure->savePng(path, 600, true);
    else
      throw Error(QStringLiteral("Figures cannot be written as %1").arg(formatFig));
    // The file is complete and closed here, so a paste never reads it half written.
    copyFileUrlToClipboard(path);
  } catch (const std::exception&) {
    // The figure copy logs a failure and leaves the clipboard as it was, without a note.
    genLogforException();
  }
}

}  // namespace kv
