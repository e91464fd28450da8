/*
 * Builds the function options dialog from the funOptions.ui form and binds its named child widgets
 * to public pointers, so the formulas area can read and connect the preset box, the formula
 * fields, the user function file field and the list file controls without looking them up again.
 */
#include "import/widgets/fun_options_window.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "common/widgets/ui_loader.h"
#include "common/widgets/typed_child.h"

namespace kv {

// Made without a parent, so it opens as its own window; loadForm must run before the lookups
// below, since they search the widgets the form created.
funOptionsWindow::funOptionsWindow() : QDialog(nullptr) {
  loadForm(QStringLiteral("funOptions.ui"), this);
  setWindowTitle(QStringLiteral("Function options"));

  listfuns = child<QComboBox>(this, "listfuns");
  funText = child<QLineEdit>(this, "funText");
  noOfPars = child<QLineEdit>(this, "noOfPars");
  newFun = child<QLineEdit>(this, "newFun");
  addfunButton = child<QPushButton>(this, "addfunButton");
  remfunButton = child<QPushButton>(this, "remfunButton");
  pyfileloc = child<QLineEdit>(this, "pyfileloc");
  selectFunSample = child<QPushButton>(this, "selectFunSample");
  viewPyButton = child<QPushButton>(this, "viewPyButton");
  funloc = child<QLineEdit>(this, "funloc");
  selectfunButton = child<QPushButton>(this, "selectfunButton");
  loadfunButton = child<QPushButton>(this, "loadfunButton");
  savefunsButton = child<QPushButton>(this, "savefunsButton");
  deffunButton = child<QPushButton>(this, "deffunButton");
}

}  // namespace kv
