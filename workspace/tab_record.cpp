// Writing the tab state record: one positional entry per widget, then the menus, the import type,
// the data and the find mode.
#include <QAbstractSpinBox>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QSpinBox>

#include "analysis/widgets/fft_window.h"
#include "analysis/widgets/fit_window.h"
#include "common/widgets/my_functions.h"
#include "import/widgets/imp_options_window.h"
#include "state/npy.h"
#include "workspace/core_window.h"

namespace kv {

namespace {

Value text(const QLineEdit* w) { return Value(w->text()); }
// Check boxes are stored as the strings "True" and "False", not as booleans.
Value check(const QCheckBox* w) { return Value(w->isChecked() ? QStringLiteral("True") : QStringLiteral("False")); }
Value choice(const QComboBox* w) { return Value(w->currentText()); }
// Stores the spin box's displayed text, including any prefix and suffix.
Value numberText(const QAbstractSpinBox* w) { return Value(w->text()); }

// One string per row in display order. An empty list still gives one entry, which keeps its
// position.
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
  // One bool per action, separators included, so each flag's index matches its action's index in
  // menu->actions() when the record is read back.
  for (const QAction* a : menu->actions()) out.emplace_back(a->isCheckable() && a->isChecked());
  return Value(std::move(out));
}

// A view owns nothing: it refers to the array where the data set keeps it.
template <class A>
Value arrayValue(const A& a, bool view) {
  // The aliasing constructor with an empty owner gives a shared_ptr that points at a but manages
  // nothing. It is valid only while the data set lives and keeps that array. Otherwise a copy of a
  // is stored.
  if (view) return Value(std::shared_ptr<const A>(std::shared_ptr<const void>(), &a));
  return Value(A(a));
}

// A map set keeps t, w and d, and any other set keeps x and y. a is stored by value in both cases;
// for example, a map set gives the keys a, t, w and d.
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

}  // namespace

std::optional<ValueList> coreWindow::saveBtn3(const QString& nameToSave, bool needSaved, bool showPopInfo,
                                              bool fitneedsaved, bool fftneedsaved, bool dataViews) {
  try {
    // The record is written only when needSaved is true and a name is given; otherwise it is
    // returned to the caller.
    const bool toFile = needSaved && !nameToSave.isEmpty();
    // A record written at once can refer to the data; one handed out is a value of its own.
    const bool shareArrays = dataViews || toFile;
    ValueList r;
    // 95 is only a capacity hint. The actual count depends on whether the fit and FFT blocks are
    // included.
    r.reserve(95);
    // The reader takes entries by position, so this order, and every order below, must stay as it
    // is.
    for (const QLineEdit* w : {yValue, yminValue, ymaxValue, ynormValue, ybgValue, xValue, xminValue, xmaxValue,
                               xnormValue, xbgValue})
      r.push_back(text(w));
    r.push_back(check(ynormcb));
    r.push_back(check(xnormcb));
    r.push_back(choice(listprefs_main));
    r.push_back(entries(filesLoc));
    r.push_back(choice(filesLoc));
    r.push_back(choice(dataBox));
    for (const QCheckBox* w : {multdaddcb, bgdataCb, yavecb, xavecb, yrCb, xrCb, fycb, fxcb, flzcb, frzcb})
      r.push_back(check(w));
    r.push_back(choice(bgvalue));
    r.push_back(text(fxyValue));
    r.push_back(text(flrzValue));
    for (const QListWidget* w : {dataList, bgdataList, yList, xList, yrList, xrList, fyList, fxList, flzList, frzList})
      r.push_back(rows(w));
    r.push_back(numberText(fontsizeval));
    for (const QCheckBox* w : {legcb, rgbcol, refinecb, darkCheck}) r.push_back(check(w));
    for (const QComboBox* w : {markerx, markerlsx, graphsel, markerlsy, markery}) r.push_back(choice(w));

    if (fitneedsaved) {
      for (const QLineEdit* w : {fitw->fitplrange, fitw->fitrange, fitw->parsValue, fitw->modelName}) r.push_back(text(w));
      r.push_back(choice(fitw->ydatabox));
      r.push_back(choice(fitw->xdatabox));
      for (const QCheckBox* w : {fitw->fitplrangecb, fitw->fitrcb, fitw->nonecb, fitw->simulatecb, fitw->trycb, fitw->fitcb})
        r.push_back(check(w));
      r.push_back(rows(fitw->fList));
      r.push_back(text(fitw->fValue));
      r.push_back(text(fitw->notesedit));
      ValueList sliderFields;
      // Slider fields are read in findChildren order into one flat entry, whatever the slider
      // count.
      for (const QLineEdit* w : fitw->slidersframe->findChildren<QLineEdit*>()) sliderFields.emplace_back(w->text());
      r.emplace_back(std::move(sliderFields));
      r.push_back(choice(fitw->listfuns_main));
      r.push_back(text(fitw->fValueEdit));
    }

    if (fftneedsaved) {
      for (const QLineEdit* w : {fftw->freqLabel, fftw->tRange1, fftw->tRange2, fftw->fRange1, fftw->fRange2})
        r.push_back(text(w));
      r.push_back(numberText(fftw->zeroPadValue));
      r.push_back(numberText(fftw->smWindow));
      r.push_back(choice(fftw->ydatabox));
      r.push_back(choice(fftw->xdatabox));
      for (const QCheckBox* w : {fftw->corrcb, fftw->showLegends, fftw->tRangecb, fftw->fRangecb, fftw->showDatacb,
                                 fftw->showDCcb, fftw->showRescb, fftw->showDataFFTcb, fftw->showDCFFTcb,
                                 fftw->showResFFTcb, fftw->dcFunRemcb, fftw->dcSmoothRemcb, fftw->tryFun, fftw->fitFun})
        r.push_back(check(w));
    }

    r.push_back(flags(modes));
    r.push_back(flags(views));
    r.push_back(choice(impw->importType));
    ValueMap dict;
    // Each key of d becomes a key of the dict, and each set goes through dataSetValue with the
    // same view choice.
    for (const auto& [key, set] : d) dict[key] = dataSetValue(set, shareArrays);
    // The data entry pairs the data box's item list with the data dict.
    r.emplace_back(ValueList{entries(dataBox), Value(std::move(dict))});
    r.push_back(flags(loadMenu));

    // Returns here without writing. After a write the function returns nullopt, as it also does
    // after any failure.
    if (!toFile) return r;
    // For example, "default" becomes "default.npy", while "a.npy" stays as it is.
    const QString path = nameToSave.endsWith(QLatin1String(".npy")) ? nameToSave : nameToSave + QStringLiteral(".npy");
    writeNpy(path, r);
    if (showPopInfo) kv::showPopInfo(false, statusBar(), QStringLiteral("Successfully saved!"), mbar, 0.05);
  } catch (...) {
    // Any exception, whether from reading widgets or from writing, is logged and shows a red note,
    // and the caller gets nullopt.
    genLogforException(std::current_exception());
    kv::showPopInfo(false, statusBar(), QStringLiteral("Issue with saving! Check read-write permissions."), mbar, 0.5,
                    QStringLiteral("red"));
  }
  return std::nullopt;
}

}  // namespace kv
