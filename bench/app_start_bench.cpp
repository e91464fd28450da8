// links: kv_app
// Start-up figures of the application shell: process start to start page shown, a new project
// window with its first workspace shown, and 10 New Tabs. Offscreen unless a display is chosen
// (run it under xvfb-run for the figures a user's X server gives).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QWindow>

#include "app/main_app.h"
#include "app/project_window.h"
#include "app/tab_window.h"
#include "app/welcome_window.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

void waitShown(QWidget* w) {
  // A tab page has no window of its own: being visible is being shown.
  auto shown = [w] {
    if (!w->isVisible()) return false;
    if (!w->isWindow()) return true;
    return w->windowHandle() && w->windowHandle()->isExposed();
  };
  while (!shown()) QApplication::processEvents();
  QApplication::processEvents();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void report(const char* what, const std::vector<double>& ms, double limitMs) {
  const double m = median(ms);
  std::printf("%-46s median %7.1f ms  max %7.1f ms  (target <= %.0f ms) %s\n", what, m,
              *std::max_element(ms.begin(), ms.end()), limitMs, m <= limitMs ? "ok" : "OVER");
}

// The child: the program's own start, telling the parent the moment its start page is shown.
int childStart(int argc, char** argv) {
  kv::MainApp app(argc, argv);
  waitShown(app.window());
  std::puts("shown");
  std::fflush(stdout);
  _exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsSet("KV_BENCH_CHILD")) return childStart(1, argv);

  // A home with the user folder, so no first-run box waits for an answer.
  QTemporaryDir home;
  QDir().mkpath(QDir(home.path()).filePath(QStringLiteral("Documents/Korvella")));
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_CONFIG_HOME", QDir(home.path()).filePath(QStringLiteral(".config")).toUtf8());
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;

  std::vector<double> startMs;
  const std::string self = QDir(QString::fromLocal8Bit(argv[0])).absolutePath().toStdString();
  qputenv("KV_BENCH_CHILD", "1");
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    FILE* child = popen(("'" + self + "'").c_str(), "r");
    char line[64] = {};
    const bool ok = child && std::fgets(line, sizeof line, child) && std::string(line) == "shown\n";
    const double ms = msSince(t0);
    if (child) pclose(child);
    if (!ok) {
      std::fprintf(stderr, "the program did not show its start page\n");
      return 1;
    }
    startMs.push_back(ms);
  }
  qunsetenv("KV_BENCH_CHILD");

  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  kv::welcomeWindow start(&app);
  waitShown(&start);
  std::vector<double> windowMs, tabMs;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    start.openNewProject();
    kv::projectWindow* w = start.openWindows.last();
    waitShown(w);
    windowMs.push_back(msSince(t0));
  }
  // Ten New Tabs in one project window, each until the new tab is shown.
  kv::projectWindow* w = start.openWindows.last();
  for (int i = 0; i < 10; ++i) {
    const auto t0 = Clock::now();
    w->tbw->newBtn();
    waitShown(w->tbw->currentWidget());
    tabMs.push_back(msSince(t0));
    std::printf("New Tab %2d: %6.1f ms\n", i + 1, tabMs.back());
  }

  report("process start to start page shown", startMs, 500);
  report("new project window with first workspace shown", windowMs, 400);
  report("New Tab, 10 in one project window", tabMs, 100);
  std::fflush(stdout);
  _exit(0);  // the windows need no orderly teardown here
}
