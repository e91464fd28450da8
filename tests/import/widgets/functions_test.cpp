#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>

#include "analysis/widgets/fit_window.h"
#include "app/project_window.h"
#include "app/tab_window.h"
#include "common/exception_log.h"
#include "import/function_presets.h"
#include "import/py_formula_host.h"
#include "import/widgets/fun_options_window.h"
#include "import/widgets/py_fun_window.h"
#include "tests/support/fresh_home.h"
#include "tests/support/gui_helpers.h"
#include "workspace/core_window.h"

namespace kv {
namespace {

void writeFile(const QString& path, const QByteArray& text) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(text);
}

QStringList texts(const QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
  return out;
}

QByteArray logText() {
  QFile f(exceptionLogPath());
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class Functions : public ::testing::Test {
 protected:
  void SetUp() override {
    project = std::make_unique<projectWindow>(qApp, nullptr, QStringLiteral("functions"));
    ws = project->tbw->wdg;
    ASSERT_NE(ws, nullptr);
    // Built-in list: Constant, Exponential, Gauss, Linear, Lorentz, Quadratic.
    ws->loadIntfunBtn();
  }
  kvtest::FreshHome home;
  QTemporaryDir dir;
  std::unique_ptr<projectWindow> project;
  coreWindow* ws = nullptr;
};

TEST_F(Functions, ChoosingAPresetFillsTheFieldsAndTheFitTerm) {
  ws->funw->listfuns->setCurrentText("Gauss");
  ws->funimp(ws->funw->listfuns->currentIndex());
  EXPECT_EQ(ws->funw->funText->text(), "p[0]*exp(-(x-p[1])**2/(2*p[2]**2))");
  EXPECT_EQ(ws->funw->noOfPars->text(), "3");
  EXPECT_EQ(ws->fitw->listfuns_main->currentText(), "Gauss");
  EXPECT_EQ(ws->fitw->fValueEdit->text(), ws->funw->funText->text());

  // From the Fit page; a record without a count leaves the count as it was.
  ws->funw_list[1] = "x*p[0]";  // Linear's record
  ws->fitw->listfuns_main->setCurrentText("Linear");
  ws->funimp_main(ws->fitw->listfuns_main->currentIndex());
  EXPECT_EQ(ws->funw->listfuns->currentText(), "Linear");
  EXPECT_EQ(ws->funw->funText->text(), "x*p[0]");
  EXPECT_EQ(ws->funw->noOfPars->text(), "3");
  EXPECT_EQ(ws->fitw->fValueEdit->text(), "x*p[0]");
}

TEST_F(Functions, AddStoresWithoutBlanksAndRefusesSeparators) {
  ws->funw->newFun->setText("my fun");
  ws->funw->funText->setText("p[0] * x");
  ws->funw->noOfPars->setText(" 1");
  ws->funw->pyfileloc->setText("/home/a user/f.py");
  ws->addfunBtn();
  EXPECT_EQ(ws->funw_list.first(), "Linear,/Quadratic,/Gauss,/Lorentz,/Exponential,/Constant,/myfun");
  EXPECT_EQ(ws->funw_list.at(ws->funw_list.size() - 3), "p[0]*x,/1");
  EXPECT_EQ(ws->funw_list.at(ws->funw_list.size() - 2), "/home/a user/f.py");
  EXPECT_EQ(ws->funw->listfuns->findText("myfun"), ws->funw->listfuns->count() - 1);
  EXPECT_GE(ws->fitw->listfuns_main->findText("myfun"), 0);

  const QStringList before = ws->funw_list;
  for (const char* bad : {"a,/b", "a#b", "  "}) {
    ws->statusBar()->clearMessage();
    ws->funw->newFun->setText(bad);
    ws->addfunBtn();
    EXPECT_EQ(ws->funw_list, before) << bad;
    EXPECT_FALSE(kvtest::lastStatus(ws->statusBar()).isEmpty()) << bad;
  }

  ws->funw->listfuns->setCurrentText("myfun");
  ws->fitw->listfuns_main->setCurrentText("myfun");
  ws->remfunBtn();
  EXPECT_EQ(ws->funw_list.first(), "Linear,/Quadratic,/Gauss,/Lorentz,/Exponential,/Constant");
  EXPECT_EQ(ws->funw_list.size(), 9);
  EXPECT_EQ(ws->funw->listfuns->findText("myfun"), -1);
  EXPECT_EQ(ws->fitw->listfuns_main->findText("myfun"), -1);
}

TEST_F(Functions, ListAndSaveKeepAPathWithBlanksAndAnEmptyPath) {
  ws->funw->pyfileloc->setText(QDir(home.path()).filePath("My Documents/fits #1/funs.py"));
  ws->funw->listfuns->setCurrentText("Gauss");
  ws->saveDefFunBtn();
  const QString path = defaultFunctionListPath();
  EXPECT_EQ(ws->funw->funloc->text(), path);

  ws->funw->pyfileloc->clear();
  ws->loadDeffunBtn();
  EXPECT_EQ(ws->funw->pyfileloc->text(), QDir(home.path()).filePath("My Documents/fits #1/funs.py"));
  EXPECT_EQ(ws->defFunction, "Gauss");
  EXPECT_EQ(ws->funw->listfuns->count(), 6);
  // A loaded list shows its alphabetically first preset.
  EXPECT_EQ(ws->funw->listfuns->currentText(), "Constant");

  ws->funw->pyfileloc->clear();
  ws->saveDefFunBtn();
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = f.readAll().split('\n');
  EXPECT_EQ(lines.at(lines.size() - 3), "none");
  ws->funw->pyfileloc->setText("x");
  ws->loadDeffunBtn();
  EXPECT_EQ(ws->funw->pyfileloc->text(), "");
  EXPECT_EQ(ws->funw->listfuns->count(), 6);
}

TEST_F(Functions, LoadOfAnUnusableListFallsBackToTheBuiltInOne) {
  const QString bad = dir.filePath("bad.txt");
  writeFile(bad, "A,/B\nx,/1\ny z,/1\n/p\nA\n");
  ws->funw->funloc->setText(bad);
  ws->loadfunBtn();
  EXPECT_EQ(ws->funw->funloc->text(), "functions_default.txt");
  EXPECT_EQ(ws->funw->listfuns->count(), 6);
  EXPECT_TRUE(logText().contains("holds a blank"));
}

const char* kUserFile = R"(from numpy import exp

def gauss(x, p):
    return p[0]*exp(-(x-p[1])**2/(2*p[2]**2))

def lorentz(x, p):
    return p[0]/(1+((x-p[1])/p[2])**2)

shift = lambda x, p: x - p[0]
)";

TEST_F(Functions, UserFunctionsAreListedAddedOnceAndCalledByFormulas) {
  const QString py = dir.filePath("user funs.py");
  writeFile(py, kUserFile);
  ws->funw->pyfileloc->setText(py);
  ws->viewPyFuns();
  EXPECT_TRUE(ws->pyFunsDlg->isVisible());
  EXPECT_EQ(texts(ws->pyFunsDlg->funsList), (QStringList{"pyF.gauss(x,p)", "pyF.lorentz(x,p)", "pyF.shift(x,p)"}));
  EXPECT_EQ(texts(ws->pyFunsDlg->parsList), (QStringList{"2", "2", "2"}));
  EXPECT_TRUE(ws->pyFunsDlg->parsList->item(1)->flags() & Qt::ItemIsEditable);

  ws->pyFunsDlg->parsList->item(1)->setText("3");
  ws->addPyFuns();
  ws->addPyFuns();
  EXPECT_EQ(ws->funw_list.count("pyF.lorentz(x,p),/3"), 1);
  EXPECT_EQ(ws->funw_list.count("pyF.gauss(x,p),/2"), 1);
  EXPECT_EQ(ws->funw->listfuns->findText("shift(x,p)"), ws->funw->listfuns->count() - 1);
  EXPECT_EQ(ws->funw->listfuns->count(), 9);
  EXPECT_EQ(ws->funw_list.at(ws->funw_list.size() - 2), py);
  EXPECT_EQ(ws->funw_list.size(), 12);

  auto unit = ws->execPyFuns();
  ASSERT_TRUE(unit);
  PyFormulaHost host(unit);
  Eigen::ArrayXd x(3), p(3);
  x << 0, 1, 2;
  p << 2, 1, 1;
  FormulaBindings b;
  b.bind("x", x).bind("p", p).bindPyF(&host);
  const Eigen::ArrayXd y = evaluateFormula("pyF.gauss(x,p)", b).array();
  ASSERT_EQ(y.size(), 3);
  EXPECT_DOUBLE_EQ(y[0], 1.2130613194252668);
  EXPECT_DOUBLE_EQ(y[1], 2.0);
  EXPECT_DOUBLE_EQ(y[2], 1.2130613194252668);
}

TEST_F(Functions, OptionsWindowOpensOverTheFitFigureAndCancelledChoiceEmptiesThePath) {
  ws->funOptBtnClicked();
  const QFrame* frame = ws->fitw->fitgraph_fr;
  const QPoint at = frame->mapToGlobal(QPoint(0, 0));
  EXPECT_TRUE(ws->funw->isVisible());
  EXPECT_EQ(ws->funw->pos(), QPoint(at.x() + frame->width() / 6, at.y() + frame->height() / 6));

  ws->funw->pyfileloc->setText("/old.py");
  QString title;
  kvtest::answerNextModal([&](QWidget* w) {
    title = w->windowTitle();
    QMetaObject::invokeMethod(w, "reject");
  });
  ws->funw->selectFunSample->click();
  EXPECT_EQ(title, "Select python file");
  EXPECT_EQ(ws->funw->pyfileloc->text(), "");
  EXPECT_TRUE(ws->funw->isVisible());
}

TEST_F(Functions, NoUserFileShowsEmptyListsAndLogs) {
  ws->funw->pyfileloc->clear();
  ws->pyFunsDlg->funsList->addItem("stale");
  ws->viewPyFuns();
  EXPECT_EQ(ws->pyFunsDlg->funsList->count(), 0);
  EXPECT_EQ(ws->execPyFuns(), nullptr);
  EXPECT_TRUE(logText().contains("No python file is chosen"));
}

}  // namespace
}  // namespace kv
