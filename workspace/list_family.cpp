/*
 * Handlers for the form's add and remove buttons. Each add reads the matching input field and
 * passes the text to insertByRule on its list, and each remove calls removeByRule on that list, so
 * all the lists share the same two rules. The form is held by reference, and its widgets are read
 * at each press. Clear Lists empties nine lists and then calls the background-clearing callback
 * given at construction. The background x field has its own append rule, and two readers return
 * the texts of a list or a combo box.
 */
#include "workspace/list_family.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

#include "common/widgets/list_rule.h"
#include "workspace/core_window_form.h"

namespace kv {

// Only a reference to the form is kept, so the form must outlive the family. clearBackground is
// moved in and is called only by clearLists.
listFamily::listFamily(const coreWindowForm& form, std::function<void()> clearBackground, QObject* parent)
    : QObject(parent), form_(form), clearBackground_(std::move(clearBackground)) {}

void listFamily::yaddBtn() { insertByRule(form_.yList, form_.yValue->text()); }
void listFamily::yremBtn() { removeByRule(form_.yList); }
void listFamily::xaddBtn() { insertByRule(form_.xList, form_.xValue->text()); }
void listFamily::xremBtn() { removeByRule(form_.xList); }
// A range row is the min and max joined by a comma; for example, 2 and 5 give "2,5". The fields
// are not checked here, and insertByRule gets the text as it is.
void listFamily::yraddBtn() {
  insertByRule(form_.yrList, form_.yminValue->text() + QLatin1Char(',') + form_.ymaxValue->text());
}
void listFamily::yrremBtn() { removeByRule(form_.yrList); }
void listFamily::xraddBtn() {
  insertByRule(form_.xrList, form_.xminValue->text() + QLatin1Char(',') + form_.xmaxValue->text());
}
void listFamily::xrremBtn() { removeByRule(form_.xrList); }
void listFamily::fxaddBtn() { insertByRule(form_.fxList, form_.fxyValue->text()); }
void listFamily::fxremBtn() { removeByRule(form_.fxList); }
// fxList and fyList both take their text from fxyValue, and flzList and frzList both take theirs
// from flrzValue.
void listFamily::fyaddBtn() { insertByRule(form_.fyList, form_.fxyValue->text()); }
void listFamily::fyremBtn() { removeByRule(form_.fyList); }
void listFamily::flzaddBtn() { insertByRule(form_.flzList, form_.flrzValue->text()); }
void listFamily::flzremBtn() { removeByRule(form_.flzList); }
void listFamily::frzaddBtn() { insertByRule(form_.frzList, form_.flrzValue->text()); }
void listFamily::frzremBtn() { removeByRule(form_.frzList); }

// With an empty data box there is no current entry to add, so nothing is inserted.
void listFamily::dataaddBtn() {
  if (form_.dataBox->count() == 0) return;
  insertByRule(form_.dataList, form_.dataBox->currentText());
}

void listFamily::dataremBtn() { removeByRule(form_.dataList); }

void listFamily::clearLists() {
  for (QListWidget* list : {form_.dataList, form_.yList, form_.xList, form_.yrList, form_.xrList, form_.fyList,
                            form_.fxList, form_.flzList, form_.frzList})
    list->clear();
  // As after removing the last background row: no plot may use an empty background list.
  clearBackground_();
}

void listFamily::xbgaddBtn() {
  // "0" and an empty field mean no points; appending to them would keep meaning none.
  const QString current = form_.xbgValue->text();
  // Whitespace is trimmed only for the test. For example, "1,2" and an x of "3" give "1,2,3",
  // while " 0 " and "3" give "3".
  const QString trimmed = current.trimmed();
  if (trimmed.isEmpty() || trimmed == QLatin1String("0"))
    form_.xbgValue->setText(form_.xValue->text());
  else
    form_.xbgValue->setText(current + QLatin1Char(',') + form_.xValue->text());
}

QStringList listFamily::getitems(const QListWidget* list) const { return listTexts(list); }
QStringList listFamily::getitemsqc(const QComboBox* box) const { return comboTexts(box); }

}  // namespace kv
