/*
 * Exercises the function presets of a workspace's formulas area inside a project window. It covers
 * choosing, adding, removing, saving and loading presets, listing and calling functions from a
 * user Python file, placing the options window, and reporting failures. funw_list is a flat list:
 * a first line joining the names with ",/", one "formula,/count" record per name, then the Python
 * file path and the default name. The built-in list therefore has nine lines. The Fit page's
 * function box follows the options window's list, so changes are checked in both.
 */
#include <gtest/gtest.h>

#include <functional>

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
#include "import/widgets/formulas_area.h"
#include "import/widgets/fun_options_window.h"
#include "import/widgets/py_fun_window.h"
#include "tests/support/fresh_home.h"
#include "tests/support/gui_helpers.h"
#include "workspace/core_window.h"
#include "tests/support/test_files.h"

namespace kv {
namespace {

// Gathers each row's text in list order.
QStringList texts(const QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
  return out;
}

// Gives the whole exception log, or nothing when the file cannot be opened. A test can look for a
// message, or slice off what one step added.
QByteArray logText() {
  QFile f(exceptionLogPath());
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class Functions : public ::testing::Test {
 protected:
  // ws points into the project window, which the fixture holds through project.
  void SetUp() override {
    project = std::make_unique<projectWindow>(qApp, nullptr, QStringLiteral("functions"));
    ws = project->tbw->wdg;
    ASSERT_NE(ws, nullptr);
    // Built-in list: Constant, Exponential, Gauss, Linear, Lorentz, Quadratic.
    ws->formulas().loadIntfunBtn();
  }
  // home is the first member, so it is built before and destroyed after the folder and the project
  // window.
  kvtest::FreshHome home;
  QTemporaryDir dir;
  std::unique_ptr<projectWindow> project;
  coreWindow* ws = nullptr;
};

TEST_F(Functions, ChoosingAPresetFillsTheFieldsAndTheFitTerm) {
  // funimp copies Gauss's formula and count 3 into the fields and selects Gauss, with the same
  // formula, on the Fit page.
  ws->formulas().funw->listfuns->setCurrentText("Gauss");
  ws->formulas().funimp();
  EXPECT_EQ(ws->formulas().funw->funText->text(), "p[0]*exp(-(x-p[1])**2/(2*p[2]**2))");
  EXPECT_EQ(ws->formulas().funw->noOfPars->text(), "3");
  EXPECT_EQ(ws->fitw->listfuns_main->currentText(), "Gauss");
  EXPECT_EQ(ws->fitw->fValueEdit->text(), ws->formulas().funw->funText->text());

  // From the Fit page; a record without a count leaves the count as it was.
  ws->formulas().funw_list[1] = "x*p[0]";  // Linear's record
  ws->fitw->listfuns_main->setCurrentText("Linear");
  // funimp_main works from the Fit page's choice. Linear's changed record has no count, so the
  // count field keeps Gauss's 3.
  ws->formulas().funimp_main();
  EXPECT_EQ(ws->formulas().funw->listfuns->currentText(), "Linear");
  EXPECT_EQ(ws->formulas().funw->funText->text(), "x*p[0]");
  EXPECT_EQ(ws->formulas().funw->noOfPars->text(), "3");
  EXPECT_EQ(ws->fitw->fValueEdit->text(), "x*p[0]");
}

TEST_F(Functions, AddStoresWithoutBlanksAndRefusesSeparators) {
  ws->formulas().funw->newFun->setText("my fun");
  ws->formulas().funw->funText->setText("p[0] * x");
  ws->formulas().funw->noOfPars->setText(" 1");
  ws->formulas().funw->pyfileloc->setText("/home/a user/f.py");
  // Name and formula are stored without blanks ("my fun" to "myfun", "p[0] * x" to "p[0]*x", " 1"
  // to "1"), while the path keeps its blank. The name ends the names line and its record goes just
  // before the path line.
  ws->formulas().addfunBtn();
  EXPECT_EQ(ws->formulas().funw_list.first(), "Linear,/Quadratic,/Gauss,/Lorentz,/Exponential,/Constant,/myfun");
  EXPECT_EQ(ws->formulas().funw_list.at(ws->formulas().funw_list.size() - 3), "p[0]*x,/1");
  EXPECT_EQ(ws->formulas().funw_list.at(ws->formulas().funw_list.size() - 2), "/home/a user/f.py");
  EXPECT_EQ(ws->formulas().funw->listfuns->findText("myfun"), ws->formulas().funw->listfuns->count() - 1);
  EXPECT_GE(ws->fitw->listfuns_main->findText("myfun"), 0);

  const QStringList before = ws->formulas().funw_list;
  // A name holding the ",/" separator or '#', or only blanks, leaves the list as it was and puts a
  // message in the status bar.
  for (const char* bad : {"a,/b", "a#b", "  "}) {
    ws->statusBar()->clearMessage();
    ws->formulas().funw->newFun->setText(bad);
    ws->formulas().addfunBtn();
    EXPECT_EQ(ws->formulas().funw_list, before) << bad;
    EXPECT_FALSE(kvtest::lastStatus(ws->statusBar()).isEmpty()) << bad;
  }

  ws->formulas().funw->listfuns->setCurrentText("myfun");
  ws->fitw->listfuns_main->setCurrentText("myfun");
  // Removing drops the name and record from the list and from both combo boxes, leaving the nine
  // built-in lines.
  ws->formulas().remfunBtn();
  EXPECT_EQ(ws->formulas().funw_list.first(), "Linear,/Quadratic,/Gauss,/Lorentz,/Exponential,/Constant");
  EXPECT_EQ(ws->formulas().funw_list.size(), 9);
  EXPECT_EQ(ws->formulas().funw->listfuns->findText("myfun"), -1);
  EXPECT_EQ(ws->fitw->listfuns_main->findText("myfun"), -1);
}

TEST_F(Functions, ListAndSaveKeepAPathWithBlanksAndAnEmptyPath) {
  // The path holds blanks and a '#' to show both survive a save and a load.
  ws->formulas().funw->pyfileloc->setText(QDir(home.path()).filePath("My Documents/fits #1/funs.py"));
  ws->formulas().funw->listfuns->setCurrentText("Gauss");
  // Saving as default writes to the default list path and shows that path in the location field.
  ws->formulas().saveDefFunBtn();
  const QString path = defaultFunctionListPath();
  EXPECT_EQ(ws->formulas().funw->funloc->text(), path);

  ws->formulas().funw->pyfileloc->clear();
  // Loading restores the path and makes Gauss, the preset chosen when saving, the default name.
  ws->formulas().loadDeffunBtn();
  EXPECT_EQ(ws->formulas().funw->pyfileloc->text(), QDir(home.path()).filePath("My Documents/fits #1/funs.py"));
  EXPECT_EQ(ws->formulas().defFunction, "Gauss");
  EXPECT_EQ(ws->formulas().funw->listfuns->count(), 6);
  // A loaded list shows its alphabetically first preset.
  EXPECT_EQ(ws->formulas().funw->listfuns->currentText(), "Constant");

  ws->formulas().funw->pyfileloc->clear();
  // With no path the file stores "none" in the path line. It is third from the end because the
  // file ends with a line break after the default name, so the split leaves an empty last element.
  ws->formulas().saveDefFunBtn();
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = f.readAll().split('\n');
  EXPECT_EQ(lines.at(lines.size() - 3), "none");
  ws->formulas().funw->pyfileloc->setText("x");
  // A stored "none" loads as an empty path, replacing the "x" typed before.
  ws->formulas().loadDeffunBtn();
  EXPECT_EQ(ws->formulas().funw->pyfileloc->text(), "");
  EXPECT_EQ(ws->formulas().funw->listfuns->count(), 6);
}

TEST_F(Functions, LoadOfAnUnusableListFallsBackToTheBuiltInOne) {
  const QString bad = dir.filePath("bad.txt");
  // The record "y z,/1" holds a blank. The file is refused, the built-in list of six is used with
  // its own file name shown, and the reason is logged.
  kvtest::writeFile(bad, "A,/B\nx,/1\ny z,/1\n/p\nA\n");
  ws->formulas().funw->funloc->setText(bad);
  ws->formulas().loadfunBtn();
  EXPECT_EQ(ws->formulas().funw->funloc->text(), "functions_default.txt");
  EXPECT_EQ(ws->formulas().funw->listfuns->count(), 6);
  EXPECT_TRUE(logText().contains("holds a blank"));
}

// Three functions of (x, p): two defs and a lambda bound to a name.
const char* kUserFile = R"(from numpy import exp

def gauss(x, p):
    return p[0]*exp(-(x-p[1])**2/(2*p[2]**2))

def lorentz(x, p):
    return p[0]/(1+((x-p[1])/p[2])**2)

shift = lambda x, p: x - p[0]
)";

TEST_F(Functions, UserFunctionsAreListedAddedOnceAndCalledByFormulas) {
  const QString py = dir.filePath("user funs.py");
  kvtest::writeFile(py, kUserFile);
  ws->formulas().funw->pyfileloc->setText(py);
  // Each function is listed as pyF.name(x,p) with the count 2 shown for each. The count rows can
  // be edited.
  ws->formulas().viewPyFuns();
  EXPECT_TRUE(ws->formulas().pyFunsDlg->isVisible());
  EXPECT_EQ(texts(ws->formulas().pyFunsDlg->funsList),
            (QStringList{"pyF.gauss(x,p)", "pyF.lorentz(x,p)", "pyF.shift(x,p)"}));
  EXPECT_EQ(texts(ws->formulas().pyFunsDlg->parsList), (QStringList{"2", "2", "2"}));
  EXPECT_TRUE(ws->formulas().pyFunsDlg->parsList->item(1)->flags() & Qt::ItemIsEditable);

  ws->formulas().pyFunsDlg->parsList->item(1)->setText("3");
  // Adding twice still stores each record once, and lorentz takes its edited count 3. The combo
  // box gets the names without the pyF. prefix at its end, and the path line takes the file's
  // path. The list grows from 9 to 12 lines: one names line, nine records, the path and the
  // default.
  ws->formulas().addPyFuns();
  ws->formulas().addPyFuns();
  EXPECT_EQ(ws->formulas().funw_list.count("pyF.lorentz(x,p),/3"), 1);
  EXPECT_EQ(ws->formulas().funw_list.count("pyF.gauss(x,p),/2"), 1);
  EXPECT_EQ(ws->formulas().funw->listfuns->findText("shift(x,p)"), ws->formulas().funw->listfuns->count() - 1);
  EXPECT_EQ(ws->formulas().funw->listfuns->count(), 9);
  EXPECT_EQ(ws->formulas().funw_list.at(ws->formulas().funw_list.size() - 2), py);
  EXPECT_EQ(ws->formulas().funw_list.size(), 12);

  // execPyFuns loads the chosen file. Wrapped in a PyFormulaHost and bound with bindPyF, its
  // functions are reachable from a formula as pyF.name.
  auto unit = ws->formulas().execPyFuns();
  ASSERT_TRUE(unit);
  PyFormulaHost host(unit);
  Eigen::ArrayXd x(3), p(3);
  x << 0, 1, 2;
  // With p = (2, 1, 1), gauss at x = 1 is 2. At x = 0 and x = 2 it is 2*exp(-1/2), about 1.2131.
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
  // The options window opens one sixth of the fit figure's width and height from the figure's
  // top-left corner on screen.
  ws->formulas().funOptBtnClicked();
  const QFrame* frame = ws->fitw->fitgraph_fr;
  const QPoint at = frame->mapToGlobal(QPoint(0, 0));
  EXPECT_TRUE(ws->formulas().funw->isVisible());
  EXPECT_EQ(ws->formulas().funw->pos(), QPoint(at.x() + frame->width() / 6, at.y() + frame->height() / 6));

  ws->formulas().funw->pyfileloc->setText("/old.py");
  QString title;
  // The next modal dialog is read and rejected. A cancelled file choice empties the path field and
  // leaves the options window open.
  kvtest::answerNextModal([&](QWidget* w) {
    title = w->windowTitle();
    QMetaObject::invokeMethod(w, "reject");
  });
  ws->formulas().funw->selectFunSample->click();
  EXPECT_EQ(title, "Select python file");
  EXPECT_EQ(ws->formulas().funw->pyfileloc->text(), "");
  EXPECT_TRUE(ws->formulas().funw->isVisible());
}

TEST_F(Functions, NoUserFileShowsEmptyListsAndLogs) {
  ws->formulas().funw->pyfileloc->clear();
  // A stale row shows that viewPyFuns clears the list rather than leaving it.
  ws->formulas().pyFunsDlg->funsList->addItem("stale");
  ws->formulas().viewPyFuns();
  EXPECT_EQ(ws->formulas().pyFunsDlg->funsList->count(), 0);
  // With no file chosen, execPyFuns gives nullptr and the log names the cause.
  EXPECT_EQ(ws->formulas().execPyFuns(), nullptr);
  EXPECT_TRUE(logText().contains("No python file is chosen"));
}

// A failure that reaches a handler's connection is logged and named in a red note.
TEST_F(Functions, FailuresOfTheWindowsButtonsShowARedNote) {
  formulasArea& f = ws->formulas();
  QStatusBar* bar = ws->statusBar();
  const QString blocked = QDir(home.path()).filePath("blocked");
  // Each row names a case, an action that makes a button's handler fail, and the reason that must
  // reach both the status bar and the log.
  struct Row {
    const char* what;
    std::function<void()> act;
    QString reason;
  } rows[] = {
      {"a listed function without its count",
       [&] {
         // A function row with no count row beside it.
         f.pyFunsDlg->funsList->addItem("pyF.g(x,p)");
         f.pyFunsDlg->parsList->clear();
         f.pyFunsDlg->addFuns->click();
       },
       "A listed function has no parameter count"},
      {"removing a name the list does not hold",
       [&] {
         // A one-preset list named Only, so Gauss is absent though the combo box still offers it.
         f.funw_list = {"Only", "x,/0", "", "Only"};
         f.funw->listfuns->setCurrentText("Gauss");
         f.funw->remfunButton->click();
       },
       "No function preset named Gauss"},
      {"choosing a name the list does not hold",
       [&] {
         f.funw_list = {"Only", "x,/0", "", "Only"};
         f.funw->listfuns->setCurrentText("Gauss");
         // Emitting activated runs the choice handler as a user's pick would.
         emit f.funw->listfuns->activated(f.funw->listfuns->currentIndex());
       },
       "No function preset named Gauss"},
      {"saving over a folder",
       [&] {
         // A folder at the default list's path makes the write fail.
         ASSERT_TRUE(QDir().mkpath(defaultFunctionListPath()));
         f.funw->deffunButton->click();
       },
       "Cannot write the function list"},
  };
  for (const Row& r : rows) {
    bar->clearMessage();
    bar->setStyleSheet({});
    // The log's size before the action, so only text the action adds is searched.
    const qsizetype logged = logText().size();
    r.act();
    EXPECT_TRUE(kvtest::lastStatus(bar).contains(r.reason)) << r.what << ": " << kvtest::lastStatus(bar).toStdString();
    EXPECT_TRUE(bar->styleSheet().contains("red")) << r.what;
    EXPECT_TRUE(logText().mid(logged).contains(r.reason.toUtf8())) << r.what;
    // Takes away the folder the saving row made at the default list path.
    QDir(defaultFunctionListPath()).removeRecursively();
  }
}

// No default list yet is a first start, not a failure; a default list that cannot be used is.
TEST(FunctionsAtStart, AnUnusableDefaultListIsLoggedAndTheBuiltInOneUsed) {
  // The fresh home has no default list, so the built-in list is used and nothing about a function
  // list is logged.
  kvtest::FreshHome home;
  {
    // The inner scope closes the first window before the default file is written.
    projectWindow fresh(qApp, nullptr, QStringLiteral("first"));
    EXPECT_EQ(fresh.tbw->wdg->formulas().funw->funloc->text(), "functions_default.txt");
    EXPECT_EQ(fresh.tbw->wdg->formulas().funw->listfuns->count(), 6);
  }
  EXPECT_FALSE(logText().contains("function list")) << logText().toStdString();

  // The same unusable list, now as the default file. A new window shows the built-in six and logs
  // the blank.
  kvtest::writeFile(defaultFunctionListPath(), "A,/B\nx,/1\ny z,/1\n/p\nA\n");
  projectWindow again(qApp, nullptr, QStringLiteral("again"));
  EXPECT_EQ(again.tbw->wdg->formulas().funw->funloc->text(), "functions_default.txt");
  EXPECT_EQ(again.tbw->wdg->formulas().funw->listfuns->count(), 6);
  EXPECT_TRUE(logText().contains("holds a blank"));
}

}  // namespace
}  // namespace kv
