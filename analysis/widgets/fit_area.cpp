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


// The two data boxes of a page: "x..." and "y..." name the same slice figure.
void followDataBox(QWidget* page, const char* changedName, const char* otherName, const QString& changedPrefix,
                   const QString& otherPrefix) {
  if (!page) return;
  auto* changed = page->findChild<QComboBox*>(QString::fromLatin1(changedName));
  auto* other = page->findChild<QComboBox*>(QString::fromLatin1(otherName));
  if (!changed || !other) return;
  const QString text = changed->currentText();
  QString target;
  if (text == changedPrefix + QLatin1String("right")) target = otherPrefix + QLatin1String("right");
  else if (text == changedPrefix + QLatin1String("left")) target = otherPrefix + QLatin1String("left");
  // The same text again changes nothing, so the pair settles at once.
  if (!target.isEmpty() && other->currentText() != target) other->setCurrentText(target);
}

double sliderValue(const sliderObj* slider) {
  const std::optional<double> v = pyFloat(slider->slval->text());
  if (!v) throw Error(QStringLiteral("The slider value \"%1\" is not a number").arg(slider->slval->text()));
  return *v;
}

// A live update moves the curves within the limits of the last run.
void keepLimits(Axes* ax) {
  const auto [x0, x1] = ax->xlim();
  const auto [y0, y1] = ax->ylim();
  ax->setXLim(x0, x1);
  ax->setYLim(y0, y1);
}

// The formula as the equation figure takes it: "p[1]" becomes "p_1".
QString subscripted(const QString& formula) {
  return QString(formula).remove(QLatin1Char(']')).replace(QLatin1Char('['), QLatin1Char('_'));
}

}  // namespace

fitArea::fitArea(fitNeeds n, const connectionRegistry& w) : needs(std::move(n)), wiring(w) {
  fitw = new fitWindow(needs.app, needs.mainDialog, needs.referenceWidth, wiring);
  page_ = fitw;
}

fitArea::~fitArea() { delete page_.data(); }

QWidget* fitArea::page() const { return page_.data(); }

void fitArea::connectPage() {
  fitWindow* p = fitw;
  modelsWindow* m = fitw->modelsW;
  using A = fitArea;
  const auto clicked = &QAbstractButton::clicked;
  guardedConnect(wiring, p->funOptionsBtn, clicked, this, "funOptBtnClicked", needs.funOptBtnClicked);
  guardedConnect(wiring, p->xdatabox, &QComboBox::currentTextChanged, this, "xdataboxchanged", &A::xdataboxchanged,
                 static_cast<QWidget*>(p));
  guardedConnect(wiring, p->ydatabox, &QComboBox::currentTextChanged, this, "ydataboxchanged", &A::ydataboxchanged,
                 static_cast<QWidget*>(p));
  guardedConnect(wiring, p->fitSubmitBtn, clicked, this, "fitSubmitButtonPushed", &A::fitSubmitButtonPushed);
  guardedConnect(wiring, p->faddButton, clicked, this, "faddBtn", &A::faddBtn);
  guardedConnect(wiring, p->fremButton, clicked, this, "fremBtn", &A::fremBtn);
  guardedConnect(wiring, p->parsValue, &QLineEdit::editingFinished, this, "addremparam", &A::addremparam);
  guardedConnect(wiring, p->addSliders, clicked, this, "addremparam", &A::addremparam);
  guardedConnect(wiring, p->cpfitbtn, clicked, this, "copyfig", needs.copyfig, p->fitfigcanvas);
  guardedConnect(wiring, p->cpeqbtn, clicked, this, "copyfig", needs.copyfig, p->eqcanvas);
  guardedConnect(wiring, p->residShow, clicked, this, "residShowFun", &A::residShowFun);
  guardedConnect(wiring, p->quickaddParam, clicked, this, "quickparamaddBtn", &A::quickparamaddBtn);
  guardedConnect(wiring, p->addModelAs, clicked, this, "modelsUpdate", &A::modelsUpdate);
  guardedConnect(wiring, m->compareModels, clicked, this, "modelsCompare", &A::modelsCompare);
  guardedConnect(wiring, m->clearModels, clicked, this, "modelsClear", &A::modelsClear);
  guardedConnect(wiring, m->addInfo, clicked, this, "comparisonInfoAdd", &A::comparisonInfoAdd);
  guardedConnect(wiring, m->remInfo, clicked, this, "comparisonInfoRem", &A::comparisonInfoRem);
  guardedConnect(wiring, p->fList, &QListWidget::itemChanged, this, "funEdited", &A::funEdited);
  guardedConnect(wiring, p->listfuns_main, &QComboBox::activated, this, "funimp_main", needs.funimp_main);
}

// ---- terms, parameters, sliders, the equation ----

std::optional<QString> fitArea::py2tex(const QString& formula) {
  try {
    return kv::py2tex(formula);
  } catch (const Error&) {
    // A form the renderer does not know: the equation shows the text itself.
    return std::nullopt;
  }
}

void fitArea::xdataboxchanged(QWidget* refWindow) {
  followDataBox(refWindow, "xdatabox", "ydatabox", QStringLiteral("x"), QStringLiteral("y"));
}

