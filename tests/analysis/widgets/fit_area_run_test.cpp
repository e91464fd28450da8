#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>

#include <QDir>
#include <QScopeGuard>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "analysis/fft_run.h"
#include "analysis/fit_run.h"
#include "analysis/widgets/fft_area.h"
#include "analysis/widgets/fft_window.h"
#include "analysis/widgets/fit_area.h"
#include "analysis/widgets/fit_window.h"
#include "analysis/widgets/param_slider.h"
#include "app/tab_window.h"
#include "common/widgets/input_hold.h"
#include "common/exception_log.h"
#include "common/number_text.h"
#include "common/paths.h"
#include "import/py_funs.h"
#include "import/widgets/formulas_area.h"
#include "import/widgets/fun_options_window.h"
#include "import/widgets/long_call_note.h"
#include "plotting/widgets/new_figure.h"
#include "tests/plotting/widgets/plot_fixture.h"
#include "tests/support/busy_machine.h"
#include "tests/support/gui_helpers.h"
#include "tests/support/hang_guard.h"
#include "tests/support/test_files.h"

namespace kv {
namespace {

QStringList csvLines(const QString& name) {
  QFile f(QDir(userFolder()).filePath(QStringLiteral("Data/") + name));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

qint64 logSize() { return QFileInfo(exceptionLogPath()).size(); }

std::vector<double> numbers(const QString& text) {
  std::vector<double> out;
  for (const QString& piece : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) out.push_back(*pyFloat(piece));
  return out;
}

QStringList labels(Axes* ax) {
  QStringList out;
  for (const Line* l : ax->lines()) out << l->label();
  return out;
}

// A map whose slice at y = 2 (the left figure's) is 3 exp(-x/2) + 0.5 over x = 0..10.
class FitRun : public PlotWindow {
 public:
  QTemporaryDir functionDir;
  void SetUp() override {
    PlotWindow::SetUp();
    fw = ws->fitw;
    addMap(gridMap("m", [](double x, double y) { return 3 * std::exp(-x / 2) + 0.5 + 0 * y; }));
    setFields("3", "2");
    setMode(ws->singleMode);
    plot();
    ASSERT_EQ(status(), "Success!");
    fw->ydatabox->setCurrentText("yleft");
    setTerms({"p[0]*exp(-x/p[1])", "p[2]"});
    setSliders({{1, 0, 10}, {1, 0.1, 10}, {0, -5, 5}});
  }

  // Writes a user function file of that name into the test's folder and makes it the page's.
  void useFunctionFile(const QString& name, const char* source) {
    const QString py = functionDir.filePath(name);
    QFile f(py);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(source);
    f.close();
    ws->formulas().funw->pyfileloc->setText(py);
  }

  void setTerms(const QStringList& terms) {
    fw->fList->clear();
    fw->fList->addItems(terms);
    fw->fValue->setText(terms.join('+'));
  }
  void setSliders(const std::vector<FitParameter>& ps) {
    fw->parsValue->setText(QString::fromStdString(std::to_string(ps.size())));
    ws->addremparam();
    ASSERT_EQ(ws->fit().psliders.size(), qsizetype(ps.size()));
    for (size_t i = 0; i < ps.size(); ++i) {
      ws->fit().psliders[qsizetype(i)]->slmax->setText(qpyRepr(ps[i].upper));
      ws->fit().psliders[qsizetype(i)]->slmin->setText(qpyRepr(ps[i].lower));
      ws->fit().psliders[qsizetype(i)]->slval->setText(qpyRepr(ps[i].start));
    }
  }
  // The FFT page on the left figure, its background the fit formula at the slider values.
  fftWindow* formulaBackground() {
    fftWindow* fft = ws->fftPageWindow();
    fft->xdatabox->setCurrentText("xleft");
    fft->dcSmoothRemcb->setChecked(false);
    fft->dcFunRemcb->setChecked(true);
    fft->tryFun->setChecked(true);
    fft->fitFun->setChecked(false);
    return fft;
  }
  void mode(QCheckBox* box) {
    for (QCheckBox* b : {fw->nonecb, fw->simulatecb, fw->trycb, fw->fitcb}) b->setChecked(b == box);
  }
  void run() { fw->fitSubmitBtn->click(); }
  void inputMadeWhileARunWaitsIsDeliveredWhenItEnds(QCheckBox* runMode, bool onTheFftPage);

  // The text and colour of the pop-up note that a call shows, seen while it is up.
  std::pair<QString, QString> popNote(const std::function<void()>& call) {
    std::pair<QString, QString> seen;
    QTimer::singleShot(150, [&] {
      for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* l = qobject_cast<QLabel*>(top); l && l->isVisible() && l->styleSheet().startsWith("QLabel { background-color : white"))
          seen = {l->text(), l->styleSheet()};
    });
    call();
    return seen;
  }

  fitWindow* fw = nullptr;
};

TEST_F(FitRun, FitRecoversTheSliceAndWritesDatafit) {
  // Before any try or fit the results are one zero each.
  EXPECT_EQ(ws->fit().x_fit_global.size(), 1);
  EXPECT_EQ(ws->fit().x_fit_global(0), 0.0);
  mode(fw->fitcb);
  run();
  // The cursor line is no input: the input is the one slice of 11 points.
  ASSERT_EQ(ws->fit().xdata.size(), 11);
  ASSERT_EQ(ws->fit().popt.size(), 3u);
  EXPECT_NEAR(ws->fit().popt[0], 3, 1e-6);
  EXPECT_NEAR(ws->fit().popt[1], 2, 1e-6);
  EXPECT_NEAR(ws->fit().popt[2], 0.5, 1e-6);
  ASSERT_TRUE(ws->fit().currentAIC.has_value());
  EXPECT_LT(*ws->fit().currentAIC, -200);  // an exact model: tiny residuals
  const std::vector<double> shown = numbers(fw->optparams->text());
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown, ws->fit().popt);
  EXPECT_EQ(numbers(fw->optErrPars->text()).size(), 3u);
  EXPECT_EQ(labels(fw->axFit), QStringList({"Data", "Fit", "Fit 1", "Fit 2"}));
  EXPECT_EQ(fw->axFit->lines()[1]->lineWidth(), 3);
  EXPECT_EQ(fw->axFit->lines()[2]->lineStyle(), ":");
  EXPECT_EQ(ws->fit().x_fit_global.size(), 11);
  EXPECT_NEAR(ws->fit().y_fit_global[4], 3 * std::exp(-2.0) + 0.5, 1e-6);

