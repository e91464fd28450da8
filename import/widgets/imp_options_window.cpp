#include "import/widgets/imp_options_window.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "common/local_dependencies/ui_loader.h"
#include "common/my_functions.h"

namespace kv {

impOptionsWindow::impOptionsWindow() : QDialog(nullptr) {
  loadForm(QStringLiteral("impOptions.ui"), this);
  setWindowTitle(QStringLiteral("Preset options"));

  listprefs = child<QComboBox>(this, "listprefs");
  presetloc = child<QLineEdit>(this, "presetloc");
  selectimpButton = child<QPushButton>(this, "selectimpButton");
  loadimpButton = child<QPushButton>(this, "loadimpButton");
  savepresetsButton = child<QPushButton>(this, "savepresetsButton");
  defpresetButton = child<QPushButton>(this, "defpresetButton");
  newPreset = child<QLineEdit>(this, "newPreset");
  addpresetButton = child<QPushButton>(this, "addpresetButton");
  rempresetButton = child<QPushButton>(this, "rempresetButton");

  detailsFrame = child<QWidget>(this, "detailsFrame");
  saveFrame = child<QWidget>(this, "saveFrame");
  showHideSettings = child<QPushButton>(this, "showHideSettings");
  previewButton = child<QPushButton>(this, "previewButton");

  xrowcb = child<QRadioButton>(this, "xrowcb");
  xcolcb = child<QRadioButton>(this, "xcolcb");
  xnonecb = child<QRadioButton>(this, "xnonecb");
  yrowcb = child<QRadioButton>(this, "yrowcb");
  ycolcb = child<QRadioButton>(this, "ycolcb");
  ynonecb = child<QRadioButton>(this, "ynonecb");
  bgx = child<QButtonGroup>(this, "bgx");
  bgy = child<QButtonGroup>(this, "bgy");
  rowXst = child<QLineEdit>(this, "rowXst");
  colXst = child<QLineEdit>(this, "colXst");
  coefx = child<QLineEdit>(this, "coefx");
  rowYst = child<QLineEdit>(this, "rowYst");
  colYst = child<QLineEdit>(this, "colYst");
  coefy = child<QLineEdit>(this, "coefy");
  rowZst = child<QLineEdit>(this, "rowZst");
  colZst = child<QLineEdit>(this, "colZst");
  dlmtr = child<QComboBox>(this, "dlmtr");
  dendwith = child<QComboBox>(this, "dendwith");
  xy = child<QRadioButton>(this, "xy");
  xyz = child<QRadioButton>(this, "xyz");
  bgmode = child<QButtonGroup>(this, "bgmode");
  flipdatacb = child<QCheckBox>(this, "flipdatacb");
  xlabel = child<QLineEdit>(this, "xlabel");
  ylabel = child<QLineEdit>(this, "ylabel");
  zlabel = child<QLineEdit>(this, "zlabel");
  multXwith = child<QComboBox>(this, "multXwith");
  multYwith = child<QComboBox>(this, "multYwith");
  importType = child<QComboBox>(this, "importType");

  sfileloc = child<QLineEdit>(this, "sfileloc");
  selectPrefSample = child<QPushButton>(this, "selectPrefSample");
  selectX = child<QPushButton>(this, "selectX");
  selectY = child<QPushButton>(this, "selectY");
  selectZ = child<QPushButton>(this, "selectZ");
}

}  // namespace kv
