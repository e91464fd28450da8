/*
 * Turns the workspace's widgets into a positional tab record and sets them back from one.
 * collectRecord reads the main form, then the optional Fit and FFT page blocks, the plot-mode and
 * view flags, the import type, the data and the find-mode flags, in a fixed order. applyRecord
 * runs recordApplier over a record that is already decoded. The applier advances a recordReplay
 * once per entry, so a reading that ends can name where it stopped, and it returns the presets it
 * could not restore as recordGaps. loadBtn reads the oldest layout, which carries no marker, by
 * walking the control and fit frames' children and the menu bar in tree order with a RecordCursor.
 */
#include "workspace/tab_record_entries.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <algorithm>
#include <memory>

#include "analysis/fit_run.h"
#include "analysis/widgets/fft_window.h"
#include "analysis/widgets/fit_area.h"
#include "analysis/widgets/fit_window.h"
#include "analysis/widgets/param_slider.h"
#include "common/exception_log.h"
#include "common/widgets/my_functions.h"
#include "import/widgets/imp_options_window.h"
#include "import/widgets/formulas_area.h"
#include "state/npy.h"
#include "workspace/core_window.h"

namespace kv {

namespace {

// Shown in orange when the record lacks its import type or its find mode, and only when the caller
// asked for notes.
const QString kPartialTail = QStringLiteral("Partially loaded. Probably some contents was not saved originally.");

// ---- reading the widgets ----

Value text(const QLineEdit* w) { return Value(w->text()); }
// Checks are stored as the text "True" or "False", the same form the oldest-layout reader matches.
Value check(const QCheckBox* w) { return Value(w->isChecked() ? QStringLiteral("True") : QStringLiteral("False")); }
Value choice(const QComboBox* w) { return Value(w->currentText()); }
Value numberText(const QAbstractSpinBox* w) { return Value(w->text()); }

// One string per row, in display order.
Value rows(const QListWidget* w) {
  ValueList out;
  out.reserve(static_cast<size_t>(w->count()));
  for (int i = 0; i < w->count(); ++i) out.emplace_back(w->item(i)->text());
  return Value(std::move(out));
}

Value entries(const QComboBox* w) {
  ValueList out;
  out.reserve(static_cast<size_t>(w->count()));
  for (int i = 0; i < w->count(); ++i) out.emplace_back(w->itemText(i));
  return Value(std::move(out));
}

// A separator reads as unchecked.
Value flags(const QMenu* menu) {
  ValueList out;
  // One entry per action, separators included, so each index lines up with menu->actions() when
  // the flags are applied.
  for (const QAction* a : menu->actions()) out.emplace_back(a->isCheckable() && a->isChecked());
  return Value(std::move(out));
}

// A view owns nothing: it refers to the array where the data set keeps it.
template <class A>
Value arrayValue(const A& a, bool view) {
  // The shared_ptr points at a but owns nothing, so it is valid only while d keeps the set.
  // Otherwise a copy is stored.
  if (view) return Value(std::shared_ptr<const A>(std::shared_ptr<const void>(), &a));
  return Value(A(a));
}

// A map set stores a, t, w and d; any other set stores a, x and y.
Value dataSetValue(const DataSet& s, bool views) {
  ValueMap m;
  m[QStringLiteral("a")] = Value(s.a);
  if (s.isMap()) {
    m[QStringLiteral("t")] = arrayValue(s.t, views);
    m[QStringLiteral("w")] = arrayValue(s.w, views);
    m[QStringLiteral("d")] = arrayValue(s.d, views);
  } else {
    m[QStringLiteral("x")] = arrayValue(s.x, views);
    m[QStringLiteral("y")] = arrayValue(s.y, views);
  }
  return Value(std::move(m));
}

// Appends the fit block of 18 entries: four texts, two choices, six checks, the function list, the
// formula, the notes, the slider fields as one entry, the preset and the edit field. The applier's
// fit() consumes them in this same order.
void collectFit(const fitWindow* f, ValueList& r) {
  for (const QLineEdit* w : {f->fitplrange, f->fitrange, f->parsValue, f->modelName}) r.push_back(text(w));
  r.push_back(choice(f->ydatabox));
  r.push_back(choice(f->xdatabox));
  for (const QCheckBox* w : {f->fitplrangecb, f->fitrcb, f->nonecb, f->simulatecb, f->trycb, f->fitcb})
    r.push_back(check(w));
  r.push_back(rows(f->fList));
  r.push_back(text(f->fValue));
  r.push_back(text(f->notesedit));
  ValueList sliderFields;
  for (const QLineEdit* w : f->slidersframe->findChildren<QLineEdit*>()) sliderFields.emplace_back(w->text());
  r.emplace_back(std::move(sliderFields));
  r.push_back(choice(f->listfuns_main));
  r.push_back(text(f->fValueEdit));
}

// Appends the FFT block of 23 entries: five texts, two spin texts, two choices and fourteen
// checks, in the order fft() applies them.
void collectFft(const fftWindow* f, ValueList& r) {
  for (const QLineEdit* w : {f->freqLabel, f->tRange1, f->tRange2, f->fRange1, f->fRange2}) r.push_back(text(w));
  r.push_back(numberText(f->zeroPadValue));
  r.push_back(numberText(f->smWindow));
  r.push_back(choice(f->ydatabox));
  r.push_back(choice(f->xdatabox));
  for (const QCheckBox* w :
       {f->corrcb, f->showLegends, f->tRangecb, f->fRangecb, f->showDatacb, f->showDCcb, f->showRescb, f->showDataFFTcb,
        f->showDCFFTcb, f->showResFFTcb, f->dcFunRemcb, f->dcSmoothRemcb, f->tryFun, f->fitFun})
    r.push_back(check(w));
}

// ---- setting the widgets ----

void setSpinValue(QAbstractSpinBox* w, long long value) {
  // Integer spin boxes clamp before narrowing to int; for example, 500 in a 1..100 box becomes
  // 100. Double spin boxes take the value, and Qt clamps it to their range. Any other spin box
  // throws RecordError naming the widget.
  if (auto* s = qobject_cast<QSpinBox*>(w)) {
    s->setValue(static_cast<int>(std::clamp<long long>(value, s->minimum(), s->maximum())));
  } else if (auto* dsb = qobject_cast<QDoubleSpinBox*>(w)) {
    dsb->setValue(static_cast<double>(value));
  } else {
    throw RecordError(QStringLiteral("%1 takes no number").arg(w->objectName()));
  }
}

// Replaces all the rows. An empty list leaves the widget empty.
void setRows(QListWidget* w, const QStringList& rows) {
  w->clear();
  w->addItems(rows);
}

// Sets each action of the menu to the flag of the same index; an action whose flag is missing or
// not a true/false value keeps its state and goes to the exception log.
void applyMenuFlags(QMenu* menu, const menuFlags& flags) {
  const QList<QAction*> actions = menu->actions();
  for (qsizetype i = 0; i < actions.size(); ++i) {
    const size_t at = static_cast<size_t>(i);
    // Flags beyond the last action are ignored. For example, with three actions and the flags
    // {true, nullopt}, the first action is set and the second and third are logged. Qt ignores
    // setChecked on separators and on actions that cannot be checked.
    if (at >= flags.size() || !flags[at]) {
      genLogforException(QStringLiteral("IndexError"),
                         QStringLiteral("No flag for action %1 of the menu %2").arg(i).arg(menu->title()));
      continue;
    }
    actions[i]->setChecked(*flags[at]);
  }
}

void makeRowsEditable(QListWidget* list) {
  for (int i = 0; i < list->count(); ++i) {
    QListWidgetItem* item = list->item(i);
    // Rows added through addItems are not editable by default, so the flag is added to each row
    // after the list is filled.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
  }
}

// lat from the fit formula as it stands: "[" becomes "_", "]" goes, then its LaTeX.
void fitFormulaToLatex(coreWindow& ws) {
  // For example, an fValue of "p[0]+p[1]*x" is prepared as "p_0+p_1*x" before py2tex.
  QString prepared = ws.fitw->fValue->text();
  prepared.replace(QLatin1Char('['), QLatin1Char('_'));
  prepared.remove(QLatin1Char(']'));
  // A formula that cannot be rendered keeps its prepared text; the reading goes on.
  ws.fit().lat = ws.py2tex(prepared).value_or(prepared);
}

// Every slider of the page rescaled from the fields just written.
void rescaleSliders(coreWindow& ws) {
  // Must run after setSliderFields, because each slider reads the fields that were just written.
  for (sliderObj* slider : ws.fit().psliders) slider->fieldsRestored();
}

// As many sliders as parsValue asks for, and at least as many as the stored fields fill: parsValue
// may hold an edit never confirmed (a text, a smaller count), while the fields are those of the
// sliders the page showed when it was saved.
void makeSlidersFor(coreWindow& ws, qsizetype fieldCount) {
  // More fields than the largest page has are no page's: the reading ends at them.
  int wanted = static_cast<int>(std::min<qsizetype>((fieldCount + 2) / 3, kMaxFitParameters));
  // Each slider has three fields, rounded up: for example, 7 fields give (7+2)/3 = 3 sliders. If
  // parsValue counts 5 parameters, 5 sliders are made.
  try {
    wanted = std::max(wanted, parameterCountOf(ws.fitw->parsValue->text()));
  } catch (const Error&) {
    // No count: the stored fields alone say how many sliders there were.
  }
  ws.fit().setSliderCount(wanted);
}

void setSliderFields(coreWindow& ws, const QStringList& texts) {
  // Texts are matched to fields in findChildren order, the order collectFit read them in. Fewer
  // texts leave the remaining fields as they were; more texts throw, for example 9 texts against 6
  // fields.
  const QList<QLineEdit*> fields = ws.fitw->slidersframe->findChildren<QLineEdit*>();
  if (texts.size() > fields.size())
    throw RecordError(
        QStringLiteral("%1 slider fields in the record, %2 on the Fit page").arg(texts.size()).arg(fields.size()));
  for (qsizetype i = 0; i < texts.size(); ++i) fields[i]->setText(texts[i]);
}

}  // namespace

// Builds the same positional order that the applier reads. bgdataCb, bgvalue and bgdataList come
// from the formulas area. The record is returned without being written anywhere.
ValueList collectRecord(coreWindow& ws, bool fit, bool fft, bool shareArrays) {
  ValueList r;
  r.reserve(95);
  for (const QLineEdit* w : {ws.yValue, ws.yminValue, ws.ymaxValue, ws.ynormValue, ws.ybgValue, ws.xValue, ws.xminValue,
                             ws.xmaxValue, ws.xnormValue, ws.xbgValue})
    r.push_back(text(w));
  r.push_back(check(ws.ynormcb));
  r.push_back(check(ws.xnormcb));
  r.push_back(choice(ws.listprefs_main));
  r.push_back(entries(ws.filesLoc));
  r.push_back(choice(ws.filesLoc));
  r.push_back(choice(ws.dataBox));
  for (const QCheckBox* w :
       {ws.multdaddcb, ws.formulas().bgdataCb, ws.yavecb, ws.xavecb, ws.yrCb, ws.xrCb, ws.fycb, ws.fxcb, ws.flzcb, ws.frzcb})
    r.push_back(check(w));
  r.push_back(choice(ws.formulas().bgvalue));
  r.push_back(text(ws.fxyValue));
  r.push_back(text(ws.flrzValue));
  for (const QListWidget* w : {ws.dataList, ws.formulas().bgdataList, ws.yList, ws.xList, ws.yrList, ws.xrList, ws.fyList,
                               ws.fxList, ws.flzList, ws.frzList})
    r.push_back(rows(w));
  r.push_back(numberText(ws.fontsizeval));
  for (const QCheckBox* w : {ws.legcb, ws.rgbcol, ws.refinecb, ws.darkCheck}) r.push_back(check(w));
  for (const QComboBox* w : {ws.markerx, ws.markerlsx, ws.graphsel, ws.markerlsy, ws.markery}) r.push_back(choice(w));
  // The fit and FFT blocks are included only when asked for. A reader must know from the layout
  // which blocks the record holds.
  if (fit) collectFit(ws.fitw, r);
  if (fft) collectFft(ws.fftPageWindow(), r);
  r.push_back(flags(ws.modes));
  r.push_back(flags(ws.views));
  // The import type is stored as the current text of the import options window's box.
  r.push_back(Value(ws.impw()->importType->currentText()));
  ValueMap dict;
  for (const auto& [key, set] : ws.d) dict[key] = dataSetValue(set, shareArrays);
  // The data entry pairs the data box's keys with the dict of data sets.
  r.emplace_back(ValueList{entries(ws.dataBox), Value(std::move(dict))});
  // The find-mode flags come last. The applier treats their absence as a partial record.
  r.push_back(flags(ws.loadMenu));
  return r;
}

namespace {

// Sets the widgets from a decoded record, taking each running entry from the replay first, so a
// reading that ends names the entry reached.
class recordApplier {
 public:
  // Holds references to the workspace, the record and the replay. applyRecord keeps the applier
  // only for a single run.
  recordApplier(coreWindow& ws, decodedRecord& r, recordReplay& c, bool showPopInfo)
      : ws_(ws), r_(r), c_(c), showPopInfo_(showPopInfo) {}

