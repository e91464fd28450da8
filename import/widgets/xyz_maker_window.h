#pragma once
// The XY+Z maker's window: it only holds the form; the maker's logic belongs to the workspace.
#include <QDialog>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace kv {

class xyzMakerWindow : public QDialog {
  Q_OBJECT
 public:
  xyzMakerWindow();

  QComboBox* GrLoc = nullptr;
  QPushButton* findGrButton = nullptr;
  QPushButton* impGrOptionsBtn = nullptr;
  QPushButton* addGrButton = nullptr;
  QComboBox* dataGrBox = nullptr;
  QPushButton* dataGrAddButton = nullptr;
  QPushButton* dataGrRemButton = nullptr;
  QListWidget* dataGrList = nullptr;
  QCheckBox* addautocb = nullptr;
  QLineEdit* unitGr = nullptr;
  QPushButton* xAutoButton = nullptr;
  QLineEdit* xGrValue = nullptr;
  QPushButton* xGraddButton = nullptr;
  QPushButton* xGrremButton = nullptr;
  QListWidget* xGrList = nullptr;
  QLineEdit* Grname = nullptr;
  QPushButton* addtoGrButton = nullptr;
  QPushButton* remFromGr = nullptr;
  QPushButton* GrtoMainButton = nullptr;
  QPushButton* cleanGrButton = nullptr;
  QListWidget* dataGenList = nullptr;
  // Holds one button per made group, one below the other.
  QGridLayout* datagenlay = nullptr;
};

}  // namespace kv
