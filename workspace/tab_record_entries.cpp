#include "workspace/tab_record_entries.h"

#include <algorithm>
#include <iterator>
#include <cmath>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSpinBox>

#include "common/exception_log.h"
#include "common/number_text.h"

namespace kv {

namespace {

QString kindOf(const Value& v) { return QString::fromLatin1(kindName(v.kind())); }

}  // namespace

ValueList recordOf(Value datatoload) {
  if (datatoload.is(Value::Kind::List)) return std::move(datatoload).takeList();
  if (datatoload.is(Value::Kind::ObjectArray)) return datatoload.items();
  throw RecordError(QStringLiteral("A tab state record is a list, not %1").arg(kindOf(datatoload)));
}

std::optional<RecordLayout> RecordLayout::ofLength(size_t length) {
  switch (length) {
    case 95:
    case 93: return RecordLayout{true, true};
    case 77: return RecordLayout{false, true};
    case 72: return RecordLayout{true, false};
    case 54: return RecordLayout{false, false};
    default: return std::nullopt;
  }
}

QString RecordLayout::entryName(size_t position) const {
  static const char* const names[] = {
      "yValue", "yminValue", "ymaxValue", "ynormValue", "ybgValue", "xValue", "xminValue", "xmaxValue",
      "xnormValue", "xbgValue", "ynormcb", "xnormcb", "listprefs_main", "filesLoc entries", "filesLoc",
      "dataBox", "multdaddcb", "bgdataCb", "yavecb", "xavecb", "yrCb", "xrCb", "fycb", "fxcb", "flzcb", "frzcb",
      "bgvalue", "fxyValue", "flrzValue", "dataList", "bgdataList", "yList", "xList", "yrList", "xrList",
      "fyList", "fxList", "flzList", "frzList", "fontsizeval", "legcb", "rgbcol", "refinecb", "darkCheck",
      "markerx", "markerlsx", "graphsel", "markerlsy", "markery",
      "Fit fitplrange", "Fit fitrange", "Fit parsValue", "Fit modelName", "Fit ydatabox", "Fit xdatabox",
      "Fit fitplrangecb", "Fit fitrcb", "Fit nonecb", "Fit simulatecb", "Fit trycb", "Fit fitcb", "Fit fList",
      "Fit fValue", "Fit notesedit", "Fit slider fields", "Fit listfuns_main", "Fit fValueEdit",
      "FFT freqLabel", "FFT tRange1", "FFT tRange2", "FFT fRange1", "FFT fRange2", "FFT zeroPadValue",
      "FFT smWindow", "FFT ydatabox", "FFT xdatabox", "FFT corrcb", "FFT showLegends", "FFT tRangecb",
      "FFT fRangecb", "FFT showDatacb", "FFT showDCcb", "FFT showRescb", "FFT showDataFFTcb",
      "FFT showDCFFTcb", "FFT showResFFTcb", "FFT dcFunRemcb", "FFT dcSmoothRemcb", "FFT tryFun", "FFT fitFun",
      "Plot modes flags", "View flags", "importType", "data", "find-mode flags"};
  static_assert(std::size(names) == 95);
  size_t full = position;
  if (!fit && full >= kFitAt) full += kFitLength;
  if (!fft && full >= kFftAt) full += kFftLength;
  return full < std::size(names) ? QString::fromLatin1(names[full]) : QStringLiteral("beyond the layout");
}

const Value& RecordCursor::next() {
  if (pos_ >= r_.size())
    throw RecordError(QStringLiteral("The record ends before entry %1").arg(static_cast<qulonglong>(pos_)));
  last_ = pos_;
  return r_[pos_++];
}

const QString& entryText(const Value& v) {
  if (!v.is(Value::Kind::Text)) throw RecordError(QStringLiteral("Expected a text, found %1").arg(kindOf(v)));
  return v.text();
}

QStringList entryTexts(const Value& v) {
  if (!v.is(Value::Kind::List)) throw RecordError(QStringLiteral("Expected a list of texts, found %1").arg(kindOf(v)));
  QStringList out;
  for (const Value& item : v.list()) out << entryText(item);
  return out;
}

long long entryWhole(const Value& v) {
  const QString& t = entryText(v);
  const std::optional<long long> n = pyInt(t);
  if (!n) throw RecordError(QStringLiteral("invalid literal for int() with base 10: '%1'").arg(t));
  return *n;
}

long long entryTruncated(const Value& v) {
  const QString& t = entryText(v);
  const std::optional<double> x = pyFloat(t);
  if (!x || !std::isfinite(*x)) throw RecordError(QStringLiteral("could not convert string to a whole number: '%1'").arg(t));
  return static_cast<long long>(std::trunc(*x));
}

void setText(QLineEdit* w, const Value& v) { w->setText(entryText(v)); }
void setCheck(QCheckBox* w, const Value& v) { w->setChecked(entryCheck(v)); }
void setChoice(QComboBox* w, const Value& v) { w->setCurrentText(entryText(v)); }

void setRows(QListWidget* w, const Value& v) {
  const QStringList rows = entryTexts(v);
  w->clear();
  w->addItems(rows);
}

void setSpinValue(QAbstractSpinBox* w, long long value) {
  if (auto* s = qobject_cast<QSpinBox*>(w)) {
    s->setValue(static_cast<int>(std::clamp<long long>(value, s->minimum(), s->maximum())));
  } else if (auto* dsb = qobject_cast<QDoubleSpinBox*>(w)) {
    dsb->setValue(static_cast<double>(value));
  } else {
    throw RecordError(QStringLiteral("%1 takes no number").arg(w->objectName()));
  }
}

void applyMenuFlags(QMenu* menu, const Value* flags) {
  const QList<QAction*> actions = menu->actions();
  const ValueList* list = flags && flags->is(Value::Kind::List) ? &flags->list() : nullptr;
  for (qsizetype i = 0; i < actions.size(); ++i) {
    const Value* f = list && static_cast<size_t>(i) < list->size() ? &(*list)[static_cast<size_t>(i)] : nullptr;
    if (!f || !f->is(Value::Kind::Bool)) {
      genLogforException(QStringLiteral("IndexError"),
                         QStringLiteral("No flag for action %1 of the menu %2").arg(i).arg(menu->title()));
      continue;
    }
    actions[i]->setChecked(f->toBool());
  }
}

std::optional<DataDict> dataDictOf(Value v) {
  if (!v.is(Value::Kind::Map)) return std::nullopt;
  DataDict out;
  for (auto& [key, setValue] : std::move(v).takeMap()) {
    if (!setValue.is(Value::Kind::Map)) return std::nullopt;
    ValueMap m = std::move(setValue).takeMap();
    auto member = [&m](const char* name) -> Value* {
      const QString k = QString::fromLatin1(name);
      return m.contains(k) ? &m.at(k) : nullptr;
    };
    Value* a = member("a");
    if (!a || !a->is(Value::Kind::Text)) return std::nullopt;
    Value *x = member("x"), *y = member("y"), *t = member("t"), *w = member("w"), *d = member("d");
    if (x && y) {
      if (!x->is(Value::Kind::Array1) || !y->is(Value::Kind::Array1) || x->array1().size() != y->array1().size())
        return std::nullopt;
      out[key] = DataSet::curve(a->text(), std::move(*x).takeArray1(), std::move(*y).takeArray1());
    } else if (t && w && d) {
      if (!t->is(Value::Kind::Array1) || !w->is(Value::Kind::Array1) || !d->is(Value::Kind::Array2)) return std::nullopt;
      const Array2& z = d->array2();
      if (z.rows() != w->array1().size() || z.cols() != t->array1().size()) return std::nullopt;
      out[key] = DataSet::map(a->text(), std::move(*t).takeArray1(), std::move(*w).takeArray1(), std::move(*d).takeArray2());
    } else {
      return std::nullopt;
    }
  }
  return out;
}

}  // namespace kv