  // The order matters. The import type is set before the data. The data box is filled before
  // controls() chooses its current entry, because setCurrentText only matches existing items. When
  // a block is in the layout but was not decoded, the replay skips its length so later entries
  // keep their positions.
  recordGaps run(bool needLoaded) {
    const bool presetKept = sources();
    ws_.prefimp_main();
    importType();
    // Sources are read again only when the caller asks and the shown preset was not lost. A record
    // that carries its own data is never read again from its sources.
    data(needLoaded && !presetKept);
    controls();
    if (r_.fit)
      fit(*r_.fit);
    else if (r_.layout->fit)
      c_.skip(RecordLayout::kFitLength);
    if (r_.fft)
      fft(*r_.fft);
    else if (r_.layout->fft)
      c_.skip(RecordLayout::kFftLength);
    applyMenuFlags(ws_.modes, r_.modes);
    applyMenuFlags(ws_.views, r_.views);
    // When the find mode is missing, the Find menu stays as it was, the gap is logged and a
    // partial note is shown.
    if (r_.findMode) {
      applyMenuFlags(ws_.loadMenu, *r_.findMode);
    } else {
      genLogforException(QStringLiteral("IndexError"), QStringLiteral("The record holds no find mode"));
      partialNote();
    }
    return gaps_;
  }

