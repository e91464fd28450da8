/*
 * Builds the Fit page dialog and its model comparison dialog from .ui forms, keeping each named
 * child of a form in a field. It then adds in code what the forms lack: the fit figure and the
 * equation figure with their navigation toolbars, small copy and residual buttons, and a hidden
 * table of fitted values. The constructor's order matters because later steps read what earlier
 * ones set. The models window has no parent, so the page deletes it itself. Once a fit has run,
 * showFitResults fills and sizes the table.
 */
#include "analysis/widgets/fit_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QHeaderView>
#include <QTableWidget>

#include "analysis/widgets/equation_figure.h"
#include "common/widgets/guarded_connect.h"
#include "common/widgets/ui_loader.h"
#include "common/widgets/tab_page.h"
#include "common/widgets/typed_child.h"
#include "common/widgets/window_placement.h"
#include "common/number_text.h"
#include "plotting/figure/figure.h"
#include "plotting/widgets/navigation_toolbar_new.h"

namespace kv {

// Each field is looked up by its object name in models.ui, so renaming a widget there must be
// matched here.
modelsWindow::modelsWindow() : QDialog(nullptr) {
  loadForm(QStringLiteral("models.ui"), this);
  setWindowTitle(QStringLiteral("Compare models"));

  modelList1 = child<QComboBox>(this, "modelList1");
  modelList2 = child<QComboBox>(this, "modelList2");
  compareModels = child<QPushButton>(this, "compareModels");
  clearModels = child<QPushButton>(this, "clearModels");
  comparisonResult = child<QLineEdit>(this, "comparisonResult");
  addInfo = child<QPushButton>(this, "addInfo");
  remInfo = child<QPushButton>(this, "remInfo");
  infoList = child<QListWidget>(this, "infoList");
}

namespace {

// The object name lets the button be found by name like the form's widgets, and the maximum size
// keeps it from stretching to fill its grid cell.
QPushButton* smallButton(QWidget* parent, const char* name, const QString& text, const QString& tip, int w, int h) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setToolTip(tip);
  b->setMaximumSize(w, h);
  return b;
}

}  // namespace

