/*
 * Exercises the fit page of a workspace inside a project window, and the parameter slider class on
 * its own, with GoogleTest and QTest. The FitPage fixture builds a new project window for each
 * test and reaches the page through the tab's workspace. Its helpers type a term or a slider count
 * into a field and click the matching button, then read back the term rows, the last text on the
 * equation figure and the size of the exception log. Many tests detect a failure only by that log
 * having grown, and detect a red note by the status bar's style sheet. Because home is declared
 * before pw, the project window is destroyed before the fresh home is.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSlider>
#include <QStatusBar>
#include <QTest>

#include "analysis/widgets/fft_window.h"
#include "app/project_window.h"
#include "app/tab_window.h"
#include "analysis/widgets/fit_window.h"
#include "analysis/widgets/param_slider.h"
#include "common/exception_log.h"
#include "common/number_text.h"
#include "plotting/figure/figure.h"
#include "plotting/widgets/map_slices_frame.h"
#include "plotting/widgets/navigation_toolbar_new.h"
#include "tests/support/fresh_home.h"
#include "tests/support/gui_helpers.h"
#include "tests/support/wiring_rows.h"
#include "analysis/widgets/fit_area.h"
#include "workspace/core_window.h"

namespace kv {
namespace {

class FitPage : public ::testing::Test {
 public:
  // A fatal ASSERT here ends SetUp early, and GoogleTest then skips the test body, so no test runs
  // with a null ws or page.
  void SetUp() override {
    // In a project window, so that the status notes have a status bar to go to.
    pw = std::make_unique<projectWindow>(qApp, nullptr, QStringLiteral("Project"));
    ws = pw->tbw->wdg;
    ASSERT_NE(ws, nullptr);
    page = ws->fitw;
    ASSERT_NE(page, nullptr);
  }

  // Reads the term rows from top to bottom, the same order in which the page joins them into the
  // formula.
  QStringList rows() const {
    QStringList out;
    for (int i = 0; i < page->fList->count(); ++i) out << page->fList->item(i)->text();
    return out;
  }
  // With nothing selected in fList, the page puts the new term at the top. With rows selected, it
  // puts a copy after each one, as AddingCopiesTheTermAfterEverySelectedRow shows.
  void addTerm(const QString& term) {
    page->fValueEdit->setText(term);
    page->faddButton->click();
  }
  // The page parses the count itself. "2.9" gives two sliders, and text that is not a number or
  // lies above 50 leaves the sliders as they were.
  void setSliderCount(const QString& n) {
    page->parsValue->setText(n);
    page->addSliders->click();
  }
  // The text drawn on the equation figure.
  QString equationShown() const {
    // Only the last text item counts as the shown equation. An empty figure gives an empty string.
    const auto texts = page->axFun->texts();
    return texts.empty() ? QString() : texts.back()->text();
  }
  // Failure checks compare this size before and after a step. Only growth matters, never the
  // content.
  static qint64 logSize() { return QFile(exceptionLogPath()).size(); }

  kvtest::FreshHome home;
  std::unique_ptr<projectWindow> pw;
  coreWindow* ws = nullptr;
  fitWindow* page = nullptr;
};

TEST_F(FitPage, BuildsItsFiguresToolbarsAndButtons) {
  ASSERT_NE(page->fitfigcanvas, nullptr);
  EXPECT_EQ(page->mFit, page->fitfigcanvas);
  EXPECT_EQ(page->axFit, page->fitfigcanvas->axes);
  int row, col, rowSpan, colSpan;
  page->layoutFit->getItemPosition(page->layoutFit->indexOf(page->fitfigcanvas), &row, &col, &rowSpan, &colSpan);
  // The fit canvas is in row 1 across all four columns, below the row of buttons.
  EXPECT_EQ(std::vector<int>({row, col, rowSpan, colSpan}), std::vector<int>({1, 0, 1, 4}));
  page->layoutFun->getItemPosition(page->layoutFun->indexOf(page->eqcanvas), &row, &col, &rowSpan, &colSpan);
  EXPECT_EQ(std::vector<int>({row, col, rowSpan, colSpan}), std::vector<int>({1, 0, 1, 2}));

  // The equation figure never grows past 5% of the screen's height, however tall the page: 40 of
  // the offscreen screen's 800 pixels.
  ASSERT_EQ(qApp->primaryScreen()->geometry().height(), 800);
  EXPECT_EQ(page->eqcanvas->maximumHeight(), 40);
  // The page is made far taller than the screen so that the cap is checked after a real layout,
  // not only as a stored maximum.
  page->resize(1200, 4000);
  page->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(page));
  // Layout requests are posted events, so they are flushed here to give the canvas its laid-out
  // height before it is read.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  EXPECT_LE(page->eqcanvas->height(), 40);
  EXPECT_FALSE(page->axFun->axisOn());

  // Each row gives a button's expected text, maximum size, layout and column. Every button is
  // expected in row 0 of its grid.
  struct Button {
    QPushButton* button;
    QString text;
    QSize max;
    QGridLayout* layout;
    int column;
  };
  const Button buttons[] = {{page->cpfitbtn, "C", {32, 32}, page->layoutFit, 1},
                            {page->reportShow, "R", {32, 32}, page->layoutFit, 2},
                            {page->residShow, "Rsd.", {90, 32}, page->layoutFit, 3},
                            {page->cpeqbtn, "C", {32, 32}, page->layoutFun, 1}};
  for (const Button& b : buttons) {
    EXPECT_EQ(b.button->text(), b.text);
    EXPECT_EQ(b.button->maximumSize(), b.max);
    b.layout->getItemPosition(b.layout->indexOf(b.button), &row, &col, &rowSpan, &colSpan);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(col, b.column);
  }
  EXPECT_EQ(page->cpfitbtn->toolTip(), "Press to Copy to Clipboard");
  EXPECT_EQ(page->residShow->toolTip(), "Press to show residuals of the fit");

  ASSERT_NE(page->fitToolbar, nullptr);
  // The fit toolbar is expected with both flags off.
  EXPECT_FALSE(page->fitToolbar->autoZoomRange);
  EXPECT_FALSE(page->fitToolbar->isGraph);
  ASSERT_NE(page->eqToolbar, nullptr);
  using B = NavigationToolbar::Button;
  EXPECT_NE(page->eqToolbar->action(B::Home), nullptr);
  EXPECT_NE(page->eqToolbar->action(B::Pan), nullptr);
  EXPECT_NE(page->eqToolbar->action(B::Save), nullptr);
  // The equation toolbar keeps home, pan and save but has no zoom action.
  EXPECT_EQ(page->eqToolbar->action(B::Zoom), nullptr);

  EXPECT_TRUE(page->optparams->isReadOnly());
  EXPECT_TRUE(page->optErrPars->isReadOnly());
  EXPECT_EQ(page->windowTitle(), "Fit the Data");
  EXPECT_EQ(page->loadDefShortcut->key(), QKeySequence("Ctrl+L"));
  EXPECT_EQ(page->saveDefShortcut->key(), QKeySequence("Ctrl+S"));
  // No sliders exist until a parameter count is applied.
  EXPECT_TRUE(ws->fit().psliders.isEmpty());
}

TEST_F(FitPage, DataBoxesOfBothPagesStayInStep) {
  // The same rule is checked on the fit page and the FFT page, with the boxes found by object
  // name. Picking a side in either box moves the other box to the same side. The four steps cover
  // left and right from both boxes.
  for (QWidget* w : {static_cast<QWidget*>(ws->fitw), static_cast<QWidget*>(ws->fftPageWindow())}) {
    auto* x = w->findChild<QComboBox*>("xdatabox");
    auto* y = w->findChild<QComboBox*>("ydatabox");
    x->setCurrentText("xleft");
    EXPECT_EQ(y->currentText(), "yleft");
    y->setCurrentText("yright");
    EXPECT_EQ(x->currentText(), "xright");
    y->setCurrentText("yleft");
    EXPECT_EQ(x->currentText(), "xleft");
    x->setCurrentText("xright");
    EXPECT_EQ(y->currentText(), "yright");
  }
}

TEST_F(FitPage, TermsBuildTheFormulaAndItsRendering) {
  // The second term goes to the top, so the rows read "p[1]" then "p[0]*x", and the formula joins
  // them with "+" in that order.
  addTerm("p[0]*x");
  addTerm("p[1]");
  EXPECT_EQ(rows(), QStringList({"p[1]", "p[0]*x"}));
  EXPECT_EQ(page->fValue->text(), "p[1]+p[0]*x");
  // The stored LaTeX has no dollar signs. The figure wraps it in $...$, and p[n] becomes a
  // subscript, with "\;" standing for the product.
  EXPECT_EQ(ws->fit().lat, R"(p_1 + p_0 \; x)");
  EXPECT_EQ(equationShown(), R"($p_1 + p_0 \; x$)");
  for (int i = 0; i < page->fList->count(); ++i) EXPECT_TRUE(page->fList->item(i)->flags() & Qt::ItemIsEditable);

  // Editing in place rewrites the formula and its rendering.
  page->fList->item(1)->setText("p[0]*x**2");
  EXPECT_EQ(page->fValue->text(), "p[1]+p[0]*x**2");
  EXPECT_EQ(ws->fit().lat, R"(p_1 + p_0 \; x^{2})");
  EXPECT_EQ(equationShown(), R"($p_1 + p_0 \; x^{2}$)");

  // A removal with nothing selected takes the top row and shows plain names.
  page->fremButton->click();
  EXPECT_EQ(rows(), QStringList({"p[0]*x**2"}));
  // With a single term left, the expected rendering uses "p0" rather than "p_0".
  EXPECT_EQ(ws->fit().lat, R"(p0 \; x^{2})");
  page->fremButton->click();
  EXPECT_TRUE(rows().isEmpty());
  EXPECT_EQ(page->fValue->text(), "");
  // An empty formula is stored as "NaN" and drawn as "$NaN$".
  EXPECT_EQ(ws->fit().lat, "NaN");
  EXPECT_EQ(equationShown(), "$NaN$");
}

// On the shown page, a term added by its button is typeset where it can be read: the equation
// figure opens with room for the whole line, not the strip's toolbar alone.
TEST_F(FitPage, TheEquationFigureShowsTheFormulaInView) {
  pw->show();
  // The fitter action opens the page. waitUntil polls until it is shown, because showing it can
  // take a turn of the event loop.
  ws->fitter->trigger();
  ASSERT_TRUE(kvtest::waitUntil([&] { return page->isVisible(); }));
  page->fValueEdit->setText("p[0]*x");
  // A real mouse click on the shown page goes through the same path a user takes.
  QTest::mouseClick(page->faddButton, Qt::LeftButton);
  ASSERT_EQ(equationShown(), R"($p_0 \; x$)");
  const auto texts = page->axFun->texts();
  // shown is the visible part of the figure's plot widget. line is the box of the typeset formula.
  // The test passes once the formula has a size and lies fully inside that visible part.
  const auto shown = [&] { return QRectF(page->eqcanvas->figure->plotWidget()->visibleRegion().boundingRect()); };
  const auto line = [&] { return texts.back()->boundingRect(); };
  EXPECT_TRUE(kvtest::waitUntil([&] { return !line().isEmpty() && shown().contains(line()); }))
      << "the equation figure shows " << shown().height() << " px; the formula is drawn at " << line().top() << ".."
      << line().bottom() << " px";
}

// A two-digit parameter index is lowered whole, and a signed factor keeps its parentheses.
TEST_F(FitPage, LongSubscriptsAndSignedFactorsAreTypeset) {
  const qint64 before = logSize();
  // The term "p[10]*x*-1" is expected as p_{10} with braces, and the -1 factor inside \left(
  // \right).
  addTerm("p[10]*x*-1");
  EXPECT_EQ(ws->fit().lat, R"(p_{10} \; x \; \left(- 1\right))");
  EXPECT_EQ(logSize(), before);  // typeset without a failure
}

TEST_F(FitPage, AddingCopiesTheTermAfterEverySelectedRow) {
  // Each term goes to the top, so adding c, b, a leaves the rows as a, b, c.
  for (const char* t : {"c", "b", "a"}) addTerm(t);
  ASSERT_EQ(rows(), QStringList({"a", "b", "c"}));
  // MultiSelection lets the second setSelected add to the selection instead of replacing it.
  page->fList->setSelectionMode(QAbstractItemView::MultiSelection);
  page->fList->item(0)->setSelected(true);
  page->fList->item(2)->setSelected(true);
  // Rows 0 ("a") and 2 ("c") are selected, so "x" is inserted after each: a, x, b, c, x.
  addTerm("x");
  EXPECT_EQ(rows(), QStringList({"a", "x", "b", "c", "x"}));
  EXPECT_EQ(page->fValue->text(), "a+x+b+c+x");

  page->fList->clearSelection();
  page->fList->item(1)->setSelected(true);
  page->fList->item(4)->setSelected(true);
  // Rows 1 and 4 are the two copies of "x". Removing with both selected takes both and leaves a,
  // b, c.
  page->fremButton->click();
  EXPECT_EQ(rows(), QStringList({"a", "b", "c"}));
}

TEST_F(FitPage, AFormulaWithoutLatexShowsItsTextAndAnUntypesetOneIsLogged) {
  // A term with no LaTeX form is kept as its own text in lat and on the figure.
  addTerm("pyF.elliot_ex(x,p)");
  EXPECT_EQ(ws->fit().lat, "pyF.elliot_ex(x,p)");
  EXPECT_EQ(equationShown(), "$pyF.elliot_ex(x,p)$");

  const qint64 before = logSize();
  addTerm("x^^2");  // no Python, and two superscripts cannot be typeset either
  // The new term still goes to the top, and lat falls back to the whole raw formula; the only sign
  // of the failure is the log growing.
  EXPECT_EQ(ws->fit().lat, "x^^2+pyF.elliot_ex(x,p)");
  EXPECT_GT(logSize(), before);
}

TEST_F(FitPage, SlidersFollowTheParameterCount) {
  // "2.9" gives 2 sliders. Each starts at 0..50 with value 25. Steps per unit are
  // trunc(1/(50*0.0005)) = 40, so the slider range is 0..2000 and its position is 25*40 = 1000.
  setSliderCount("2.9");
  ASSERT_EQ(ws->fit().psliders.size(), 2);
  EXPECT_EQ(page->sliderlayout->count(), 2);
  sliderObj* s0 = ws->fit().psliders[0];
  EXPECT_EQ(s0->objectName(), "slider0");
  EXPECT_EQ(ws->fit().psliders[1]->objectName(), "slider1");
  EXPECT_EQ(s0->label->text(), "p<sub>0");
  EXPECT_EQ(s0->slmax->text(), "50");
  EXPECT_EQ(s0->slval->text(), "25.00");
  EXPECT_EQ(s0->slmin->text(), "0");
  EXPECT_EQ(s0->pslider->minimum(), 0);
  EXPECT_EQ(s0->pslider->maximum(), 2000);
  EXPECT_EQ(s0->pslider->value(), 1000);
  // Applying a count resets ptry and psim to that many zeros.
  EXPECT_EQ(ws->fit().ptry, std::vector<double>(2, 0.0));
  EXPECT_EQ(ws->fit().psim, std::vector<double>(2, 0.0));

  // Editing finished on the count field does the same; removal keeps the first sliders as they are.
  page->parsValue->setText("5");
  // Emitting editingFinished by hand runs the same handler as the button.
  emit page->parsValue->editingFinished();
  ASSERT_EQ(ws->fit().psliders.size(), 5);
  ws->fit().psliders[2]->slval->setText("7");
  // setText does not emit editingFinished, so the handler is called directly. The value 7 is then
  // written back as "7.000".
  ws->fit().psliders[2]->slidernumchanged();
  // Going from 5 sliders to 3 removes the last two. The first three remain the same objects, as
  // the pointer check on s0 shows.
  setSliderCount("3");
  ASSERT_EQ(ws->fit().psliders.size(), 3);
  EXPECT_EQ(ws->fit().psliders[0], s0);
  EXPECT_EQ(ws->fit().psliders[2]->slval->text(), "7.000");
  // The fields the tab state record walks are those of the remaining sliders, at once.
  const QStringList expected = {"50", "25.00", "0", "50", "25.00", "0", "50", "7.000", "0"};
  QStringList fields;
  // Each slider contributes its max, value and min fields in that order, and only the three
  // remaining sliders appear.
  for (QLineEdit* e : page->slidersframe->findChildren<QLineEdit*>()) fields << e->text();
  EXPECT_EQ(fields, expected);
  EXPECT_EQ(ws->fit().ptry.size(), 3u);

  // A count that is not a number changes nothing; a negative one removes all and then fails.
  ws->fit().ptry = {1, 2, 3};
  qint64 before = logSize();
  setSliderCount("two");
  EXPECT_EQ(ws->fit().psliders.size(), 3);
  EXPECT_GT(logSize(), before);
  // A count beyond the most parameters makes no slider: a red note says the limit.
  before = logSize();
  // "51" is just over the limit, and "1e300" and "inf" are far over it. The note repeats the text
  // exactly as typed.
  for (const char* huge : {"1e300", "51", "inf"}) {
    pw->statusBar()->clearMessage();
    setSliderCount(huge);
    EXPECT_EQ(ws->fit().psliders.size(), 3) << huge;
    EXPECT_EQ(kvtest::lastStatus(pw->statusBar()),
              QStringLiteral("The number of parameters is at most 50, not %1").arg(QLatin1String(huge)));
    EXPECT_TRUE(pw->statusBar()->styleSheet().contains("color:red"));
  }
  // 50 itself is accepted, so the limit is inclusive.
  setSliderCount("50");
  EXPECT_EQ(ws->fit().psliders.size(), 50);
  setSliderCount("3");
  // The log size was taken before the over-limit counts, so this checks for growth across that
  // whole run.
  EXPECT_GT(logSize(), before);
  ws->fit().ptry = {1, 2, 3};
  before = logSize();
  // A negative count removes every slider first and then fails and logs. ptry keeps the values set
  // just before.
  setSliderCount("-1");
  EXPECT_TRUE(ws->fit().psliders.isEmpty());
  EXPECT_EQ(page->sliderlayout->count(), 0);
  EXPECT_EQ(ws->fit().ptry, std::vector<double>({1, 2, 3}));
  EXPECT_GT(logSize(), before);
}

// A value beyond what a slider can hold is refused with a red note, the slider as it was.
TEST_F(FitPage, ASliderValueTooLargeIsARedNote) {
  setSliderCount("2");
  // "1e300" and "-inf" are expected to be reported as too large, and "nan" as no number. The
  // selector for the wording is the leading 'n'. In every case the slider's range stays at
  // 0..2000.
  for (const char* huge : {"1e300", "-inf", "nan"}) {
    pw->statusBar()->clearMessage();
    ws->fit().psliders[1]->slval->setText(huge);
    emit ws->fit().psliders[1]->slval->editingFinished();
    EXPECT_EQ(kvtest::lastStatus(pw->statusBar()),
              QStringLiteral("The value %1 of p[1] is %2 for its slider")
                  .arg(huge, QLatin1String(huge[0] == 'n' ? "no number" : "too large")));
    EXPECT_TRUE(pw->statusBar()->styleSheet().contains("color:red"));
    EXPECT_EQ(ws->fit().psliders[1]->pslider->maximum(), 2000);
  }
}

TEST_F(FitPage, QuickEntryFillsTheFirstSliders) {
  setSliderCount("4");
  // The numbers are separated by spaces, and repeated spaces are allowed. They fill the sliders
  // from the first one, and the fourth keeps its default 25.
  page->inparams->setText("1  2  3");
  page->quickaddParam->click();
  EXPECT_EQ(ws->fit().psliders[0]->slval->text(), "1.000");
  EXPECT_EQ(ws->fit().psliders[1]->slval->text(), "2.000");
  EXPECT_EQ(ws->fit().psliders[2]->slval->text(), "3.000");
  EXPECT_EQ(ws->fit().psliders[3]->slval->text(), "25.00");

  // More numbers than sliders: the rest are ignored.
  page->inparams->setText("80 -10 5 6 7 8");
  page->quickaddParam->click();
  // Typing 80 into 0..50 raises the maximum to 1.5 times the value, 120. Typing -10 lowers the
  // minimum to -15, also 1.5 times the value.
  EXPECT_EQ(ws->fit().psliders[0]->slmax->text(), "120.0");
  EXPECT_EQ(ws->fit().psliders[1]->slmin->text(), "-15.00");
  EXPECT_EQ(ws->fit().psliders[3]->slval->text(), "6.000");
}

TEST_F(FitPage, SliderMovesRedrawTheTrialCurves) {
  // Plotting on axspec gives the fit data: x = 0..3.
  const std::vector<double> x{0, 1, 2, 3}, y{1, 2, 3, 4};
  ws->figures().axspec->plot(x, y);
  addTerm("p[1]*x");
  addTerm("p[0]");
  // The formula reads "p[0]+p[1]*x", with both sliders at 25.
  setSliderCount("2");
  page->nonecb->setChecked(false);
  page->trycb->setChecked(true);
  page->fitSubmitBtn->click();
  ASSERT_NE(ws->fit().linetry, nullptr);
  ASSERT_EQ(ws->fit().linetries.size(), 2);
  // The axes' y limits are saved so the test can check that a slider move does not rescale the
  // plot.
  const auto limits = page->axFit->ylim();

  // Setting the text alone redraws. With p0 = 3 and p1 = 25, the total is 3 + 25x = 3, 28, 53, 78.
  // The per-term curves are 3 for every point and 25x.
  ws->fit().psliders[0]->slval->setText("3");
  EXPECT_EQ(ws->fit().linetry->ydata(), std::vector<double>({3, 28, 53, 78}));
  EXPECT_EQ(ws->fit().linetries[0]->ydata(), std::vector<double>({3, 3, 3, 3}));
  EXPECT_EQ(ws->fit().linetries[1]->ydata(), std::vector<double>({0, 25, 50, 75}));
  EXPECT_EQ(page->axFit->ylim(), limits);

  // A term added since the run: the trial curve follows, then the update fails.
  addTerm("p[1]");
  const qint64 before = logSize();
  ws->fit().psliders[1]->slval->setText("2");
  EXPECT_EQ(ws->fit().linetry->ydata(), std::vector<double>({5, 7, 9, 11}));
  EXPECT_GT(logSize(), before);

  // Not a number: logged, the curve stays.
  ws->fit().psliders[1]->slval->setText("two");
  EXPECT_EQ(ws->fit().linetry->ydata(), std::vector<double>({5, 7, 9, 11}));
}

TEST_F(FitPage, SimulationKeepsItsRunsFormulaWhenATermIsEditedUntilTheSliderCountResetsIt) {
  const std::vector<double> x{0, 1, 2, 3}, y{1, 2, 3, 4};
  ws->figures().axspec->plot(x, y);
  addTerm("p[0]");
  setSliderCount("1");
  page->nonecb->setChecked(false);
  page->simulatecb->setChecked(true);
  page->fitSubmitBtn->click();
  ASSERT_NE(ws->fit().linesim, nullptr);
  // After the simulate run, the term is edited to "p[0]*2", yet the simulated curve keeps the
  // formula of its run.
  page->fList->item(0)->setText("p[0]*2");
  EXPECT_EQ(page->fValue->text(), "p[0]*2");
  ws->fit().psliders[0]->slval->setText("4");
  // With p0 = 4, all 100 simulated points are 4, not the 8 the edited formula would give.
  ASSERT_EQ(ws->fit().linesim->ydata().size(), 100u);
  EXPECT_EQ(ws->fit().linesim->ydata().front(), 4);
  EXPECT_EQ(ws->fit().linesim->ydata().back(), 4);

  // Applying the slider count resets the parameter lists: unmoved parameters count as 0.
  setSliderCount("1");
  EXPECT_EQ(ws->fit().psim, std::vector<double>({0}));
}

// Each handler's failure reaches the status bar as a red note naming the reason, beside its log entry.
TEST_F(FitPage, FailuresOfTheHandlersAreRedNotes) {
  const std::vector<double> x{0, 1, 2, 3}, y{1, 2, 3, 4};
  ws->figures().axspec->plot(x, y);
  addTerm("p[0]");
  setSliderCount("1");
  page->nonecb->setChecked(false);
  page->trycb->setChecked(true);
  page->fitSubmitBtn->click();
  ASSERT_NE(ws->fit().linetry, nullptr);
  struct Case {
    const char* what;
    std::function<void()> provoke;
    QString note;
  };
  // Each case gives a label for messages, the action that causes the failure, and a piece of text
  // the status note must contain. For the parameter count, that text is just the typed "two".
  const Case cases[] = {
      {"a slider limit that is not a number",
       [&] {
         ws->fit().psliders[0]->slmax->setText("big");
         emit ws->fit().psliders[0]->slmax->editingFinished();
       },
       "could not convert string to float: 'big'"},
      {"a term that cannot be typeset", [&] { addTerm("x^^2"); }, "The formula cannot be typeset: "},
      {"a slider value that is not a number", [&] { ws->fit().psliders[0]->slval->setText("two"); },
       "The slider value \"two\" is not a number"},
      {"a parameter count that is not a number", [&] { setSliderCount("two"); }, "two"},
  };
  for (const Case& c : cases) {
    pw->statusBar()->clearMessage();
    const qint64 before = logSize();
    c.provoke();
    // Only containment is checked, because the typeset-failure note continues past its fixed
    // start.
    EXPECT_TRUE(kvtest::lastStatus(pw->statusBar()).contains(c.note)) << c.what << ": " << kvtest::lastStatus(pw->statusBar()).toStdString();
    EXPECT_TRUE(pw->statusBar()->styleSheet().contains("color:red")) << c.what;
    EXPECT_GT(logSize(), before) << c.what;
  }
}

// A slider moved before any simulate or try run is no failure: no log entry, no note.
TEST_F(FitPage, ASliderMovedBeforeAnyRunIsQuiet) {
  setSliderCount("2");
  for (QCheckBox* mode : {page->simulatecb, page->trycb}) {
    // Exactly one mode box is checked each time: simulate, then try. No run has happened, so there
    // is no curve to update.
    for (QCheckBox* b : {page->nonecb, page->simulatecb, page->trycb, page->fitcb}) b->setChecked(b == mode);
    pw->statusBar()->clearMessage();
    const qint64 before = logSize();
    ws->fit().psliders[1]->slval->setText("3");
    // Both the text field and a direct slider move are tried. Neither may log or leave a note.
    ws->fit().psliders[1]->pslider->setValue(500);
    EXPECT_EQ(logSize(), before) << mode->objectName().toStdString();
    EXPECT_EQ(kvtest::lastStatus(pw->statusBar()), "") << mode->objectName().toStdString();
  }
}

TEST_F(FitPage, CtrlLLoadsTheTabDefault) {
  page->fitrange->setText("2,5");
  // saveDefBtn stores the page's current fields as the tab default, here the range "2,5".
  ws->saveDefBtn();
  page->fitrange->setText("0,1");
  // Emitting the shortcut's activated signal runs the load without a real key press.
  emit page->loadDefShortcut->activated();
  EXPECT_EQ(page->fitrange->text(), "2,5");
}

// Compare models... opens the models window beside the button, and a second press brings the
// same window forward with what it holds.
TEST_F(FitPage, CompareModelsShowsTheModelsWindowBesideTheButton) {
  // The window is placed at the origin so that the models window's position depends only on the
  // button and the screen.
  pw->move(0, 0);
  pw->show();
  ws->fitter->trigger();
  ASSERT_TRUE(page->isVisible());
  modelsWindow* m = page->modelsW;
  ASSERT_FALSE(m->isVisible());
  QTest::mouseClick(page->modelsButton, Qt::LeftButton);
  ASSERT_TRUE(m->isVisible());
  const QPoint corner = page->modelsButton->mapToGlobal(QPoint(0, 0));
  // 5% of the project window's first width to the left of the button, at its height; this page
  // puts the button too low for the whole window there, so it rests on the screen's bottom edge.
  const QRect free = page->modelsButton->screen()->availableGeometry();
  // The expected x is the button's global left edge minus 5% of uisize_main's width, cast to int.
  EXPECT_EQ(m->x(), corner.x() - static_cast<int>(0.05 * pw->uisize_main.width()));
  // This check confirms that the clamp to the screen applies here: at the button's height the
  // window would reach past the available bottom.
  ASSERT_GT(corner.y() + m->frameGeometry().height(), free.bottom());
  EXPECT_EQ(m->frameGeometry().bottom(), free.bottom());

  m->infoList->addItem("kept");
  m->comparisonResult->setText("Models are same!");
  // The window is moved and minimized so that a second press has to bring it back, restore it and
  // place it again.
  m->move(5, 5);
  m->showMinimized();
  QTest::mouseClick(page->modelsButton, Qt::LeftButton);
  EXPECT_TRUE(m->isVisible());
  EXPECT_FALSE(m->isMinimized());
  EXPECT_EQ(m->x(), corner.x() - static_cast<int>(0.05 * pw->uisize_main.width()));
  // The same window is reused, so the item and the result text added by hand are still there.
  EXPECT_EQ(m->infoList->count(), 1);
  EXPECT_EQ(m->comparisonResult->text(), "Models are same!");
  m->close();
}

// ---- the parameter slider on its own

struct Typed {
  const char* max;
  const char* min;
  const char* value;
  const char* expectMax;
  const char* expectValue;
  const char* expectMin;
  // Steps per unit trunc(1 / ((max - min) * 0.0005)) of the final limits, and the slider's
  // positions: each field times the steps, truncated.
  int steps, top, position, bottom;
};

// Worked case one: 0..50 with 80 typed raises the maximum to 120. Steps are trunc(1/(120*0.0005))
// = 16, so the top is 1920 and the position is 1280. In case three, 1 lowers the maximum to 3.5.
// Steps are trunc(571.4) = 571, and the top is trunc(1998.5) = 1998.
TEST(ParamSlider, TypedValuesMoveTheLimits) {
  kvtest::FreshHome home;
  const Typed cases[] = {
      {"50", "0", "80", "120.0", "80.00", "0", 16, 1920, 1280, 0},
      {"50", "0", "-10", "50", "-10.00", "-15.00", 30, 1500, -300, -450},
      {"50", "0", "1", "3.500", "1.000", "0", 571, 1998, 571, 0},
      {"50", "0", "30", "50", "30.00", "0", 40, 2000, 1200, 0},
      {"50", "-50", "-1", "50", "-1.000", "-7.000", 35, 1750, -35, -245},
      {"50", "-50", "1", "7.000", "1.000", "-50", 35, 245, 35, -1750},
  };
  for (const Typed& c : cases) {
    sliderObj s(0, qApp);
    s.slmax->setText(c.max);
    s.slmin->setText(c.min);
    // The minimum is applied before the value is typed, so the value handler sees both limits.
    s.minlimchanged();
    s.slval->setText(c.value);
    s.slidernumchanged();
    SCOPED_TRACE(std::string(c.min) + ".." + c.max + " typed " + c.value);
    EXPECT_EQ(s.slmax->text(), c.expectMax);
    EXPECT_EQ(s.slval->text(), c.expectValue);
    EXPECT_EQ(s.slmin->text(), c.expectMin);
    EXPECT_EQ(s.slacc, c.steps);
    EXPECT_EQ(s.pslider->maximum(), c.top);
    EXPECT_EQ(s.pslider->value(), c.position);
    EXPECT_EQ(s.pslider->minimum(), c.bottom);
  }
}

TEST(ParamSlider, WiringIsItsTable) {
  sliderObj s(0, qApp);
  // madeRows lists the connections held in wiring. An empty string from compareRows is taken as a
  // match with the expected rows.
  EXPECT_EQ(kvtest::compareRows(kvtest::madeRows(s.wiring),
                                {"pslider valueChanged pslidervaluechanged",
                                 // Each limit's rule with its three flags on: set the value, the minimum, the maximum.
                                 "slmax editingFinished maxlimchanged 1,1,1",
                                 "slmin editingFinished minlimchanged 1,1,1",
                                 "slval editingFinished slidernumchanged"})
                .toStdString(),
            "");
}

TEST(ParamSlider, BadLimitsAreLoggedAndChangeNothing) {
  kvtest::FreshHome home;
  // The constructor's first argument appears in the object name, so slider 3 is named "slider3".
  sliderObj s(3, qApp);
  EXPECT_EQ(s.objectName(), "slider3");
  const qint64 before = QFile(exceptionLogPath()).size();
  s.slmax->setText("0");
  // A maximum of 0 equals the minimum 0, so the slider keeps 0..2000 at 1000. The typed "0" is
  // left in the field rather than rewritten.
  s.maxlimchanged();
  EXPECT_EQ(s.pslider->maximum(), 2000);
  EXPECT_EQ(s.pslider->value(), 1000);
  EXPECT_EQ(s.slmax->text(), "0");
  s.slmax->setText("big");
  s.maxlimchanged();
  // Texts that are not numbers, in both the limit and the value, leave the slider range at 2000.
  // Only the log shows them.
  s.slval->setText("x");
  s.slidernumchanged();
  EXPECT_EQ(s.pslider->maximum(), 2000);
  EXPECT_GT(QFile(exceptionLogPath()).size(), before);

  // A maximum below the minimum gives one step per unit.
  s.slmax->setText("-5");
  s.slval->setText("25");
  s.maxlimchanged();
  EXPECT_EQ(s.slacc, 1);
}

TEST(ParamSlider, DraggingRewritesTheValueInFourDigits) {
  sliderObj s(0, qApp);
  QStringList seen;
  QObject::connect(s.slval, &QLineEdit::textChanged, [&](const QString& t) { seen << t; });
  // The default 0..50 range has 40 steps per unit. So 1234/40 = 30.85 and 1/40 = 0.025, which is
  // written as "0.02500".
  s.pslider->setValue(1234);
  s.pslider->setValue(1);
  EXPECT_EQ(seen, QStringList({"30.85", "0.02500"}));
}

TEST(ParamSlider, NumbersInFourSignificantDigits) {
  // Four significant digits by default. Values from 0.01 up to just under 10000 print plainly.
  // Below that or above it (999.96 rounds to "1000", but 9999.5 reaches 1.000e+4), they switch to
  // an exponent with no leading zeros.
  const std::pair<double, const char*> cases[] = {
      {25, "25.00"},     {3.5, "3.500"},     {1000, "1000"},       {999.96, "1000"},  {123456, "1.235e+5"},
      {0.5, "0.5000"},   {0.05, "0.05000"},  {0.005, "5.000e-3"},  {-1.5, "-1.500"},  {0, "0.000"},
      {120, "120.0"},    {9999.5, "1.000e+4"}, {1e-10, "1.000e-10"}, {0.12346, "0.1235"}, {-15, "-15.00"},
  };
  for (const auto& [x, text] : cases) EXPECT_EQ(sliderObj::num2str(x), text) << x;
  // The second argument sets the number of significant digits, so 3.14159 with 2 gives "3.1" and 7
  // with 1 gives "7".
  EXPECT_EQ(sliderObj::num2str(3.14159, 2), "3.1");
  EXPECT_EQ(sliderObj::num2str(7, 1), "7");
}

}  // namespace
}  // namespace kv