 private:
  // Each setter takes its replay entry before touching the widget. If the widget throws, the
  // replay already points at the entry that failed.
  void setText(QLineEdit* w, const QString& v) { c_.take(), w->setText(v); }
  void setCheck(QCheckBox* w, bool v) { c_.take(), w->setChecked(v); }
  void setChoice(QComboBox* w, const QString& v) { c_.take(), w->setCurrentText(v); }
  void setList(QListWidget* w, const QStringList& v) { c_.take(), setRows(w, v); }
  void setTexts(std::initializer_list<std::pair<QLineEdit*, const QString*>> pairs) {
    for (const auto& [w, v] : pairs) setText(w, *v);
  }
  void setChecks(std::initializer_list<std::pair<QCheckBox*, bool>> pairs) {
    for (const auto& [w, v] : pairs) setCheck(w, v);
  }
  void setChoices(std::initializer_list<std::pair<QComboBox*, const QString*>> pairs) {
    for (const auto& [w, v] : pairs) setChoice(w, *v);
  }
  void setLists(std::initializer_list<std::pair<QListWidget*, const QStringList*>> pairs) {
    for (const auto& [w, v] : pairs) setList(w, *v);
  }
  // Shown only when the caller asked for notes. It can appear once for each missing part in a run.
  void partialNote() const {
    if (showPopInfo_) showPopInfo(false, ws_.statusBar(), kPartialTail, ws_.mbar, 0.5, QStringLiteral("orange"));
  }