  const QStringList lines = csvLines("datafit.csv");
  ASSERT_EQ(lines.size(), 102);
  EXPECT_EQ(lines[0], "Data,,Fit,,Residual,,Fit 1,,Fit 2,");
  EXPECT_EQ(lines[1], "x,y,x,y,x,y,x,y,x,y");
  EXPECT_EQ(lines[2].split(',').first(), "0.0");
  EXPECT_EQ(lines[12].split(',').first(), "10.0");
  EXPECT_EQ(lines[13], "nan,nan,nan,nan,nan,nan,nan,nan,nan,nan");
  EXPECT_NEAR(pyFloat(lines[2].split(',')[9]).value(), 0.5, 1e-6);  // term 2 is the constant
}

TEST_F(FitRun, BoundsHoldTheFit) {
  setSliders({{1, 0, 2}, {1, 0.1, 10}, {0, -5, 5}});
  mode(fw->fitcb);
  run();
  ASSERT_EQ(ws->fit().popt.size(), 3u);
  EXPECT_LE(ws->fit().popt[0], 2);
  EXPECT_NEAR(ws->fit().popt[0], 2, 1e-6);
  EXPECT_GE(ws->fit().popt[1], 0.1);
}

TEST_F(FitRun, RightFigureLeavesOutItsCursorAndZeroLines) {
  fw->ydatabox->setCurrentText("yright");
  EXPECT_EQ(fw->xdatabox->currentText(), "xright");
  mode(fw->nonecb);
  run();
  EXPECT_EQ(ws->fit().xdata.size(), 11);  // y = 0..5 step 0.5
  EXPECT_DOUBLE_EQ(ws->fit().xdata[10], 5);
  EXPECT_EQ(labels(fw->axFit), QStringList({"Data"}));
}

TEST_F(FitRun, FitRangeFitsUpToTheSecondBoundExcluded) {
  setTerms({"p[0]*x", "p[1]"});
  setSliders({{1, -10, 10}, {1, -10, 10}});
  fw->fitrange->setText("2,5");
  fw->fitrcb->setChecked(true);
  mode(fw->fitcb);
  run();
  const QStringList lines = csvLines("datafit.csv");
  ASSERT_EQ(lines.size(), 102);
  EXPECT_EQ(lines[0].split(',').size(), 10);
  for (int row = 2; row < 5; ++row) EXPECT_EQ(lines[row].split(',')[4], qpyRepr(row)) << row;
  EXPECT_EQ(lines[5].split(',').mid(4, 2), QStringList({"nan", "nan"}));
  EXPECT_EQ(lines[12].split(',')[2], "10.0");  // the fit curve covers every input x

  // Nearest to the second bound comes before the first: no points, the run fails.
  const qint64 before = logSize();
  fw->fitrange->setText("6,1");
  fw->fitplrange->setText("1,4");
  fw->fitplrangecb->setChecked(true);
  run();
  EXPECT_GT(logSize(), before);
  EXPECT_EQ(csvLines("datafit.csv")[12].split(',')[2], "10.0");  // not rewritten
}

TEST_F(FitRun, DrawnRangeCutsTheFitCurve) {
  fw->fitplrange->setText("1,4");
  fw->fitplrangecb->setChecked(true);
  mode(fw->fitcb);
  run();
  const auto lines = fw->axFit->lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1]->xdata(), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(lines[3]->xdata().size(), 3u);
  const QStringList csv = csvLines("datafit.csv");
  EXPECT_EQ(csv[4].split(',').mid(2, 1), QStringList({"3.0"}));
  EXPECT_EQ(csv[5].split(',')[2], "nan");
  EXPECT_EQ(csv[12].split(',')[4], "10.0");  // every point fitted
}

TEST_F(FitRun, AiccFailureKeepsTheNewValuesAndDrawsNothing) {
  mode(fw->nonecb);
  run();
  setTerms({"p[0]*x"});
  setSliders({{1, -10, 10}});
  fw->fitrange->setText("2,5");
  fw->fitrcb->setChecked(true);
  mode(fw->fitcb);
  const qint64 before = logSize();
  run();
  EXPECT_GT(logSize(), before);
  ASSERT_EQ(ws->fit().popt.size(), 1u);  // stored before the AICc failed
  EXPECT_FALSE(ws->fit().currentAIC.has_value());
  EXPECT_EQ(labels(fw->axFit), QStringList({"Data"}));
}

// Every failure of a run is logged and shown as a red note naming its reason.
TEST_F(FitRun, FailuresShowARedNoteWithTheReason) {
  mode(fw->fitcb);
  struct Case {
    const char* what;
    std::function<void()> make;
    const char* note;
  } cases[] = {
      {"parameter count", [&] { fw->parsValue->setText("x"); }, "Fit failed: The number of parameters \"x\" is not a number"},
      {"more parameters than sliders", [&] { fw->parsValue->setText("4"); }, "4 parameters are asked for, but there are 3 sliders"},
      {"parameter count beyond any", [&] { fw->parsValue->setText("1e300"); }, "The number of parameters is at most 50, not 1e300"},
      {"slider field", [&] { ws->fit().psliders[1]->slmin->setText("low"); },
       "A slider minimum \"low\" is not a number"},
      {"start outside its bounds", [&] { ws->fit().psliders[0]->slval->setText("20"); },
       "The start value 20.0 of p[0] lies outside its bounds 0.0 to 10.0"},
      {"lower bound above upper", [&] { ws->fit().psliders[0]->slmin->setText("12"); },
       "The lower bound 12.0 of p[0] is not below"},
      {"equal bounds", [&] { ws->fit().psliders[2]->slmin->setText("5"); }, "The bounds of p[2] are equal (5.0)"},
      {"formula", [&] { fw->fValue->setText("p[0]*"); }, "Fit failed: "},
      {"evaluation", [&] { fw->fValue->setText("p[0]*log(x-100)"); }, "NaN or infinite values at the start values"},
  };
  for (const Case& c : cases) {
    setSliders({{1, 0, 10}, {1, 0.1, 10}, {0, -5, 5}});
    setTerms({"p[0]*exp(-x/p[1])", "p[2]"});
    c.make();
    const qint64 before = logSize();
    pw->statusBar()->clearMessage();
    run();
    EXPECT_GT(logSize(), before) << c.what;
    EXPECT_TRUE(status().contains(QString::fromUtf8(c.note))) << c.what << ": " << status().toStdString();
    EXPECT_TRUE(status().startsWith("Fit failed: ")) << c.what;
    EXPECT_TRUE(pw->statusBar()->styleSheet().contains("color:red")) << c.what;
    EXPECT_FALSE(ws->fit().currentAIC.has_value()) << c.what;
  }
  // The other modes name themselves.
  fw->fValue->setText("p[0]*");
  mode(fw->trycb);
  run();
  EXPECT_TRUE(status().startsWith("Try failed: ")) << status().toStdString();
}

TEST_F(FitRun, NoDataLineLeavesTheFitFigureAlone) {
  mode(fw->nonecb);
  run();
  ws->figures().axdyn->clear();
  const qint64 before = logSize();
  run();
  EXPECT_GT(logSize(), before);
  EXPECT_EQ(labels(fw->axFit), QStringList({"Data"}));
}

TEST_F(FitRun, TryDrawsTrialCurvesAndWritesDatatry) {
  setSliders({{3, 0, 10}, {2, 0.1, 10}, {1, -5, 5}});
  mode(fw->trycb);
  run();
  EXPECT_EQ(labels(fw->axFit), QStringList({"Data", "Trial", "Trial 1", "Trial 2"}));
  ASSERT_NE(ws->fit().linetry, nullptr);
  ASSERT_EQ(ws->fit().linetries.size(), 2);
  EXPECT_EQ(ws->fit().ptry, (std::vector<double>{3, 2, 1}));
  EXPECT_NEAR(ws->fit().y_fit_global[0], 4, 1e-12);
  const QStringList lines = csvLines("datatry.csv");
  ASSERT_EQ(lines.size(), 102);
  EXPECT_EQ(lines[0], "Data,,Fit,,Residual,,nan,,nan,");
  EXPECT_EQ(lines[1], "x,y,x,y,x,y,nan,nan,nan,nan");
  EXPECT_EQ(lines[2].split(',').mid(4), QStringList({"0.0", "-0.5", "nan", "nan", "nan", "nan"}));

  // A slider move redraws the trial curve with the new value.
  ws->fit().psliders[2]->slval->setText("2");
  EXPECT_NEAR(ws->fit().linetry->ydata()[0], 5, 1e-12);
}

