#pragma once
#include <memory>

#include <QApplication>
#include <QStringList>

namespace kv {

class welcomeWindow;

// The application object: owns the start page and hands it project files from outside.
class MainApp : public QApplication {
  Q_OBJECT
 public:
  MainApp(int& argc, char** argv);
  ~MainApp() override;
  bool event(QEvent* e) override;
  welcomeWindow* window() const { return _window.get(); }

  // Project paths of a command line: every argument after the program's name (the first alone on Windows).
  static QStringList commandLineProjects(const QStringList& args);

 private:
  std::unique_ptr<welcomeWindow> _window;
};

}  // namespace kv