  // Entries 0 to 13; whether the tab keeps the preset it showed, which the record does not name.
  bool sources() {
    const workspaceEntries& e = r_.main;
    setTexts({{ws_.yValue, &e.yValue},
              {ws_.yminValue, &e.yminValue},
              {ws_.ymaxValue, &e.ymaxValue},
              {ws_.ynormValue, &e.ynormValue},
              {ws_.ybgValue, &e.ybgValue},
              {ws_.xValue, &e.xValue},
              {ws_.xminValue, &e.xminValue},
              {ws_.xmaxValue, &e.xmaxValue},
              {ws_.xnormValue, &e.xnormValue},
              {ws_.xbgValue, &e.xbgValue}});
    setCheck(ws_.ynormcb, e.ynormcb);
    setCheck(ws_.xnormcb, e.xnormcb);
    setChoice(ws_.listprefs_main, e.listprefs_main);
    // This take stands for the filesLoc entry list, which is set directly below. dataBox is
    // emptied so that data() can fill it.
    c_.take();
    ws_.filesLoc->clear();
    ws_.dataBox->clear();
    ws_.filesLoc->addItems(e.filesLocEntries);
    // The preset shown before stays; reading the sources with it would give other data. A tab
    // saved with no preset chosen stored none, and lost none.
    if (ws_.listprefs_main->findText(e.listprefs_main) >= 0) return false;
    // For example, a record naming preset "P" that the list lacks sets importPreset to "P" and
    // returns true, so the sources are not read. An empty name also returns true, but with no gap
    // recorded.
    if (!e.listprefs_main.isEmpty()) gaps_.importPreset = e.listprefs_main;
    return true;
  }

