/*
 * Connects a function-options window and a Python-functions dialog, both owned here, to a form's
 * background and formula controls. The constructor finds the form's widgets by object name and
 * builds the two windows. connectPage must run after it, because it wires signals to widgets that
 * only exist once both windows are built. The function preset list lives in funw_list. Files fill
 * it, the add and remove handlers edit it, and the save handlers write it back. listfuns and the
 * workspace's fit function names (reached through needs) are kept in step with it. Formula helpers
 * evaluate a text with x, y or z bound to a scalar or an array.
 */
#include "import/widgets/formulas_area.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>

#include "common/widgets/list_rule.h"
#include "common/widgets/my_functions.h"
#include "common/widgets/typed_child.h"
#include "import/formula.h"
#include "import/function_presets.h"
#include "import/operators.h"
#include "import/preset_list.h"
#include "import/py_funs.h"
#include "import/widgets/fun_options_window.h"
#include "import/widgets/py_fun_window.h"

namespace kv {

namespace {

const QString kTxtFilter = QStringLiteral("txt(*.txt)");

// Returns the rows' texts in list order; an empty list gives an empty result.
QStringList rowsOf(const QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
  return out;
}

Eigen::ArrayXd overArray(const QString& text, std::string_view name, const Eigen::ArrayXd& v) {
  FormulaBindings b;
  b.bind(name, v);
  // One name is bound to the array, and the result is requested with the input's length.
  return evaluateFormula(text, b).spread(v.size());
}

double overScalar(const QString& text, std::string_view name, double v) {
  FormulaBindings b;
  b.bind(name, v);
  return evaluateFormula(text, b).scalar();
}

Eigen::ArrayXd overYX(const QString& text, const Eigen::ArrayXd& y, const Eigen::ArrayXd& x) {
  FormulaBindings b;
  // Both arrays are bound, and the result length is taken from y.
  b.bind("y", y).bind("x", x);
  return evaluateFormula(text, b).spread(y.size());
}

double overYX(const QString& text, double y, double x) {
  FormulaBindings b;
  b.bind("y", y).bind("x", x);
  return evaluateFormula(text, b).scalar();
}

}  // namespace

formulasArea::formulasArea(formulasNeeds n, const connectionRegistry& w, QWidget* form)
    : needs(std::move(n)), wiring(w) {
  // The widgets are looked up in form by object name, so these names must match the form.
  bgvalue = child<QComboBox>(form, "bgvalue");
  fdValue = child<QLineEdit>(form, "fdValue");
  bgdataList = child<QListWidget>(form, "bgdataList");
  bgdataCb = child<QCheckBox>(form, "bgdataCb");
  bgdataAddButton = child<QPushButton>(form, "bgdataAddButton");
  bgdataRemButton = child<QPushButton>(form, "bgdataRemButton");
  funw_ = std::make_unique<funOptionsWindow>();
  // funw and pyFunsDlg are plain views of the owned windows and stay valid as long as this object
  // exists.
  funw = funw_.get();
  wiring.nameOwner(funw, QStringLiteral("funw"));
  pyFunsDlg_ = std::make_unique<pyFunWindow>();
  pyFunsDlg = pyFunsDlg_.get();
  wiring.nameOwner(pyFunsDlg, QStringLiteral("pyFunsDlg"));
  // fdValue stays hidden until the operator is "Custom".
  fdValue->hide();
}

formulasArea::~formulasArea() = default;

// This must be called after the constructor: it connects to widgets of funw and pyFunsDlg.
void formulasArea::connectPage() {
  using A = formulasArea;
  const auto clicked = &QAbstractButton::clicked;
  KV_CONNECT(wiring, bgvalue, &QComboBox::currentIndexChanged, this, &A::operatorChanged);
  KV_CONNECT(wiring, bgdataAddButton, clicked, this, &A::bgdataaddBtn);
  KV_CONNECT(wiring, bgdataRemButton, clicked, this, &A::bgdataremBtn);
  // Rows restored by the tab state loaders enable the box as well as a press does.
  KV_CONNECT(wiring, bgdataList->model(), &QAbstractItemModel::rowsInserted, this, &QWidget::setEnabled, bgdataCb,
             true);

  funOptionsWindow* f = funw;
  KV_CONNECT(wiring, f->selectfunButton, clicked, this, &A::selectfunBtn);
  KV_CONNECT(wiring, f->loadfunButton, clicked, this, &A::loadfunBtn);
  KV_CONNECT(wiring, f->listfuns, &QComboBox::activated, this, &A::funimp);
  KV_CONNECT(wiring, f->addfunButton, clicked, this, &A::addfunBtn);
  KV_CONNECT(wiring, f->remfunButton, clicked, this, &A::remfunBtn);
  KV_CONNECT(wiring, f->selectFunSample, clicked, this, &A::selectPyBtn);
  KV_CONNECT(wiring, f->viewPyButton, clicked, this, &A::viewPyFuns);
  KV_CONNECT(wiring, f->savefunsButton, clicked, this, &A::saveFunBtn);
  KV_CONNECT(wiring, f->deffunButton, clicked, this, &A::saveDefFunBtn);
  KV_CONNECT(wiring, pyFunsDlg->addFuns, clicked, this, &A::addPyFuns);
}

QList<QWidget*> formulasArea::windows() const { return {funw, pyFunsDlg}; }

// ---- background ----

backgroundChoice formulasArea::background() const {
  // The background choice is the checkbox state, the list rows and the custom operator text.
  return {bgdataCb->isChecked(), rowsOf(bgdataList), fdValue->text()};
}

void formulasArea::clearBackground() {
  bgdataList->clear();
  bgdataCb->setChecked(false);
  // The box stays disabled until a row is added again.
  bgdataCb->setEnabled(false);
}

void formulasArea::operatorChanged() { fdValue->setVisible(bgvalue->currentText() == QLatin1String("Custom")); }

void formulasArea::bgdataaddBtn() {
  const std::optional<QString> key = needs.currentDataKey();
  // Without a current data set, nothing is added.
  if (!key) return;
  insertByRule(bgdataList, backgroundEntryText(bgvalue->currentText(), *key));
  // The list model's rowsInserted enables the box as well; a press must not depend on that wiring.
  bgdataCb->setEnabled(true);
}

void formulasArea::bgdataremBtn() {
  removeByRule(bgdataList);
  // An empty list disables the box, so no background can be asked for without rows.
  if (bgdataList->count() == 0) bgdataCb->setEnabled(false);
}

// ---- formulas ----

Eigen::ArrayXd formulasArea::fx(const QString& text, const Eigen::ArrayXd& x) const { return overArray(text, "x", x); }
// fx and flx bind "x", flz and frz bind "z", and the y-x forms bind both names. Within each group
// the same formula text gives the same result.
double formulasArea::fx(const QString& text, double x) const { return overScalar(text, "x", x); }
Eigen::ArrayXd formulasArea::flx(const QString& text, const Eigen::ArrayXd& x) const { return overArray(text, "x", x); }
double formulasArea::flx(const QString& text, double x) const { return overScalar(text, "x", x); }
Eigen::ArrayXd formulasArea::fy(const QString& text, const Eigen::ArrayXd& y) const { return overArray(text, "y", y); }
double formulasArea::fy(const QString& text, double y) const { return overScalar(text, "y", y); }
Eigen::ArrayXd formulasArea::flz(const QString& text, const Eigen::ArrayXd& z) const { return overArray(text, "z", z); }
double formulasArea::flz(const QString& text, double z) const { return overScalar(text, "z", z); }
Eigen::ArrayXd formulasArea::frz(const QString& text, const Eigen::ArrayXd& z) const { return overArray(text, "z", z); }
double formulasArea::frz(const QString& text, double z) const { return overScalar(text, "z", z); }
Eigen::ArrayXd formulasArea::fly(const QString& text, const Eigen::ArrayXd& y, const Eigen::ArrayXd& x) const {
  return overYX(text, y, x);
}
double formulasArea::fly(const QString& text, double y, double x) const { return overYX(text, y, x); }
Eigen::ArrayXd formulasArea::fry(const QString& text, const Eigen::ArrayXd& y, const Eigen::ArrayXd& x) const {
  return overYX(text, y, x);
}
double formulasArea::fry(const QString& text, double y, double x) const { return overYX(text, y, x); }

// ---- function presets ----

void formulasArea::funOptBtnClicked() {
  const QRect frame = needs.fitFigureFrame();
  // Example: a frame at (100,50), 600x300, puts the window at (200,100), a sixth of the frame
  // inward.
  funw->move(frame.x() + static_cast<int>(frame.width() / 6.0), frame.y() + static_cast<int>(frame.height() / 6.0));
  windowRaiser(funw);
  funw->show();
}

void formulasArea::funimp() {
  if (!funw_list.isEmpty()) {
    const QString name = funw->listfuns->currentText();
    // Field 0 is the expression and field 1 the parameter count. A missing field gives empty text,
    // and the old count is kept.
    const QStringList fields = functionRecordFields(funw_list, name);
    needs.chooseFitFunction(name);
    funw->funText->setText(fields.value(0));
    if (fields.size() > 1) funw->noOfPars->setText(fields.at(1));
  }
  // The fit term is set even with an empty list, from whatever funText holds.
  needs.setFitTerm(funw->funText->text());
}

void formulasArea::funimp_main() {
  try {
    // findText gives -1 when the workspace choice is not listed, which leaves listfuns without a
    // selection.
    funw->listfuns->setCurrentIndex(funw->listfuns->findText(needs.fitFunctionChoice()));
    needs.setFitTerm(funw->funText->text());
    funimp();
  } catch (const std::exception&) {
    // Logged only: the construction and the tab state loaders that call it go on.
    genLogforException();
  }
}

void formulasArea::addfunBtn() {
  // Stored without blanks: a blank in a list line makes the whole file unreadable.
  const QString name = storedFunctionText(funw->newFun->text());
  const QString expression = storedFunctionText(funw->funText->text());
  QString problem = functionNameProblem(name);
  // The name is checked first; the expression is checked only when the name passes.
  if (problem.isEmpty() && (expression.contains(kFunctionSeparator) || expression.contains(QLatin1Char('#'))))
    problem = QStringLiteral("A function expression may not hold \",/\" or \"#\"");
  if (!problem.isEmpty()) {
    showPopInfo(false, needs.statusBar(), problem, nullptr, 0.5, QStringLiteral("red"));
    return;
  }
  // The name is added to listfuns and to the fit names before the preset is stored, and
  // currentText is passed as the default.
  funw->listfuns->addItem(name);
  needs.addFitFunctionNames({name});
  addFunctionPreset(funw_list, name, expression, storedFunctionText(funw->noOfPars->text()), funw->pyfileloc->text(),
                    funw->listfuns->currentText());
}

void formulasArea::remfunBtn() {
  // The preset is removed by the current name before the combo item, since removing the item
  // changes currentText.
  removeFunctionPreset(funw_list, funw->listfuns->currentText());
  funw->listfuns->removeItem(funw->listfuns->currentIndex());
  needs.removeFitFunctionChoice();
}

void formulasArea::selectPyBtn() {
  // The guard raises the window whether or not the dialog returns a path or throws. A cancel sets
  // an empty path.
  const auto raise = qScopeGuard([this] {
    windowRaiser(funw);
    funw->show();
  });
  funw->pyfileloc->setText(
      QFileDialog::getOpenFileName(funw, QStringLiteral("Select python file"), QString(), QStringLiteral("py(*.py)")));
}

std::shared_ptr<PyUnit> formulasArea::execPyFuns() {
  try {
    // The path is trimmed, so stray blanks do not change the file that is loaded.
    return PyHost::instance().load(funw->pyfileloc->text().trimmed());
  } catch (const PyHaltError&) {
    // Refused, stopped or given up: the run that asked ends with the reason in its note.
    throw;
  } catch (const std::exception&) {
    // Logged, and no unit: formulas that do not use pyF still work.
    genLogforException();
    return nullptr;
  }
}

void formulasArea::viewPyFuns() {
  // The window may be gone when a wait for the file's code ends.
  const QPointer<pyFunWindow> dialog = pyFunsDlg;
  // The guard shows the dialog again on every exit path, unless the window is gone.
  const auto raise = qScopeGuard([dialog] {
    if (!dialog) return;
    windowRaiser(dialog);
    dialog->show();
  });
  // Running the file and listing its functions is one run of the user's code.
  const PyRun run(pyFunsDlg);
  const std::shared_ptr<PyUnit> unit = execPyFuns();
  pyFunsDlg->funsList->clear();
  pyFunsDlg->parsList->clear();
  if (!unit) return;
  for (const std::string& name : unit->functionNames()) {
    pyFunsDlg->funsList->addItem(QStringLiteral("pyF.") + QString::fromStdString(name) + QStringLiteral("(x,p)"));
    // Each function starts with an editable count of 2 parameters, for the user to change before
    // adding.
    auto* count = new QListWidgetItem(QStringLiteral("2"));
    count->setFlags(count->flags() | Qt::ItemIsEditable);
    pyFunsDlg->parsList->addItem(count);
  }
}

void formulasArea::addPyFuns() {
  std::vector<std::pair<QString, QString>> rows;
  for (int i = 0; i < pyFunsDlg->funsList->count(); ++i) {
    const QListWidgetItem* count = pyFunsDlg->parsList->item(i);
    // A missing count stops the add before funw_list or listfuns change.
    if (!count) throw Error("A listed function has no parameter count");
    rows.emplace_back(pyFunsDlg->funsList->item(i)->text(), count->text());
  }
  // Work happens on a copy, and funw_list is assigned only at the end, so a throw in between
  // leaves it unchanged.
  QStringList list = funw_list;
  const QStringList added = addUserFunctionPresets(list, rows, funw->pyfileloc->text(), funw->listfuns->currentText());
  funw->listfuns->addItems(added);
  needs.addFitFunctionNames(added);
  // The default is the name listfuns shows after the additions.
  setFunctionTrailer(list, funw->pyfileloc->text(), funw->listfuns->currentText());
  funw_list = list;
}

// ---- function preset list files ----

void formulasArea::showFunctionList(const QStringList& list) {
  funw_list = list;
  // Names are sorted, so listfuns and the workspace's fit names show the same order.
  const QStringList names = sortedPresetNames(funw_list, kFunctionSeparator);
  funw->listfuns->clear();
  funw->listfuns->addItems(names);
  needs.showFitFunctionNames(names);
}

void formulasArea::applyLoadedList(const QStringList& list) {
  // The order matters: the list is shown, the default name is read, the choice is applied, then
  // the path is shown.
  showFunctionList(list);
  defFunction = functionDefaultName(funw_list);
  funimp();
  funimp_main();
  funw->pyfileloc->setText(functionPathLine(funw_list));
}

void formulasArea::loadDeffunBtn() {
  const QString path = defaultFunctionListPath();
  funw->funloc->setText(path);
  // Read errors propagate to the caller; loadStartFunctionPresets catches Error.
  applyLoadedList(readFunctionListFile(path));
}

void formulasArea::loadIntfunBtn() {
  // funloc shows the built-in list's name, not the path it is read from.
  funw->funloc->setText(QStringLiteral("functions_default.txt"));
  applyLoadedList(readFunctionListFile(builtinFunctionListPath()));
}

void formulasArea::loadfunBtn() {
  // Only Error is caught; other exceptions reach the caller.
  try {
    applyLoadedList(readFunctionListFile(funw->funloc->text()));
  } catch (const Error&) {
    // The list the user named cannot be used: logged, the built-in list, the red note.
    genLogforException();
    loadIntfunBtn();
    showPopInfo(true, needs.statusBar(), QStringLiteral("Select functions location"), needs.mbar, std::nullopt,
                QStringLiteral("red"));
  }
}

void formulasArea::selectfunBtn() {
  const QString file =
      QFileDialog::getOpenFileName(funw, QStringLiteral("Select Functions File"), QString(), kTxtFilter);
  funw->funloc->setText(file);
  // A cancel leaves funloc empty and the list unchanged.
  if (file.isEmpty()) return;
  showFunctionList(readFunctionListFile(file));
  funimp();
  funimp_main();
  // Select keeps the workspace's user function file.
  setFunctionTrailer(funw_list, funw->pyfileloc->text(), functionDefaultName(funw_list));
}

void formulasArea::saveFunBtn() {
  // The trailer is rewritten before the dialog, so even a cancel leaves funw_list with the current
  // default and path.
  setFunctionTrailer(funw_list, funw->pyfileloc->text(), funw->listfuns->currentText());
  const QString file = QFileDialog::getSaveFileName(funw, QStringLiteral("Create New File"), QString(), kTxtFilter);
  if (file.isEmpty()) {
    genLogforException(QStringLiteral("Error"), QStringLiteral("No file was chosen to save the function list"));
    return;
  }
  writeFunctionListFile(file, funw_list);
}

void formulasArea::saveDefFunBtn() {
  setFunctionTrailer(funw_list, funw->pyfileloc->text(), funw->listfuns->currentText());
  const QString path = defaultFunctionListPath();
  // The default list path is written directly, without asking for a file name.
  writeFunctionListFile(path, funw_list);
  funw->funloc->setText(path);
}

void formulasArea::loadStartFunctionPresets() {
  // The folder is made first so the default list can be found or written later.
  makeFolderinDocuments(QStringLiteral("Functions"));
  // No default list yet (a first start) is no failure: the built-in list, without a log entry.
  if (!QFile::exists(defaultFunctionListPath())) {
    loadIntfunBtn();
  } else {
    try {
      loadDeffunBtn();
    } catch (const Error&) {
      // A default list that cannot be used: logged, and the built-in list in its place.
      genLogforException();
      loadIntfunBtn();
    }
  }
  // The workspace choice is set to the list's default before funimp_main selects it in listfuns.
  needs.chooseFitFunction(defFunction);
  funimp_main();
}

}  // namespace kv
