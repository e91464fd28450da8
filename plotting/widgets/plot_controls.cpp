/*
 * Fills every widget pointer in plotControls by looking each one up under root through child<T>,
 * passing as the object name the same text as the member's name. The pointers start out null, so
 * any code that reads them must run after bindPlotControls. Calling it again repeats every lookup
 * and reassigns each field.
 */
#include "plotting/widgets/plot_controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>

#include "common/widgets/typed_child.h"

namespace kv {

// The widget type requested comes from the template argument. A widget that is renamed or retyped
// in the form needs both its string and its type changed here to match. root is only passed on to
// child.
void plotControls::bindPlotControls(QWidget* root) {
  submitButton = child<QPushButton>(root, "submitButton");
  legcb = child<QCheckBox>(root, "legcb");
  refinecb = child<QCheckBox>(root, "refinecb");
  darkCheck = child<QCheckBox>(root, "darkCheck");
  rgbcol = child<QCheckBox>(root, "rgbcol");
  fontsizeval = child<QSpinBox>(root, "fontsizeval");
  legCols = child<QSpinBox>(root, "legCols");
  graphsel = child<QComboBox>(root, "graphsel");
  markerx = child<QComboBox>(root, "markerx");
  markerlsx = child<QComboBox>(root, "markerlsx");
  markery = child<QComboBox>(root, "markery");
  markerlsy = child<QComboBox>(root, "markerlsy");
  xValue = child<QLineEdit>(root, "xValue");
  yValue = child<QLineEdit>(root, "yValue");
  xminValue = child<QLineEdit>(root, "xminValue");
  xmaxValue = child<QLineEdit>(root, "xmaxValue");
  yminValue = child<QLineEdit>(root, "yminValue");
  ymaxValue = child<QLineEdit>(root, "ymaxValue");
  xnormValue = child<QLineEdit>(root, "xnormValue");
  ynormValue = child<QLineEdit>(root, "ynormValue");
  xbgValue = child<QLineEdit>(root, "xbgValue");
  yaveValue = child<QLineEdit>(root, "yaveValue");
  xList = child<QListWidget>(root, "xList");
  yList = child<QListWidget>(root, "yList");
  xrList = child<QListWidget>(root, "xrList");
  yrList = child<QListWidget>(root, "yrList");
  fxList = child<QListWidget>(root, "fxList");
  fyList = child<QListWidget>(root, "fyList");
  flzList = child<QListWidget>(root, "flzList");
  frzList = child<QListWidget>(root, "frzList");
  dataList = child<QListWidget>(root, "dataList");
  // These check boxes have names that echo the lists and fields above, such as xrCb beside xrList.
  // The pairing is by name only; nothing here links them.
  yavecb = child<QCheckBox>(root, "yavecb");
  xrCb = child<QCheckBox>(root, "xrCb");
  yrCb = child<QCheckBox>(root, "yrCb");
  xnormcb = child<QCheckBox>(root, "xnormcb");
  ynormcb = child<QCheckBox>(root, "ynormcb");
  fxcb = child<QCheckBox>(root, "fxcb");
  fycb = child<QCheckBox>(root, "fycb");
  flzcb = child<QCheckBox>(root, "flzcb");
  frzcb = child<QCheckBox>(root, "frzcb");
  getxminButton = child<QPushButton>(root, "getxminButton");
  getxmaxButton = child<QPushButton>(root, "getxmaxButton");
  getyminButton = child<QPushButton>(root, "getyminButton");
  getymaxButton = child<QPushButton>(root, "getymaxButton");
}

}  // namespace kv