  // When no import type was decoded, the box falls back to "Selected", the decoding fault goes to
  // the log and a partial note is shown.
  void importType() {
    if (r_.importType) {
      ws_.impw()->importType->setCurrentText(*r_.importType);
      return;
    }
    genLogforException(QStringLiteral("RecordError"), r_.importTypeFault);
    ws_.impw()->importType->setCurrentText(QStringLiteral("Selected"));
    partialNote();
  }

  void data(bool readSources) {
    if (r_.data) {
      // The decoded data replaces ws_.d whole, by move. The data box gets the stored keys in their
      // stored order.
      ws_.d = std::move(*r_.data);
      ws_.dataBox->addItems(r_.dataKeys);
    } else if (readSources) {
      ws_.addallBtn();
    }
  }

  // Entries 14 to 48, then the load buttons.
  void controls() {
    const workspaceEntries& e = r_.main;
    // filesLoc and dataBox were filled by sources() and data(), so these choices can find their
    // items. A text that is absent leaves the current choice unchanged.
    setChoice(ws_.filesLoc, e.filesLoc);
    setChoice(ws_.dataBox, e.dataBox);
    setChecks({{ws_.multdaddcb, e.multdaddcb},
               {ws_.formulas().bgdataCb, e.bgdataCb},
               {ws_.yavecb, e.yavecb},
               {ws_.xavecb, e.xavecb},
               {ws_.yrCb, e.yrCb},
               {ws_.xrCb, e.xrCb},
               {ws_.fycb, e.fycb},
               {ws_.fxcb, e.fxcb},
               {ws_.flzcb, e.flzcb},
               {ws_.frzcb, e.frzcb}});
    setChoice(ws_.formulas().bgvalue, e.bgvalue);
    setText(ws_.fxyValue, e.fxyValue);
    setText(ws_.flrzValue, e.flrzValue);
    setLists({{ws_.dataList, &e.dataList},
              {ws_.formulas().bgdataList, &e.bgdataList},
              {ws_.yList, &e.yList},
              {ws_.xList, &e.xList},
              {ws_.yrList, &e.yrList},
              {ws_.xrList, &e.xrList},
              {ws_.fyList, &e.fyList},
              {ws_.fxList, &e.fxList},
              {ws_.flzList, &e.flzList},
              {ws_.frzList, &e.frzList}});
    // This take stands for fontsizeval, because setSpinValue takes no entry of its own.
    c_.take();
    setSpinValue(ws_.fontsizeval, e.fontsizeval);
    setChecks({{ws_.legcb, e.legcb}, {ws_.rgbcol, e.rgbcol}, {ws_.refinecb, e.refinecb}, {ws_.darkCheck, e.darkCheck}});
    setChoices({{ws_.markerx, &e.markerx},
                {ws_.markerlsx, &e.markerlsx},
                {ws_.graphsel, &e.graphsel},
                {ws_.markerlsy, &e.markerlsy},
                {ws_.markery, &e.markery}});
    // The four load buttons are enabled once there is any source. They are not disabled here when
    // there is none.
    if (ws_.filesLoc->count() > 0)
      for (QPushButton* b : {ws_.addButton, ws_.addallButton, ws_.refreshButton, ws_.refreshAllButton})
        b->setEnabled(true);
  }

