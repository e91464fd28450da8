/*
 * Fills the workspace form's widget pointers by looking each one up by object name under the
 * loaded form's root, starting with the plot controls that the plot area shares. Each lookup goes
 * through child<T>, and the type named there is the type the field gets. The menu bar fields are
 * not touched here and keep whatever they already hold. Other areas get these pointers as they
 * stand, so this binding has to come before any area is made from them.
 */
#include "workspace/core_window_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QWidget>

#include "common/widgets/typed_child.h"

namespace kv {

// Lookups run top to bottom, so when one fails, every field bound after it keeps its nullptr
// default.
void coreWindowForm::bindForm(QWidget* root) {
  // The shared plot controls come first, so a missing plot control stops the binding before any of
  // the form's own widgets are looked up.
  bindPlotControls(root);
  // The frames and grid layouts of the three figures: 2D is the top figure, Dyn the left and Spec
  // the right, as the View entries in figHiderShower treat them.
  frame2D = child<QFrame>(root, "frame2D");
  frameDyn = child<QFrame>(root, "frameDyn");
  frameSpec = child<QFrame>(root, "frameSpec");
  layout2D = child<QGridLayout>(root, "layout2D");
  layoutDyn = child<QGridLayout>(root, "layoutDyn");
  layoutSpec = child<QGridLayout>(root, "layoutSpec");
  mainSplitterVert = child<QSplitter>(root, "mainSplitterVert");
  menuLayout = child<QLayout>(root, "menuLayout");
  aspectFigure = child<QComboBox>(root, "aspectFigure");
  controlwindowframe = child<QWidget>(root, "controlwindowframe");

  // Panel containers are fetched as plain QWidget, so only QWidget's interface is reachable
  // through these fields, for example showing and hiding them.
  plotLimits = child<QWidget>(root, "plotLimits");
  controlsframe = child<QWidget>(root, "controlsframe");
  dataListFrame = child<QWidget>(root, "dataListFrame");
  dataLinkFrame = child<QWidget>(root, "dataLinkFrame");
  ysliceFrame = child<QWidget>(root, "ysliceFrame");
  xsliceFrame = child<QWidget>(root, "xsliceFrame");
  ylimFrame = child<QWidget>(root, "ylimFrame");
  xlimFrame = child<QWidget>(root, "xlimFrame");
  fxyFrame = child<QWidget>(root, "fxyFrame");
  fzzFrame = child<QWidget>(root, "fzzFrame");

  // The source and data-set controls below are handed one by one to the import area when
  // makeImportArea builds its needs.
  filesLoc = child<QComboBox>(root, "filesLoc");
  dataBox = child<QComboBox>(root, "dataBox");
  listprefs_main = child<QComboBox>(root, "listprefs_main");
  sourceButton = child<QPushButton>(root, "sourceButton");
  refreshButton = child<QPushButton>(root, "refreshButton");
  refreshAllButton = child<QPushButton>(root, "refreshAllButton");
  addButton = child<QPushButton>(root, "addButton");
  addallButton = child<QPushButton>(root, "addallButton");
  dataButton = child<QPushButton>(root, "dataButton");
  impOptionsBtn = child<QPushButton>(root, "impOptionsBtn");

  multdaddcb = child<QCheckBox>(root, "multdaddcb");

  // Many of these labels, fields and buttons are shown, hidden, enabled or retitled by modechanged
  // when the data mode switches between XY and XYZ.
  ybgValue = child<QLineEdit>(root, "ybgValue");
  fxyValue = child<QLineEdit>(root, "fxyValue");
  flrzValue = child<QLineEdit>(root, "flrzValue");
  xlb = child<QLabel>(root, "xlb");
  ylb = child<QLabel>(root, "ylb");
  ybglb = child<QLabel>(root, "ybglb");
  ynormlb = child<QLabel>(root, "ynormlb");
  xavecb = child<QCheckBox>(root, "xavecb");
  xaddButton = child<QPushButton>(root, "xaddButton");
  xremButton = child<QPushButton>(root, "xremButton");
  yaddButton = child<QPushButton>(root, "yaddButton");
  yremButton = child<QPushButton>(root, "yremButton");
  xraddButton = child<QPushButton>(root, "xraddButton");
  xrremButton = child<QPushButton>(root, "xrremButton");
  yraddButton = child<QPushButton>(root, "yraddButton");
  yrremButton = child<QPushButton>(root, "yrremButton");
  fxaddButton = child<QPushButton>(root, "fxaddButton");
  fxremButton = child<QPushButton>(root, "fxremButton");
  fyaddButton = child<QPushButton>(root, "fyaddButton");
  fyremButton = child<QPushButton>(root, "fyremButton");
  flzaddButton = child<QPushButton>(root, "flzaddButton");
  flzremButton = child<QPushButton>(root, "flzremButton");
  frzaddButton = child<QPushButton>(root, "frzaddButton");
  frzremButton = child<QPushButton>(root, "frzremButton");
  dataAddButton = child<QPushButton>(root, "dataAddButton");
  dataRemButton = child<QPushButton>(root, "dataRemButton");
  xbgaddButton = child<QPushButton>(root, "xbgaddButton");
  ybgaddButton = child<QPushButton>(root, "ybgaddButton");
  xAddBtn = child<QPushButton>(root, "xAddBtn");
  yAddBtn = child<QPushButton>(root, "yAddBtn");
}

}  // namespace kv