// Every evaluation runs the user's file anew (f) and calls its function (c). A Try run and a slider
// step by the arrow key draw the trial curve and one curve per term: a term that is the whole
// formula is drawn from the formula's own evaluation; beside another term it is evaluated alone.
TEST_F(FitRun, ATermThatIsTheWholeFormulaIsEvaluatedOnceForBoth) {
  const std::string tally = functionDir.filePath("calls").toStdString();
  useFunctionFile("count.py", ("open(r'" + tally + "', 'a').write('f')\n"
                               "def count(x, p):\n"
                               "    open(r'" + tally + "', 'a').write('c')\n"
                               "    return p[0] * x\n").c_str());
  const auto calls = [&] {
    QFile f(QString::fromStdString(tally));
    const QString seen = f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    f.remove();
    return seen.toStdString();
  };
  const struct {
    QStringList terms;
    const char* each;  // what a run and a step make of the file
  } rows[] = {{{"pyF.count(x,p)"}, "fc"}, {{"pyF.count(x,p)", "p[1]"}, "fcfc"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.terms.join('+').toStdString());
    setTerms(r.terms);
    setSliders({{2, 0, 10}, {1, -5, 5}});
    mode(fw->trycb);
    calls();
    run();
    EXPECT_EQ(calls(), r.each) << "the Try run";
    ASSERT_EQ(ws->fit().linetries.size(), r.terms.size());
    EXPECT_NEAR(ws->fit().linetries[0]->ydata()[4], 2 * ws->fit().x_try[4], 1e-12);
    QTest::keyClick(ws->fit().psliders[0]->pslider, Qt::Key_Up);
    EXPECT_EQ(calls(), r.each) << "the slider step";
    const double p0 = *pyFloat(ws->fit().psliders[0]->slval->text());
    ASSERT_NE(p0, 2);
    EXPECT_NEAR(ws->fit().linetries[0]->ydata()[4], p0 * ws->fit().x_try[4], 1e-12);
    EXPECT_NEAR(ws->fit().linetry->ydata()[4], p0 * ws->fit().x_try[4] + (r.terms.size() > 1 ? 1 : 0), 1e-12);
  }
}

TEST_F(FitRun, SimulationOverTheDataRangeRedrawsWithItsRunsFormulaAndWritesNoFile) {
  mode(fw->simulatecb);
  run();
  ASSERT_NE(ws->fit().linesim, nullptr);
  EXPECT_EQ(labels(fw->axFit), QStringList({"Simulation"}));
  EXPECT_EQ(ws->fit().x_sim.size(), 100);
  EXPECT_DOUBLE_EQ(ws->fit().x_sim[99], 10);
  fw->fValue->setText("p[2]");
  ws->fit().psliders[2]->slval->setText("3");
  // p = 1, 1, 3: still the exponential plus the constant.
  EXPECT_NEAR(ws->fit().linesim->ydata()[0], 4, 1e-12);
  EXPECT_TRUE(csvLines("datatry.csv").isEmpty());
  EXPECT_TRUE(csvLines("datafit.csv").isEmpty());
}

TEST_F(FitRun, ResidualWindowGrowsUntilClosed) {
  fw->residShow->click();
  QPointer<newFigure> first = ws->fit().residWindow;
  ASSERT_TRUE(first);
  ASSERT_EQ(first->axes->lines().size(), 1u);
  EXPECT_EQ(first->axes->lines()[0]->xdata(), std::vector<double>{0});  // before any try or fit
  mode(fw->fitcb);
  run();
  fw->residShow->click();
  EXPECT_EQ(ws->fit().residWindow, first);
  ASSERT_EQ(first->axes->lines().size(), 2u);
  EXPECT_EQ(first->axes->lines()[1]->xdata().size(), 11u);
  first->close();
  kvtest::waitUntil([&] { return first.isNull(); });
  fw->residShow->click();
  ASSERT_TRUE(ws->fit().residWindow);
  EXPECT_EQ(ws->fit().residWindow->axes->lines().size(), 1u);
  ws->fit().residWindow->close();
}

// A residual window still open goes with its workspace: nothing else would ever delete it.
TEST_F(FitRun, AnOpenResidualWindowGoesWithItsWorkspace) {
  fw->residShow->click();
  QPointer<newFigure> shown = ws->fit().residWindow;
  ASSERT_TRUE(shown && shown->isVisible());
  pw.reset();
  EXPECT_TRUE(shown.isNull());
}

TEST_F(FitRun, LegendAndRefineFollowTheWorkspace) {
  ws->legcb->setChecked(true);
  ws->refinecb->setChecked(true);
  mode(fw->fitcb);
  run();
  ASSERT_NE(fw->axFit->currentLegend(), nullptr);
  EXPECT_FALSE(fw->axFit->currentLegend()->props().frameOn);
  EXPECT_EQ(fw->axFit->currentLegend()->texts(), QStringList({"Data", "Fit", "Fit 1", "Fit 2"}));
  EXPECT_EQ(fw->axFit->xlabel(), ws->figures().axdyn->xlabel());
  EXPECT_EQ(fw->axFit->labelFontSize(AxisWhich::X), ws->fontsizeval->value());
}

TEST_F(FitRun, ModelsAreStoredOnceAndCompared) {
  modelsWindow* mw = fw->modelsW;
  fw->modelName->setText("A");
  auto note = popNote([&] { fw->addModelAs->click(); });
  EXPECT_EQ(note.first, "Make sure to fit first then add!");
  EXPECT_TRUE(note.second.contains("red"));
  EXPECT_EQ(mw->modelList1->count(), 0);

  ws->fit().currentAIC = 10;
  note = popNote([&] { fw->addModelAs->click(); });
  EXPECT_EQ(note.first, "Successfully added");
  ws->fit().currentAIC = 12;
  note = popNote([&] { fw->addModelAs->click(); });
  EXPECT_EQ(note.first, "Model already exist!");
  EXPECT_TRUE(note.second.contains("orange"));
  EXPECT_EQ(ws->fit().modelAICs, QList<double>({10}));
  fw->modelName->setText("B");
  popNote([&] { fw->addModelAs->click(); });
  EXPECT_EQ(ws->fit().modelsList, QStringList({"A", "B"}));
  EXPECT_EQ(mw->modelList2->count(), 2);

  const QString better = "Model A is better than model B by the factor of 2.72e+00";
  mw->modelList1->setCurrentIndex(0);
  mw->modelList2->setCurrentIndex(1);
  mw->compareModels->click();
  EXPECT_EQ(mw->comparisonResult->text(), better);
  mw->modelList1->setCurrentIndex(1);
  mw->modelList2->setCurrentIndex(0);
  mw->compareModels->click();
  EXPECT_EQ(mw->comparisonResult->text(), better);
  mw->modelList2->setCurrentIndex(1);
  mw->compareModels->click();
  EXPECT_EQ(mw->comparisonResult->text(), "Models are same!");

  // Info list: empty -> only row; a selected row -> after it; none selected -> on top.
  mw->comparisonResult->setText("s1");
  mw->addInfo->click();
  mw->comparisonResult->setText("s2");
  mw->addInfo->click();
  EXPECT_EQ(mw->infoList->item(0)->text(), "s2");
  mw->infoList->item(1)->setSelected(true);
  mw->comparisonResult->setText("s3");
  mw->addInfo->click();
  ASSERT_EQ(mw->infoList->count(), 3);
  EXPECT_EQ(mw->infoList->item(2)->text(), "s3");
  mw->infoList->clearSelection();
  mw->remInfo->click();
  EXPECT_EQ(mw->infoList->item(0)->text(), "s1");
  mw->infoList->item(1)->setSelected(true);
  mw->remInfo->click();
  ASSERT_EQ(mw->infoList->count(), 1);
  EXPECT_EQ(mw->infoList->item(0)->text(), "s1");

  const qint64 before = logSize();
  mw->clearModels->click();
  EXPECT_TRUE(ws->fit().modelsList.isEmpty() && ws->fit().modelAICs.isEmpty());
  EXPECT_EQ(mw->modelList1->count(), 0);
  mw->compareModels->click();
  EXPECT_EQ(mw->comparisonResult->text(), "Failed! Make sure to fit first!");
  EXPECT_GT(logSize(), before);
  EXPECT_EQ(mw->infoList->count(), 1);
}

