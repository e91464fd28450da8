// The Fit page's terms, parameters and sliders, and the LaTeX of formulas.
#include <algorithm>
#include <cmath>
#include <span>

#include <QCheckBox>
#include <QComboBox>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>

#include "analysis/fit_run.h"
#include "analysis/latex.h"
#include "analysis/widgets/fit_window.h"
#include "analysis/widgets/param_slider.h"
#include "common/errors.h"
#include "common/exception_log.h"
#include "common/widgets/my_functions.h"
#include "common/number_text.h"
#include "plotting/figure/figure.h"
#include "workspace/core_window.h"

namespace kv {

namespace {

// A span view over the array's storage, for setYData and plot.
std::span<const double> asSpan(const Eigen::ArrayXd& a) { return {a.data(), size_t(a.size())}; }

// The two data boxes of a page: "x..." and "y..." name the same slice figure.
void followDataBox(QWidget* page, const char* changedName, const char* otherName, const QString& changedPrefix,
                   const QString& otherPrefix) {
  // Boxes are found by object name, and a missing page or box is a no-op. Only "<prefix>right" and
  // "<prefix>left" are mirrored, e.g. xdatabox at "xright" sets ydatabox to "yright"; any other
  // text leaves the other box as it is.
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

// The slider's text must parse with pyFloat; otherwise the Error quotes it.
double sliderValue(const sliderObj* slider) {
  const std::optional<double> v = pyFloat(slider->slval->text());
  if (!v) throw Error(QStringLiteral("The slider value \"%1\" is not a number").arg(slider->slval->text()));
  return *v;
}

// A live update moves the curves within the limits of the last run.
void keepLimits(Axes* ax) {
  // Reading the current limits and setting them back pins them explicitly before the curve's y
  // data is replaced.
  const auto [x0, x1] = ax->xlim();
  const auto [y0, y1] = ax->ylim();
  ax->setXLim(x0, x1);
  ax->setYLim(y0, y1);
}

}  // namespace

// Any Error from kv::py2tex, LatexError included, becomes an empty optional. Exceptions of other
// types pass through.
std::optional<QString> coreWindow::py2tex(const QString& formula) {
  try {
    return kv::py2tex(formula);
  } catch (const Error&) {
    return std::nullopt;
  }
}

void coreWindow::xdataboxchanged(QWidget* refWindow) {
  // Mirrors ydataboxchanged. The second handler then finds its target already set and stops, so
  // the two boxes do not loop.
  followDataBox(refWindow, "xdatabox", "ydatabox", QStringLiteral("x"), QStringLiteral("y"));
}

void coreWindow::ydataboxchanged(QWidget* refWindow) {
  followDataBox(refWindow, "ydatabox", "xdatabox", QStringLiteral("y"), QStringLiteral("x"));
}

// Terms are joined with '+' in list order, e.g. "a*x" and "b" give "a*x+b"; an empty list gives an
// empty string.
QString coreWindow::fitFormulaText() const {
  QStringList terms;
  for (int i = 0; i < fitw->fList->count(); ++i) terms << fitw->fList->item(i)->text();
  return terms.join(QLatin1Char('+'));
}

void coreWindow::renderFitFormula(const QString& prepared) {
  // lat is kept as a member for the FFT page's equation figure. When py2tex refuses the text, the
  // prepared text itself is shown between dollar signs.
  lat = py2tex(prepared).value_or(prepared);
  Axes* ax = fitw->axFun;
  ax->clear();
  ax->setAxisOn(false);
  ax->setFrameOn(false);
  TextProps props;
  props.coords = Coords::Axes;
  props.fontSize = 12;
  props.hAlign = Qt::AlignHCenter;
  props.vAlign = Qt::AlignVCenter;
  ax->text(0.5, 0.4, QLatin1Char('$') + lat + QLatin1Char('$'), props);
  fitw->mFun->draw();
  // Layout errors are read after draw. The thrown Error reaches the caller's catch, which logs it.
  if (const QStringList errors = fitw->mFun->figure->layoutErrors(); !errors.isEmpty())
    throw Error(QStringLiteral("The formula cannot be typeset: ") + errors.first());
}

void coreWindow::faddBtn(bool) {
  try {
    QListWidget* list = fitw->fList;
    const QString term = fitw->fValueEdit->text();
    // An empty list gets the term appended. With no selection the term goes to the top; otherwise
    // a copy goes below each selected row. E.g. rows 0 and 2 selected in a 3-row list: insert at
    // 3, then at 1, giving old0, new, old1, old2, new.
    if (list->count() == 0) {
      list->addItem(term);
    } else {
      QList<int> rows;
      for (const QListWidgetItem* item : list->selectedItems()) rows << list->row(item);
      if (rows.isEmpty()) {
        list->insertItem(0, term);
      } else {
        // From the bottom up, so that the rows above keep their places.
        std::sort(rows.begin(), rows.end(), std::greater<>());
        for (int r : rows) list->insertItem(r + 1, term);
      }
    }
    // Every item, the new ones included, is made editable so terms can be changed in place.
    for (int i = 0; i < list->count(); ++i) list->item(i)->setFlags(list->item(i)->flags() | Qt::ItemIsEditable);
    const QString formula = fitFormulaText();
    fitw->fValue->setText(formula);
    // ']' is dropped and '[' becomes '_', so "p[0]" reaches the LaTeX reader as the name "p_0".
    renderFitFormula(QString(formula).remove(QLatin1Char(']')).replace(QLatin1Char('['), QLatin1Char('_')));
  } catch (...) {
    genLogforException();
  }
}

void coreWindow::fremBtn(bool) {
  try {
    QListWidget* list = fitw->fList;
    const QList<QListWidgetItem*> selected = list->selectedItems();
    // With a selection, every selected item is deleted. Without one, only the top item is removed,
    // and an empty list is left as it is.
    if (!selected.isEmpty()) qDeleteAll(selected);
    else if (list->count() > 0) delete list->takeItem(0);
    const QString formula = fitFormulaText();
    fitw->fValue->setText(formula);
    // An empty list shows "NaN". Here both brackets are dropped, so "p[0]" becomes "p0", unlike in
    // faddBtn and funEdited.
    renderFitFormula(list->count() == 0 ? QStringLiteral("NaN")
                                        : QString(formula).remove(QLatin1Char(']')).remove(QLatin1Char('[')));
  } catch (...) {
    genLogforException();
  }
}

void coreWindow::funEdited() {
  try {
    const QString formula = fitFormulaText();
    fitw->fValue->setText(formula);
    // The equation follows every change of the terms, edits in place too.
    renderFitFormula(QString(formula).remove(QLatin1Char(']')).replace(QLatin1Char('['), QLatin1Char('_')));
  } catch (...) {
    genLogforException();
  }
}

void coreWindow::addremparam(bool) {
  try {
    // The slider count follows the parameter count: sliders are appended with the next index or
    // removed from the end.
    const int n = parameterCountOf(fitw->parsValue->text());
    QList<sliderObj*>& sliders = fitw->psliders;
    while (sliders.size() < n) {
      const int index = int(sliders.size());
      auto* slider = new sliderObj(index, app, fitw->slidersframe);
      fitw->sliderlayout->addWidget(slider);
      sliders.append(slider);
      connect(slider->slval, &QLineEdit::textChanged, this,
              [this, index](const QString& text) { paramchanged(text, index); });
      slider->onFailure = [this](const QString& reason) {
        showPopInfo(false, statusBar(), reason, mbar, 0.5, QStringLiteral("red"));
      };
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
    // Both live-update vectors are reset to n zeros, so a slider moved before the next run changes
    // one entry among zeros.
    ptry.assign(size_t(n), 0.0);
    psim.assign(size_t(n), 0.0);
  } catch (...) {
    genLogforException();
    showPopInfo(false, statusBar(), failureMessage(std::current_exception()), mbar, 0.5, QStringLiteral("red"));
  }
}

void coreWindow::paramchanged(const QString&, int index) {
  // Only simulate and try modes react; in plot or fit mode a slider change does nothing. The
  // slider's value replaces one entry of the last run's parameters, and the curves are recomputed
  // on that run's x grid.
  try {
    const QList<sliderObj*>& sliders = fitw->psliders;
    if (index < 0 || index >= sliders.size()) throw Error("The slider is not one of the page's sliders");
    const auto setEntry = [&](std::vector<double>& values) {
      // The index must lie within the last run's parameter vector, e.g. a run with 2 parameters
      // leaves a size of 2, so the third slider throws.
      if (size_t(index) >= values.size())
        throw Error("p[" + std::to_string(index) + "] lies beyond the " + std::to_string(values.size()) +
                    " parameters of the last run");
      values[size_t(index)] = sliderValue(sliders[index]);
    };
    Axes* ax = fitw->axFit;
    if (fitw->simulatecb->isChecked()) {
      if (!simfun || !linesim) throw Error("No simulate run has drawn a curve yet");
      setEntry(psim);
      const Eigen::ArrayXd y = (*simfun)(x_sim, psim);
      keepLimits(ax);
      linesim->setYData(asSpan(y));
      fitw->mFit->draw();
    } else if (fitw->trycb->isChecked()) {
      if (!linetry) throw Error("No try run has drawn a curve yet");
      setEntry(ptry);
      const Eigen::ArrayXd trial = fitEvaluator(fitw->fValue->text())(x_try, ptry);
      keepLimits(ax);
      linetry->setYData(asSpan(trial));
      // Each term curve is recomputed with the same parameters, in the order the last try run
      // appended them. A longer term list throws partway, after the total curve has already been
      // replaced.
      for (int i = 0; i < fitw->fList->count(); ++i) {
        if (i >= linetries.size()) throw Error("The fit terms have changed since the last try run");
        const Eigen::ArrayXd term = fitEvaluator(fitw->fList->item(i)->text())(x_try, ptry);
        linetries[i]->setYData(asSpan(term));
      }
      fitw->mFit->draw();
    }
  } catch (...) {
    genLogforException();
  }
}

void coreWindow::quickparamaddBtn(bool) {
  try {
    // Space-separated values fill the sliders from the first one; extra values or extra sliders
    // are ignored, e.g. "1 2 3" with two sliders sets only the first two. Empty text only calls
    // slidernumchanged on every slider.
    const QStringList pieces = fitw->inparams->text().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // The slider list is copied, and the loops below use that copy.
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
  } catch (...) {
    genLogforException();
  }
}

void coreWindow::resizeAxis(PlotCanvas* canvas, double fontValue) {
  // Axis labels and tick labels take the same size, then tightLayout refits the figure around
  // them.
  Axes* ax = canvas->axes;
  ax->setLabelFontSize(AxisWhich::Both, fontValue);
  TickParams ticks;
  ticks.axis = AxisWhich::Both;
  ticks.labelSize = fontValue;
  ax->tickParams(ticks);
  canvas->figure->tightLayout();
}

// ---- what the FFT page's formula background asks of the Fit page ----

std::vector<double> coreWindow::fitSliderValues() const {
  // Empty for a count of zero or less. A count above the number of sliders throws, and each value
  // text must parse.
  const long long n = parameterCountOf(fitw->parsValue->text());
  std::vector<double> out;
  if (n <= 0) return out;
  if (n > fitw->psliders.size())
    throw Error("The parameter count " + std::to_string(n) + " exceeds the " + std::to_string(fitw->psliders.size()) +
                " parameter sliders");
  for (long long i = 0; i < n; ++i) {
    const std::optional<double> v = pyFloat(fitw->psliders[static_cast<qsizetype>(i)]->slval->text());
    if (!v) throw Error("The value of parameter slider " + std::to_string(i) + " is not a number");
    out.push_back(*v);
  }
  return out;
}

QString coreWindow::fitFormulaField() const { return fitw->fValue->text(); }

// Empty only when the fit box is the one in effect; otherwise the text names the mode the run will
// perform.
std::optional<QString> coreWindow::fitRunNotAFit() const {
  // In the order the Fit page's run tests its boxes.
  if (fitw->nonecb->isChecked()) return QStringLiteral("a plot of the data");
  if (fitw->simulatecb->isChecked()) return QStringLiteral("a simulation");
  if (fitw->trycb->isChecked()) return QStringLiteral("a try");
  if (fitw->fitcb->isChecked()) return std::nullopt;
  return QStringLiteral("nothing");
}

}  // namespace kv
