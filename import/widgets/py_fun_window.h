#pragma once
// Lists the functions of the user function file, each with its number of parameters, for adding as presets.
#include <QDialog>

class QListWidget;
class QPushButton;

namespace kv {

class pyFunWindow : public QDialog {
  Q_OBJECT
 public:
  pyFunWindow();

  QListWidget* funsList = nullptr;
  QListWidget* parsList = nullptr;
  QPushButton* addFuns = nullptr;
};

}  // namespace kv