QString logText() {
  QFile f(exceptionLogPath());
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// A run that succeeds takes down the red note of the failed run before it, on each page, and the
// bar shows again what that note covered (the plot's "Success!"): the Parts show no note for a run.
TEST_F(FitRun, ASuccessTakesDownTheLastFailuresNote) {
  mode(fw->fitcb);
  setTerms({"p[0]*exp(-x/p[1])", "p[2]*foo"});
  run();
  EXPECT_EQ(status().toStdString(), "Fit failed: unknown name 'foo'");
  setTerms({"p[0]*exp(-x/p[1])", "p[2]"});
  run();
  EXPECT_EQ(status().toStdString(), "Success!");
  EXPECT_TRUE(pw->statusBar()->styleSheet().contains("color:green"));
  ASSERT_EQ(ws->fit().popt.size(), 3u);

  fftWindow* fft = ws->fftPageWindow();
  fft->xdatabox->setCurrentText("xleft");
  fft->dcFunRemcb->setChecked(false);
  fft->dcSmoothRemcb->setChecked(true);
  kvtest::chooseEntry(fft->windowMode, "Hann");
  fft->smWindow->setValue(2);  // two zeros: a window of no weight
  EXPECT_TRUE(status().startsWith("FFT failed: ")) << status().toStdString();
  fft->smWindow->setValue(5);
  EXPECT_EQ(status().toStdString(), "Success!");

  // A note of another run stays: it is not the failure of the run that succeeds.
  setTerms({"p[0]*exp(-x/p[1])", "p[2]*foo"});
  run();
  fft->fftSubmitBtn->click();
  EXPECT_EQ(status().toStdString(), "Fit failed: unknown name 'foo'");
}

// The user function file is run only for a formula that calls pyF: with no file chosen, a fit
// and the FFT page's formula background leave the log as it was.
TEST_F(FitRun, OnlyFormulasCallingPyFRunTheUserFile) {
  ASSERT_TRUE(ws->formulas().funw->pyfileloc->text().isEmpty());
  mode(fw->fitcb);
  const qint64 before = logSize();
  run();
  ASSERT_EQ(ws->fit().popt.size(), 3u);
  fftWindow* fft = formulaBackground();
  fft->fftSubmitBtn->click();
  EXPECT_EQ(logSize(), before) << logText().toStdString();

  // A formula that calls pyF without a file fails, once, with the reason in view.
  setTerms({"pyF.g(x,p)"});
  run();
  EXPECT_EQ(logText().count("No python file is chosen"), 1);
  EXPECT_TRUE(status().startsWith("Fit failed: ")) << status().toStdString();
  EXPECT_TRUE(status().contains("pyF.g")) << status().toStdString();
}

// A user function that never returns can be stopped from its note; the run ends with a red
// note naming it and the traceback in the log, and the page works on.
TEST_F(FitRun, ALongUserFunctionIsStoppedFromItsNote) {
  useFunctionFile("slow.py", "def slow(x, p):\n    while True:\n        pass\n\ndef bad(x, p):\n    return x / 0 + p[5]\n");
  const double delay = PyHost::instance().longCallDelay();
  PyHost::instance().setLongCallDelay(0.2);
  setTerms({"p[0]*x", "pyF.slow(x,p)"});
  mode(fw->fitcb);
  QString shown;
  QTimer stopper;
  stopper.setInterval(50);
  QObject::connect(&stopper, &QTimer::timeout, [&] {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* note = qobject_cast<LongCallNote*>(top); note && note->isVisible() && shown.isEmpty()) {
        shown = note->noteText->text();
        note->stopButton->click();
      }
  });
  stopper.start();
  {
    kvtest::HangGuard guard(std::chrono::seconds(60), "a fit calling a user function that never returns");
    run();
  }
  stopper.stop();
  PyHost::instance().setLongCallDelay(delay);
  EXPECT_TRUE(shown.startsWith("pyF.slow is still running")) << shown.toStdString();
  EXPECT_EQ(status(), "Fit failed: pyF.slow was stopped by the user");
  EXPECT_TRUE(pw->statusBar()->styleSheet().contains("color:red"));
  EXPECT_TRUE(logText().contains("slow.py\", line 2, in slow")) << logText().toStdString();
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (qobject_cast<LongCallNote*>(top)) {
      EXPECT_FALSE(top->isVisible());
    }
  }

  // A function that raises: its name and error in the note, its traceback in the log.
  setTerms({"p[0]*x", "pyF.bad(x,p)"});
  run();
  EXPECT_EQ(status(), "Fit failed: pyF.bad raised IndexError: index 5 is out of bounds for axis 0 with size 3");
  EXPECT_TRUE(logText().contains("slow.py\", line 6, in bad")) << logText().toStdString();

  setTerms({"p[0]*exp(-x/p[1])", "p[2]"});
  run();
  EXPECT_NEAR(ws->fit().popt[1], 2, 1e-6);
}

// A term whose user function returns a one-value array fits as the number it holds.
TEST_F(FitRun, AUserFunctionOfOneValueFitsAsAConstant) {
  useFunctionFile("one.py", "import numpy as np\ndef one(x, p):\n    return np.array([p[2]])\n");
  setTerms({"p[0]*exp(-x/p[1])", "pyF.one(x,p)"});
  mode(fw->fitcb);
  pw->statusBar()->clearMessage();
  run();
  EXPECT_FALSE(status().startsWith("Fit failed")) << status().toStdString();
  ASSERT_EQ(ws->fit().popt.size(), 3u);
  EXPECT_NEAR(ws->fit().popt[0], 3, 1e-6);
  EXPECT_NEAR(ws->fit().popt[1], 2, 1e-6);
  EXPECT_NEAR(ws->fit().popt[2], 0.5, 1e-6);
}

// What a run that calls a user function showed: the note of the running call, when it showed (from
// the start of the wait for the call; Stop is pressed then, by a click), how soon the run returned
// after Stop, and how often a 20 ms timer fired during the wait (the window processes events).
struct StopSeen {
  QString note;
  double shownAfter = -1;
  double returnedAfterStop = -1;
  int ticks = 0;
};

// Runs start; once the call named label is waited for, runs duringWait, then presses Stop when
// the note shows.
StopSeen stopWhenTheNoteShows(const std::string& label, const std::function<void()>& start,
                              const std::function<void()>& duringWait = {}) {
  StopSeen seen;
  QElapsedTimer waited, stopped;
  QTimer watch;
  watch.setInterval(20);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (!waited.isValid()) {
      if (PyHost::instance().waitedFor() != label) return;
      waited.start();
      if (duringWait) duringWait();
    }
    ++seen.ticks;
    if (seen.shownAfter >= 0) return;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* note = qobject_cast<LongCallNote*>(top); note && note->isVisible()) {
        seen.note = note->noteText->text();
        seen.shownAfter = double(waited.elapsed()) / 1000;
        stopped.start();
        QTest::mouseClick(note->stopButton, Qt::LeftButton);
      }
  });
  watch.start();
  {
    kvtest::HangGuard guard(std::chrono::seconds(60), "a run calling a user function that blocks");
    start();
  }
  if (stopped.isValid()) seen.returnedAfterStop = double(stopped.elapsed()) / 1000;
  return seen;
}

// The seconds a note says its call has run ("... is still running (2 s)"), -1 without a count.
int noteSeconds(const QString& note) {
  const qsizetype open = note.lastIndexOf(QLatin1Char('('));
  bool ok = false;
  const int n = open < 0 ? -1 : note.mid(open + 1).section(QLatin1Char(' '), 0, 0).toInt(&ok);
  return ok ? n : -1;
}

bool noteVisible() {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (qobject_cast<LongCallNote*>(top) && top->isVisible()) return true;
  return false;
}

