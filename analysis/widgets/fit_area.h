#pragma once
// The Fit page's area of a workspace: the page fitw and its models window, the page's sliders and
// every datum of its runs (the page holds widgets only), and the handlers that edit terms, make
// sliders, run the page and compare models. It connects the page's controls itself, through
// guardedConnect, and asks the rest of the workspace only through fitNeeds.
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <Eigen/Core>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "analysis/widgets/data_boxes.h"
#include "common/widgets/guarded_connect.h"

class QApplication;
class QWidget;

namespace kv {

class Axes;
class FitFormula;
class Line;
class PlotCanvas;
class PyUnit;
class fitWindow;
class newFigure;
class sliderObj;

// What the Fit page asks of the rest of its workspace: each a typed query or call of the area that
// answers it, filled in by the workspace when it builds the page.
struct fitNeeds {
  QApplication* app = nullptr;
  // The width of the project window's first geometry, which places the models window.
  int referenceWidth = 0;
  // Plotting: the slice figure a run reads (right: the right one), the marker and line style
  // texts of its data lines, and the workspace's legend and refine choices.
  std::function<Axes*(bool right)> sliceAxes;
  std::function<std::pair<QString, QString>(bool right)> sliceLooks;
  std::function<bool()> legendOn;
  std::function<int()> legendColumns;
  std::function<bool()> refineOn;
  std::function<int()> figureFontSize;
  // Import: the user function file, run anew; the function options window and preset choice.
  std::function<std::shared_ptr<PyUnit>()> execPyFuns;
  std::function<void()> funOptBtnClicked;
  std::function<void()> funimp_main;
  // Export: the figure copy.
  std::function<void(PlotCanvas* canvas)> copyfig;
};

class fitArea : public QObject {
 public:
  // Builds the page (hidden, without a parent widget), which names itself and its models window in wiring.
  fitArea(fitNeeds needs, const connectionRegistry& wiring);
  ~fitArea() override;

  // Connects the page's controls to the handlers (the workspace's wiring of the page).
  void connectPage();

  // For the other areas. The page, unless the tab widget that last held it deleted it.
  QWidget* page() const;

  // Keep the two data boxes of a page (the Fit or the FFT page) in step.
  static void xdataboxchanged(dataBoxes* refWindow);
  static void ydataboxchanged(dataBoxes* refWindow);
  // Font size of a canvas's axis and tick labels, then a tight layout.
  static void resizeAxis(PlotCanvas* canvas, double fontValue);
  // LaTeX of a formula text; empty when the formula holds a form that is not rendered.
  static std::optional<QString> py2tex(const QString& formula);

  // Handlers. A failure is an exception: the connection (or wiring.run for a call by code) logs
  // it and shows the red note.
  // Fit terms: add the text of fValueEdit, remove terms, follow an edit in place.
  void faddBtn();
  void fremBtn();
  void funEdited();
  // Makes as many sliders as parsValue says; resets the trial and simulation parameters.
  void addremparam();
  // Makes or removes sliders until the page has n; below 0 every slider goes, then it throws.
  void setSliderCount(int n);
  // The numbers of inparams into the sliders, in order.
  void quickparamaddBtn();
  // The live update of the simulated or trial curves when slider index's value changes; before
  // any such run nothing happens. Its failures are told as the page's runs' are.
  void paramchanged(const QString& text, int index);
  // The fit terms joined by "+".
  QString fitFormulaText() const;
  // The values of the first parsValue sliders; throws when there are fewer sliders or a value is
  // not a number.
  std::vector<double> sliderValues() const;
  // What the page's mode makes when it is not a fit ("a simulation", ...); none for a fit.
  std::optional<QString> runNotAFit() const;
  // Shows the LaTeX of a prepared formula (or the text itself) on the equation figure; throws
  // kv::Error when even that cannot be typeset.
  void renderFitFormula(const QString& prepared);
  // A fit formula (or one term) over x and p whose pyF is the user function file run anew.
  FitFormula fitEvaluator(const QString& text);
  // One term of the formula at x_try with ptry, given the formula's own curve there (trial): a term
  // that is the whole formula is that curve.
  Eigen::ArrayXd termCurve(const QString& term, const QString& formula, const Eigen::ArrayXd& trial);
  // Runs the page in the first mode checked. Never throws: a failure is logged and, for a run the
  // user started on the page, shown as the red note "<Mode> failed: <reason>", the figure as it
  // was; a run that another action starts (the data chooser, the FFT run) logs it only.
  void fitSubmitButtonPushed();
  // Residuals of the last try or fit, one more curve per press in the open residual window.
  void residShowFun();
  // Stored models and their comparison.
  void modelsUpdate();
  void modelsClear();
  void modelsCompare();
  void comparisonInfoAdd();
  void comparisonInfoRem();

  fitWindow* fitw = nullptr;
  // One slider per parameter, in the order of the page's sliderlayout: slider i is p[i].
  QList<sliderObj*> psliders;
  // The input of the last run, the AICc of the last fit, the stored models and their AICc.
  Eigen::ArrayXd xdata, ydata;
  std::optional<double> currentAIC;
  QStringList modelsList;
  QList<double> modelAICs;
  // The fitted values of the last fit (also the FFT page's formula background), kept from the
  // moment the solver ends, and the LaTeX of the fit formula as the equation figure shows it.
  std::vector<double> popt;
  QString lat;
  // The x, fitted y and data y of the last try or fit; one zero each before any.
  Eigen::ArrayXd x_fit_global = Eigen::ArrayXd::Zero(1);
  Eigen::ArrayXd y_fit_global = Eigen::ArrayXd::Zero(1);
  Eigen::ArrayXd y_fitData_global = Eigen::ArrayXd::Zero(1);
  // The last simulate run: its grid, parameters, the formula as it read then, and its curve.
  Eigen::ArrayXd x_sim;
  std::vector<double> psim;
  std::shared_ptr<const FitFormula> simfun;
  Line* linesim = nullptr;
  // The last try run: its x (the input x), parameters, trial curve and one curve per term.
  Eigen::ArrayXd x_try;
  std::vector<double> ptry;
  Line* linetry = nullptr;
  QList<Line*> linetries;
  QPointer<newFigure> residWindow;

  fitNeeds needs;
  connectionRegistry wiring;

 private:
  void runPage();
  // The data lines of the chosen slice figure into the page's xdata and ydata.
  Axes* readInput(bool right);
  void clearFit();
  void drawData(bool right);
  void drawTry(const QString& formula, const QStringList& terms);
  void drawFit(const QString& formula, const QStringList& terms);
  void finishFigure(Axes* source);

  QPointer<fitWindow> page_;
};

}  // namespace kv
