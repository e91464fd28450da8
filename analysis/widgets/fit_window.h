#pragma once
// The Fit page of a workspace and its model comparison window. The handlers are the workspace's.
#include <vector>

#include <QDialog>
#include <QRect>

#include "analysis/widgets/data_boxes.h"

class QApplication;
class QCheckBox;
class QComboBox;
class QFrame;
class QGridLayout;
class QLayout;
class QLineEdit;
class QListWidget;
class QPushButton;
class QShortcut;
class QTableWidget;

namespace kv {

class Axes;
class Figure;
class NavigationToolbar_new;
class PlotCanvas;
class connectionRegistry;

class modelsWindow : public QDialog {
  Q_OBJECT
 public:
  modelsWindow();

  QComboBox* modelList1 = nullptr;
  QComboBox* modelList2 = nullptr;
  QPushButton* compareModels = nullptr;
  QPushButton* clearModels = nullptr;
  QLineEdit* comparisonResult = nullptr;
  QPushButton* addInfo = nullptr;
  QPushButton* remInfo = nullptr;
  QListWidget* infoList = nullptr;
};

// Widgets only: the page's run data are the Fit area's (fit_area.h).
class fitWindow : public QDialog, public dataBoxes {
  Q_OBJECT
 public:
  // referenceWidth: the width of the project window's first geometry, which places the models
  // window; wiring: the workspace's connections, which the page's own join.
  fitWindow(QApplication* app, int referenceWidth, const connectionRegistry& wiring);
  ~fitWindow() override;

  // modelsButton: the models window beside the button, brought forward with its contents.
  void showModels();

  QApplication* app = nullptr;
  int referenceWidth = 0;
  QRect currWindowSize;

  QGridLayout* layoutFit = nullptr;
  QGridLayout* layoutFun = nullptr;
  QFrame* fitgraph_fr = nullptr;
  QCheckBox* nonecb = nullptr;
  QCheckBox* simulatecb = nullptr;
  QCheckBox* trycb = nullptr;
  QCheckBox* fitcb = nullptr;
  QLineEdit* fitrange = nullptr;
  QCheckBox* fitrcb = nullptr;
  QLineEdit* fitplrange = nullptr;
  QCheckBox* fitplrangecb = nullptr;
  QLineEdit* fValueEdit = nullptr;
  QComboBox* listfuns_main = nullptr;
  QListWidget* fList = nullptr;
  QLineEdit* fValue = nullptr;
  QLineEdit* parsValue = nullptr;
  QFrame* slidersframe = nullptr;
  QLayout* sliderlayout = nullptr;
  QLineEdit* inparams = nullptr;
  QLineEdit* optparams = nullptr;
  QLineEdit* optErrPars = nullptr;
  QLineEdit* modelName = nullptr;
  QLineEdit* notesedit = nullptr;
  QFrame* fitcontrolsframe = nullptr;
  QPushButton* fitSubmitBtn = nullptr;
  QPushButton* faddButton = nullptr;
  QPushButton* fremButton = nullptr;
  QPushButton* addSliders = nullptr;
  QPushButton* quickaddParam = nullptr;
  QPushButton* addModelAs = nullptr;
  QPushButton* modelsButton = nullptr;
  QPushButton* funOptionsBtn = nullptr;

  // Made in code.
  QShortcut* loadDefShortcut = nullptr;  // Ctrl+L: the workspace's loadDefBtn
  QShortcut* saveDefShortcut = nullptr;  // Ctrl+S: the workspace's saveDefBtn
  modelsWindow* modelsW = nullptr;
  // The fitted values and their errors, one row per parameter, below optErrPars.
  QTableWidget* fitResults = nullptr;
  QPushButton* cpfitbtn = nullptr;
  QPushButton* reportShow = nullptr;
  QPushButton* residShow = nullptr;
  QPushButton* cpeqbtn = nullptr;
  // The fit figure (mFit is the same canvas) and the equation figure, with their toolbars.
  PlotCanvas* fitfigcanvas = nullptr;
  PlotCanvas* mFit = nullptr;
  Axes* axFit = nullptr;
  Figure* figFit = nullptr;
  NavigationToolbar_new* fitToolbar = nullptr;
  PlotCanvas* eqcanvas = nullptr;
  PlotCanvas* mFun = nullptr;
  Axes* axFun = nullptr;
  NavigationToolbar_new* eqToolbar = nullptr;

  // Fills fitResults with p[i], its value and its error, tall enough to show every row.
  void showFitResults(const std::vector<double>& values, const std::vector<double>& errors);

 private:
  // The fit figure with its toolbar; the equation figure with its copy button and toolbar.
  void addFitFigure();
  void addEquationFigure(const QString& copyTip);
  void addResultTable();
};

}  // namespace kv