// A user function asleep inside a C call: its note shows once the call has run its delay (within
// 3 s) while the window goes on, Stop returns within a second with the run failed as stopped, and
// the page works on. A run started meanwhile is refused. On the Fit page and on the FFT page's
// formula background alike. The bounds have room for a busy machine: several times their targets.
TEST_F(FitRun, ASleepingUserFunctionIsStoppedFromItsNoteOnBothPages) {
  useFunctionFile("sleepy.py", "import time\ndef sleeper(x, p):\n    time.sleep(10**6)\n    return x\n"
                  "def ramp(x, p):\n    return p[0]*x\n");
  fftWindow* fft = formulaBackground();
  mode(fw->fitcb);
  const struct {
    const char* page;
    QAbstractButton* button;
  } pages[] = {{"Fit", fw->fitSubmitBtn}, {"FFT", fft->fftSubmitBtn}};
  for (const auto& c : pages) {
    SCOPED_TRACE(c.page);
    setTerms({"p[0]*x", "pyF.sleeper(x,p)"});
    QString nested;
    const StopSeen seen = stopWhenTheNoteShows("pyF.sleeper", [&] { c.button->click(); }, [&] {
      c.button->click();
      nested = status();
    });
    EXPECT_EQ(nested, QString(c.page) + " failed: pyF.sleeper is still running: run again once it has ended or is stopped");
    EXPECT_TRUE(seen.note.startsWith("pyF.sleeper is still running (")) << seen.note.toStdString();
    EXPECT_GE(noteSeconds(seen.note), int(PyHost::instance().longCallDelay())) << seen.note.toStdString();
    EXPECT_LT(seen.shownAfter, kvtest::kBusyMachineRoom * 3);
    EXPECT_GE(seen.returnedAfterStop, 0);
    EXPECT_LT(seen.returnedAfterStop, kvtest::kBusyMachineRoom * 1);
    EXPECT_GT(seen.ticks, 10);
    EXPECT_EQ(status(), QString(c.page) + " failed: pyF.sleeper was stopped by the user");
    EXPECT_TRUE(logText().contains("sleepy.py\", line 3, in sleeper")) << logText().toStdString();
    EXPECT_FALSE(noteVisible());
  }

  // The next runs work, user functions included, and take down the notes of the stopped runs: the
  // bar reads again what it did before them.
  setTerms({"p[0]*exp(-x/p[1])", "p[2]", "pyF.ramp(x,p)*0"});
  mode(fw->fitcb);
  run();
  ASSERT_EQ(ws->fit().popt.size(), 3u);
  EXPECT_NEAR(ws->fit().popt[1], 2, 1e-6);
  fft->fftSubmitBtn->click();
  EXPECT_EQ(status().toStdString(), "Success!");
  EXPECT_EQ(ws->fft().fftResult.background.size(), ws->fft().xdata.size());
  EXPECT_TRUE(std::isfinite(ws->fft().fftResult.background[0]));
}

// The FFT page's formula background with "fit" ticked: Stop on the note while the Fit page's run
// waits for a user function ends the whole FFT run as stopped, with no fit made yet and after an
// earlier fit alike. Nothing of it goes on: the figures and the table stay as they were, and the
// user's file is neither run nor called again.
TEST_F(FitRun, StopDuringTheFitOfAnFftBackgroundEndsTheFftRun) {
  const QString runs = functionDir.filePath("runs");
  const QByteArray source = "import time\n"
                            "open(r'" + runs.toUtf8() + "', 'a').write('file ')\n"
                            "def sleeper(x, p):\n"
                            "    open(r'" + runs.toUtf8() + "', 'a').write('call ')\n"
                            "    time.sleep(10**6)\n"
                            "    return x\n";
  useFunctionFile("sleepy.py", source.constData());
  const double delay = PyHost::instance().longCallDelay();
  const auto restored = qScopeGuard([&] { PyHost::instance().setLongCallDelay(delay); });
  PyHost::instance().setLongCallDelay(0.3);
  pw->show();
  ws->fftTaker->trigger();
  fftWindow* fft = ws->fftPageWindow();
  ASSERT_TRUE(kvtest::waitUntil([&] { return fft->fitFun->isVisible(); }));
  fft->xdatabox->setCurrentText("xleft");
  if (fft->dcSmoothRemcb->isChecked()) QTest::mouseClick(fft->dcSmoothRemcb, Qt::LeftButton);
  if (!fft->dcFunRemcb->isChecked()) QTest::mouseClick(fft->dcFunRemcb, Qt::LeftButton);
  if (!fft->fitFun->isChecked()) QTest::mouseClick(fft->fitFun, Qt::LeftButton);
  ASSERT_TRUE(fft->dcFunRemcb->isChecked() && fft->fitFun->isChecked());
  mode(fw->fitcb);
  const QString table = QDir(userFolder()).filePath("Data/dataFFT.csv");
  const auto background = [&]() -> std::vector<double> {
    for (const Line* l : fft->axMain->lines())
      if (l->label() == "Background") return l->ydata();
    return {};
  };

  for (const bool fittedBefore : {false, true}) {
    SCOPED_TRACE(fittedBefore ? "after a fit" : "no fit made");
    if (fittedBefore) {
      setTerms({"p[0]*exp(-x/p[1])", "p[2]"});
      QTest::mouseClick(fft->fftSubmitBtn, Qt::LeftButton);
      ASSERT_EQ(ws->fit().popt.size(), 3u);
      ASSERT_FALSE(background().empty()) << status().toStdString();
    } else {
      ASSERT_TRUE(ws->fit().popt.empty());
    }
    const std::vector<double> fitBefore = ws->fit().popt, drawnBefore = background();
    QFile::remove(table);
    QFile::remove(runs);
    setTerms({"p[0]*x", "pyF.sleeper(x,p)"});
    const StopSeen seen =
        stopWhenTheNoteShows("pyF.sleeper", [&] { QTest::mouseClick(fft->fftSubmitBtn, Qt::LeftButton); });
    ASSERT_GE(seen.returnedAfterStop, 0) << "the note never showed";
    EXPECT_EQ(status().toStdString(), "FFT failed: pyF.sleeper was stopped by the user");
    QFile ran(runs);
    EXPECT_EQ(ran.open(QIODevice::ReadOnly) ? ran.readAll().toStdString() : "", "file call ");
    EXPECT_FALSE(QFile::exists(table));
    EXPECT_EQ(background(), drawnBefore);
    EXPECT_EQ(ws->fit().popt, fitBefore);
    EXPECT_FALSE(noteVisible());
  }
}

// A Try step by the arrow key whose user function is stopped from its note says so in red; the
// next step, which works, leaves the bar showing what it did before, the plot's "Success!", as
// every step of a built-in formula does, where it used to leave the bar empty.
TEST_F(FitRun, ATryStepAfterAStoppedOneLeavesTheStatusBarAsItWas) {
  useFunctionFile("halt.py", "import time\n"
                             "def halt(x, p):\n"
                             "    if p[0] > 25.01:\n"
                             "        time.sleep(10**6)\n"
                             "    return p[0]*x\n");
  const double delay = PyHost::instance().longCallDelay();
  PyHost::instance().setLongCallDelay(0.2);
  const auto restore = qScopeGuard([delay] { PyHost::instance().setLongCallDelay(delay); });
  for (const char* formula : {"p[0]*x", "pyF.halt(x,p)"}) {
    SCOPED_TRACE(formula);
    plot();
    setTerms({formula});
    fw->parsValue->setText("1");
    ws->addremparam();
    QSlider* slider = ws->fit().psliders[0]->pslider;
    ASSERT_EQ(slider->value(), 1000);  // 25.00
    mode(fw->trycb);
    run();
    ASSERT_EQ(status().toStdString(), "Success!");
    if (QString::fromLatin1(formula).startsWith("pyF.")) {
      stopWhenTheNoteShows("pyF.halt", [&] { QTest::keyClick(slider, Qt::Key_Up); });
      EXPECT_EQ(status().toStdString(), "pyF.halt was stopped by the user");
      EXPECT_TRUE(pw->statusBar()->styleSheet().contains("color:red"));
    } else {
      QTest::keyClick(slider, Qt::Key_Up);
    }
    QTest::keyClick(slider, Qt::Key_Down);
    EXPECT_NEAR(ws->fit().linetry->ydata()[4], 25 * ws->fit().x_try[4], 1e-12);
    EXPECT_EQ(status().toStdString(), "Success!");
    EXPECT_TRUE(pw->statusBar()->styleSheet().contains("color:green"));
  }
}