fitWindow::fitWindow(QApplication* a, int width, const connectionRegistry& wiring)
    : QDialog(nullptr), app(a), referenceWidth(width) {
  loadForm(QStringLiteral("Fit.ui"), this);
  setWindowTitle(QStringLiteral("Fit the Data"));

  layoutFit = child<QGridLayout>(this, "layoutFit");
  layoutFun = child<QGridLayout>(this, "layoutFun");
  fitgraph_fr = child<QFrame>(this, "fitgraph_fr");
  ydatabox = child<QComboBox>(this, "ydatabox");
  xdatabox = child<QComboBox>(this, "xdatabox");
  nonecb = child<QCheckBox>(this, "nonecb");
  simulatecb = child<QCheckBox>(this, "simulatecb");
  trycb = child<QCheckBox>(this, "trycb");
  fitcb = child<QCheckBox>(this, "fitcb");
  fitrange = child<QLineEdit>(this, "fitrange");
  fitrcb = child<QCheckBox>(this, "fitrcb");
  fitplrange = child<QLineEdit>(this, "fitplrange");
  fitplrangecb = child<QCheckBox>(this, "fitplrangecb");
  fValueEdit = child<QLineEdit>(this, "fValueEdit");
  listfuns_main = child<QComboBox>(this, "listfuns_main");
  fList = child<QListWidget>(this, "fList");
  fValue = child<QLineEdit>(this, "fValue");
  parsValue = child<QLineEdit>(this, "parsValue");
  slidersframe = child<QFrame>(this, "slidersframe");
  sliderlayout = child<QLayout>(this, "sliderlayout");
  inparams = child<QLineEdit>(this, "inparams");
  optparams = child<QLineEdit>(this, "optparams");
  optErrPars = child<QLineEdit>(this, "optErrPars");
  modelName = child<QLineEdit>(this, "modelName");
  notesedit = child<QLineEdit>(this, "notesedit");
  fitcontrolsframe = child<QFrame>(this, "fitcontrolsframe");
  fitSubmitBtn = child<QPushButton>(this, "fitSubmitBtn");
  faddButton = child<QPushButton>(this, "faddButton");
  fremButton = child<QPushButton>(this, "fremButton");
  addSliders = child<QPushButton>(this, "addSliders");
  quickaddParam = child<QPushButton>(this, "quickaddParam");
  addModelAs = child<QPushButton>(this, "addModelAs");
  modelsButton = child<QPushButton>(this, "modelsButton");
  funOptionsBtn = child<QPushButton>(this, "funOptionsBtn");

  // Must come before the fit toolbar below, which is built from mFit and axFit; both stay null
  // until this call.
  addFitFigure();

  // Falls back to QGuiApplication's primary screen when no application object was given. It must
  // be set before addEquationFigure, which sizes the equation canvas from this height.
  currWindowSize = app ? app->primaryScreen()->geometry() : QGuiApplication::primaryScreen()->geometry();
  optparams->setReadOnly(true);
  optErrPars->setReadOnly(true);
  // Runs after optErrPars has been looked up, because the table is placed relative to that field's
  // grid cell.
  addResultTable();

  addDefaultShortcuts(this, loadDefShortcut, saveDefShortcut);
  // The workspace connects both to its Tab menu's loadDefBtn and saveDefBtn.

  modelsW = new modelsWindow();
  wiring.nameOwner(this, QStringLiteral("fitw"));
  wiring.nameOwner(modelsW, QStringLiteral("modelsW"));
  // The owners are named in the registry first, so the connection is recorded against them.
  KV_CONNECT(wiring, modelsButton, &QPushButton::clicked, this, &fitWindow::showModels);

  const QString copyTip = QStringLiteral("Press to Copy to Clipboard");
  const QString residTip = QStringLiteral("Press to show residuals of the fit");
  cpfitbtn = smallButton(this, "cpfitbtn", QStringLiteral("C"), copyTip, 32, 32);
  layoutFit->addWidget(cpfitbtn, 0, 1);
  reportShow = smallButton(this, "reportShow", QStringLiteral("R"), residTip, 32, 32);
  layoutFit->addWidget(reportShow, 0, 2);
  residShow = smallButton(this, "residShow", QStringLiteral("Rsd."), residTip, 90, 32);
  layoutFit->addWidget(residShow, 0, 3);

  // Owned by this page, not in graph mode and without range write-back: zoom and pan stay in the figure.
  fitToolbar = new NavigationToolbar_new(mFit, axFit, app, {.isGraph = false, .autoZoomRange = false});
  fitToolbar->setObjectName(QStringLiteral("fitToolbar"));
  layoutFit->addWidget(fitToolbar, 0, 0);

  addEquationFigure(copyTip);
}

// modelsW was created without a parent, so Qt's child cleanup never reaches it and it is deleted
// here.
fitWindow::~fitWindow() { delete modelsW; }

void fitWindow::showModels() { showBeside(modelsW, modelsButton, referenceWidth); }

void fitWindow::addResultTable() {
  fitResults = new QTableWidget(0, 2, this);
  fitResults->setObjectName(QStringLiteral("fitResults"));
  fitResults->setHorizontalHeaderLabels({QStringLiteral("Value"), QStringLiteral("Error")});
  fitResults->setEditTriggers(QAbstractItemView::NoEditTriggers);
  fitResults->setSelectionMode(QAbstractItemView::ContiguousSelection);
  fitResults->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  fitResults->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  fitResults->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  fitResults->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  fitResults->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  fitResults->setToolTip(QStringLiteral("Fitted values and their standard errors"));
  // Below the errors field, across the parameters group.
  if (auto* grid = qobject_cast<QGridLayout*>(optErrPars->parentWidget()->layout())) {
    // The table goes one row below the errors field and spans every column of that grid from
    // column 0. If the parent layout is not a grid, the table is added to no layout, but it stays
    // a hidden child of the page.
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(grid->indexOf(optErrPars), &row, &column, &rowSpan, &columnSpan);
    grid->addWidget(fitResults, row + 1, 0, 1, grid->columnCount());
  }
  // Stays hidden until showFitResults receives at least one value.
  fitResults->hide();
}

