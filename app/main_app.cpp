#include "app/main_app.h"

#include <QFileOpenEvent>
#include <QFont>
#include <QFontDatabase>

#include "workspace/application_wide.h"
#include "app/welcome_window.h"

namespace kv {

MainApp::MainApp(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QStringLiteral("Korvella"));
  // SVG text names its family, so the font is fixed rather than left to the platform.
  setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
  // Only the start page ends the program, with its own exit status; hidden project windows never do.
  setQuitOnLastWindowClosed(false);
  installApplicationWide();
  _window = std::make_unique<welcomeWindow>(this);
  const QStringList paths = commandLineProjects(arguments());
  if (!paths.isEmpty()) _window->openDroppedFile(paths);
}

MainApp::~MainApp() = default;

QStringList MainApp::commandLineProjects(const QStringList& args) {
#if defined(Q_OS_WIN)
  return args.size() > 1 ? QStringList{args.at(1)} : QStringList{};
#elif defined(Q_OS_LINUX) || defined(Q_OS_MACOS)
  return args.mid(1);
#else
  return {};
#endif
}

bool MainApp::event(QEvent* e) {
  if (e->type() == QEvent::FileOpen) {
    auto* fe = static_cast<QFileOpenEvent*>(e);
    // The event's own local path is percent-decoded and right on every platform.
    QString path = fe->file();
    if (path.isEmpty()) path = fe->url().toLocalFile();
    if (_window && !path.isEmpty()) _window->openDroppedFile({path});
    return true;
  }
  return QApplication::event(e);
}

}  // namespace kv