  // fValue is set before fitFormulaToLatex reads it. The sliders are then made, filled and
  // rescaled, in that order. funimp_main runs before listfuns_main is set, and the missing-preset
  // test follows both.
  void fit(const fitEntries& e) {
    fitWindow* f = ws_.fitw;
    setTexts({{f->fitplrange, &e.fitplrange},
              {f->fitrange, &e.fitrange},
              {f->parsValue, &e.parsValue},
              {f->modelName, &e.modelName}});
    setChoice(f->ydatabox, e.ydatabox);
    setChoice(f->xdatabox, e.xdatabox);
    setChecks({{f->fitplrangecb, e.fitplrangecb},
               {f->fitrcb, e.fitrcb},
               {f->nonecb, e.nonecb},
               {f->simulatecb, e.simulatecb},
               {f->trycb, e.trycb},
               {f->fitcb, e.fitcb}});
    setList(f->fList, e.fList);
    makeRowsEditable(f->fList);
    setText(f->fValue, e.fValue);
    setText(f->notesedit, e.notesedit);
    fitFormulaToLatex(ws_);
    // This take stands for the slider fields entry, which the three steps below apply.
    c_.take();
    makeSlidersFor(ws_, e.sliderFields.size());
    setSliderFields(ws_, e.sliderFields);
    rescaleSliders(ws_);
    ws_.formulas().funimp_main();
    setChoice(f->listfuns_main, e.listfuns_main);
    // A preset added or loaded in another tab's window is not in this one's list; a page saved with
    // no preset chosen stored none.
    if (!e.listfuns_main.isEmpty() && f->listfuns_main->findText(e.listfuns_main) < 0)
      gaps_.functionPreset = e.listfuns_main;
    setText(f->fValueEdit, e.fValueEdit);
  }

  void fft(const fftEntries& e) {
    fftWindow* f = ws_.fftPageWindow();
    setTexts({{f->freqLabel, &e.freqLabel},
              {f->tRange1, &e.tRange1},
              {f->tRange2, &e.tRange2},
              {f->fRange1, &e.fRange1},
              {f->fRange2, &e.fRange2}});
    // Each spin box gets its own take, because setSpinValue takes none.
    c_.take();
    setSpinValue(f->zeroPadValue, e.zeroPadValue);
    c_.take();
    setSpinValue(f->smWindow, e.smWindow);
    setChoice(f->ydatabox, e.ydatabox);
    setChoice(f->xdatabox, e.xdatabox);
    setChecks({{f->corrcb, e.corrcb},
               {f->showLegends, e.showLegends},
               {f->tRangecb, e.tRangecb},
               {f->fRangecb, e.fRangecb},
               {f->showDatacb, e.showDatacb},
               {f->showDCcb, e.showDCcb},
               {f->showRescb, e.showRescb},
               {f->showDataFFTcb, e.showDataFFTcb},
               {f->showDCFFTcb, e.showDCFFTcb},
               {f->showResFFTcb, e.showResFFTcb},
               {f->dcFunRemcb, e.dcFunRemcb},
               {f->dcSmoothRemcb, e.dcSmoothRemcb},
               {f->tryFun, e.tryFun},
               {f->fitFun, e.fitFun}});
  }

