/*
 * These are the core window's slots for the background-operator list, plus the formula helpers the
 * Fit page uses. Each helper builds a fresh FormulaBindings and binds its input under x, y or z,
 * or y and x together. It then evaluates the text and takes the result either as a scalar or at
 * the input's length. The paired members differ only in which name they bind.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

#include "common/widgets/list_rule.h"
#include "import/formula.h"
#include "import/operators.h"
#include "workspace/core_window.h"

namespace kv {

// The custom value field is shown only while the operator box reads exactly "Custom"; any other
// choice hides it.
void coreWindow::operatorChanged(int) { fdValue->setVisible(bgvalue->currentText() == QLatin1String("Custom")); }

void coreWindow::bgdataaddBtn(bool) {
  // With no data set in dataBox there is nothing to pair with the operator, so the press does
  // nothing.
  if (dataBox->count() == 0) return;
  insertByRule(bgdataList, backgroundEntryText(bgvalue->currentText(), dataBox->currentText()));
  // The list model's rowsInserted enables the box as well; a press must not depend on that wiring.
  bgdataCb->setEnabled(true);
}

void coreWindow::bgdataremBtn(bool) {
  removeByRule(bgdataList);
  // The box is disabled when the last entry goes, so it is never left enabled over an empty list.
  if (bgdataList->count() == 0) bgdataCb->setEnabled(false);
}

namespace {

// The text sees v under name, and the result is asked for at v's length, so callers get one value
// per element of v.
Eigen::ArrayXd overArray(const QString& text, std::string_view name, const Eigen::ArrayXd& v) {
  FormulaBindings b;
  b.bind(name, v);
  return evaluateFormula(text, b).spread(v.size());
}

double overScalar(const QString& text, std::string_view name, double v) {
  FormulaBindings b;
  b.bind(name, v);
  return evaluateFormula(text, b).scalar();
}

// The result length comes from y alone.
Eigen::ArrayXd overYX(const QString& text, const Eigen::ArrayXd& y, const Eigen::ArrayXd& x) {
  FormulaBindings b;
  b.bind("y", y).bind("x", x);
  return evaluateFormula(text, b).spread(y.size());
}

double overYX(const QString& text, double y, double x) {
  FormulaBindings b;
  b.bind("y", y).bind("x", x);
  return evaluateFormula(text, b).scalar();
}

}  // namespace

// fx and flx bind the same name and so give the same result for the same text; so do fy on y, flz
// and frz on z, and fly and fry on y and x.
Eigen::ArrayXd coreWindow::fx(const QString& text, const Eigen::ArrayXd& x) const { return overArray(text, "x", x); }
double coreWindow::fx(const QString& text, double x) const { return overScalar(text, "x", x); }
Eigen::ArrayXd coreWindow::flx(const QString& text, const Eigen::ArrayXd& x) const { return overArray(text, "x", x); }
double coreWindow::flx(const QString& text, double x) const { return overScalar(text, "x", x); }
Eigen::ArrayXd coreWindow::fy(const QString& text, const Eigen::ArrayXd& y) const { return overArray(text, "y", y); }
double coreWindow::fy(const QString& text, double y) const { return overScalar(text, "y", y); }
Eigen::ArrayXd coreWindow::flz(const QString& text, const Eigen::ArrayXd& z) const { return overArray(text, "z", z); }
double coreWindow::flz(const QString& text, double z) const { return overScalar(text, "z", z); }
Eigen::ArrayXd coreWindow::frz(const QString& text, const Eigen::ArrayXd& z) const { return overArray(text, "z", z); }
double coreWindow::frz(const QString& text, double z) const { return overScalar(text, "z", z); }
Eigen::ArrayXd coreWindow::fly(const QString& text, const Eigen::ArrayXd& y, const Eigen::ArrayXd& x) const {
  return overYX(text, y, x);
}
double coreWindow::fly(const QString& text, double y, double x) const { return overYX(text, y, x); }
Eigen::ArrayXd coreWindow::fry(const QString& text, const Eigen::ArrayXd& y, const Eigen::ArrayXd& x) const {
  return overYX(text, y, x);
}
double coreWindow::fry(const QString& text, double y, double x) const { return overYX(text, y, x); }

}  // namespace kv
