// The formulas and background area in the workspace: what it is given of the other areas, and
// what the other areas ask of it, forwarded to the area.
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QMenuBar>

#include "analysis/widgets/fit_window.h"
#include "import/widgets/formulas_area.h"
#include "workspace/area_links.h"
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

void funOptBtnClicked(coreWindow& ws) { ws.formulas().funOptBtnClicked(); }
void funimp_main(coreWindow& ws) { ws.formulas().funimp_main(); }
std::shared_ptr<PyUnit> execPyFuns(coreWindow& ws) { return ws.formulas().execPyFuns(); }

}  // namespace kv