// A user function inside a long C loop that holds the interpreter cannot be stopped: a second after
// Stop the run is given up with a note saying so, File > Save works during the call and after it,
// user functions are refused until the loop ends, and then work again.
TEST_F(FitRun, AUserFunctionThatCannotBeStoppedLeavesTheWindowWorking) {
  useFunctionFile("busy.py", "import ctypes\nlib = ctypes.PyDLL(r'" KVTEST_GIL_SPIN "')\n"
                  "lib.spin_seconds.argtypes = [ctypes.c_double]\nlib.spin_seconds.restype = ctypes.c_double\n"
                  "def spin(x, p):\n    lib.spin_seconds(4.0)\n    return x\n"
                  "def ramp(x, p):\n    return p[0]*x\n");
  const double delay = PyHost::instance().longCallDelay();
  PyHost::instance().setLongCallDelay(0.6);
  const QString project = functionDir.filePath("saved.npz");
  pw->curProjLoc = project;
  QString savedDuring;
  setTerms({"p[0]*x", "pyF.spin(x,p)"});
  mode(fw->fitcb);
  const StopSeen seen = stopWhenTheNoteShows("pyF.spin", [&] { run(); }, [&] {
    pw->saveAction->trigger();
    savedDuring = status();
  });
  PyHost::instance().setLongCallDelay(delay);
  EXPECT_EQ(savedDuring, "Project successfully saved!");
  EXPECT_TRUE(seen.note.startsWith("pyF.spin is still running (")) << seen.note.toStdString();
  EXPECT_GE(seen.returnedAfterStop, 0);
  EXPECT_LT(seen.returnedAfterStop, kvtest::kBusyMachineRoom * 1.2);
  EXPECT_EQ(status(), "Fit failed: pyF.spin could not be stopped: it runs on, and user functions are refused until it ends");
  EXPECT_FALSE(noteVisible());
  EXPECT_TRUE(PyHost::instance().busy());

  ASSERT_TRUE(QFile::remove(project));
  pw->saveAction->trigger();
  EXPECT_EQ(status(), "Project successfully saved!");
  EXPECT_TRUE(QFile::exists(project));

  setTerms({"p[0]*x", "pyF.ramp(x,p)"});
  run();
  EXPECT_EQ(status(), "Fit failed: The user function file busy.py cannot run: pyF.spin could not be stopped and still "
                      "runs; user functions run again once it ends");

  EXPECT_TRUE(kvtest::waitUntil([] { return !PyHost::instance().busy(); }, 60000));
  setTerms({"p[0]*exp(-x/p[1])", "p[2]", "pyF.ramp(x,p)*0"});
  run();
  EXPECT_EQ(status().toStdString(), "");
  ASSERT_EQ(ws->fit().popt.size(), 3u);
  EXPECT_NEAR(ws->fit().popt[1], 2, 1e-6);
}

// The project window destroyed while its fit waits for a user function (the window processes
// events meanwhile): the wait ends at once, the run touches nothing of the gone window, and the
// call is stopped, so user functions run again.
TEST_F(FitRun, AWindowDestroyedWhileItsRunWaitsEndsTheWait) {
  useFunctionFile("sleepy.py", "import time\ndef sleeper(x, p):\n    time.sleep(10**6)\n    return x\n");
  setTerms({"p[0]*x", "pyF.sleeper(x,p)"});
  mode(fw->fitcb);
  QElapsedTimer sinceDestroyed;
  QTimer watch;
  watch.setInterval(10);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (sinceDestroyed.isValid() || PyHost::instance().waitedFor() != "pyF.sleeper") return;
    pw.reset();
    ws = nullptr;
    fw = nullptr;
    sinceDestroyed.start();
  });
  watch.start();
  {
    kvtest::HangGuard guard(std::chrono::seconds(60), "a run whose window was destroyed");
    run();
  }
  ASSERT_TRUE(sinceDestroyed.isValid());
  // Room for a busy machine: the wait ends at once, not after the call's sleep.
  EXPECT_LT(double(sinceDestroyed.elapsed()) / 1000, kvtest::kBusyMachineRoom * 1);
  // Stopped at once, the call may end before the wait has given it up.
  EXPECT_TRUE(logText().contains("pyF.sleeper was given up: its window was closed") ||
              logText().contains("pyF.sleeper was stopped by the user"))
      << logText().toStdString();
  EXPECT_TRUE(kvtest::waitUntil([] { return !PyHost::instance().busy(); }, 5000));
}

// The note of a run, while it shows.
LongCallNote* shownNote() {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* note = qobject_cast<LongCallNote*>(top); note && note->isVisible()) return note;
  return nullptr;
}

const InputHold& inputHold() { return longCallNote()->hold(); }

// The windows show that the program is busy.
bool busyCursor() {
  const QCursor* c = QGuiApplication::overrideCursor();
  return c && c->shape() == Qt::WaitCursor;
}

// Until what was held during a run has reached its windows.
bool heldInputDelivered() {
  return kvtest::waitUntil([] { return PyHost::instance().waitedFor().empty() && inputHold().waiting() == 0; });
}

// The lines a user function wrote into its tally: one a call.
qsizetype tally(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll().size() : 0;
}

// Keys typed at the window, as the window system hands them over: the first at once, each next
// one gapMs later, whatever the program does meanwhile. Returns once all have been typed.
void typeSpaced(QWidget* inWindow, const QList<QKeyCombination>& keys, int gapMs) {
  QWindow* window = inWindow->window()->windowHandle();
  ASSERT_NE(window, nullptr);
  qsizetype next = 1;
  QTimer timer;
  timer.setInterval(gapMs);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (next < keys.size()) QTest::keyClick(window, keys[next].key(), keys[next].keyboardModifiers());
    if (++next >= keys.size()) timer.stop();
  });
  if (keys.size() > 1) timer.start();
  kvtest::HangGuard guard(std::chrono::seconds(60), "keys typed while runs wait for a user function");
  QTest::keyClick(window, keys[0].key(), keys[0].keyboardModifiers());
  ASSERT_TRUE(kvtest::waitUntil([&] { return next >= keys.size(); }));
}

// The keys of a number's digits.
QList<QKeyCombination> keysOf(const QString& digits) {
  QList<QKeyCombination> out;
  for (QChar c : digits) out << QKeyCombination(Qt::Key(Qt::Key_0 + (c.unicode() - '0')));
  return out;
}

// A fit of many calls, none of which runs long: its note shows once the run has spent the delay
// in them and stays between the calls, the windows show the busy cursor from the first wait, and
// Stop ends the run with no further call. Calls longer than a quick wait, and calls shorter.
TEST_F(FitRun, ARunOfManyShortCallsIsSeenAndStoppedWhole) {
  const QString gate = functionDir.filePath("gate"), calls = functionDir.filePath("calls");
  const struct {
    double call, delay;
  } cases[] = {{0.4, 1.0}, {0.005, 0.05}};
  const double delay = PyHost::instance().longCallDelay();
  const auto restored = qScopeGuard([&] { PyHost::instance().setLongCallDelay(delay); });
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE("calls of " + std::to_string(c.call) + " s, delay " + std::to_string(c.delay) + " s");
    QFile::remove(gate);
    QFile::remove(calls);
    const QByteArray source = "import os, time, numpy as np\n"
                              "def nap(x, p):\n"
                              "    open(r'" + calls.toUtf8() + "', 'a').write('.')\n"
                              "    if not os.path.exists(r'" + gate.toUtf8() + "'):\n"
                              "        time.sleep(" + QByteArray::number(c.call) + ")\n"
                              "    return p[0]*np.exp(-x/p[1]) + p[2]\n";
    useFunctionFile(QString("short%1.py").arg(n++), source.constData());
    PyHost::instance().setLongCallDelay(c.delay);
    setTerms({"pyF.nap(x,p)"});
    setSliders({{9, 0, 10}, {9, 0.1, 10}, {-4, -5, 5}});
    mode(fw->fitcb);
    struct {
      double shownAfter = -1;
      bool busy = false;
      int goneBetweenCalls = 0;
      qsizetype callsAtShown = -1, callsAtStop = -1;
    } seen;
    QElapsedTimer sinceWait, sinceStop;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (!sinceWait.isValid()) {
        if (PyHost::instance().waitedFor() != "pyF.nap" && !shownNote()) return;
        sinceWait.start();
        seen.busy = busyCursor();
      }
      if (sinceStop.isValid()) return;
      LongCallNote* note = shownNote();
      if (seen.shownAfter < 0) {
        if (note) {
          seen.shownAfter = double(sinceWait.elapsed()) / 1000;
          seen.callsAtShown = tally(calls);
        } else if (sinceWait.elapsed() > 10000) {
          // Never seen: the run is let end.
          kvtest::writeFile(gate, "");
        }
        return;
      }
      if (!note) {
        ++seen.goneBetweenCalls;
        return;
      }
      // Up over several calls, then stopped.
      if (tally(calls) < seen.callsAtShown + 3) return;
      seen.callsAtStop = tally(calls);
      sinceStop.start();
      QTest::mouseClick(note->stopButton, Qt::LeftButton);
    });
    watch.start();
    {
      kvtest::HangGuard guard(std::chrono::seconds(120), "a fit of many short user function calls");
      run();
    }
    watch.stop();
    ASSERT_GE(seen.shownAfter, 0) << "the note never showed; calls made: " << tally(calls);
    // The delay and a few calls' room for a busy machine.
    EXPECT_LT(seen.shownAfter, c.delay + kvtest::kBusyMachineRoom * std::max(2 * c.call, 0.2));
    EXPECT_TRUE(seen.busy);
    EXPECT_EQ(seen.goneBetweenCalls, 0);
    ASSERT_TRUE(sinceStop.isValid()) << "calls made: " << tally(calls);
    EXPECT_LT(double(sinceStop.elapsed()) / 1000, kvtest::kBusyMachineRoom * 1);
    EXPECT_EQ(tally(calls), seen.callsAtStop);
    // Each evaluation runs the file before its call: Stop names whichever of the two it met.
    const QString file = QString("short%1.py").arg(n - 1);
    const QString said = status();
    EXPECT_TRUE(said == "Fit failed: pyF.nap was stopped by the user" ||
                said == "Fit failed: " + file + " was stopped by the user")
        << said.toStdString();
    EXPECT_FALSE(shownNote());
    EXPECT_FALSE(busyCursor());
  }
}

