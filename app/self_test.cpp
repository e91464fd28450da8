#include "app/self_test.h"

#include <cstdio>
#include <exception>
#include <string>

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QString>
#include <QSysInfo>
#include <QUiLoader>

#include <Eigen/Dense>

#include "analysis/self_check.h"
#include "app/project_window.h"
#include "app/tab_window.h"
#include "app/welcome_window.h"
#include "common/widgets/ui_loader.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "common/paths.h"
#include "plotting/figure/self_check.h"
#include "workspace/core_window.h"

namespace kv {

namespace {

void say(const std::string& line) {
  std::fputs(("[TEST] " + line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

void require(bool ok, const char* what) {
  if (!ok) throw Error(what);
}

}  // namespace

bool test_imports() {
  say("Starting import validation...");
  try {
    // Core run-time facilities: file system, time, platform queries.
    require(QDir::temp().exists(), "the temporary folder is not reachable");
    require(QDateTime::currentDateTime().isValid(), "the clock gave no time");
    require(!QSysInfo::kernelType().isEmpty(), "the platform gave no kernel type");
    say("✅ QDir, QDateTime, QSysInfo modules imported");

    // Qt modules: core, GUI and widgets are linked; the form loader's factory knows our widgets.
    QUiLoader loader;
    const QStringList known = loader.availableWidgets();
    for (const char* cls : {"QLineEdit", "QComboBox", "QListWidget", "QFrame", "QSplitter", "QCheckBox"})
      require(known.contains(QString::fromLatin1(cls)), "the form loader lacks a widget class");
    say("✅ QtWidgets, QtCore, QtGui modules imported");

    // Arrays, FFT, fitting and the plotting library.
    Eigen::MatrixXd m = Eigen::MatrixXd::Identity(3, 3) * 2.0;
    require(std::abs(m.determinant() - 8.0) < 1e-12, "the array library gave a wrong determinant");
    selfCheckNumerics();
    selfCheckPlotting();
    say("✅ Scientific computing libraries imported");

    // The program's own components: the form loader, shared utilities, number text, and the window
    // classes down to the workspace (checked through their type information: no window is made).
    UiLoader formLoader;
    (void)formLoader;
    require(QString::fromLatin1(projectWindow::staticMetaObject.superClass()->className()) == "QMainWindow" &&
                QString::fromLatin1(tabWindow::staticMetaObject.superClass()->className()) == "QTabWidget" &&
                QString::fromLatin1(coreWindow::staticMetaObject.superClass()->className()) == "QDialog" &&
                QString::fromLatin1(welcomeWindow::staticMetaObject.superClass()->className()) == "QMainWindow",
            "the application windows are not linked");
    require(pyRepr(0.1 + 0.2) == "0.30000000000000004", "number text is wrong");
    require(pyFloat(" 1_000.5 ").value_or(0) == 1000.5, "number parsing is wrong");
    (void)userFolder();
    say("✅ Application modules imported");

    const QString text = QStringLiteral("Testing UTF-8: café, naïve, résumé");
    const QByteArray bytes = text.toUtf8();
    if (QString::fromUtf8(bytes) != text) throw Error("");
    say("✅ Encoding support validated");
  } catch (const std::exception& e) {
    say(std::string("❌ Import test failed: ") + e.what());
    std::fprintf(stderr, "%s\n", e.what());
    return false;
  } catch (...) {  // process boundary: the self-check answers with its exit code, whatever failed
    say("❌ Import test failed: ");
    return false;
  }
  try {
    say("✅ Resource path accessible: " + getResourcePath(QStringLiteral("uis")).toStdString());
  } catch (const std::exception& e) {
    say(std::string("⚠️ Resource path warning: ") + e.what());
  }
  say("🎉 All critical imports successful!");
  return true;
}

}  // namespace kv
