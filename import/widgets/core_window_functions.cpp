// Function presets of the Fit page, their list files and the user's Python function file.
#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>

#include "analysis/widgets/fit_window.h"
#include "common/widgets/my_functions.h"
#include "import/function_presets.h"
#include "import/preset_list.h"
#include "import/py_funs.h"
#include "import/widgets/long_call_note.h"
#include "import/widgets/fun_options_window.h"
#include "import/widgets/py_fun_window.h"
#include "workspace/core_window.h"

namespace kv {

namespace {

// Both the open and save dialogs for function lists use this plain-text filter.
const QString kTxtFilter = QStringLiteral("txt(*.txt)");

}  // namespace

// Puts the options window a sixth of the fit frame's size in from its top-left corner in global
// coordinates. For example, a 600 by 300 frame at (100, 50) places it at (200, 100).
void coreWindow::funOptBtnClicked(bool) {
  const QFrame* frame = fitw->fitgraph_fr;
  const QPoint at = frame->mapToGlobal(QPoint(0, 0));
  funw->move(at.x() + static_cast<int>(frame->width() / 6.0), at.y() + static_cast<int>(frame->height() / 6.0));
  windowRaiser(funw);
  funw->show();
}

void coreWindow::funimp() {
  // With no list loaded there is no record to read, so only the copy of funText into fValueEdit
  // runs.
  if (!funw_list.isEmpty()) {
    const QString name = funw->listfuns->currentText();
    // The first field is taken as the expression and the second as the parameter count. A record
    // with one field leaves noOfPars as it was.
    const QStringList fields = functionRecordFields(funw_list, name);
    // findText returns -1 when the name is absent, and index -1 leaves listfuns_main with no
    // current item.
    fitw->listfuns_main->setCurrentIndex(fitw->listfuns_main->findText(name));
    funw->funText->setText(fields.value(0));
    if (fields.size() > 1) funw->noOfPars->setText(fields.at(1));
  }
  fitw->fValueEdit->setText(funw->funText->text());
}

// This overload serves index-changed signals; exceptions are logged instead of leaving the slot.
void coreWindow::funimp(int) {
  try {
    funimp();
  } catch (...) {
    genLogforException();
  }
}

void coreWindow::funimp_main() {
  try {
    // funw's box is moved to the Fit page's choice first, so funimp reads the record chosen there.
    funw->listfuns->setCurrentIndex(funw->listfuns->findText(fitw->listfuns_main->currentText()));
    fitw->fValueEdit->setText(funw->funText->text());
    funimp();
  } catch (...) {
    genLogforException();
  }
}

void coreWindow::funimp_main(int) { funimp_main(); }

void coreWindow::addfunBtn(bool) {
  try {
    // Stored without blanks: a blank in a list line makes the whole file unreadable.
    const QString name = storedFunctionText(funw->newFun->text());
    const QString expression = storedFunctionText(funw->funText->text());
    // The name is checked first, then the expression's characters. The first problem found is
    // shown in red, and nothing is added.
    QString problem = functionNameProblem(name);
    if (problem.isEmpty() && (expression.contains(kFunctionSeparator) || expression.contains(QLatin1Char('#'))))
      problem = QStringLiteral("A function expression may not hold \",/\" or \"#\"");
    if (!problem.isEmpty()) {
      showPopInfo(false, statusBar(), problem, nullptr, 0.5, QStringLiteral("red"));
      return;
    }
    funw->listfuns->addItem(name);
    fitw->listfuns_main->addItem(name);
    // The function listfuns shows when the press happens is passed on as the default name.
    addFunctionPreset(funw_list, name, expression, storedFunctionText(funw->noOfPars->text()), funw->pyfileloc->text(),
                      funw->listfuns->currentText());
  } catch (...) {
  }
}

void coreWindow::remfunBtn(bool) {
  try {
    removeFunctionPreset(funw_list, funw->listfuns->currentText());
    funw->listfuns->removeItem(funw->listfuns->currentIndex());
    fitw->listfuns_main->removeItem(fitw->listfuns_main->currentIndex());
  } catch (...) {
    genLogforException();
  }
}

// The window is raised and shown again even after a cancelled dialog, which sets an empty path.
void coreWindow::selectPyBtn(bool) {
  try {
    funw->pyfileloc->setText(
        QFileDialog::getOpenFileName(funw, QStringLiteral("Select python file"), QString(), QStringLiteral("py(*.py)")));
  } catch (...) {
    genLogforException();
  }
  windowRaiser(funw);
  funw->show();
}

std::shared_ptr<PyUnit> coreWindow::execPyFuns() {
  try {
    // On failure this logs and returns nullptr, which callers must check before use.
    installLongCallNote();
    return PyHost::instance().load(funw->pyfileloc->text().trimmed());
  } catch (...) {
    genLogforException();
    return nullptr;
  }
}

void coreWindow::viewPyFuns(bool) {
  try {
    const std::shared_ptr<PyUnit> unit = execPyFuns();
    pyFunsDlg->funsList->clear();
    pyFunsDlg->parsList->clear();
    // Each function is listed as pyF.name(x,p) with an editable parameter count that starts at 2.
    // Without a unit both lists stay empty.
    if (unit)
      for (const std::string& name : unit->functionNames()) {
        pyFunsDlg->funsList->addItem(QStringLiteral("pyF.") + QString::fromStdString(name) + QStringLiteral("(x,p)"));
        auto* count = new QListWidgetItem(QStringLiteral("2"));
        count->setFlags(count->flags() | Qt::ItemIsEditable);
        pyFunsDlg->parsList->addItem(count);
      }
  } catch (...) {
    genLogforException();
  }
  windowRaiser(pyFunsDlg);
  pyFunsDlg->show();
}

void coreWindow::addPyFuns(bool) {
  try {
    std::vector<std::pair<QString, QString>> rows;
    // Names and counts are paired by row index; one missing count item aborts the whole addition.
    for (int i = 0; i < pyFunsDlg->funsList->count(); ++i) {
      const QListWidgetItem* count = pyFunsDlg->parsList->item(i);
      if (!count) throw Error("A listed function has no parameter count");
      rows.emplace_back(pyFunsDlg->funsList->item(i)->text(), count->text());
    }
    // The additions work on a copy, and funw_list takes it only after the trailer is set, so a
    // throw before that leaves the stored list unchanged.
    QStringList list = funw_list;
    const QStringList added = addUserFunctionPresets(list, rows, funw->pyfileloc->text(), funw->listfuns->currentText());
    funw->listfuns->addItems(added);
    fitw->listfuns_main->addItems(added);
    // The default is the name listfuns shows after the additions.
    setFunctionTrailer(list, funw->pyfileloc->text(), funw->listfuns->currentText());
    funw_list = list;
  } catch (...) {
  }
}

// Both boxes are cleared before the sorted names go in, so they hold the same names in the same
// order.
void coreWindow::showFunctionList(const QStringList& list) {
  funw_list = list;
  const QStringList names = sortedPresetNames(funw_list, kFunctionSeparator);
  funw->listfuns->clear();
  fitw->listfuns_main->clear();
  funw->listfuns->addItems(names);
  fitw->listfuns_main->addItems(names);
}

// The default name comes from the freshly read list. funimp then runs before funimp_main, and the
// Python file path is taken from the list's path line.
void coreWindow::loadDeffunBtn() {
  const QString path = defaultFunctionListPath();
  funw->funloc->setText(path);
  showFunctionList(readFunctionListFile(path));
  defFunction = functionDefaultName(funw_list);
  funimp();
  funimp_main();
  funw->pyfileloc->setText(functionPathLine(funw_list));
}

void coreWindow::loadIntfunBtn() {
  // funloc shows this name while the list itself is read from the built-in path.
  funw->funloc->setText(QStringLiteral("functions_default.txt"));
  showFunctionList(readFunctionListFile(builtinFunctionListPath()));
  defFunction = functionDefaultName(funw_list);
  funimp();
  funimp_main();
  funw->pyfileloc->setText(functionPathLine(funw_list));
}

void coreWindow::loadfunBtn(bool) {
  try {
    showFunctionList(readFunctionListFile(funw->funloc->text()));
    defFunction = functionDefaultName(funw_list);
    funimp();
    funimp_main();
    funw->pyfileloc->setText(functionPathLine(funw_list));
  } catch (...) {
    // On failure the built-in list is loaded as a fallback, its own failure is logged too, and the
    // user is asked to pick a location.
    genLogforException();
    try {
      loadIntfunBtn();
    } catch (...) {
      genLogforException();
    }
    showPopInfo(true, statusBar(), QStringLiteral("Select functions location"), mbar, std::nullopt, QStringLiteral("red"));
  }
}

void coreWindow::selectfunBtn(bool) {
  try {
    const QString file = QFileDialog::getOpenFileName(funw, QStringLiteral("Select Functions File"), QString(), kTxtFilter);
    funw->funloc->setText(file);
    // A cancelled dialog empties funloc and stops, keeping the list already shown.
    if (file.isEmpty()) return;
    showFunctionList(readFunctionListFile(file));
    funimp();
    funimp_main();
    // Select keeps the workspace's user function file.
    setFunctionTrailer(funw_list, funw->pyfileloc->text(), functionDefaultName(funw_list));
  } catch (...) {
  }
}

void coreWindow::saveFunBtn(bool) {
  try {
    // The trailer is written before the dialog, so the saved list records the current Python file
    // and shown function as its default.
    setFunctionTrailer(funw_list, funw->pyfileloc->text(), funw->listfuns->currentText());
    const QString file = QFileDialog::getSaveFileName(funw, QStringLiteral("Create New File"), QString(), kTxtFilter);
    // A cancelled dialog is treated as an error, so it is logged like a failed write.
    if (file.isEmpty()) throw Error("No file was chosen to save the function list");
    writeFunctionListFile(file, funw_list);
  } catch (...) {
    genLogforException();
  }
}

// This works like saveFunBtn but writes to the default path, and funloc then points there.
void coreWindow::saveDefFunBtn(bool) {
  try {
    setFunctionTrailer(funw_list, funw->pyfileloc->text(), funw->listfuns->currentText());
    const QString path = defaultFunctionListPath();
    writeFunctionListFile(path, funw_list);
    funw->funloc->setText(path);
  } catch (...) {
    genLogforException();
  }
}

}  // namespace kv
