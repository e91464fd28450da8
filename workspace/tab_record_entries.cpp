#include "workspace/tab_record_entries.h"

#include <algorithm>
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

ValueList recordOf(const Value& datatoload, bool arrayLoadMode) {
  Q_UNUSED(arrayLoadMode);
  if (datatoload.is(Value::Kind::List)) return datatoload.list();
  if (datatoload.is(Value::Kind::ObjectArray)) return datatoload.items();
  throw RecordError(QStringLiteral("A tab state record is a list, not %1").arg(kindOf(datatoload)));
}

const Value& RecordCursor::next() {
  if (pos_ >= r_.size())
    throw RecordError(QStringLiteral("The record ends before entry %1").arg(static_cast<qulonglong>(pos_)));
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

std::optional<DataDict> dataDictOf(const Value& v) {
  if (!v.is(Value::Kind::Map)) return std::nullopt;
  DataDict out;
  for (const auto& [key, setValue] : v.map()) {
    if (!setValue.is(Value::Kind::Map)) return std::nullopt;
    const ValueMap& m = setValue.map();
    auto member = [&m](const char* name) { return m.find(QString::fromLatin1(name)); };
    const Value* a = member("a");
    if (!a || !a->is(Value::Kind::Text)) return std::nullopt;
    const Value *x = member("x"), *y = member("y"), *t = member("t"), *w = member("w"), *d = member("d");
    if (x && y) {
      if (!x->is(Value::Kind::Array1) || !y->is(Value::Kind::Array1) || x->array1().size() != y->array1().size())
        return std::nullopt;
      out[key] = DataSet::curve(a->text(), x->array1(), y->array1());
    } else if (t && w && d) {
      if (!t->is(Value::Kind::Array1) || !w->is(Value::Kind::Array1) || !d->is(Value::Kind::Array2)) return std::nullopt;
      const Array2& z = d->array2();
      if (z.rows() != w->array1().size() || z.cols() != t->array1().size()) return std::nullopt;
      out[key] = DataSet::map(a->text(), t->array1(), w->array1(), z);
    } else {
      return std::nullopt;
    }
  }
  return out;
}

}  // namespace kv