// Keys typed while the run of an earlier key waits for a user function reach their field once
// that run has ended, in order: the field reads what was typed and the last run is made with it.
// The smoothing window of the FFT page (its background the fit formula), and a slider of the Fit
// page in Try mode.
TEST_F(FitRun, KeysTypedWhileTheirOwnRunWaitsAreDelivered) {
  const QString calls = functionDir.filePath("calls");
  const QByteArray source = "import time\n"
                            "def slow(x, p):\n"
                            "    open(r'" + calls.toUtf8() + "', 'a').write('.')\n"
                            "    time.sleep(0.3)\n"
                            "    return p[0]*x + p[1]\n";
  useFunctionFile("slow.py", source.constData());
  setTerms({"pyF.slow(x,p)"});
  setSliders({{1, 0, 10}, {0, -5, 5}});
  pw->show();
  pw->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(pw.get()));
  fftWindow* fft = formulaBackground();
  ws->fftTaker->trigger();
  ASSERT_TRUE(kvtest::waitUntil([&] { return fft->smWindow->isVisible(); }));

  // Each value a run: the last one made with all that was typed.
  for (const char* typed : {"25", "137"}) {
    SCOPED_TRACE(typed);
    fft->smWindow->setFocus();
    fft->smWindow->selectAll();
    const qsizetype before = tally(calls);
    typeSpaced(fft->smWindow, keysOf(QLatin1String(typed)), 150);
    ASSERT_TRUE(heldInputDelivered());
    EXPECT_EQ(fft->smWindow->text().toStdString(), typed);
    EXPECT_EQ(tally(calls), before + qsizetype(std::strlen(typed)));
  }

  // Two Down keys at a slider in Try mode move it two steps, each step a run of the term.
  ws->fitter->trigger();
  mode(fw->trycb);
  run();
  ASSERT_FALSE(status().contains("failed")) << status().toStdString();
  QSlider* slider = ws->fit().psliders[1]->pslider;
  ASSERT_TRUE(kvtest::waitUntil([&] { return slider->isVisible(); }));
  slider->setFocus();
  const int from = slider->value();
  typeSpaced(slider, {QKeyCombination(Qt::Key_Down), QKeyCombination(Qt::Key_Down)}, 200);
  ASSERT_TRUE(heldInputDelivered());
  EXPECT_EQ(slider->value(), from - 2 * slider->singleStep());
  ASSERT_EQ(ws->fit().ptry.size(), 2u);
  EXPECT_DOUBLE_EQ(ws->fit().ptry[1], *pyFloat(ws->fit().psliders[1]->slval->text()));
}

// A function that blocks the stop signal on the interpreter's thread leaves later calls stoppable.
TEST_F(FitRun, AfterAFunctionThatBlockedSignalsStopStillStopsACall) {
  useFunctionFile("masks.py", "import signal, time\n"
                  "def blocker(x, p):\n"
                  "    signal.pthread_sigmask(signal.SIG_BLOCK, signal.valid_signals())\n"
                  "    return p[0]*x\n"
                  "def sleeper(x, p):\n    time.sleep(30)\n    return x\n");
  setTerms({"pyF.blocker(x,p)"});
  setSliders({{1, 0, 10}});
  mode(fw->trycb);
  run();
  ASSERT_FALSE(status().contains("failed")) << status().toStdString();
  setTerms({"p[0]*x", "pyF.sleeper(x,p)"});
  mode(fw->fitcb);
  const StopSeen seen = stopWhenTheNoteShows("pyF.sleeper", [&] { run(); });
  ASSERT_GE(seen.returnedAfterStop, 0);
  EXPECT_LT(seen.returnedAfterStop, kvtest::kBusyMachineRoom * 1);
  EXPECT_EQ(status().toStdString(), "Fit failed: pyF.sleeper was stopped by the user");
  EXPECT_FALSE(PyHost::instance().busy());
}

// Stop pressed in the last 0.8 s of a call that cannot be stopped (it catches the interrupt and
// goes on): the call returns on its own, and the run ends there, stopped, with no further call.
TEST_F(FitRun, AStopLateInACallThatCannotBeStoppedEndsTheRun) {
  const QString calls = functionDir.filePath("calls");
  const QByteArray source = "import os, time\n"
                            "def stubborn(x, p):\n"
                            "    first = not os.path.exists(r'" + calls.toUtf8() + "')\n"
                            "    open(r'" + calls.toUtf8() + "', 'a').write('.')\n"
                            "    end = time.monotonic() + (1.0 if first else 0)\n"
                            "    while time.monotonic() < end:\n"
                            "        try:\n"
                            "            time.sleep(0.02)\n"
                            "        except KeyboardInterrupt:\n"
                            "            pass\n"
                            "    return p[0]*x + p[1]\n";
  useFunctionFile("stubborn.py", source.constData());
  const double delay = PyHost::instance().longCallDelay();
  PyHost::instance().setLongCallDelay(0.3);
  setTerms({"pyF.stubborn(x,p)"});
  setSliders({{1, 0, 10}, {0, -5, 5}});
  mode(fw->fitcb);
  const std::vector<double> fitBefore = ws->fit().popt;
  const StopSeen seen = stopWhenTheNoteShows("pyF.stubborn", [&] { run(); });
  PyHost::instance().setLongCallDelay(delay);
  ASSERT_GE(seen.returnedAfterStop, 0);
  EXPECT_LT(seen.returnedAfterStop, kvtest::kBusyMachineRoom * 1);
  EXPECT_EQ(status().toStdString(), "Fit failed: pyF.stubborn was stopped by the user");
  EXPECT_EQ(tally(calls), 1);
  EXPECT_EQ(ws->fit().popt, fitBefore);
  EXPECT_FALSE(PyHost::instance().busy());
}

