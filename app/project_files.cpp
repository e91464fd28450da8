// Project files: one tab state record per workspace tab, in tab order, as the members of an .npz
// archive (stored, not compressed). Pages inserted as tabs have no record and are left out.
#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include <QDir>
#include <QFileDialog>
#include <QStatusBar>

#include "app/project_window.h"
#include "app/tab_window.h"
#include "app/welcome_window.h"
#include "common/errors.h"
#include "common/exception_log.h"
#include "common/paths.h"
#include "state/npz.h"
#include "state/value.h"
#include "workspace/core_window.h"

namespace kv {

namespace {

void statusNote(QStatusBar* bar, const QString& text, const char* color, int timeoutMs = 1000) {
  bar->setStyleSheet(QStringLiteral("color : ") + QString::fromLatin1(color));
  bar->showMessage(text, timeoutMs);
}

// The green note of a load, or, when a record left something out, the orange one naming it, which
// stays until the next message: a gap is read, not glimpsed.
void loadedNote(QStatusBar* bar, const QString& loaded, const QStringList& gaps) {
  if (gaps.isEmpty())
    statusNote(bar, loaded, "green");
  else
    statusNote(bar, tabWindow::notInFullNote(QStringLiteral("Project"), gaps), "orange", 0);
}

QString withSuffix(const QString& path) {
  return path.endsWith(QLatin1String(".npz")) ? path : path + QStringLiteral(".npz");
}

QString titleFor(const QString& path) { return baseName(path).remove(QStringLiteral("(*)")); }

// The window now stands for the project file at path.
bool markSaved(projectWindow* w, const QString& path) {
  w->setWindowTitle(titleFor(path));
  w->anythingModified = false;
  statusNote(w->statusBar(), QStringLiteral("Project successfully saved!"), "green");
  return true;
}

// Inside a catch: the log and the red note.
bool saveFailed(QStatusBar* bar) {
  genLogforException();
  statusNote(bar, QStringLiteral("Failed to save!"), "red");
  return false;
}

QString defaultProjectPath() {
  return QDir(projectWindow::makeFolderinDocuments(QStringLiteral("Saved Projects"))).filePath(QStringLiteral("default.npz"));
}

// Empty when cancelled.
QString askSavePath(QWidget* parent) {
  return QFileDialog::getSaveFileName(parent, QString(), QStringLiteral("Create New File"), QStringLiteral("npz(*.npz)"));
}

// One member per workspace tab, each written as soon as its record is built, so the data are never
// held twice. A page tab is logged and skipped. A workspace that cannot give its record fails the
// whole save (with kv::Error, not a write failure): a project written without one of its tabs would
// lose it unnoticed.
void writeRecords(tabWindow* tbw, NpzWriter& out) {
  for (int i = 0; i < tbw->count(); ++i) {
    // A tab never shown since its project was opened is written as it was read.
    if (const ValueList* unbuilt = tbw->unbuiltRecord(i)) {
      out.add(*unbuilt);
      continue;
    }
    auto* ws = tbw->workspaceAt(i);
    if (!ws) {
      genLogforException(QStringLiteral("kv::Error"),
                         QStringLiteral("Tab %1 (%2) is not a workspace and has no tab state").arg(i).arg(tbw->tabText(i)));
      continue;
    }
    // The record refers to the tab's arrays; it is written before anything can change them.
    const std::optional<ValueList> record =
        ws->saveBtn3(QString(), {.needSaved = false, .showPopInfo = false, .dataViews = true});
    if (!record) throw Error(QStringLiteral("The tab state of tab %1 (%2) could not be built").arg(i).arg(tbw->tabText(i)));
    out.add(*record);
  }
}

// Reads an archive's records arr_0, arr_1, ... in order on a helper thread, each while the tabs
// before it are filled and built: the window waits only for what the reading has not done yet.
// A record that cannot be read ends the reading; its failure comes with take().
class RecordsAhead {
 public:
  RecordsAhead(const NpzArchive& archive, int n) : promises_(static_cast<size_t>(n)) {
    for (auto& p : promises_) futures_.push_back(p.get_future());
    thread_ = std::thread([this, &archive] {
      for (size_t i = 0; i < promises_.size() && !stop_; ++i) {
        try {
          promises_[i].set_value(archive.record(QStringLiteral("arr_") + QString::number(i)));
        } catch (...) {  // thread boundary: the failure is handed to the window's thread by take()
          promises_[i].set_exception(std::current_exception());
          return;
        }
      }
    });
  }
  ~RecordsAhead() {
    stop_ = true;
    thread_.join();
  }
  RecordsAhead(const RecordsAhead&) = delete;
  RecordsAhead& operator=(const RecordsAhead&) = delete;
  ValueList take(int i) { return futures_[static_cast<size_t>(i)].get(); }

