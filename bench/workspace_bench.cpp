// links: kv_app
// Milliseconds to build a workspace (shown, offscreen) and a project window with its first workspace.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include <QApplication>
#include <QTemporaryDir>

#include "app/project_window.h"
#include "bench/bench_support.h"
#include "workspace/core_window.h"

namespace {

// Milliseconds since t0 on the steady clock, which never runs backwards.
double msSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Takes the vector by value so that sorting leaves the caller's copy alone; it needs at least one
// value, and for an even count it takes the upper middle value (index 5 of 10).
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // The workspace writes into the user folder: keep the real one untouched.
  kvbench::WindowsHome home;
  QApplication app(argc, argv);

  auto t0 = std::chrono::steady_clock::now();
  { kv::coreWindow first(&app, QRect(0, 0, 768, 540), nullptr); }
  const double cold = msSince(t0);

  std::vector<double> warm;
  for (int i = 0; i < 10; ++i) {
    t0 = std::chrono::steady_clock::now();
    // Each window is destroyed at the end of its iteration, after its time has been taken.
    auto ws = std::make_unique<kv::coreWindow>(&app, QRect(0, 0, 768, 540), nullptr);
    // Lets the events queued while the window was being built run inside the timing.
    QApplication::processEvents();
    warm.push_back(msSince(t0));
  }

  std::vector<double> project;
  for (int i = 0; i < 5; ++i) {
    t0 = std::chrono::steady_clock::now();
    auto* p = new kv::projectWindow(&app, nullptr, QStringLiteral("Untitled Project(*)"));
    p->show();
    QApplication::processEvents();
    project.push_back(msSince(t0));
    // Cleared before the explicit delete so that the window is deleted only through that delete.
    p->setAttribute(Qt::WA_DeleteOnClose, false);
    delete p;
  }

  std::printf("workspace, first in process: %.1f ms\n", cold);
  std::printf("workspace, median of 10: %.1f ms\n", median(warm));
  std::printf("project window with first workspace, median of 5: %.1f ms (target 400)\n", median(project));
  return 0;
}
