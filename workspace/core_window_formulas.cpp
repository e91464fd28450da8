// The formulas and background area in the workspace: what it is given of the other areas, and
// the workspace's handlers and formulas for it, each forwarded to the area.
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QMenuBar>

#include "analysis/widgets/fit_window.h"
#include "import/widgets/formulas_area.h"
#include "workspace/core_window.h"

namespace kv {

void coreWindow::makeFormulasArea() {
  formulasNeeds needs;
  needs.statusBar = [this] { return statusBar(); };
  needs.mbar = mbar;
  needs.currentDataKey = [this]() -> std::optional<QString> {
    if (dataBox->count() == 0) return std::nullopt;
    return dataBox->currentText();
  };
  // The Fit page's function list, term field and figure frame.
  needs.fitFigureFrame = [this] {
    const QFrame* frame = fitw->fitgraph_fr;
    return QRect(frame->mapToGlobal(QPoint(0, 0)), frame->size());
  };
  needs.showFitFunctionNames = [this](const QStringList& names) {
    fitw->listfuns_main->clear();
    fitw->listfuns_main->addItems(names);
  };
  needs.addFitFunctionNames = [this](const QStringList& names) { fitw->listfuns_main->addItems(names); };
  needs.removeFitFunctionChoice = [this] { fitw->listfuns_main->removeItem(fitw->listfuns_main->currentIndex()); };
  needs.fitFunctionChoice = [this] { return fitw->listfuns_main->currentText(); };
  needs.chooseFitFunction = [this](const QString& name) {
    fitw->listfuns_main->setCurrentIndex(fitw->listfuns_main->findText(name));
  };
  needs.setFitTerm = [this](const QString& text) { fitw->fValueEdit->setText(text); };
  formulas_.reset(new formulasArea(std::move(needs), wiring, this));
  formulas_->connectPage();
}

void coreWindow::formulasAreaDeleter::operator()(formulasArea* area) const { delete area; }

formulasArea& coreWindow::formulas() const { return *formulas_; }
void coreWindow::loadStartFunctionPresets() { formulas_->loadStartFunctionPresets(); }

void coreWindow::funOptBtnClicked(bool) { formulas_->funOptBtnClicked(); }
void coreWindow::funimp() { formulas_->funimp(); }
void coreWindow::funimp_main() { formulas_->funimp_main(); }
void coreWindow::addfunBtn() { formulas_->addfunBtn(); }
void coreWindow::remfunBtn() { formulas_->remfunBtn(); }
std::shared_ptr<PyUnit> coreWindow::execPyFuns() { return formulas_->execPyFuns(); }
void coreWindow::viewPyFuns() { formulas_->viewPyFuns(); }
void coreWindow::addPyFuns() { formulas_->addPyFuns(); }
void coreWindow::loadDeffunBtn() { formulas_->loadDeffunBtn(); }
void coreWindow::loadIntfunBtn() { formulas_->loadIntfunBtn(); }
void coreWindow::loadfunBtn() { formulas_->loadfunBtn(); }
void coreWindow::saveDefFunBtn() { formulas_->saveDefFunBtn(); }

Eigen::ArrayXd coreWindow::fx(const QString& text, const Eigen::ArrayXd& x) const { return formulas_->fx(text, x); }
double coreWindow::fx(const QString& text, double x) const { return formulas_->fx(text, x); }
Eigen::ArrayXd coreWindow::flx(const QString& text, const Eigen::ArrayXd& x) const { return formulas_->flx(text, x); }
double coreWindow::flx(const QString& text, double x) const { return formulas_->flx(text, x); }
Eigen::ArrayXd coreWindow::fy(const QString& text, const Eigen::ArrayXd& y) const { return formulas_->fy(text, y); }
double coreWindow::fy(const QString& text, double y) const { return formulas_->fy(text, y); }
Eigen::ArrayXd coreWindow::flz(const QString& text, const Eigen::ArrayXd& z) const { return formulas_->flz(text, z); }
double coreWindow::flz(const QString& text, double z) const { return formulas_->flz(text, z); }
Eigen::ArrayXd coreWindow::frz(const QString& text, const Eigen::ArrayXd& z) const { return formulas_->frz(text, z); }
double coreWindow::frz(const QString& text, double z) const { return formulas_->frz(text, z); }
Eigen::ArrayXd coreWindow::fly(const QString& text, const Eigen::ArrayXd& y, const Eigen::ArrayXd& x) const {
  return formulas_->fly(text, y, x);
}
double coreWindow::fly(const QString& text, double y, double x) const { return formulas_->fly(text, y, x); }
Eigen::ArrayXd coreWindow::fry(const QString& text, const Eigen::ArrayXd& y, const Eigen::ArrayXd& x) const {
  return formulas_->fry(text, y, x);
}
double coreWindow::fry(const QString& text, double y, double x) const { return formulas_->fry(text, y, x); }

}  // namespace kv
