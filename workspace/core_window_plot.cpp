// The plot area in the workspace: what it is given of the other areas, and the workspace's
// handlers for it, each forwarded to the area.
#include <QAction>
#include <QCheckBox>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QMessageBox>

#include "import/widgets/formulas_area.h"
#include "import/widgets/import_area.h"
#include "import/widgets/mult_window.h"
#include "plotting/widgets/opts_window.h"
#include "plotting/widgets/plot_area.h"
#include "workspace/area_links.h"
#include "workspace/core_window.h"

namespace kv {

void coreWindow::makePlotArea() {
  plotNeeds needs;
  needs.app = app;
  needs.uisize_main = uisize_main;
  needs.layout2D = layout2D;
  needs.layoutDyn = layoutDyn;
  needs.layoutSpec = layoutSpec;
  needs.workspaceSize = [this] { return size(); };
  needs.warn = [this](const QString& text) {
    // Over the data chooser while a row of it plots, else over the workspace: a window manager
    // raises a box's owner with it, and the chooser would be left under the project window once
    // the box is closed, where the next press could not reach it.
    QWidget* chooser = import_ ? import().multDataChooser.get() : nullptr;
    QWidget* over = chooser && QApplication::activeWindow() == chooser ? chooser : static_cast<QWidget*>(this);
    QMessageBox box(QMessageBox::Information, QStringLiteral("Warning!"), text, QMessageBox::Ok, over);
    box.setTextFormat(Qt::RichText);
    box.exec();
  };
  needs.statusBar = [this] { return statusBar(); };
  needs.importLayout = [this] { return importLayout(); };
  needs.data = [this]() -> const DataDict& { return d; };
  needs.currentKey = [this] { return dataBox->count() == 0 ? QString() : dataBox->currentText(); };
  needs.plotMode = [this] {
    const QAction* checked = plotModes ? plotModes->checkedAction() : nullptr;
    return checked ? checked->text() : QString();
  };
  needs.background = [this] { return formulas().background(); };
  plot_ = std::make_unique<plotArea>(std::move(needs), static_cast<const plotControls&>(*this), wiring);
}

plotArea& coreWindow::plot() const { return *plot_; }
mapSlicesFrame& coreWindow::figures() const { return *plot_; }
plotDrawn& coreWindow::drawn() const { return *plot_; }
bool sliceScientific(const coreWindow& ws) {
  const mapSlicesFrame& f = ws.figures();
  return (f.optsDynW && f.optsDynW->sciCb && f.optsDynW->sciCb->isChecked()) ||
         (f.optsSpecW && f.optsSpecW->sciCb && f.optsSpecW->sciCb->isChecked());
}
void coreWindow::resetMapFigure() { plot_->resetMapFigure(); }
void coreWindow::importAxesLabels() { plot_->importAxesLabels(); }

void coreWindow::submitButtonPushed(bool noMessage) { plot_->submitButtonPushed(noMessage); }
void coreWindow::optsShow(QWidget* anchor, QWidget* window) { plot_->optsShow(anchor, window); }
void coreWindow::customAxClear(Axes* ax, bool condToHold, bool keepLegend) {
  plot_->customAxClear(ax, condToHold, keepLegend);
}
void coreWindow::addLabel(Axes* ax, optsWindow* opts) { plot_->addLabel(ax, opts); }
QStringList coreWindow::legshorten(const QStringList& texts) { return plot_->legshorten(texts); }
void coreWindow::onClick2D(const FigureMouseEvent& e) { plot_->onClick2D(e); }
Line* coreWindow::plotxymode(Figure* fig, Axes* ax, bool absmode, const std::vector<double>& tsc) {
  return plot_->plotxymode(fig, ax, absmode, tsc);
}
void coreWindow::refineBtn(int state) { plot_->refineBtn(state); }

}  // namespace kv
