#pragma once
// Reading entries of a tab state record into widgets; shared by the current and the oldest layout.
// Every reader throws RecordError when an entry is missing or of another kind than its widget takes.
#include <QString>
#include <QStringList>

#include "common/errors.h"
#include "import/data_set.h"
#include "state/value.h"

class QAbstractSpinBox;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QMenu;
class QWidget;

namespace kv {

class coreWindow;

struct RecordError : Error {
  using Error::Error;
};

// The record a caller hands over: a list, or the object array of a file.
ValueList recordOf(const Value& datatoload, bool arrayLoadMode);

// Entries read at a running position.
class RecordCursor {
 public:
  explicit RecordCursor(const ValueList& record) : r_(record) {}
  const Value& next();
  const Value* at(size_t position) const { return position < r_.size() ? &r_[position] : nullptr; }
  size_t position() const { return pos_; }

 private:
  const ValueList& r_;
  size_t pos_ = 0;
};

const QString& entryText(const Value& v);
QStringList entryTexts(const Value& v);
// Only the text "True" checks; any other value unchecks.
inline bool entryCheck(const Value& v) { return v.is(Value::Kind::Text) && v.text() == QLatin1String("True"); }
// A whole number written as text ("12"; "12.0" is refused).
long long entryWhole(const Value& v);
// A number written as text, cut toward zero.
long long entryTruncated(const Value& v);

void setText(QLineEdit* w, const Value& v);
void setCheck(QCheckBox* w, const Value& v);
void setChoice(QComboBox* w, const Value& v);
void setRows(QListWidget* w, const Value& v);
void setSpinValue(QAbstractSpinBox* w, long long value);

// Sets each action of the menu to the flag of the same index; an action whose flag is missing or
// not a true/false value keeps its state and goes to the exception log. `flags` may be null.
void applyMenuFlags(QMenu* menu, const Value* flags);

// The data dictionary of a record's data entry; nullopt when the value is not of that form.
std::optional<DataDict> dataDictOf(const Value& v);

// lat from the fit formula as it stands: "[" becomes "_", "]" goes, then its LaTeX (or the prepared
// text when that fails).
void fitFormulaToLatex(coreWindow* ws);
// minlimchanged of sliders 0 to n - 1, n being parsValue cut toward zero.
void rescaleSliders(coreWindow* ws);

}  // namespace kv
