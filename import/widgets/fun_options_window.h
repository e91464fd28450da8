#pragma once
// The function options window: the current function preset, the preset list and the user function file.
#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace kv {

class funOptionsWindow : public QDialog {
  Q_OBJECT
 public:
  funOptionsWindow();

  QComboBox* listfuns = nullptr;
  QLineEdit* funText = nullptr;
  QLineEdit* noOfPars = nullptr;
  QLineEdit* newFun = nullptr;
  QPushButton* addfunButton = nullptr;
  QPushButton* remfunButton = nullptr;
  QLineEdit* pyfileloc = nullptr;
  QPushButton* selectFunSample = nullptr;
  QPushButton* viewPyButton = nullptr;
  QLineEdit* funloc = nullptr;
  QPushButton* selectfunButton = nullptr;
  QPushButton* loadfunButton = nullptr;
  QPushButton* savefunsButton = nullptr;
  QPushButton* deffunButton = nullptr;
};

}  // namespace kv
