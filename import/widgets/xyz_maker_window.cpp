/*
 * Loads the 3dmaker.ui form into a dialog, titles it, and keeps typed pointers to the form's combo
 * boxes, buttons, line edits, lists and check box, each found by object name, for outside code to
 * wire up and read. The grid layout is the only thing built here rather than found in the form.
 */
#include "import/widgets/xyz_maker_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "common/widgets/ui_loader.h"
#include "common/widgets/typed_child.h"

namespace kv {

xyzMakerWindow::xyzMakerWindow() : QDialog(nullptr) {
  loadForm(QStringLiteral("3dmaker.ui"), this);
  setWindowTitle(QStringLiteral("3D Maker"));

  // Each lookup uses the object name from the form file, so a widget renamed there must be renamed
  // here too.
  GrLoc = child<QComboBox>(this, "GrLoc");
  findGrButton = child<QPushButton>(this, "findGrButton");
  impGrOptionsBtn = child<QPushButton>(this, "impGrOptionsBtn");
  addGrButton = child<QPushButton>(this, "addGrButton");
  dataGrBox = child<QComboBox>(this, "dataGrBox");
  dataGrAddButton = child<QPushButton>(this, "dataGrAddButton");
  dataGrRemButton = child<QPushButton>(this, "dataGrRemButton");
  dataGrList = child<QListWidget>(this, "dataGrList");
  addautocb = child<QCheckBox>(this, "addautocb");
  unitGr = child<QLineEdit>(this, "unitGr");
  xAutoButton = child<QPushButton>(this, "xAutoButton");
  xGrValue = child<QLineEdit>(this, "xGrValue");
  xGraddButton = child<QPushButton>(this, "xGraddButton");
  xGrremButton = child<QPushButton>(this, "xGrremButton");
  xGrList = child<QListWidget>(this, "xGrList");
  Grname = child<QLineEdit>(this, "Grname");
  addtoGrButton = child<QPushButton>(this, "addtoGrButton");
  remFromGr = child<QPushButton>(this, "remFromGr");
  GrtoMainButton = child<QPushButton>(this, "GrtoMainButton");
  cleanGrButton = child<QPushButton>(this, "cleanGrButton");
  dataGenList = child<QListWidget>(this, "dataGenList");

  // Giving dataGenList to the constructor installs the grid as that list's layout, so widgets
  // added to it are laid out inside the list.
  datagenlay = new QGridLayout(dataGenList);
  datagenlay->setObjectName(QStringLiteral("datagenlay"));
}

}  // namespace kv
