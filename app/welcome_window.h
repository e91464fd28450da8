#pragma once
// Placeholder start page until the application shell lands.
#include <QMainWindow>
#include <QStringList>

namespace kv {

class MainApp;

class welcomeWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit welcomeWindow(MainApp* app);
  void openDroppedFile(const QStringList& paths);

 private:
  MainApp* app_;
};

}  // namespace kv
