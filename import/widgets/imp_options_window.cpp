/*
 * Moves an import layout between the import options window and an ImportLayout value in both
 * directions, and binds the window's widgets from impOptions.ui by object name. The orientation
 * radio groups go through a few local helpers that map a group to an Orient and back, clearing a
 * group when the layout has none. importLayout reads every field from the current widgets.
 * setImportLayout writes them back in field order, so the data mode is switched before the fields
 * after it are set.
 */
#include "import/widgets/imp_options_window.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "common/widgets/ui_loader.h"
#include "common/widgets/typed_child.h"

namespace kv {

namespace {

// Gives Unset both when no button of the group is checked and when the checked button's text is
// not an orientation orientFromText knows.
Orient checkedOrient(const QButtonGroup* group) {
  const QAbstractButton* b = group->checkedButton();
  if (!b) return Orient::Unset;
  return orientFromText(b->text()).value_or(Orient::Unset);
}

// An exclusive group cannot be cleared by unchecking its checked button.
void clearGroup(QButtonGroup* group) {
  // The group's own exclusive flag is put back afterwards, so one with exclusive off stays that
  // way.
  const bool exclusive = group->exclusive();
  group->setExclusive(false);
  for (QAbstractButton* b : group->buttons()) b->setChecked(false);
  group->setExclusive(exclusive);
}

// Checks the button whose text is the orientation's text; in an exclusive group that unchecks the
// others, and a text no button carries leaves the group as it was.
void setOrient(QButtonGroup* group, Orient o) {
  if (o == Orient::Unset) {
    clearGroup(group);
    return;
  }
  for (QAbstractButton* b : group->buttons())
    if (b->text() == orientText(o)) b->setChecked(true);
}

}  // namespace

ImportLayout impOptionsWindow::importLayout() const {
  ImportLayout l;
  l.xOrient = checkedOrient(bgx);
  l.rowXst = rowXst->text();
  l.colXst = colXst->text();
  l.coefx = coefx->text();
  l.yOrient = checkedOrient(bgy);
  l.rowYst = rowYst->text();
  l.colYst = colYst->text();
  l.coefy = coefy->text();
  l.delimiter = delimiterFromText(dlmtr->currentText());
  l.extension = dendwith->currentText();
  // xyz is tested first; with neither button checked, as after clearGroup(bgmode), the mode reads
  // Unset.
  l.mode = xyz->isChecked() ? DataMode::XYZ : xy->isChecked() ? DataMode::XY : DataMode::Unset;
  l.rowZst = rowZst->text();
  l.colZst = colZst->text();
  l.flip = flipdatacb->isChecked();
  l.xlabel = xlabel->text();
  l.ylabel = ylabel->text();
  l.zlabel = zlabel->text();
  l.xRule = multXwith->currentText();
  l.yRule = multYwith->currentText();
  // An import type text the mapping does not know falls back to Selected rather than failing.
  l.importType = importTypeFromText(importType->currentText()).value_or(ImportType::Selected);
  // The window holds no preset name; readLayout in the import area fills it from the workspace's
  // preset box.
  l.presetName.clear();
  return l;
}

void impOptionsWindow::setImportLayout(const ImportLayout& l) {
  // Unset clears the group, so no orientation button is left checked.
  setOrient(bgx, l.xOrient);
  rowXst->setText(l.rowXst);
  colXst->setText(l.colXst);
  coefx->setText(l.coefx);
  setOrient(bgy, l.yOrient);
  rowYst->setText(l.rowYst);
  colYst->setText(l.colYst);
  coefy->setText(l.coefy);
  // An unknown delimiter or extension leaves the combo box as it is, as a record's unknown keyword does.
  if (l.delimiter != Delimiter::Other) dlmtr->setCurrentIndex(dlmtr->findText(delimiterText(l.delimiter)));
  if (const int i = dendwith->findText(l.extension); i >= 0) dendwith->setCurrentIndex(i);
  // Checking xyz or xy switches the workspace's data mode through their toggled signals.
  if (l.mode == DataMode::XYZ) xyz->setChecked(true);
  else if (l.mode == DataMode::XY) xy->setChecked(true);
  else clearGroup(bgmode);
  rowZst->setText(l.rowZst);
  colZst->setText(l.colZst);
  flipdatacb->setChecked(l.flip);
  xlabel->setText(l.xlabel);
  ylabel->setText(l.ylabel);
  zlabel->setText(l.zlabel);
  // A rule the combo box does not offer leaves it with no item selected.
  multXwith->setCurrentIndex(multXwith->findText(l.xRule));
  multYwith->setCurrentIndex(multYwith->findText(l.yRule));
  // The type's text is looked up in the box; a text it does not offer leaves no item selected, as
  // for the rules above.
  importType->setCurrentIndex(importType->findText(importTypeText(l.importType)));
}

// The form is loaded into this dialog before any child lookup, since child finds the widgets by
// object name among the form's descendants.
impOptionsWindow::impOptionsWindow() : QDialog(nullptr) {
  loadForm(QStringLiteral("impOptions.ui"), this);
  setWindowTitle(QStringLiteral("Preset options"));

  listprefs = child<QComboBox>(this, "listprefs");
  presetloc = child<QLineEdit>(this, "presetloc");
  selectimpButton = child<QPushButton>(this, "selectimpButton");
  loadimpButton = child<QPushButton>(this, "loadimpButton");
  savepresetsButton = child<QPushButton>(this, "savepresetsButton");
  defpresetButton = child<QPushButton>(this, "defpresetButton");
  newPreset = child<QLineEdit>(this, "newPreset");
  addpresetButton = child<QPushButton>(this, "addpresetButton");
  rempresetButton = child<QPushButton>(this, "rempresetButton");

  detailsFrame = child<QWidget>(this, "detailsFrame");
  saveFrame = child<QWidget>(this, "saveFrame");
  showHideSettings = child<QPushButton>(this, "showHideSettings");
  previewButton = child<QPushButton>(this, "previewButton");

  xrowcb = child<QRadioButton>(this, "xrowcb");
  xcolcb = child<QRadioButton>(this, "xcolcb");
  xnonecb = child<QRadioButton>(this, "xnonecb");
  yrowcb = child<QRadioButton>(this, "yrowcb");
  ycolcb = child<QRadioButton>(this, "ycolcb");
  ynonecb = child<QRadioButton>(this, "ynonecb");
  // The button groups come from the form as well and are found by object name like the widgets.
  bgx = child<QButtonGroup>(this, "bgx");
  bgy = child<QButtonGroup>(this, "bgy");
  rowXst = child<QLineEdit>(this, "rowXst");
  colXst = child<QLineEdit>(this, "colXst");
  coefx = child<QLineEdit>(this, "coefx");
  rowYst = child<QLineEdit>(this, "rowYst");
  colYst = child<QLineEdit>(this, "colYst");
  coefy = child<QLineEdit>(this, "coefy");
  rowZst = child<QLineEdit>(this, "rowZst");
  colZst = child<QLineEdit>(this, "colZst");
  dlmtr = child<QComboBox>(this, "dlmtr");
  dendwith = child<QComboBox>(this, "dendwith");
  xy = child<QRadioButton>(this, "xy");
  xyz = child<QRadioButton>(this, "xyz");
  bgmode = child<QButtonGroup>(this, "bgmode");
  flipdatacb = child<QCheckBox>(this, "flipdatacb");
  xlabel = child<QLineEdit>(this, "xlabel");
  ylabel = child<QLineEdit>(this, "ylabel");
  zlabel = child<QLineEdit>(this, "zlabel");
  multXwith = child<QComboBox>(this, "multXwith");
  multYwith = child<QComboBox>(this, "multYwith");
  importType = child<QComboBox>(this, "importType");

  sfileloc = child<QLineEdit>(this, "sfileloc");
  selectPrefSample = child<QPushButton>(this, "selectPrefSample");
  selectX = child<QPushButton>(this, "selectX");
  selectY = child<QPushButton>(this, "selectY");
  selectZ = child<QPushButton>(this, "selectZ");
}

}  // namespace kv
