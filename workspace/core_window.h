#pragma once
// The workspace of one tab. Its handlers are defined beside the areas they belong to.
#include <QDialog>

namespace kv {

class coreWindow : public QDialog {
  Q_OBJECT
 public:
  explicit coreWindow(QWidget* parent = nullptr);
};

}  // namespace kv
