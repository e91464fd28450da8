#pragma once
// The plot controls of the workspace's form (korvella.ui): the plot button and its options, the x
// and y fields, the limits and their buttons, the value lists and their switches. The workspace's
// form binds them once; the plot area works with the same pointers.
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QWidget;

namespace kv {

struct plotControls {
  // Finds each control below by its object name in root; throws FormError naming the first one missing.
  void bindPlotControls(QWidget* root);

  QPushButton* submitButton = nullptr;
  QCheckBox* legcb = nullptr;
  QCheckBox* refinecb = nullptr;
  QCheckBox* darkCheck = nullptr;
  QCheckBox* rgbcol = nullptr;
  QSpinBox* fontsizeval = nullptr;
  QSpinBox* legCols = nullptr;
  QComboBox* graphsel = nullptr;
  QComboBox* markerx = nullptr;
  QComboBox* markerlsx = nullptr;
  QComboBox* markery = nullptr;
  QComboBox* markerlsy = nullptr;
  QLineEdit* xValue = nullptr;
  QLineEdit* yValue = nullptr;
  QLineEdit* xminValue = nullptr;
  QLineEdit* xmaxValue = nullptr;
  QLineEdit* yminValue = nullptr;
  QLineEdit* ymaxValue = nullptr;
  QLineEdit* xnormValue = nullptr;
  QLineEdit* ynormValue = nullptr;
  QLineEdit* xbgValue = nullptr;
  QLineEdit* yaveValue = nullptr;
  QListWidget* xList = nullptr;
  QListWidget* yList = nullptr;
  QListWidget* xrList = nullptr;
  QListWidget* yrList = nullptr;
  QListWidget* fxList = nullptr;
  QListWidget* fyList = nullptr;
  QListWidget* flzList = nullptr;
  QListWidget* frzList = nullptr;
  QListWidget* dataList = nullptr;
  QCheckBox* yavecb = nullptr;
  QCheckBox* xrCb = nullptr;
  QCheckBox* yrCb = nullptr;
  QCheckBox* xnormcb = nullptr;
  QCheckBox* ynormcb = nullptr;
  QCheckBox* fxcb = nullptr;
  QCheckBox* fycb = nullptr;
  QCheckBox* flzcb = nullptr;
  QCheckBox* frzcb = nullptr;
  QPushButton* getxminButton = nullptr;
  QPushButton* getxmaxButton = nullptr;
  QPushButton* getyminButton = nullptr;
  QPushButton* getymaxButton = nullptr;
};

}  // namespace kv
