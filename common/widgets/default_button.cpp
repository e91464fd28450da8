/*
 * Clears the default and auto-default flags of every push button the window holds now.
 */
#include "common/widgets/default_button.h"

#include <QPushButton>
#include <QWidget>

namespace kv {

void withoutDefaultButton(QWidget* window) {
  for (QPushButton* b : window->findChildren<QPushButton*>()) {
    b->setAutoDefault(false);
    b->setDefault(false);
  }
}

}  // namespace kv