  coreWindow& ws_;
  decodedRecord& r_;
  recordReplay& c_;
  bool showPopInfo_;
  // Filled by sources() and fit() with the presets that could not be restored, and returned by
  // run.
  recordGaps gaps_;
};

}  // namespace

recordGaps applyRecord(coreWindow& ws, decodedRecord& record, recordReplay& replay, bool needLoaded,
                       bool showPopInfo) {
  // A new applier is made for each call, so gaps_ starts empty every time.
  return recordApplier(ws, record, replay, showPopInfo).run(needLoaded);
}

// ---- the oldest layout ----
// Fixed fields first, then the widgets of the control and fit frames walked in child order, then
// one flags entry per menu. Nothing marks it, so it is read as far as the current widget tree and
// the record agree.

namespace {

// Menus under the bar, each submenu right after the menu holding it.
void collectMenus(const QList<QAction*>& actions, QList<QMenu*>& out) {
  // Depth first. For example, a bar of [Data, Tab], where Data holds Find, gives Data, Find, Tab.
  // On this workspace's bar the order is Data, Find, Tab, Tools, Plot modes, View.
  for (QAction* a : actions) {
    if (QMenu* m = a->menu()) {
      out << m;
      collectMenus(m->actions(), out);
    }
  }
}

// These overloads take raw record values, converted by entryText, for the reading driven by the
// cursor.
void setText(QLineEdit* w, const Value& v) { w->setText(entryText(v)); }
void setChoice(QComboBox* w, const Value& v) { w->setCurrentText(entryText(v)); }
void setRows(QListWidget* w, const Value& v) { setRows(w, entryTexts(v)); }

// Check boxes and radio buttons alike: only "True" checks.
template <class Button>
void setChecks(const QList<Button*>& buttons, RecordCursor& c) {
  // Takes one cursor entry per button, in the order of the list given.
  for (Button* w : buttons) w->setChecked(entryCheck(c.next()));
}

// The frame's line edits, check boxes, combo boxes, radio buttons and lists, in the layout's order.
void setFitFrame(QWidget* frame, RecordCursor& c) {
  // findChildren searches recursively, so any widget added under the frame shifts every later
  // entry.
  for (QLineEdit* w : frame->findChildren<QLineEdit*>()) setText(w, c.next());
  setChecks(frame->findChildren<QCheckBox*>(), c);
  for (QComboBox* w : frame->findChildren<QComboBox*>()) setChoice(w, c.next());
  setChecks(frame->findChildren<QRadioButton*>(), c);
  for (QListWidget* w : frame->findChildren<QListWidget*>()) setRows(w, c.next());
}

// The controls frame is read first, then fList is made editable and the LaTeX is rebuilt from the
// fValue now shown. After that come the notes, the slider count from addremparam, the slider
// fields and checks, the rescale, the stored formula and the function presets.
void readOldFitPart(coreWindow& ws, RecordCursor& c) {
  setFitFrame(ws.fitw->fitcontrolsframe, c);
  makeRowsEditable(ws.fitw->fList);
  fitFormulaToLatex(ws);
  setText(ws.fitw->notesedit, c.next());
  // The sliders addremparam leaves determine how many field entries are read next.
  ws.addremparam();
  for (QLineEdit* w : ws.fitw->slidersframe->findChildren<QLineEdit*>()) setText(w, c.next());
  setChecks(ws.fitw->slidersframe->findChildren<QCheckBox*>(), c);
  rescaleSliders(ws);
  setText(ws.fitw->fValue, c.next());
  ws.formulas().funimp_main();
}

void readOldLayout(coreWindow& ws, const ValueList& r, bool needLoaded, bool fitneedloaded) {
  RecordCursor c(r);
  // The oldest layout opens with the font size, then its own order of fixed fields, which differs
  // from the order collectRecord writes.
  setSpinValue(ws.fontsizeval, entryWhole(c.next()));
  setText(ws.flrzValue, c.next());
  setText(ws.fxyValue, c.next());
  setChoice(ws.formulas().bgvalue, c.next());
  for (QLineEdit* w : {ws.yValue, ws.xbgValue, ws.ynormValue, ws.yminValue, ws.ybgValue, ws.xnormValue, ws.xmaxValue,
                       ws.xminValue, ws.ymaxValue, ws.xValue})
    setText(w, c.next());

  QWidget* frame = ws.controlwindowframe;
  // Checks come first here, then radio buttons, combo boxes and lists, all within the control
  // frame.
  setChecks(frame->findChildren<QCheckBox*>(), c);
  setChecks(frame->findChildren<QRadioButton*>(), c);
  for (QComboBox* w : frame->findChildren<QComboBox*>()) setChoice(w, c.next());
  for (QListWidget* w : frame->findChildren<QListWidget*>()) setRows(w, c.next());

  const QStringList sources = entryTexts(c.next());
  ws.filesLoc->clear();
  ws.dataBox->clear();
  ws.filesLoc->addItems(sources);

  ws.prefimp_main();
  // With needLoaded, the sources are read, which fills dataBox before the current key is chosen.
  if (needLoaded) ws.addallBtn();

  const Value& current = c.next();
  // findText gives -1 for a key that is no longer present, which clears the selection. When the
  // box is empty this step is skipped, but the entry has already been consumed.
  if (ws.dataBox->count() > 0) ws.dataBox->setCurrentIndex(ws.dataBox->findText(entryText(current)));

  if (ws.filesLoc->count() > 0)
    for (QPushButton* b : {ws.addButton, ws.addallButton, ws.refreshButton, ws.refreshAllButton}) b->setEnabled(true);

  if (fitneedloaded) readOldFitPart(ws, c);

  QList<QMenu*> menus;
  collectMenus(ws.mbar->actions(), menus);
  // The last menu found has no entry of its own.
  for (qsizetype i = 0; i + 1 < menus.size(); ++i) {
    // When no entry remains at the position, the menu gets an empty flag list, so each of its
    // actions is logged and left as it is.
    const Value* flags = c.at(c.position());
    if (flags) c.next();
    applyMenuFlags(menus[i], flags ? entryFlags(*flags) : menuFlags{});
  }
}

}  // namespace

// With arrayLoadMode, the value is the record itself; otherwise its text is read as a .npy file
// path. The success note shows for 0.05 and the partial one for 0.5.
void loadBtn(coreWindow& ws, const Value& datatoload, bool arrayLoadMode, bool needLoaded, bool showPopInfo,
             bool fitneedloaded) {
  auto note = [&ws](const QString& text, const QString& color, double duration) {
    kv::showPopInfo(false, ws.statusBar(), text, ws.mbar, duration, color);
  };
  try {
    const ValueList r = arrayLoadMode ? recordOf(datatoload) : readNpy(entryText(datatoload));
    // Widgets are set one by one, so a throw part way through leaves everything set before it in
    // place.
    readOldLayout(ws, r, needLoaded, fitneedloaded);
    if (showPopInfo) note(QStringLiteral("Successfully loaded!"), QStringLiteral("green"), 0.05);
  } catch (const std::exception&) {
    // The reading ends here; what was applied stays, and there is no further fallback.
    genLogforException();
    if (showPopInfo) note(QStringLiteral("Loading issue. Partially loaded."), QStringLiteral("orange"), 0.5);
  }
}

}  // namespace kv
