/*
 * Builds and drives the Fit page's term list, parameter sliders and equation figure, and keeps a
 * page's x and y data boxes in step. The constructor makes the page, and connectPage then routes
 * each control either to a handler here or to a fitNeeds callback. Editing the terms rebuilds the
 * joined formula in fValue and redraws its LaTeX. parsValue sets how many sliders exist, and
 * changing that count resets ptry and psim to match. A slider's text change calls paramchanged,
 * which evaluates the curve of the last simulate or try run again with that one parameter replaced
 * and redraws it within the previous limits.
 */
#include "analysis/widgets/fit_area.h"

#include <algorithm>
#include <cmath>
#include <span>

#include <QCheckBox>
#include <QComboBox>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "analysis/fit_run.h"
#include "analysis/latex.h"
#include "analysis/widgets/equation_figure.h"
#include "analysis/widgets/fit_window.h"
#include "analysis/widgets/param_slider.h"
#include "common/array_span.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "common/widgets/list_rule.h"
#include "import/py_funs.h"
#include "plotting/figure/figure.h"
#include "plotting/widgets/new_figure.h"

namespace kv {

namespace {


// Sets the other box to the figure the changed one names.
void followDataBox(const QComboBox* changed, QComboBox* other, const QString& changedPrefix,
                   const QString& otherPrefix) {
  if (!changed || !other) return;
  const QString text = changed->currentText();
  QString target;
  // Only the sides right and left are mirrored. With prefixes "x" and "y", "xright" sets the other
  // box to "yright". Any other text leaves target empty and the other box untouched.
  if (text == changedPrefix + QLatin1String("right")) target = otherPrefix + QLatin1String("right");
  else if (text == changedPrefix + QLatin1String("left")) target = otherPrefix + QLatin1String("left");
  // The same text again changes nothing, so the pair settles at once.
  if (!target.isEmpty() && other->currentText() != target) other->setCurrentText(target);
}

// Reads a slider's value text as a number. A text pyFloat cannot read throws an Error that quotes
// it.
double sliderValue(const sliderObj* slider) {
  const std::optional<double> v = pyFloat(slider->slval->text());
  if (!v) throw Error(QStringLiteral("The slider value \"%1\" is not a number").arg(slider->slval->text()));
  return *v;
}

// A live update moves the curves within the limits of the last run.
void keepLimits(Axes* ax) {
  // This must run before setYData in paramchanged, so the limits read are the ones the last run's
  // draw left.
  const auto [x0, x1] = ax->xlim();
  const auto [y0, y1] = ax->ylim();
  ax->setXLim(x0, x1);
  ax->setYLim(y0, y1);
}

// The formula as the equation figure takes it: "p[1]" becomes "p_1".
QString subscripted(const QString& formula) {
  // Both edits work on a copy, so the caller's formula stays as it is. For example, "a*p[0]+p[12]"
  // becomes "a*p[0+p[12" after the first step and "a*p_0+p_12" after the second.
  return QString(formula).remove(QLatin1Char(']')).replace(QLatin1Char('['), QLatin1Char('_'));
}

}  // namespace

// needs is moved in and wiring copied before the page is built, because the page takes wiring.
// page_ tracks the same page as fitw, but only page_ goes null if something else deletes the page.
fitArea::fitArea(fitNeeds n, const connectionRegistry& w) : needs(std::move(n)), wiring(w) {
  fitw = new fitWindow(needs.app, needs.referenceWidth, wiring);
  page_ = fitw;
}

fitArea::~fitArea() {
  // The residual window has no parent: an open one is the area's to close.
  delete residWindow.data();
  // page_.data() is null once the page has been deleted elsewhere, and deleting null does nothing.
  // The same holds for residWindow, which deletes itself on close.
  delete page_.data();
}

// Null after the page has been deleted, since page_ is a QPointer.
QWidget* fitArea::page() const { return page_.data(); }

// The data boxes pass the page itself as the dataBoxes argument. The copy buttons pass their own
// canvas to needs.copyfig. Both parsValue's editingFinished and the addSliders button lead to
// addremparam.
void fitArea::connectPage() {
  fitWindow* p = fitw;
  modelsWindow* m = fitw->modelsW;
  using A = fitArea;
  const auto clicked = &QAbstractButton::clicked;
  KV_CONNECT(wiring, p->funOptionsBtn, clicked, this, needs.funOptBtnClicked);
  KV_CONNECT(wiring, p->xdatabox, &QComboBox::currentTextChanged, this, &A::xdataboxchanged, p);
  KV_CONNECT(wiring, p->ydatabox, &QComboBox::currentTextChanged, this, &A::ydataboxchanged, p);
  KV_CONNECT(wiring, p->fitSubmitBtn, clicked, this, &A::fitSubmitButtonPushed);
  KV_CONNECT(wiring, p->faddButton, clicked, this, &A::faddBtn);
  KV_CONNECT(wiring, p->fremButton, clicked, this, &A::fremBtn);
  KV_CONNECT(wiring, p->parsValue, &QLineEdit::editingFinished, this, &A::addremparam);
  KV_CONNECT(wiring, p->addSliders, clicked, this, &A::addremparam);
  KV_CONNECT(wiring, p->cpfitbtn, clicked, this, needs.copyfig, p->fitfigcanvas);
  KV_CONNECT(wiring, p->cpeqbtn, clicked, this, needs.copyfig, p->eqcanvas);
  KV_CONNECT(wiring, p->residShow, clicked, this, &A::residShowFun);
  KV_CONNECT(wiring, p->quickaddParam, clicked, this, &A::quickparamaddBtn);
  KV_CONNECT(wiring, p->addModelAs, clicked, this, &A::modelsUpdate);
  // The models window's four buttons go to this area's stored-model handlers.
  KV_CONNECT(wiring, m->compareModels, clicked, this, &A::modelsCompare);
  KV_CONNECT(wiring, m->clearModels, clicked, this, &A::modelsClear);
  KV_CONNECT(wiring, m->addInfo, clicked, this, &A::comparisonInfoAdd);
  KV_CONNECT(wiring, m->remInfo, clicked, this, &A::comparisonInfoRem);
  // itemChanged carries in-place edits of a term, which faddBtn makes possible by flagging every
  // item editable.
  KV_CONNECT(wiring, p->fList, &QListWidget::itemChanged, this, &A::funEdited);
  KV_CONNECT(wiring, p->listfuns_main, &QComboBox::activated, this, needs.funimp_main);
}

// ---- terms, parameters, sliders, the equation ----

std::optional<QString> fitArea::py2tex(const QString& formula) {
  // Only kv::Error becomes nullopt; any other exception from the renderer passes on to the caller.
  try {
    return kv::py2tex(formula);
  } catch (const Error&) {
    // A form the renderer does not know: the equation shows the text itself.
    return std::nullopt;
  }
}

void fitArea::xdataboxchanged(dataBoxes* refWindow) {
  // The x box leads here, so its "x" prefix maps to the y box's "y" prefix.
  if (refWindow) followDataBox(refWindow->xdatabox, refWindow->ydatabox, QStringLiteral("x"), QStringLiteral("y"));
}

void fitArea::ydataboxchanged(dataBoxes* refWindow) {
  if (refWindow) followDataBox(refWindow->ydatabox, refWindow->xdatabox, QStringLiteral("y"), QStringLiteral("x"));
}

// For example, terms "p[0]*x" and "p[1]" give "p[0]*x+p[1]", and an empty list gives an empty
// text.
QString fitArea::fitFormulaText() const { return listTexts(fitw->fList).join(QLatin1Char('+')); }

std::vector<double> fitArea::sliderValues() const {
  const long long n = parameterCountOf(fitw->parsValue->text());
  std::vector<double> out;
  // A count of zero or below gives no values rather than an error.
  if (n <= 0) return out;
  // Sliders beyond the count are ignored; having too few sliders is the only error here.
  if (n > psliders.size())
    throw Error("The parameter count " + std::to_string(n) + " exceeds the " + std::to_string(psliders.size()) +
                " parameter sliders");
  // Values are read in slider order, so out[i] is p[i]. The first text that is not a number stops
  // the read and names its index.
  for (long long i = 0; i < n; ++i) {
    const std::optional<double> v = pyFloat(psliders[static_cast<qsizetype>(i)]->slval->text());
    if (!v) throw Error("The value of parameter slider " + std::to_string(i) + " is not a number");
    out.push_back(*v);
  }
  return out;
}

std::optional<QString> fitArea::runNotAFit() const {
  // In the order the page's run tests its boxes.
  if (fitw->nonecb->isChecked()) return QStringLiteral("a plot of the data");
  if (fitw->simulatecb->isChecked()) return QStringLiteral("a simulation");
  if (fitw->trycb->isChecked()) return QStringLiteral("a try");
  if (fitw->fitcb->isChecked()) return std::nullopt;
  // When no mode box is checked, the answer is "nothing".
  return QStringLiteral("nothing");
}

void fitArea::renderFitFormula(const QString& prepared) {
  // lat is set before drawing, either to the LaTeX or, when py2tex gives none, to the prepared
  // text itself.
  lat = py2tex(prepared).value_or(prepared);
  drawEquation(fitw->axFun, fitw->mFun, lat);
}

void fitArea::faddBtn() {
  QListWidget* list = fitw->fList;
  insertByRule(list, fitw->fValueEdit->text());
  // Every item, old and new, is flagged editable so that funEdited sees later in-place edits.
  for (int i = 0; i < list->count(); ++i) list->item(i)->setFlags(list->item(i)->flags() | Qt::ItemIsEditable);
  const QString formula = fitFormulaText();
  // fValue holds the plain joined formula that the runs read, while the equation gets the
  // subscripted copy.
  fitw->fValue->setText(formula);
  renderFitFormula(subscripted(formula));
}

void fitArea::fremBtn() {
  QListWidget* list = fitw->fList;
  removeByRule(list);
  const QString formula = fitFormulaText();
  fitw->fValue->setText(formula);
  // An emptied list draws "NaN". Otherwise the brackets are only removed, so "p[1]" shows here as
  // "p1", where faddBtn and funEdited show "p_1".
  renderFitFormula(list->count() == 0 ? QStringLiteral("NaN")
                                      : QString(formula).remove(QLatin1Char(']')).remove(QLatin1Char('[')));
}

void fitArea::funEdited() {
  const QString formula = fitFormulaText();
  fitw->fValue->setText(formula);
  // The equation follows every change of the terms, edits in place too.
  renderFitFormula(subscripted(formula));
}

// parameterCountOf reads the count text, and setSliderCount does the rest, including the reset of
// ptry and psim.
void fitArea::addremparam() { setSliderCount(parameterCountOf(fitw->parsValue->text())); }

void fitArea::setSliderCount(int n) {
  QList<sliderObj*>& sliders = psliders;
  while (sliders.size() < n) {
    // New sliders take the next index, so slider i stays p[i]. Each slider's text change reaches
    // paramchanged with that index.
    const int index = int(sliders.size());
    auto* slider = new sliderObj(index, needs.app, fitw->slidersframe, wiring);
    fitw->sliderlayout->addWidget(slider);
    sliders.append(slider);
    KV_CONNECT_NOTED(wiring, slider->slval, &QLineEdit::textChanged, this, onPage("%1", fitw), &fitArea::paramchanged,
                     signalValue, index);
  }
  while (sliders.size() > n) {
    // Only a negative n empties the list and then reaches this throw.
    if (sliders.isEmpty()) throw Error("There is no slider left to remove");
    sliderObj* slider = sliders.takeLast();
    fitw->sliderlayout->removeWidget(slider);
    // Out of the frame at once: the tab state record walks the frame's fields right after this.
    slider->hide();
    // Removing the parent and deferring deletion lets any signal still being delivered to the
    // slider finish first.
    slider->setParent(nullptr);
    slider->deleteLater();
  }
  // Both vectors become n zeros whatever they held before, so each slider index below n has an
  // entry for paramchanged to overwrite.
  ptry.assign(size_t(n), 0.0);
  psim.assign(size_t(n), 0.0);
}

// The text argument is ignored; the value is read back from the slider itself.
void fitArea::paramchanged(const QString&, int index) {
  const QList<sliderObj*>& sliders = psliders;
  if (index < 0 || index >= sliders.size()) throw Error("The slider is not one of the page's sliders");
  const auto setEntry = [&](std::vector<double>& values) {
    // This rejects a slider past the parameter count of the last run, which can happen when
    // parsValue asked for fewer parameters than there are sliders.
    if (size_t(index) >= values.size())
      throw Error("p[" + std::to_string(index) + "] lies beyond the " + std::to_string(values.size()) +
                  " parameters of the last run");
    values[size_t(index)] = sliderValue(sliders[index]);
  };
  Axes* ax = fitw->axFit;
  // A slider step is one run of the user's code; its call ends when the page goes meanwhile.
  const PyRun run(fitw);
  // A slider moved before any simulate or try run has no curve to move: nothing to do.
  if (fitw->simulatecb->isChecked()) {
    // Both pointers are needed: clearFit nulls linesim after a later run, but simfun stays.
    if (!simfun || !linesim) return;
    setEntry(psim);
    // Evaluating the stored FitFormula keeps the formula of the simulate run, even if the terms
    // have changed since then.
    const Eigen::ArrayXd y = (*simfun)(x_sim, psim);
    keepLimits(ax);
    linesim->setYData(spanOf(y));
    fitw->mFit->draw();
  } else if (fitw->trycb->isChecked()) {
    if (!linetry) return;
    setEntry(ptry);
    // The try update instead reads fValue as it is now, so it evaluates a formula edited since the
    // run.
    const QString formula = fitw->fValue->text();
    const Eigen::ArrayXd trial = fitEvaluator(formula)(x_try, ptry);
    keepLimits(ax);
    linetry->setYData(spanOf(trial));
    for (int i = 0; i < fitw->fList->count(); ++i) {
      // Term lines are matched by position. More terms than the run drew throws; fewer terms leave
      // the extra lines as they were.
      if (i >= linetries.size()) throw Error("The fit terms have changed since the last try run");
      linetries[i]->setYData(spanOf(termCurve(fitw->fList->item(i)->text(), formula, trial)));
    }
    fitw->mFit->draw();
  }
}

void fitArea::quickparamaddBtn() {
  // Splits on spaces and drops empty pieces, so "1  2" gives two pieces.
  const QStringList pieces = fitw->inparams->text().split(QLatin1Char(' '), Qt::SkipEmptyParts);
  // This copies the list of pointers; the sliders themselves are shared.
  const QList<sliderObj*> sliders = psliders;
  if (pieces.isEmpty()) {
    // Empty input sets no text and only calls slidernumchanged on every slider.
    for (sliderObj* s : sliders) s->slidernumchanged();
    return;
  }
  // For example, "1 2 3" with two sliders fills sliders 0 and 1 and drops "3", while one piece
  // with three sliders fills only slider 0.
  const qsizetype k = std::min(pieces.size(), sliders.size());
  for (qsizetype i = 0; i < k; ++i) {
    sliders[i]->slval->setText(pieces[i]);
    sliders[i]->slidernumchanged();
  }
}

void fitArea::resizeAxis(PlotCanvas* canvas, double fontValue) {
  Axes* ax = canvas->axes;
  ax->setLabelFontSize(AxisWhich::Both, fontValue);
  TickParams ticks;
  ticks.axis = AxisWhich::Both;
  ticks.labelSize = fontValue;
  ax->tickParams(ticks);
  // tightLayout runs after the font changes, so the layout is computed with the new label sizes.
  canvas->figure->tightLayout();
}

}  // namespace kv
