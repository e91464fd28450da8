// The application object is the process's QApplication, so this program has its own main: the
// arguments gtest leaves are the program's command line, as a user or a file manager gives it.
#include <gtest/gtest.h>

#include <cstdio>

#include <QDir>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QAbstractButton>
#include <QProcess>
#include <QSlider>
#include <QFile>
#include <QApplication>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "app/main_app.h"
#include "analysis/widgets/fit_window.h"
#include "app/project_window.h"
#include "app/tab_window.h"
#include "app/welcome_window.h"
#include "common/exception_log.h"
#include "mtf/widgets/mtf_window.h"
#include "tests/support/fresh_home.h"
#include "tests/support/gui_helpers.h"
#include "workspace/core_window.h"

namespace {

kv::welcomeWindow* startPage() { return static_cast<kv::MainApp*>(qApp)->window(); }

// A project of one workspace tab written with Save to path.
void writeProject(const QString& path) {
  startPage()->openNewProject();
  kv::projectWindow* p = startPage()->openWindows.last();
  p->curProjLoc = path;
  ASSERT_TRUE(p->saveCurProject());
  ASSERT_TRUE(QFileInfo::exists(path));
  p->anythingModified = false;
  p->close();
}

struct Opened {
  QString title, note;
  bool red = false;
};
Opened opened(kv::projectWindow* p) {
  return {p->windowTitle(), kvtest::lastStatus(p->statusBar()), p->statusBar()->styleSheet().contains("red")};
}

// Expected conditions of a first run are no failures: no stored window geometry, no user preset
// files yet, a slider moved before anything was plotted. The log keeps real failures only.
TEST(MainApp, AFirstStartWritesNothingToTheExceptionLog) {
  startPage()->openNewProject();
  kv::projectWindow* p = startPage()->openWindows.last();
  ASSERT_TRUE(p->isVisible());
  for (const char* name : {"sliderx", "slidery"}) {
    auto* slider = p->findChild<QSlider*>(QString::fromLatin1(name));
    ASSERT_TRUE(slider) << name;
    slider->setValue(slider->maximum() / 2);
    emit slider->sliderReleased();
  }
  QApplication::processEvents();
  QFile log(kv::exceptionLogPath());
  const QByteArray logged = log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
  EXPECT_TRUE(logged.isEmpty()) << logged.constData();
  p->anythingModified = false;
  p->close();
}

TEST(MainApp, EveryArgumentAfterTheProgramIsAProject) {
  const struct {
    QStringList args, projects;
  } rows[] = {
      {{"korvella"}, {}},
      {{"korvella", "/data/run 1.npz"}, {"/data/run 1.npz"}},
      {{"korvella", "a.npz", "b.npz"}, {"a.npz", "b.npz"}},
  };
  for (const auto& r : rows) EXPECT_EQ(kv::MainApp::commandLineProjects(r.args), r.projects) << r.args.join(' ').toStdString();
}

// Run by the test below in a copy of this program started with two project paths; registered
// only there, so elsewhere it is neither run nor reported as skipped.
class CommandLineChild : public ::testing::Test {
 public:
  void TestBody() override {
    const QStringList paths = kv::MainApp::commandLineProjects(QCoreApplication::arguments());
    ASSERT_EQ(paths.size(), 2);
    kv::welcomeWindow* w = startPage();
    ASSERT_EQ(w->openWindows.size(), 2);
    EXPECT_FALSE(w->isVisible());
    const Opened good = opened(w->openWindows[0]), absent = opened(w->openWindows[1]);
    EXPECT_EQ(good.title, "run");
    EXPECT_EQ(good.note, "Project successfully loaded!");
    EXPECT_EQ(w->openWindows[0]->curProjLoc, paths[0]);
    EXPECT_EQ(absent.title, "absent");
    EXPECT_EQ(absent.note, "Failed to load!");
    EXPECT_TRUE(absent.red);
    EXPECT_EQ(w->recentFilesTrack, paths);
  }
};
[[maybe_unused]] const bool kCommandLineChildRegistered =
    qEnvironmentVariableIsSet("KV_COMMAND_LINE_CHILD") &&
    ::testing::RegisterTest("MainApp", "CommandLineChild", nullptr, nullptr, __FILE__, __LINE__,
                            []() -> ::testing::Test* { return new CommandLineChild; });

TEST(MainApp, ProjectsOnTheCommandLineOpenInTheirOwnWindows) {
  QTemporaryDir dir;
  const QString run = dir.filePath("run.npz"), absent = dir.filePath("absent.npz");
  writeProject(run);
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("KV_COMMAND_LINE_CHILD", "1");
  child.setProcessEnvironment(env);
  child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=MainApp.CommandLineChild", run, absent});
  ASSERT_TRUE(child.waitForFinished(60000));
  const QByteArray out = child.readAllStandardOutput();
  EXPECT_EQ(child.exitCode(), 0) << out.constData();
  EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.constData();
}

TEST(MainApp, AFileOpenEventOpensItsProjectInANewWindow) {
  QTemporaryDir dir;
  // A name with a space: the event's URL is percent-encoded, its path is not.
  const QString run = dir.filePath("run 2.npz");
  writeProject(run);
  kv::welcomeWindow* w = startPage();
  const qsizetype before = w->openWindows.size();
  QFileOpenEvent byUrl(QUrl::fromLocalFile(run));
  EXPECT_TRUE(QCoreApplication::sendEvent(qApp, &byUrl));
  ASSERT_EQ(w->openWindows.size(), before + 1);
  const Opened o = opened(w->openWindows.last());
  EXPECT_EQ(o.title, "run 2");
  EXPECT_EQ(o.note, "Project successfully loaded!");
  EXPECT_EQ(w->openWindows.last()->curProjLoc, run);
  EXPECT_FALSE(w->isVisible());
  // A file that is not there still gets its window, which says so.
  QFileOpenEvent missing(dir.filePath("gone.npz"));
  QCoreApplication::sendEvent(qApp, &missing);
  ASSERT_EQ(w->openWindows.size(), before + 2);
  EXPECT_EQ(opened(w->openWindows.last()).note, "Failed to load!");
  for (kv::projectWindow* p : w->openWindows) {
    p->anythingModified = false;
    p->close();
  }
}

// The program as its main runs it, in a copy of this program started by the test below: a new
// project, Tools > 1. Fit... and Tools > Image Analysis, then the start page's Quit. Every modal
// window that comes up from then on, to the end of the process, is told on standard output and
// answered Discard.
int quitWithFitPageAndImageTool(kv::MainApp& app) {
  QTimer::singleShot(0, &app, [] {
    kv::welcomeWindow* w = startPage();
    QTest::mouseClick(w->createProject, Qt::LeftButton);
    kv::coreWindow* ws = w->openWindows.last()->tbw->wdg;
    ws->fitter->trigger();
    ws->imageAction->trigger();
    std::printf("open: Fit page %d, image tool %d\n", ws->fitw->isVisible(), ws->imageTool()->isVisible());
    std::fflush(stdout);
    w->quitAction->trigger();
  });
  // A child of the application object: it lives on while the windows go, after the event loop.
  auto* watch = new QTimer(&app);
  QObject::connect(watch, &QTimer::timeout, [] {
    QWidget* m = QApplication::activeModalWidget();
    if (!m) return;
    auto* box = qobject_cast<QMessageBox*>(m);
    std::printf("asked: \"%s\" \"%s\"\n", qPrintable(m->windowTitle()), box ? qPrintable(box->text()) : "");
    std::fflush(stdout);
    if (QAbstractButton* discard = box ? box->button(QMessageBox::Discard) : nullptr)
      discard->click();
    else
      m->close();
  });
  watch->start(10);
  return app.exec();
}

// Quit ends the process at once: open windows, the image tool's among them, are not asked, and
// nothing runs on a window while it is destroyed (the sanitizer build stops at such a call).
TEST(MainApp, QuitWithTheFitPageAndTheImageToolOpenAsksNothingAndEndsWithZero) {
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("KV_QUIT_CHILD", "1");
  child.setProcessEnvironment(env);
  child.start(QCoreApplication::applicationFilePath(), QStringList{});
  ASSERT_TRUE(child.waitForFinished(120000));
  const QByteArray out = child.readAllStandardOutput(), err = child.readAllStandardError().right(4000);
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << err.constData();
  EXPECT_EQ(child.exitCode(), 0) << out.constData() << err.constData();
  EXPECT_TRUE(out.contains("open: Fit page 1, image tool 1")) << out.constData();
  EXPECT_FALSE(out.contains("asked:")) << out.constData();
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  kvtest::installProcessHome();
  ::testing::InitGoogleTest(&argc, argv);
  // The user folder exists, as after any earlier run: a first run would greet with a modal box.
  QDir().mkpath(QDir::homePath() + QStringLiteral("/Documents/Korvella"));
  kv::MainApp app(argc, argv);
  if (qEnvironmentVariableIsSet("KV_QUIT_CHILD")) return quitWithFitPageAndImageTool(app);
  return RUN_ALL_TESTS();
}