// Example: values {1.5, 0.002} and errors {0.1} give rows p[0] and p[1]; the error cell of p[1]
// stays empty because errors is shorter. The height is the header plus two row heights plus two
// frame widths.
void fitWindow::showFitResults(const std::vector<double>& values, const std::vector<double>& errors) {
  const int n = int(values.size());
  // The rows of the last fit are kept and only their texts change: a new set of items costs the
  // view a layout and a repaint of every cell at each fit.
  if (fitResults->rowCount() != n) {
    // Items are made here for every row of every column, so item(i, 0) and item(i, 1) in the loop
    // below are never null.
    fitResults->setRowCount(n);
    QStringList names;
    for (int i = 0; i < n; ++i) {
      names << QStringLiteral("p[%1]").arg(i);
      for (int column = 0; column < 2; ++column) {
        auto* item = new QTableWidgetItem;
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        fitResults->setItem(i, column, item);
      }
    }
    fitResults->setVerticalHeaderLabels(names);
  }
  for (int i = 0; i < n; ++i) {
    // Values are shown with up to seven significant digits and errors with three.
    fitResults->item(i, 0)->setText(qpyFormat("%.7g", values[size_t(i)]));
    fitResults->item(i, 1)->setText(size_t(i) < errors.size() ? qpyFormat("%.3g", errors[size_t(i)]) : QString());
  }
  // Every row in view: the group's scroll area scrolls, not the table.
  fitResults->setFixedHeight(fitResults->horizontalHeader()->sizeHint().height() +
                             n * fitResults->verticalHeader()->defaultSectionSize() + 2 * fitResults->frameWidth());
  // An empty values vector leaves zero rows and hides the table.
  fitResults->setVisible(n > 0);
}

void fitWindow::addFitFigure() {
  fitfigcanvas = new PlotCanvas(this, app, 7.41, 4.61, 100, 0.075, 0.1);
  fitfigcanvas->setObjectName(QStringLiteral("fitfigcanvas"));
  layoutFit->addWidget(fitfigcanvas, 1, 0, 1, 4);
  // mFit, axFit and figFit are aliases of this canvas and its parts; the fit toolbar and other
  // code reach the figure through them.
  mFit = fitfigcanvas;
  axFit = fitfigcanvas->axes;
  figFit = fitfigcanvas->figure;
  axFit->setScientific(AxisWhich::Y, true, -2, 2);
}

void fitWindow::addEquationFigure(const QString& copyTip) {
  // The height is the primary screen height captured in the constructor.
  eqcanvas = equationCanvas(this, app, currWindowSize.height());
  layoutFun->addWidget(eqcanvas, 1, 0, 1, 2);
  mFun = eqcanvas;
  axFun = eqcanvas->axes;
  // With no axis lines or frame, the canvas shows the rendered equation by itself.
  axFun->setAxisOn(false);
  axFun->setFrameOn(false);

  cpeqbtn = smallButton(this, "cpeqbtn", QStringLiteral("C"), copyTip, 32, 32);
  layoutFun->addWidget(cpeqbtn, 0, 1);

  eqToolbar = new NavigationToolbar_new(mFun, axFun, app,
                                        {.isGraph = false, .isEquation = true, .autoZoomRange = false});
  eqToolbar->setObjectName(QStringLiteral("eqToolbar"));
  // A short window squeezes the row, not the toolbar's icons.
  eqToolbar->setMinimumHeight(eqToolbar->sizeHint().height());
  layoutFun->addWidget(eqToolbar, 0, 0);
}

}  // namespace kv
