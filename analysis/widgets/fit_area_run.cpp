// The Fit page's run: the data lines of the chosen slice figure, plotted, simulated, tried at the
// slider values or fitted within the sliders' bounds; the result files, the residual window and
// the stored models.
#include <cmath>
#include <optional>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>

#include "analysis/fit_run.h"
#include "analysis/widgets/fit_area.h"
#include "analysis/widgets/fit_window.h"
#include "analysis/widgets/param_slider.h"
#include "common/array_span.h"
#include "common/errors.h"
#include "common/exception_log.h"
#include "common/number_text.h"
#include "common/paths.h"
#include "common/widgets/list_rule.h"
#include "common/widgets/my_functions.h"
#include "import/py_funs.h"
#include "plotting/figure/figure.h"
#include "plotting/widgets/line_looks.h"
#include "plotting/widgets/new_figure.h"
#include "state/column_csv.h"

namespace kv {

namespace {


// what names the field in the error text.
double numberOf(const QString& text, const char* what) {
  const std::optional<double> v = pyFloat(text);
  if (!v) throw Error(std::string(what) + " \"" + text.toStdString() + "\" is not a number");
  return *v;
}

// Value, minimum and maximum of each of the first n sliders.
std::vector<FitParameter> sliderParameters(const QList<sliderObj*>& sliders, int n) {
  // Having fewer sliders than the count is an error; a count of zero gives an empty list.
  if (n > sliders.size())
    throw Error(std::to_string(n) + " parameters are asked for, but there are " + std::to_string(sliders.size()) +
                " sliders");
  std::vector<FitParameter> out;
  for (int i = 0; i < n; ++i) {
    const sliderObj* slider = sliders[i];
    // Each FitParameter is built in the order value, minimum, maximum. The first text that does
    // not read as a number throws.
    out.push_back({numberOf(slider->slval->text(), "A slider value"), numberOf(slider->slmin->text(), "A slider minimum"),
                   numberOf(slider->slmax->text(), "A slider maximum")});
  }
  return out;
}

// The parameters of a run: parsValue read as a number, truncated toward zero, of the sliders.
std::vector<FitParameter> runParameters(const fitWindow* page, const QList<sliderObj*>& sliders) {
  // std::max turns a negative count into zero, so a negative parsValue yields no parameters here.
  return sliderParameters(sliders, std::max(0, parameterCountOf(page->parsValue->text())));
}

std::vector<double> startValues(const std::vector<FitParameter>& ps) {
  std::vector<double> out;
  // Keeps only the start value of each parameter and drops the bounds.
  for (const FitParameter& p : ps) out.push_back(p.start);
  return out;
}

LineProps curveProps(const QString& label, const QString& style, double width) {
  LineProps props;
  props.label = label;
  props.lineStyle = style;
  props.lineWidth = width;
  return props;
}

// Numbering counts from one: i = 0 with "Trial " gives "Trial 1".
QString numbered(const QString& label, size_t i) { return label + QString::fromStdString(std::to_string(i + 1)); }

// The result CSVs go in the Data folder that makeFolderinDocuments returns.
QString resultPath(const QString& name) { return QDir(makeFolderinDocuments(QStringLiteral("Data"))).filePath(name); }

// The red note of a failed run: the mode that fails, then the reason.
QString failedRunNote(const fitWindow* page) {
  // The boxes are tested in the same order runPage picks its mode. With no box checked, the note
  // says "Fit".
  const QString mode = page->nonecb->isChecked()       ? QStringLiteral("Plot")
                       : page->simulatecb->isChecked() ? QStringLiteral("Simulation")
                       : page->trycb->isChecked()      ? QStringLiteral("Try")
                                                       : QStringLiteral("Fit");
  // %1 is left in the text so the reason can be filled in later.
  return mode + QStringLiteral(" failed: %1");
}

bool holdsText(const QComboBox* box, const QString& text) { return comboTexts(box).contains(text); }

double storedAIC(const QStringList& models, const QList<double>& aics, const QString& name) {
  // modelsUpdate appends to modelsList and modelAICs together, so a name's index is also its
  // AICc's index.
  const qsizetype i = models.indexOf(name);
  if (i < 0) throw Error("No stored model is named \"" + name.toStdString() + "\"");
  return aics[i];
}

}  // namespace

FitFormula fitArea::fitEvaluator(const QString& text) {
  // The loader lambda calls needs.execPyFuns through this, so the formula must not outlive the
  // area.
  return FitFormula(text, [this] { return needs.execPyFuns(); });
}

Eigen::ArrayXd fitArea::termCurve(const QString& term, const QString& formula, const Eigen::ArrayXd& trial) {
  // Each evaluation runs the user's file anew: a term that is the whole formula is not run twice.
  if (term == formula) return trial;
  // Any other term is evaluated on its own, at the try run's x and parameters.
  return fitEvaluator(term)(x_try, ptry);
}

void fitArea::fitSubmitButtonPushed() {
  handlerName handler("fitSubmitButtonPushed");
  // The note is fixed from the mode boxes before the run, so a failure names the mode as it was
  // when pressed.
  handler.note = failedRunNote(fitw);
  handler.page = fitw;
  // The window processes events while the run waits, so the page may be gone on return.
  const connectionRegistry registry = wiring;
  // registry.run catches a failure of the lambda and reports it with the handler's note and page.
  registry.run(handler, [this] {
    // One run of the user's code, seen and stopped whole; refused, with the page's note, while
    // another waits.
    const PyRun run(fitw);
    runPage();
  });
}

void fitArea::runPage() {
  // Only the text "yright" picks the right slice figure; anything else picks the left one.
  const bool right = fitw->ydatabox->currentText() == QLatin1String("yright");
  // Input is read first, so a figure with no data line throws here before anything on the page is
  // cleared.
  Axes* source = readInput(right);
  const QString formula = fitw->fValue->text();
  const QStringList terms = listTexts(fitw->fList);
  if (fitw->nonecb->isChecked()) {
    clearFit();
    // Plot mode shows only the data, with every earlier curve gone.
    drawData(right);
  } else if (fitw->simulatecb->isChecked()) {
    // The simulation is drawn on its own grid derived from xdata, and the data are not drawn.
    x_sim = simulationGrid(xdata, lenOfX(xdata.size()));
    psim = startValues(runParameters(fitw, psliders));
    // Kept as a shared pointer so paramchanged can run this same formula again.
    simfun = std::make_shared<const FitFormula>(fitEvaluator(formula));
    clearFit();
    const Eigen::ArrayXd ysim = (*simfun)(x_sim, psim);
    // linesim is the line the live update moves.
    linesim = fitw->axFit->plot(spanOf(x_sim), spanOf(ysim),
                                curveProps(QStringLiteral("Simulation"), QStringLiteral("-"), 1.5));
  } else if (fitw->trycb->isChecked()) {
    drawTry(formula, terms);
  } else if (fitw->fitcb->isChecked()) {
    drawFit(formula, terms);
  }
  // This runs for every mode, including when no mode box is checked.
  finishFigure(source);
}

Axes* fitArea::readInput(bool right) {
  xdata = Eigen::ArrayXd();
  // Both are emptied first, so a failed read leaves no stale input behind.
  ydata = Eigen::ArrayXd();
  Axes* source = needs.sliceAxes(right);
  Eigen::Index n = 0;
  // A null source counts as having no data and throws at the check below, before the copy loop
  // uses it.
  if (source)
    for (const Line* line : source->lines())
      if (line->role() == LineRole::Data) n += Eigen::Index(line->xdata().size());
  if (n == 0) throw Error("The chosen slice figure holds no data line");
  // For example, data lines of 3 and 5 points give 8 entries, with the second line's points at
  // indices 3 to 7.
  xdata.resize(n);
  ydata.resize(n);
  Eigen::Index at = 0;
  for (const Line* line : source->lines())
    if (line->role() == LineRole::Data) {
      const Eigen::Index k = Eigen::Index(line->xdata().size());
      std::copy(line->xdata().begin(), line->xdata().end(), xdata.data() + at);
      std::copy(line->ydata().begin(), line->ydata().end(), ydata.data() + at);
      at += k;
    }
  return source;
}

void fitArea::clearFit() {
  // Clearing the axes deletes their lines: the live update then finds no curve to move.
  fitw->axFit->clear();
  // These are nulled along with the lines they point to, so paramchanged returns early until the
  // next simulate or try run.
  linesim = nullptr;
  linetry = nullptr;
  linetries.clear();
}

void fitArea::drawData(bool right) {
  const auto [marker, lineStyle] = needs.sliceLooks(right);
  // The data take the slice figure's own marker and line style.
  LineProps props = dataLineProps(marker, lineStyle);
  props.label = QStringLiteral("Data");
  fitw->axFit->plot(spanOf(xdata), spanOf(ydata), props);
}

void fitArea::drawTry(const QString& formula, const QStringList& terms) {
  const Eigen::ArrayXd& x = xdata;
  const Eigen::ArrayXd& y = ydata;
  const bool right = fitw->ydatabox->currentText() == QLatin1String("yright");
  x_try = x;
  ptry = startValues(runParameters(fitw, psliders));
  // The formula is evaluated before clearFit, so a formula that fails leaves the figure as it was.
  const Eigen::ArrayXd trial = fitEvaluator(formula)(x_try, ptry);
  // The input and the trial are kept for residShowFun, which plots the data minus the trial.
  x_fit_global = x;
  y_fitData_global = y;
  y_fit_global = trial;
  clearFit();
  drawData(right);
  Axes* ax = fitw->axFit;
  // linetry and linetries, one per term in list order, are the lines paramchanged moves.
  linetry = ax->plot(spanOf(x_try), spanOf(trial), curveProps(QStringLiteral("Trial"), QStringLiteral("-"), 3));
  for (qsizetype i = 0; i < terms.size(); ++i) {
    const Eigen::ArrayXd term = termCurve(terms[i], formula, trial);
    linetries.append(
        ax->plot(spanOf(x_try), spanOf(term), curveProps(numbered(QStringLiteral("Trial "), size_t(i)), QStringLiteral(":"), 3)));
  }
  // The CSV is written after drawing, so a write failure is reported with the curves already
  // shown.
  writeColumnPairCsv(resultPath(QStringLiteral("datatry.csv")), tryCsvPairs(x, y, trial, int(terms.size())),
                     lenOfX(x.size()));
}

void fitArea::drawFit(const QString& formula, const QStringList& terms) {
  const Eigen::ArrayXd& x = xdata;
  const Eigen::ArrayXd& y = ydata;
  const bool right = fitw->ydatabox->currentText() == QLatin1String("yright");
  FitRequest request;
  request.formula = formula;
  request.terms = terms;
  request.x = x;
  request.y = y;
  request.parameters = runParameters(fitw, psliders);
  // Range texts are set only when their boxes are checked; otherwise the request keeps its
  // default.
  if (fitw->fitrcb->isChecked()) request.fitRange = fitw->fitrange->text();
  if (fitw->fitplrangecb->isChecked()) request.plotRange = fitw->fitplrange->text();
  request.loader = needs.execPyFuns;
  // The callback sets popt as soon as the solver ends, so it holds the fitted values even if
  // drawing or writing fails later.
  const FitOutcome r = runFit(request, [this](const std::vector<double>& p) { popt = p; });
  // currentAIC is what modelsUpdate stores, and it is set only once runFit has returned.
  currentAIC = r.fit.aicc;

  // The figure is cleared only after the fit succeeds, so a failed fit leaves the old figure in
  // place.
  clearFit();
  drawData(right);
  Axes* ax = fitw->axFit;
  ax->plot(spanOf(r.curveX), spanOf(r.curveY), curveProps(QStringLiteral("Fit"), QStringLiteral("-"), 3));
  x_fit_global = x;
  y_fitData_global = y;
  // residShowFun requires yAll to be as long as x.
  y_fit_global = r.yAll;
  for (size_t i = 0; i < r.termCurves.size(); ++i)
    ax->plot(spanOf(r.curveX), spanOf(r.termCurves[i]), curveProps(numbered(QStringLiteral("Fit "), i), QStringLiteral(":"), 3));
  // optparams and optErrPars show the fitted values and their errors as text.
  fitw->optparams->setText(arrayText(r.fit.popt));
  fitw->optErrPars->setText(arrayText(r.fit.perr));
  fitw->showFitResults(r.fit.popt, r.fit.perr);
  writeColumnPairCsv(resultPath(QStringLiteral("datafit.csv")),
                     fitCsvPairs(x, y, r.curveX, r.curveY, r.fitX, r.fit.residuals, r.termCurves), lenOfX(x.size()));
}

void fitArea::finishFigure(Axes* source) {
  Axes* ax = fitw->axFit;
  if (needs.legendOn()) {
    LegendProps props;
    props.frameOn = false;
    props.columns = needs.legendColumns();
    // The legend has no frame and uses the workspace's column count.
    ax->legend(props);
  }
  if (needs.refineOn()) {
    // source is non-null here, because readInput throws otherwise.
    ax->setXLabel(source->xlabel());
    ax->setYLabel(source->ylabel());
    resizeAxis(fitw->mFit, needs.figureFontSize());
  }
  fitw->mFit->draw();
}

void fitArea::residShowFun() {
  // A new window is made when none is open or the last one is hidden. With WA_DeleteOnClose,
  // closing deletes it, and residWindow, a QPointer, goes null.
  if (!residWindow || !residWindow->isVisible()) {
    residWindow = new newFigure(needs.app, QSizeF(6.4, 4.8));
    residWindow->setAttribute(Qt::WA_DeleteOnClose);
  }
  const Eigen::ArrayXd& x = x_fit_global;
  const Eigen::ArrayXd& yFit = y_fit_global;
  const Eigen::ArrayXd& yData = y_fitData_global;
  // Before any try or fit the three arrays hold one zero each, so a press plots a single point at
  // zero.
  if (x.size() != yFit.size() || yData.size() != yFit.size())
    throw Error("The last try or fit left residuals of unequal lengths");
  // The residual is data minus fit: a data value of 2.0 fitted as 1.5 plots 0.5.
  const Eigen::ArrayXd resid = yData - yFit;
  residWindow->axes->plot(spanOf(x), spanOf(resid));
  // Autoscale runs after each plot so the view includes the curve just added.
  residWindow->axes->autoscale();
  residWindow->figure->draw();
  residWindow->show();
}

// ---- stored models ----

void fitArea::modelsUpdate() {
  modelsWindow* w = fitw->modelsW;
  const QString name = fitw->modelName->text();
  // Names are checked against modelList1 only. A duplicate gets an orange note and nothing is
  // stored.
  if (holdsText(w->modelList1, name)) {
    showPopInfo(true, nullptr, QStringLiteral("Model already exist!"), fitw->notesedit, 0.5, QStringLiteral("orange"));
    return;
  }
  // currentAIC stays empty until drawFit has finished a fit.
  if (!currentAIC) {
    // The page's own answer: the log entry, and its note to fit first.
    genLogforException(QStringLiteral("Error"), QStringLiteral("No fit has been made on this page yet"));
    showPopInfo(true, nullptr, QStringLiteral("Make sure to fit first then add!"), fitw->notesedit, 0.5,
                QStringLiteral("red"));
    return;
  }
  // Name and AICc are appended together so their indices match for storedAIC, and both comparison
  // boxes get the name.
  modelAICs.append(*currentAIC);
  modelsList.append(name);
  w->modelList1->addItem(name);
  w->modelList2->addItem(name);
  showPopInfo(true, nullptr, QStringLiteral("Successfully added"), fitw->notesedit, 0.5);
}

void fitArea::modelsClear() {
  fitw->modelsW->modelList1->clear();
  fitw->modelsW->modelList2->clear();
  modelsList.clear();
  // The names and AICcs are cleared together so they stay index-aligned.
  modelAICs.clear();
}

void fitArea::modelsCompare() {
  modelsWindow* w = fitw->modelsW;
  // The page's own recovery: the log entry, and the failure told in the result field.
  try {
    const QString first = w->modelList1->currentText(), second = w->modelList2->currentText();
    const double a1 = storedAIC(modelsList, modelAICs, first), a2 = storedAIC(modelsList, modelAICs, second);
    // r is the relative likelihood of the first model. For example, a1 = 10 and a2 = 14 give r =
    // e^2 ≈ 7.39, so the first model is better by 7.39e+00. Swapping the two gives r = e^-2, and
    // the second model is reported better by 1/r.
    const double r = std::exp((a2 - a1) / 2);
    const auto sentence = [](const QString& better, const QString& worse, double factor) {
      return QStringLiteral("Model ") + better + QStringLiteral(" is better than model ") + worse +
             QStringLiteral(" by the factor of ") + qpyFormat("%.2e", factor);
    };
    if (r > 1)
      w->comparisonResult->setText(sentence(first, second, r));
    else if (r < 1)
      w->comparisonResult->setText(sentence(second, first, 1 / r));
    else
      w->comparisonResult->setText(QStringLiteral("Models are same!"));
  } catch (const std::exception&) {
    // An empty box or a name that is not stored ends here: the failure is logged and the failure
    // text shown.
    genLogforException();
    w->comparisonResult->setText(QStringLiteral("Failed! Make sure to fit first!"));
  }
}

// The current comparison sentence is kept as a row of infoList.
void fitArea::comparisonInfoAdd() { insertByRule(fitw->modelsW->infoList, fitw->modelsW->comparisonResult->text()); }

void fitArea::comparisonInfoRem() { removeByRule(fitw->modelsW->infoList); }

}  // namespace kv
