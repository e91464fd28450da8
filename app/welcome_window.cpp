#include "app/welcome_window.h"

#include <QLabel>

#include "app/main_app.h"

namespace kv {

welcomeWindow::welcomeWindow(MainApp* app) : app_(app) {
  setWindowTitle(QStringLiteral("Korvella"));
  setCentralWidget(new QLabel(QStringLiteral("Korvella")));
  resize(480, 320);
  show();
}

void welcomeWindow::openDroppedFile(const QStringList&) {}

}  // namespace kv
