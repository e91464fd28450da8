#pragma once
// Reading entries of a tab state record into widgets; shared by the current and the oldest layout.
// Every reader throws RecordError when an entry is missing or of another kind than its widget takes.
#include <optional>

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

// The record a caller hands over: a list, or the object array of a file. Its entries are moved
// out when nothing else holds them.
ValueList recordOf(Value datatoload);

// The blocks a record of the current layout holds, told by its length: 95 (all), 93 (the layout
// before the data and find-mode entries), 77 (no fit block), 72 (no FFT block), 54 (neither).
// Any other length is the oldest layout.
struct RecordLayout {
  bool fit = true, fft = true;
  static constexpr size_t kFitAt = 49, kFitLength = 18, kFftAt = 67, kFftLength = 23;
  static std::optional<RecordLayout> ofLength(size_t length);
  // The widget of the entry at a position of such a record, as the log names it.
  QString entryName(size_t position) const;
};

// Entries read at a running position.
class RecordCursor {
 public:
  explicit RecordCursor(const ValueList& record) : r_(record) {}
  const Value& next();
  void skip(size_t n) { pos_ += n; }
  const Value* at(size_t position) const { return position < r_.size() ? &r_[position] : nullptr; }
  size_t position() const { return pos_; }
  // The position of the entry taken last; none before the first.
  std::optional<size_t> lastTaken() const { return last_; }

 private:
  const ValueList& r_;
  size_t pos_ = 0;
  std::optional<size_t> last_;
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

// The data dictionary of a record's data entry, its arrays moved out of the value when nothing
// else holds them; nullopt when the value is not of that form.
std::optional<DataDict> dataDictOf(Value v);

// lat from the fit formula as it stands: "[" becomes "_", "]" goes, then its LaTeX (or the prepared
// text when that fails).
void fitFormulaToLatex(coreWindow* ws);
// minlimchanged of sliders 0 to n - 1, n being parsValue cut toward zero.
void rescaleSliders(coreWindow* ws);

}  // namespace kv