// While a run waits for a user function, the windows take no input but the note's: clicks on
// Dark style, Refine labels, Set sliders, Run, Load and Plot, and the keys of New Tab, Reset and
// closing the tab, all made during the wait, change nothing the run reads or draws into: the run
// ends drawn as it was asked. Then they reach their widgets, in order, and act on what the run
// left, as the same input made afterwards would.
void FitRun::inputMadeWhileARunWaitsIsDeliveredWhenItEnds(QCheckBox* runMode, bool onTheFftPage) {
  const QString gate = functionDir.filePath("gate");
  const QByteArray source = "import os, time\n"
                            "def slow(x, p):\n"
                            "    while not os.path.exists(r'" + gate.toUtf8() + "'):\n"
                            "        time.sleep(0.01)\n"
                            "    return p[0]*x + p[1]\n";
  useFunctionFile("slow.py", source.constData());
  ws->refinecb->setChecked(true);
  pw->show();
  pw->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(pw.get()));
  fftWindow* fft = formulaBackground();
  const int tabs = pw->tbw->count();
  setTerms({"pyF.slow(x,p)"});
  setSliders({{1, 0, 10}, {0, -5, 5}});
  mode(runMode);
  pw->statusBar()->clearMessage();

  // What a user does meanwhile: every press and key reaches its widget as a real event.
  const auto meddle = [&] {
    QTest::mouseClick(ws->darkCheck, Qt::LeftButton);
    QTest::mouseClick(ws->refinecb, Qt::LeftButton);
    fw->parsValue->setFocus();
    QTest::keyClick(fw->parsValue, Qt::Key_Backspace);
    QTest::keyClicks(fw->parsValue, "1");
    QTest::mouseClick(fw->addSliders, Qt::LeftButton);
    QTest::mouseClick(fw->fitSubmitBtn, Qt::LeftButton);
    QTest::mouseClick(fft->fftSubmitBtn, Qt::LeftButton);
    QTest::mouseClick(ws->refreshButton, Qt::LeftButton);
    QTest::mouseClick(ws->submitButton, Qt::LeftButton);
    for (const char* keys : {"Ctrl+T", "Ctrl+R", "Ctrl+W"}) {
      const QKeyCombination k = QKeySequence(QLatin1String(keys))[0];
      QTest::keyClick(pw.get(), k.key(), k.keyboardModifiers());
    }
  };
  bool meddled = false, busy = false;
  QTimer watch;
  watch.setInterval(10);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (meddled || PyHost::instance().waitedFor() != "pyF.slow") return;
    meddled = true;
    busy = busyCursor();
    meddle();
    kvtest::writeFile(gate, "");
  });
  watch.start();
  {
    kvtest::HangGuard guard(std::chrono::seconds(60), "a run whose user function waits for its gate");
    (onTheFftPage ? static_cast<QAbstractButton*>(fft->fftSubmitBtn) : fw->fitSubmitBtn)->click();
  }
  watch.stop();
  ASSERT_TRUE(meddled);
  EXPECT_TRUE(busy);
  // The run as it was asked: nothing of the input has acted yet.
  EXPECT_FALSE(ws->darkCheck->isChecked());
  EXPECT_TRUE(ws->refinecb->isChecked());
  EXPECT_EQ(fw->parsValue->text().toStdString(), "2");
  EXPECT_EQ(ws->fit().psliders.size(), 2);
  EXPECT_EQ(pw->tbw->count(), tabs);
  EXPECT_EQ(status().toStdString(), "");
  Axes* slice = ws->figures().axdyn;
  if (!onTheFftPage) {
    EXPECT_EQ(fw->axFit->xlabel().toStdString(), slice->xlabel().toStdString());
    EXPECT_FALSE(fw->axFit->lines().empty());
  } else {
    EXPECT_EQ(ws->fft().fftResult.background.size(), ws->fft().xdata.size());
    EXPECT_EQ(fft->axMain->xlabel().toStdString(), slice->xlabel().toStdString());
  }
  EXPECT_GT(inputHold().waiting(), 0);

  // Then all of it, at once: New Tab makes a tab, and Reset and closing the tab act on the new one,
  // which goes again.
  const auto counts = inputHold().counts();
  ASSERT_TRUE(heldInputDelivered());
  EXPECT_GT(inputHold().counts().delivered, counts.delivered);
  EXPECT_EQ(inputHold().counts().gone, counts.gone);
  EXPECT_EQ(inputHold().counts().blocked, counts.blocked);
  EXPECT_TRUE(ws->darkCheck->isChecked());
  EXPECT_FALSE(ws->refinecb->isChecked());
  EXPECT_EQ(fw->parsValue->text().toStdString(), "1");
  EXPECT_EQ(ws->fit().psliders.size(), 1);
  EXPECT_EQ(pw->tbw->count(), tabs);
  EXPECT_FALSE(busyCursor());
}

TEST_F(FitRun, InputMadeWhileAFitWaitsIsDeliveredWhenItEnds) { inputMadeWhileARunWaitsIsDeliveredWhenItEnds(fw->fitcb, false); }
TEST_F(FitRun, InputMadeWhileATryWaitsIsDeliveredWhenItEnds) { inputMadeWhileARunWaitsIsDeliveredWhenItEnds(fw->trycb, false); }
TEST_F(FitRun, InputMadeWhileASimulationWaitsIsDeliveredWhenItEnds) {
  inputMadeWhileARunWaitsIsDeliveredWhenItEnds(fw->simulatecb, false);
}
TEST_F(FitRun, InputMadeWhileAnFftWaitsIsDeliveredWhenItEnds) { inputMadeWhileARunWaitsIsDeliveredWhenItEnds(fw->fitcb, true); }

// Twenty fitted values and errors, each shown whole in its own cell of the page.
TEST_F(FitRun, TwentyFittedValuesAndErrorsAreReadable) {
  QString unused;
  for (int i = 3; i < 20; ++i) unused += QStringLiteral("+0*p[%1]").arg(i);
  setTerms({"p[0]*exp(-x/p[1])", "p[2]" + unused});
  std::vector<FitParameter> ps = {{1, 0, 10}, {1, 0.1, 10}, {0, -5, 5}};
  for (int i = 3; i < 20; ++i) ps.push_back({-1234.5678 * i, -1e5, 1e5});
  setSliders(ps);
  mode(fw->fitcb);
  fw->resize(1280, 800);
  fw->show();
  run();
  QApplication::processEvents();
  QTableWidget* table = fw->fitResults;
  ASSERT_EQ(table->rowCount(), 20);
  EXPECT_TRUE(table->isVisible());
  EXPECT_EQ(table->item(1, 0)->text(), "2");
  EXPECT_EQ(table->item(19, 1)->text(), "inf");  // unused: undetermined
  EXPECT_EQ(table->verticalHeaderItem(19)->text(), "p[19]");
  const QFontMetrics metrics(table->font());
  for (int r = 0; r < 20; ++r)
    for (int c = 0; c < 2; ++c) {
      const QTableWidgetItem* item = table->item(r, c);
      ASSERT_NE(item, nullptr);
      const QRect cell = table->visualItemRect(item);
      EXPECT_TRUE(table->viewport()->rect().contains(cell)) << r << " " << c;
      EXPECT_LE(metrics.horizontalAdvance(item->text()) + 4, cell.width()) << item->text().toStdString();
    }

  // A later fit with fewer parameters shows only its own rows.
  table->item(1, 0)->setText("stale");
  setTerms({"p[0]*exp(-x/p[1])", "p[2]"});
  setSliders({{1, 0, 10}, {1, 0.1, 10}, {0, -5, 5}});
  run();
  ASSERT_EQ(table->rowCount(), 3);
  EXPECT_EQ(table->item(1, 0)->text(), "2");
  EXPECT_EQ(table->verticalHeaderItem(2)->text(), "p[2]");
  fw->hide();
}

TEST_F(FitRun, CompareGivesInfWhenTheFactorOverflows) {
  ws->fit().modelsList = {"A", "B"};
  ws->fit().modelAICs = {0, 5000};
  fw->modelsW->modelList1->addItems(ws->fit().modelsList);
  fw->modelsW->modelList2->addItems(ws->fit().modelsList);
  fw->modelsW->modelList2->setCurrentIndex(1);
  fw->modelsW->compareModels->click();
  EXPECT_EQ(fw->modelsW->comparisonResult->text(), "Model A is better than model B by the factor of inf");
}

}  // namespace
}  // namespace kv
