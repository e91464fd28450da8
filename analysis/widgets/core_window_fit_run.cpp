// The Fit page's run: the data lines of the chosen slice figure, plotted, simulated, tried at the
// slider values or fitted within the sliders' bounds; the result files and the residual window.
#include <cmath>
#include <optional>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QSpinBox>

#include "analysis/fit_run.h"
#include "analysis/widgets/fit_window.h"
#include "analysis/widgets/param_slider.h"
#include "common/errors.h"
#include "common/exception_log.h"
#include "common/widgets/my_functions.h"
#include "common/number_text.h"
#include "common/paths.h"
#include "plotting/figure/figure.h"
#include "plotting/widgets/line_looks.h"
#include "plotting/widgets/new_figure.h"
#include "state/column_csv.h"
#include "plotting/widgets/plot_area.h"
#include "workspace/core_window.h"

namespace kv {

namespace {

std::span<const double> spanOf(const Eigen::ArrayXd& a) { return {a.data(), size_t(a.size())}; }

// Parses text with pyFloat. Failure throws an Error naming the field and quoting its text.
double numberOf(const QString& text, const char* what) {
  const std::optional<double> v = pyFloat(text);
  if (!v) throw Error(std::string(what) + " \"" + text.toStdString() + "\" is not a number");
  return *v;
}

// Value, minimum and maximum of each of the first n sliders.
std::vector<FitParameter> sliderParameters(fitWindow* page, int n) {
  // Throws when more parameters are asked for than there are sliders. Each entry takes the
  // slider's value, minimum and maximum in that order, and all three must parse.
  if (n > page->psliders.size())
    throw Error(std::to_string(n) + " parameters are asked for, but there are " +
                std::to_string(page->psliders.size()) + " sliders");
  std::vector<FitParameter> out;
  for (int i = 0; i < n; ++i) {
    const sliderObj* slider = page->psliders[i];
    out.push_back({numberOf(slider->slval->text(), "A slider value"), numberOf(slider->slmin->text(), "A slider minimum"),
                   numberOf(slider->slmax->text(), "A slider maximum")});
  }
  return out;
}

// The number of parameters: parsValue read as a number, truncated toward zero.
int parameterCount(fitWindow* page) { return std::max(0, parameterCountOf(page->parsValue->text())); }

// Takes only the start value of each parameter, in slider order.
std::vector<double> startValues(const std::vector<FitParameter>& ps) {
  std::vector<double> out;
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

// The full path of a result file in the Documents "Data" folder.
QString resultPath(const QString& name) { return QDir(makeFolderinDocuments(QStringLiteral("Data"))).filePath(name); }

// The red note of a failed run: the mode that failed and the reason.
QString failedRunNote(const fitWindow* page, const QString& reason) {
  // The mode is chosen in the run's order, with "Fit" as the fallback even when no box is checked.
  // An empty reason becomes "unknown error".
  const QString mode = page->nonecb->isChecked()       ? QStringLiteral("Plot")
                       : page->simulatecb->isChecked() ? QStringLiteral("Simulation")
                       : page->trycb->isChecked()      ? QStringLiteral("Try")
                                                       : QStringLiteral("Fit");
  return mode + QStringLiteral(" failed: ") + (reason.isEmpty() ? QStringLiteral("unknown error") : reason);
}

}  // namespace

FitFormula coreWindow::fitEvaluator(const QString& text) {
  // Each call builds a new FitFormula from the text, together with a callback that runs
  // execPyFuns.
  return FitFormula(text, [this] { return execPyFuns(); });
}

void coreWindow::fitSubmitButtonPushed(bool) {
  try {
    PlotCanvas* canvas = fitw->mFit;
    Axes* ax = fitw->axFit;
    // Emptied first, so a failed gather leaves no data from an earlier run.
    fitw->xdata = Eigen::ArrayXd();
    fitw->ydata = Eigen::ArrayXd();

    const bool right = fitw->ydatabox->currentText() == QLatin1String("yright");
    Axes* source = right ? plot().axspec : plot().axdyn;
    std::vector<double> xs, ys;
    // Data lines are joined end to end in figure order. A missing source figure counts as no data.
    if (source)
      for (const Line* line : source->lines())
        if (line->role() == LineRole::Data) {
          xs.insert(xs.end(), line->xdata().begin(), line->xdata().end());
          ys.insert(ys.end(), line->ydata().begin(), line->ydata().end());
        }
    if (xs.empty()) throw Error("The chosen slice figure holds no data line");
    // Assigning the Map copies the local vectors into the page's arrays.
    fitw->xdata = Eigen::Map<const Eigen::ArrayXd>(xs.data(), Eigen::Index(xs.size()));
    fitw->ydata = Eigen::Map<const Eigen::ArrayXd>(ys.data(), Eigen::Index(ys.size()));
    const Eigen::ArrayXd& x = fitw->xdata;
    const Eigen::ArrayXd& y = fitw->ydata;
    const Eigen::Index lenofx = lenOfX(x.size());

    // Clearing the axes deletes their lines: the live update then finds no curve to move.
    const auto clearFit = [&] {
      ax->clear();
      linesim = nullptr;
      linetry = nullptr;
      linetries.clear();
    };
    const auto drawData = [&] {
      LineProps props = dataLineProps(right ? markery->currentText() : markerx->currentText(),
                                      right ? markerlsy->currentText() : markerlsx->currentText());
      props.label = QStringLiteral("Data");
      ax->plot(spanOf(x), spanOf(y), props);
    };
    const QString formula = fitw->fValue->text();
    QStringList terms;
    for (int i = 0; i < fitw->fList->count(); ++i) terms << fitw->fList->item(i)->text();

    // The first checked box wins, so only one mode runs.
    if (fitw->nonecb->isChecked()) {
      clearFit();
      drawData();
    } else if (fitw->simulatecb->isChecked()) {
      // x_sim, psim and simfun are kept as members for paramchanged. The data themselves are not
      // drawn in this mode.
      x_sim = simulationGrid(x, lenofx);
      psim = startValues(sliderParameters(fitw, parameterCount(fitw)));
      simfun = std::make_shared<const FitFormula>(fitEvaluator(formula));
      clearFit();
      const Eigen::ArrayXd ysim = (*simfun)(x_sim, psim);
      linesim = ax->plot(spanOf(x_sim), spanOf(ysim), curveProps(QStringLiteral("Simulation"), QStringLiteral("-"), 1.5));
    } else if (fitw->trycb->isChecked()) {
      // x_try and ptry serve paramchanged; the three global arrays feed the residual window.
      x_try = x;
      ptry = startValues(sliderParameters(fitw, parameterCount(fitw)));
      const Eigen::ArrayXd trial = fitEvaluator(formula)(x_try, ptry);
      x_fit_global = x;
      y_fitData_global = y;
      y_fit_global = trial;
      clearFit();
      drawData();
      linetry = ax->plot(spanOf(x_try), spanOf(trial), curveProps(QStringLiteral("Trial"), QStringLiteral("-"), 3));
      // One dotted curve per term, labelled from 1 and appended to linetries in term order, the
      // order paramchanged updates them in.
      for (int i = 0; i < terms.size(); ++i) {
        const Eigen::ArrayXd term = fitEvaluator(terms[i])(x_try, ptry);
        linetries.append(ax->plot(spanOf(x_try), spanOf(term),
                                  curveProps(QStringLiteral("Trial ") + QString::fromStdString(std::to_string(i + 1)),
                                             QStringLiteral(":"), 3)));
      }
      writeColumnPairCsv(resultPath(QStringLiteral("datatry.csv")), tryCsvPairs(x, y, trial, int(terms.size())),
                         lenofx);
    } else if (fitw->fitcb->isChecked()) {
      FitRequest request;
      request.formula = formula;
      request.terms = terms;
      request.x = x;
      request.y = y;
      request.parameters = sliderParameters(fitw, parameterCount(fitw));
      if (fitw->fitrcb->isChecked()) request.fitRange = fitw->fitrange->text();
      if (fitw->fitplrangecb->isChecked()) request.plotRange = fitw->fitplrange->text();
      request.loader = [this] { return execPyFuns(); };
      // The callback copies the parameter vector runFit gives it into popt, which the FFT page's
      // formula background reads.
      const FitOutcome r = runFit(request, [this](const std::vector<double>& p) { popt = p; });
      fitw->currentAIC = r.fit.aicc;

      clearFit();
      drawData();
      ax->plot(spanOf(r.curveX), spanOf(r.curveY), curveProps(QStringLiteral("Fit"), QStringLiteral("-"), 3));
      x_fit_global = x;
      y_fitData_global = y;
      // The fitted values cover all data points, so the residual window can subtract them from y
      // point by point.
      y_fit_global = r.yAll;
      for (size_t i = 0; i < r.termCurves.size(); ++i)
        ax->plot(spanOf(r.curveX), spanOf(r.termCurves[i]),
                 curveProps(QStringLiteral("Fit ") + QString::fromStdString(std::to_string(i + 1)), QStringLiteral(":"), 3));
      fitw->optparams->setText(arrayText(r.fit.popt));
      fitw->optErrPars->setText(arrayText(r.fit.perr));
      fitw->showFitResults(r.fit.popt, r.fit.perr);
      writeColumnPairCsv(resultPath(QStringLiteral("datafit.csv")),
                         fitCsvPairs(x, y, r.curveX, r.curveY, r.fitX, r.fit.residuals, r.termCurves), lenofx);
    }

    if (legcb->isChecked()) {
      LegendProps props;
      props.frameOn = false;
      props.columns = legCols->value();
      ax->legend(props);
    }
    if (refinecb->isChecked()) {
      // source is non-null here, because an empty gather would already have thrown.
      ax->setXLabel(source->xlabel());
      ax->setYLabel(source->ylabel());
      // The font size must parse here, or the run fails; it is then truncated toward zero.
      resizeAxis(canvas, std::trunc(numberOf(fontsizeval->text(), "The font size")));
    }
    canvas->draw();
  } catch (...) {
    genLogforException();
    showPopInfo(false, statusBar(), failedRunNote(fitw, failureMessage(std::current_exception())), mbar, 0.5,
                QStringLiteral("red"));
  }
}

void coreWindow::residShowFun(bool) {
  try {
    // A new window is made when there is none or it is hidden; WA_DeleteOnClose frees it when
    // closed.
    if (!residWindow || !residWindow->isVisible()) {
      residWindow = new newFigure(app, QSizeF(6.4, 4.8));
      residWindow->setAttribute(Qt::WA_DeleteOnClose);
    }
    // Before any try or fit, all three arrays are empty, pass this check and plot an empty curve.
    if (x_fit_global.size() != y_fit_global.size() || y_fitData_global.size() != y_fit_global.size())
      throw Error("The last try or fit left residuals of unequal lengths");
    const Eigen::ArrayXd resid = y_fitData_global - y_fit_global;
    // The residual is plotted onto the window's existing axes, then they are autoscaled.
    residWindow->axes->plot(spanOf(x_fit_global), spanOf(resid));
    residWindow->axes->autoscale();
    residWindow->figure->draw();
    residWindow->show();
  } catch (...) {
    genLogforException();
  }
}

}  // namespace kv