 private:
  std::vector<std::promise<ValueList>> promises_;
  std::vector<std::future<ValueList>> futures_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace

// Through a temporary file: until the last member is written the old file stays.
void projectWindow::writeProjectFile(const QString& path) {
  NpzWriter out(withSuffix(path));
  writeRecords(tbw, out);
  out.commit();
}

// Record 0 goes into the current tab, each further one into a workspace tab appended at the end,
// the last of them current. Those tabs are built when first shown: until then each holds its record.
// The last tab's workspace is made while the records are read.
// A record that cannot be read ends the reading after a fresh tab took its place.
void projectWindow::readProjectFile(const QString& path) {
  const NpzArchive archive = NpzArchive::open(path);
  const int n = archive.size();
  RecordsAhead records(archive, n);
  tbw->takeNotApplied();
  if (n > 1) tbw->prepareWorkspace();
  for (int i = 0; i < n; ++i) {
    if (i == 0) {
      ValueList record = records.take(0);
      coreWindow* ws = tbw->workspaceAt(tbw->currentIndex());
      if (!ws) throw Error(QStringLiteral("The current tab is not a workspace"));
      tbw->restoreRecord(ws, std::move(record));
      continue;
    }
    ValueList record;
    try {
      record = records.take(i);
    } catch (const std::exception&) {
      tbw->newBtn();
      throw;
    }
    tbw->appendRecordTab(std::move(record));
  }
  if (n > 1) tbw->setCurrentIndex(tbw->count() - 1);
}

void projectWindow::loadExistProject(const QString& path) {
  try {
    readProjectFile(path);
    // Only a project that opened is this window's file: Save after a failed open asks for a path
    // instead of writing the partial project over the damaged file.
    curProjLoc = path;
    setWindowTitle(windowTitle().remove(QStringLiteral("(*)")));
    anythingModified = false;
    loadedNote(statusBar(), QStringLiteral("Project successfully loaded!"), tbw->takeNotApplied());
  } catch (const std::exception&) {
    genLogforException();
    statusNote(statusBar(), QStringLiteral("Failed to load!"), "red");
  }
}

void projectWindow::loadDefProject() {
  try {
    readProjectFile(defaultProjectPath());
    loadedNote(statusBar(), QStringLiteral("Defaul project loaded!"), tbw->takeNotApplied());
  } catch (const std::exception&) {
    genLogforException();
    statusNote(statusBar(), QStringLiteral("Failed to load! Make sure to save the default project."), "red");
  }
}

bool projectWindow::saveCurProject() {
  try {
    bool written = false;
    // No path yet, or one that cannot be written: the user is asked for one instead (not logged).
    // A tab without a record is no write failure: it ends the save.
    if (!curProjLoc.isEmpty()) {
      try {
        writeProjectFile(curProjLoc);
        written = true;
      } catch (const ArrayFileError&) {
      }
    }
    if (!written) {
      const QString chosen = askSavePath(this);
      if (chosen.isEmpty()) return false;
      // Stored with its suffix, so the recents entry opens the file that was written.
      curProjLoc = withSuffix(chosen);
      writeProjectFile(curProjLoc);
    }
    if (parentWindow) parentWindow->recentFilesTrack.append(curProjLoc);
    return markSaved(this, curProjLoc);
  } catch (const std::exception&) {
    return saveFailed(statusBar());
  }
}

bool projectWindow::saveasProject() {
  try {
    const QString chosen = askSavePath(this);
    if (chosen.isEmpty()) return false;
    const QString path = withSuffix(chosen);
    writeProjectFile(path);
    curProjLoc = path;
    return markSaved(this, path);
  } catch (const std::exception&) {
    return saveFailed(statusBar());
  }
}

bool projectWindow::saveDefProject() {
  try {
    writeProjectFile(defaultProjectPath());
    statusNote(statusBar(), QStringLiteral("Default project updated!"), "green");
    return true;
  } catch (const std::exception&) {
    return saveFailed(statusBar());
  }
}

}  // namespace kv
