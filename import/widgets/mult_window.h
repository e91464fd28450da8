#pragma once
// A chooser of several entries at once: a list with extended selection and one action button.
#include <QDialog>
#include <QStringList>

class QListWidget;
class QPushButton;

namespace kv {

class multWindow : public QDialog {
  Q_OBJECT
 public:
  // sourceLabels: [label, button text], e.g. [" data", "Add"] gives "Choose multiple data to add".
  explicit multWindow(const QStringList& sourceLabels);

  QListWidget* list = nullptr;
  QPushButton* button = nullptr;
};

}  // namespace kv
