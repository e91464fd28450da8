#pragma once
// The tabs of one project window: its workspaces and, beside them, the pages a workspace opens.
#include <functional>
#include <memory>
#include <utility>

#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTabWidget>

#include "common/widgets/guarded_connect.h"
#include "state/value.h"

class QApplication;
class QShortcut;

namespace kv {

class coreWindow;
class projectWindow;

class tabWindow : public QTabWidget {
  Q_OBJECT
 public:
  tabWindow(QApplication* app, QRect uisize_main, projectWindow* parentWindow);
  ~tabWindow() override;

  // Appends a new workspace as the current tab and marks the project modified.
  void newBtn();
  // Ctrl+W: removes the current tab unless it stands first; no modified mark.
  void closeTab();
  // Put a page right after the current tab and show it; a page already standing as a tab moves.
  void addfitwdg(QWidget* page);
  void addfftwdg(QWidget* page);
  void addDecorator(QWidget* page);
  // Titles the tab holding ws, wherever it stands; a workspace without a tab changes nothing.
  void renameTab(coreWindow* ws, const QString& name);

  // Appends a workspace tab holding a tab state record, titled with the record's import preset and
  // marking the project modified as newBtn does. Its workspace is built, and the record applied,
  // only when the tab is first shown or its workspace is asked for (workspaceAt).
  void appendRecordTab(ValueList record);
  // The workspace of tab index, built now if its tab still holds its record; null for a page, an
  // index out of range or a workspace that could not be built.
  coreWindow* workspaceAt(int index);
  // The record of a tab whose workspace was never built (null for every other tab): it is saved as read.
  const ValueList* unbuiltRecord(int index) const;
  // Makes a workspace now for the next tab that needs one (New Tab or a record tab shown), so an
  // opened project builds the tab it will show while its records are still being read.
  void prepareWorkspace();
  // A tab state record applied as an opened project applies it: loadBtn3 with its notes, then the
  // re-plot unless the record stopped part-way (a re-plot failure is logged). What a record could
  // not apply is kept, naming its tab, until takeNotApplied.
  void restoreRecord(coreWindow* ws, ValueList record);
  QStringList takeNotApplied() { return std::exchange(notApplied_, {}); }
  // The orange note of a load (what: "Project", "Tab") that left out what gaps name.
  static QString notInFullNote(const QString& what, const QStringList& gaps);

  QApplication* app = nullptr;
  QRect uisize_main;
  projectWindow* parentWindow = nullptr;
  QString logoPath;
  // The first workspace; null when it could not be built.
  coreWindow* wdg = nullptr;
  QShortcut* closeTabShortcut = nullptr;
  // The tab widget's connections and those of its workspaces' page entries; a failure goes to the
  // exception log.
  connectionRegistry wiring;

  using WorkspaceMaker = std::function<coreWindow*(QApplication*, QRect, projectWindow*)>;
  // How workspaces are made; tests put in one that fails. An empty maker restores the real one.
  static void setWorkspaceMaker(WorkspaceMaker maker);

 protected:
  // Every page, however it becomes a tab, stays shown whatever key reaches it.
  void tabInserted(int index) override;

 private:
  coreWindow* makeWorkspace();
  coreWindow* buildRecordTab(int index);
  void connectWorkspace(coreWindow* ws);
  void insertPage(QWidget* page, const QString& title);

  struct PageHome {
    QPointer<QWidget> page;
    QPointer<QWidget> parent;
    Qt::WindowFlags flags;
  };

  QStringList notApplied_;
  QList<QMetaObject::Connection> renameConnections_;
  // Every workspace this widget made, whether its tab still stands or not.
  QList<QPointer<coreWindow>> workspaces_;
  // Where each inserted page lived before it became a tab: its owner gets it back at the end.
  QList<PageHome> pageHomes_;
  // Made ahead by prepareWorkspace, not yet in a tab (deleted with this widget when never used).
  std::unique_ptr<coreWindow> ahead_;
};

}  // namespace kv