void fitArea::ydataboxchanged(QWidget* refWindow) {
  followDataBox(refWindow, "ydatabox", "xdatabox", QStringLiteral("y"), QStringLiteral("x"));
}

QString fitArea::fitFormulaText() const { return listTexts(fitw->fList).join(QLatin1Char('+')); }

void fitArea::renderFitFormula(const QString& prepared) {
  *needs.lat = py2tex(prepared).value_or(prepared);
  Axes* ax = fitw->axFun;
  ax->clear();
  ax->setAxisOn(false);
  ax->setFrameOn(false);
  TextProps props;
  props.coords = Coords::Axes;
  props.fontSize = 12;
  props.hAlign = Qt::AlignHCenter;
  props.vAlign = Qt::AlignVCenter;
  ax->text(0.5, 0.4, QLatin1Char('$') + *needs.lat + QLatin1Char('$'), props);
  fitw->mFun->draw();
  if (const QStringList errors = fitw->mFun->figure->layoutErrors(); !errors.isEmpty())
    throw Error(QStringLiteral("The formula cannot be typeset: ") + errors.first());
}

void fitArea::faddBtn() {
  QListWidget* list = fitw->fList;
  insertByRule(list, fitw->fValueEdit->text());
  for (int i = 0; i < list->count(); ++i) list->item(i)->setFlags(list->item(i)->flags() | Qt::ItemIsEditable);
  const QString formula = fitFormulaText();
  fitw->fValue->setText(formula);
  renderFitFormula(subscripted(formula));
}

void fitArea::fremBtn() {
  QListWidget* list = fitw->fList;
  removeByRule(list);
  const QString formula = fitFormulaText();
  fitw->fValue->setText(formula);
  renderFitFormula(list->count() == 0 ? QStringLiteral("NaN")
                                      : QString(formula).remove(QLatin1Char(']')).remove(QLatin1Char('[')));
}

void fitArea::funEdited() {
  const QString formula = fitFormulaText();
  fitw->fValue->setText(formula);
  // The equation follows every change of the terms, edits in place too.
  renderFitFormula(subscripted(formula));
}

void fitArea::addremparam() {
  const int n = parameterCountOf(fitw->parsValue->text());
  QList<sliderObj*>& sliders = fitw->psliders;
  while (sliders.size() < n) {
    const int index = int(sliders.size());
    auto* slider = new sliderObj(index, needs.app, fitw->slidersframe, wiring);
    fitw->sliderlayout->addWidget(slider);
    sliders.append(slider);
    guardedConnect(wiring, slider->slval, &QLineEdit::textChanged, this, "paramchanged", &fitArea::paramchanged,
                   signalValue, index);
  }
  while (sliders.size() > n) {
    if (sliders.isEmpty()) throw Error("There is no slider left to remove");
    sliderObj* slider = sliders.takeLast();
    fitw->sliderlayout->removeWidget(slider);
    // Out of the frame at once: the tab state record walks the frame's fields right after this.
    slider->hide();
    slider->setParent(nullptr);
    slider->deleteLater();
  }
  ptry.assign(size_t(n), 0.0);
  psim.assign(size_t(n), 0.0);
}

void fitArea::paramchanged(const QString&, int index) {
  const QList<sliderObj*>& sliders = fitw->psliders;
  if (index < 0 || index >= sliders.size()) throw Error("The slider is not one of the page's sliders");
  const auto setEntry = [&](std::vector<double>& values) {
    if (size_t(index) >= values.size())
      throw Error("p[" + std::to_string(index) + "] lies beyond the " + std::to_string(values.size()) +
                  " parameters of the last run");
    values[size_t(index)] = sliderValue(sliders[index]);
  };
  Axes* ax = fitw->axFit;
  // A user function's call ends when the page goes while the window waits for it.
  const PyCallOwner owner(fitw);
  // A slider moved before any simulate or try run has no curve to move: nothing to do.
  if (fitw->simulatecb->isChecked()) {
    if (!simfun || !linesim) return;
    setEntry(psim);
    const Eigen::ArrayXd y = (*simfun)(x_sim, psim);
    keepLimits(ax);
    linesim->setYData(spanOf(y));
    fitw->mFit->draw();
  } else if (fitw->trycb->isChecked()) {
    if (!linetry) return;
    setEntry(ptry);
    const Eigen::ArrayXd trial = fitEvaluator(fitw->fValue->text())(x_try, ptry);
    keepLimits(ax);
    linetry->setYData(spanOf(trial));
    for (int i = 0; i < fitw->fList->count(); ++i) {
      if (i >= linetries.size()) throw Error("The fit terms have changed since the last try run");
      const Eigen::ArrayXd term = fitEvaluator(fitw->fList->item(i)->text())(x_try, ptry);
      linetries[i]->setYData(spanOf(term));
    }
    fitw->mFit->draw();
  }
}

void fitArea::quickparamaddBtn() {
  const QStringList pieces = fitw->inparams->text().split(QLatin1Char(' '), Qt::SkipEmptyParts);
  const QList<sliderObj*> sliders = fitw->psliders;
  if (pieces.isEmpty()) {
    for (sliderObj* s : sliders) s->slidernumchanged();
    return;
  }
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
  canvas->figure->tightLayout();
}

}  // namespace kv
