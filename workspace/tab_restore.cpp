// Applying a tab state record. Every widget is set through its ordinary setter with its signals
// on, so the handlers of the changed widgets run within the step that changes them.
#include <QAbstractSpinBox>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>

#include "analysis/widgets/fft_window.h"
#include "analysis/widgets/fit_window.h"
#include "analysis/widgets/param_slider.h"
#include "common/exception_log.h"
#include "common/widgets/my_functions.h"
#include "import/widgets/imp_options_window.h"
#include "state/npy.h"
#include "workspace/core_window.h"
#include "workspace/tab_record_entries.h"

namespace kv {

namespace {

// Positions of the tail in a full record; read there whichever blocks the record holds.
constexpr size_t kImportTypeAt = 92;
// kDataAt holds a list of data keys and a data dictionary; kFindModeAt holds the flags for
// loadMenu.
constexpr size_t kDataAt = 93;
constexpr size_t kFindModeAt = 94;

// Shown when an entry of the tail is missing or unreadable while the rest of the record still
// applies.
const QString kPartialTail = QStringLiteral("Partially loaded. Probably some contents was not saved originally.");
const QString kPartlyLoaded = QStringLiteral("Loading issue. Partially loaded.");

}  // namespace

// Brackets are turned into subscripts before py2tex, e.g. "a[0]*x" becomes "a_0*x"; if py2tex
// throws, lat gets that prepared text instead.
void fitFormulaToLatex(coreWindow* ws) {
  QString prepared = ws->fitw->fValue->text();
  prepared.replace(QLatin1Char('['), QLatin1Char('_'));
  prepared.remove(QLatin1Char(']'));
  std::optional<QString> tex;
  try {
    tex = ws->py2tex(prepared);
  } catch (...) {
  }
  ws->lat = tex ? *tex : prepared;
}

void rescaleSliders(coreWindow* ws) {
  // The parameter count comes from parsValue's text, e.g. "3" gives sliders 0 to 2; with only two
  // sliders, sliders 0 and 1 are updated and then slider 2 throws. A count of zero or less updates
  // nothing.
  const long long n = entryTruncated(Value(ws->fitw->parsValue->text()));
  for (long long i = 0; i < n; ++i) {
    if (i >= ws->fitw->psliders.size()) throw RecordError(QStringLiteral("The Fit page has no slider %1").arg(i));
    ws->fitw->psliders[static_cast<qsizetype>(i)]->minlimchanged();
  }
}

// Returns Partly whenever anything fails, WithNote when only the import preset is missing, and
// Fully otherwise.
coreWindow::RecordApplied coreWindow::loadBtn3(Value datatoload, bool arrayLoadMode, bool needLoaded,
                                               bool showPopInfo, bool fitneedloaded, bool fftneedloaded) {
  auto note = [this](const QString& text, const QString& color, double duration = 0.5) {
    kv::showPopInfo(false, statusBar(), text, mbar, duration, color);
  };
  ValueList r;
  try {
    r = arrayLoadMode ? recordOf(std::move(datatoload)) : readNpy(entryText(datatoload));
  } catch (...) {
    // A file that cannot be read holds no record of any layout: there is nothing to read again.
    genLogforException();
    if (showPopInfo) note(kPartlyLoaded, QStringLiteral("orange"));
    return RecordApplied::Partly;
  }

  // Only the record's length decides the layout; a length that matches none is read in the oldest
  // one.
  const std::optional<RecordLayout> layout = RecordLayout::ofLength(r.size());
  if (!layout) {
    genLogforException(QStringLiteral("RecordError"),
                       QStringLiteral("A record of %1 entries fits no current layout; it is read in the oldest one")
                           .arg(static_cast<qulonglong>(r.size())));
    // oldReadingRan turns false only when something in the try throws; the red note then takes the
    // place of the old-version note, and the partial note is shown either way.
    bool oldReadingRan = true;
    try {
      // The decoded record is passed with arrayLoadMode true, so loadBtn does not read a file
      // again.
      loadBtn(Value(std::move(r)), true);
      submitButtonPushed();
    } catch (...) {
      oldReadingRan = false;
      genLogforException();
      if (showPopInfo)
        note(QStringLiteral("Data could not be loaded! Check if the location of the data on the hard drive changed."),
             QStringLiteral("red"));
    }
    if (oldReadingRan && showPopInfo)
      note(QStringLiteral("This tab is saved from old version. Tried to import..."), QStringLiteral("orange"));
    if (showPopInfo) note(kPartlyLoaded, QStringLiteral("orange"));
    return RecordApplied::Partly;
  }

  RecordCursor c(r);
  std::optional<QString> missingPreset;
  try {
    for (QLineEdit* w : {yValue, yminValue, ymaxValue, ynormValue, ybgValue, xValue, xminValue, xmaxValue,
                         xnormValue, xbgValue})
      setText(w, c.next());
    setCheck(ynormcb, c.next());
    setCheck(xnormcb, c.next());
    const QString preset = entryText(c.next());
    listprefs_main->setCurrentText(preset);
    // The preset shown before stays; reading the sources with it would give other data.
    if (listprefs_main->findText(preset) < 0) missingPreset = preset;

    const QStringList sources = entryTexts(c.next());
    filesLoc->clear();
    dataBox->clear();
    filesLoc->addItems(sources);

    prefimp_main();

    // The import type sits at a fixed position whatever the cursor has read; a failure here is
    // contained: the type falls back to "Selected" and loading goes on.
    try {
      const Value* v = c.at(kImportTypeAt);
      if (!v) throw RecordError(QStringLiteral("The record holds no import type"));
      impw->importType->setCurrentText(entryText(*v));
    } catch (...) {
      genLogforException();
      impw->importType->setCurrentText(QStringLiteral("Selected"));
      if (showPopInfo) note(kPartialTail, QStringLiteral("orange"));
    }

    // The saved data are used only when the entry is a list of exactly two parts that decode; only
    // a RecordError drops the block, while any other throw ends the whole load below.
    std::optional<DataDict> dict;
    QStringList keys;
    if (kDataAt < r.size() && r[kDataAt].is(Value::Kind::List)) {
      ValueList parts = std::move(r[kDataAt]).takeList();
      if (parts.size() == 2) {
        try {
          keys = entryTexts(parts[0]);
          dict = dataDictOf(std::move(parts[1]));
        } catch (const RecordError&) {
          dict.reset();
        }
      }
    }
    if (dict) {
      d = std::move(*dict);
      dataBox->addItems(keys);
    } else if (needLoaded && !missingPreset) {
      addallBtn();
    }

    // The selections are applied after the boxes are filled, so setChoice can find the saved
    // items.
    setChoice(filesLoc, c.next());
    setChoice(dataBox, c.next());
    for (QCheckBox* w : {multdaddcb, bgdataCb, yavecb, xavecb, yrCb, xrCb, fycb, fxcb, flzcb, frzcb})
      setCheck(w, c.next());
    setChoice(bgvalue, c.next());
    setText(fxyValue, c.next());
    setText(flrzValue, c.next());
    for (QListWidget* w : {dataList, bgdataList, yList, xList, yrList, xrList, fyList, fxList, flzList, frzList})
      setRows(w, c.next());
    setSpinValue(fontsizeval, entryWhole(c.next()));
    for (QCheckBox* w : {legcb, rgbcol, refinecb, darkCheck}) setCheck(w, c.next());
    for (QComboBox* w : {markerx, markerlsx, graphsel, markerlsy, markery}) setChoice(w, c.next());

    if (filesLoc->count() > 0)
      for (QPushButton* b : {addButton, addallButton, refreshButton, refreshAllButton}) b->setEnabled(true);

    // When the layout has a fit block that is not asked for, its kFitLength entries are skipped so
    // the FFT block and the menu flags stay aligned.
    if (layout->fit && fitneedloaded) {
      for (QLineEdit* w : {fitw->fitplrange, fitw->fitrange, fitw->parsValue, fitw->modelName}) setText(w, c.next());
      setChoice(fitw->ydatabox, c.next());
      setChoice(fitw->xdatabox, c.next());
      for (QCheckBox* w : {fitw->fitplrangecb, fitw->fitrcb, fitw->nonecb, fitw->simulatecb, fitw->trycb, fitw->fitcb})
        setCheck(w, c.next());
      setRows(fitw->fList, c.next());
      for (int i = 0; i < fitw->fList->count(); ++i) {
        QListWidgetItem* item = fitw->fList->item(i);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
      }
      setText(fitw->fValue, c.next());
      setText(fitw->notesedit, c.next());
      // fValue is set first, so the LaTeX is built from the restored formula.
      fitFormulaToLatex(this);
      addremparam();
      // All slider texts come in one entry; more texts than fields throws, fewer sets only the
      // first ones, e.g. four texts on six fields set fields 0 to 3.
      const QStringList sliderTexts = entryTexts(c.next());
      const QList<QLineEdit*> fields = fitw->slidersframe->findChildren<QLineEdit*>();
      if (sliderTexts.size() > fields.size())
        throw RecordError(QStringLiteral("%1 slider fields in the record, %2 on the Fit page")
                              .arg(sliderTexts.size())
                              .arg(fields.size()));
      for (qsizetype i = 0; i < sliderTexts.size(); ++i) fields[i]->setText(sliderTexts[i]);
      rescaleSliders(this);
      funimp_main();
      setChoice(fitw->listfuns_main, c.next());
      setText(fitw->fValueEdit, c.next());
    } else if (layout->fit) {
      c.skip(RecordLayout::kFitLength);
    }

    if (layout->fft && fftneedloaded) {
      for (QLineEdit* w : {fftw->freqLabel, fftw->tRange1, fftw->tRange2, fftw->fRange1, fftw->fRange2})
        setText(w, c.next());
      setSpinValue(fftw->zeroPadValue, entryTruncated(c.next()));
      setSpinValue(fftw->smWindow, entryWhole(c.next()));
      setChoice(fftw->ydatabox, c.next());
      setChoice(fftw->xdatabox, c.next());
      for (QCheckBox* w : {fftw->corrcb, fftw->showLegends, fftw->tRangecb, fftw->fRangecb, fftw->showDatacb,
                           fftw->showDCcb, fftw->showRescb, fftw->showDataFFTcb, fftw->showDCFFTcb, fftw->showResFFTcb,
                           fftw->dcFunRemcb, fftw->dcSmoothRemcb, fftw->tryFun, fftw->fitFun})
        setCheck(w, c.next());
    } else if (layout->fft) {
      // Skipping keeps the menu flags that follow at their place when the FFT block is not
      // applied.
      c.skip(RecordLayout::kFftLength);
    }

    for (QMenu* menu : {modes, views}) {
      // A missing entry passes null to applyMenuFlags and takes nothing from the cursor.
      const Value* flags = c.at(c.position());
      if (flags) c.next();
      applyMenuFlags(menu, flags);
    }

    // The find mode is read at its fixed position, not from the cursor; when it is absent the load
    // is still counted as full, with only a log entry and a note.
    if (const Value* v = c.at(kFindModeAt)) {
      applyMenuFlags(loadMenu, v);
    } else {
      genLogforException(QStringLiteral("IndexError"), QStringLiteral("The record holds no find mode"));
      if (showPopInfo) note(kPartialTail, QStringLiteral("orange"));
    }
  } catch (...) {
    // The log names the last entry taken and its name in the layout, or "its start" when none was
    // taken; the layout is known to exist here.
    const std::optional<size_t> at = c.lastTaken();
    genLogforException(QStringLiteral("Tab state record of %1 entries, at %2")
                           .arg(static_cast<qulonglong>(r.size()))
                           .arg(at ? QStringLiteral("entry %1 (%2)").arg(static_cast<qulonglong>(*at)).arg(layout->entryName(*at))
                                   : QStringLiteral("its start")),
                       describeFailure(std::current_exception()));
    if (showPopInfo) note(kPartlyLoaded, QStringLiteral("orange"));
    return RecordApplied::Partly;
  }

  // The missing preset is reported only after every other entry has been applied.
  if (missingPreset) {
    if (showPopInfo)
      note(QStringLiteral("Import preset \"%1\" not found! The saved data are kept; add the preset before "
                          "loading the sources again.")
               .arg(*missingPreset),
           QStringLiteral("orange"));
    return RecordApplied::WithNote;
  }
  if (showPopInfo) note(QStringLiteral("Successfully loaded!"), QStringLiteral("green"), 0.05);
  return RecordApplied::Fully;
}

}  // namespace kv
