#include "app/tab_window.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSplitter>
#include <QTabBar>

#include "app/project_window.h"
#include "common/exception_log.h"
#include "common/widgets/my_functions.h"
#include "common/widgets/tab_page.h"
#include "state/tab_record.h"
#include "workspace/core_window.h"

namespace kv {

namespace {

tabWindow::WorkspaceMaker& maker() {
  static tabWindow::WorkspaceMaker m;
  return m;
}

QString comboText(QComboBox* box) { return box ? box->currentText() : QString(); }

// A tab whose workspace is not built yet, holding the record read for it at open.
class recordTab : public QWidget {
 public:
  explicit recordTab(ValueList r) : record(std::move(r)) { setObjectName(QStringLiteral("recordTab")); }
  ValueList record;
};

// The import preset a tab state record names.
QString presetOf(const ValueList& record) {
  constexpr size_t at = RecordLayout::kPresetAt;
  if (record.size() > at && record[at].is(Value::Kind::Text)) return record[at].text();
  return {};
}

}  // namespace

void tabWindow::setWorkspaceMaker(WorkspaceMaker m) { maker() = std::move(m); }

tabWindow::tabWindow(QApplication* a, QRect size, projectWindow* pw) : app(a), uisize_main(size), parentWindow(pw) {
  // The project window's member name, which the record of connections goes by.
  setObjectName(QStringLiteral("tbw"));
  if (parentWindow) logoPath = parentWindow->logoPath;
  setTabsClosable(true);
  setMovable(true);
  KV_CONNECT(wiring, this, &QTabWidget::tabCloseRequested, this, &QTabWidget::removeTab);
  closeTabShortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+W")), this);
  closeTabShortcut->setObjectName(QStringLiteral("closeTabShortcut"));
  closeTabShortcut->setContext(Qt::WindowShortcut);
  KV_CONNECT(wiring, closeTabShortcut, &QShortcut::activated, this, &tabWindow::closeTab);
  // Connected first, so whoever else watches the current tab finds its workspace built.
  KV_CONNECT(wiring, this, &QTabWidget::currentChanged, this, &tabWindow::workspaceAt);

  wdg = makeWorkspace();
  if (!wdg) return;
  const int i = addTab(wdg, comboText(wdg->listprefs_main));
  // The first workspace stays: no close button on either side, which travels with the tab when dragged.
  tabBar()->setTabButton(i, QTabBar::LeftSide, nullptr);
  tabBar()->setTabButton(i, QTabBar::RightSide, nullptr);
  connectWorkspace(wdg);
}

tabWindow::~tabWindow() {
  // Giving the pages back makes other tabs current: at the end nothing is built for them.
  const QSignalBlocker quiet(this);
  for (const auto& c : renameConnections_) disconnect(c);
  for (const PageHome& h : pageHomes_)
    if (h.page && h.page->parentWidget() != h.parent) {
      // A field of the page that had the focus leaves the project window's focus with it: the
      // window would keep pointing at it once the page is gone.
      if (QWidget* focused = h.page->focusWidget()) focused->clearFocus();
      removeTab(indexOf(h.page));
      h.page->setParent(h.parent, h.flags);
    }
}

void tabWindow::prepareWorkspace() {
  if (!ahead_) ahead_.reset(makeWorkspace());
}

coreWindow* tabWindow::makeWorkspace() {
  if (ahead_) return ahead_.release();
  try {
    if (maker()) return maker()(app, uisize_main, parentWindow);
    return new coreWindow(app, uisize_main, parentWindow);
  } catch (const FormError&) {
    // The workspace has already named the form or resource it could not load.
    genLogforException();
  } catch (const std::exception& e) {
    genLogforException();
    showMessageBox(QString::fromStdString(e.what()));
  }
  return nullptr;
}

void tabWindow::connectWorkspace(coreWindow* ws) {
  workspaces_.append(ws);
  using T = tabWindow;
  const auto triggered = &QAction::triggered;
  if (ws->addTab) KV_CONNECT(wiring, ws->addTab, triggered, this, &T::newBtn);
  if (QComboBox* list = ws->presetList())
    renameConnections_.append(
        KV_CONNECT(wiring, list, &QComboBox::currentTextChanged, this, &T::renameTab, ws, signalValue));
  // The pages are asked for when the entry is chosen: the Decorate page is built then.
  if (ws->fitter)
    KV_CONNECT(wiring, ws->fitter, triggered, this, &T::addfitwdg, lazyArg{"fitPage", [ws] { return ws->fitPage(); }});
  if (ws->fftTaker)
    KV_CONNECT(wiring, ws->fftTaker, triggered, this, &T::addfftwdg, lazyArg{"fftPage", [ws] { return ws->fftPage(); }});
  if (ws->plotDecAction)
    KV_CONNECT(wiring, ws->plotDecAction, triggered, this, &T::addDecorator,
               lazyArg{"decoratePage", [ws] { return ws->decoratePage(); }});
}

void tabWindow::tabInserted(int index) {
  QTabWidget::tabInserted(index);
  keepAsTabPage(widget(index));
}

void tabWindow::newBtn() {
  coreWindow* ws = makeWorkspace();
  if (!ws) return;
  connectWorkspace(ws);
  const int i = addTab(ws, comboText(ws->presetList()));
  setCurrentIndex(i);
  if (parentWindow) parentWindow->addModifiedIcon();
}

void tabWindow::appendRecordTab(ValueList record) {
  const QString title = presetOf(record);
  addTab(new recordTab(std::move(record)), title);
  if (parentWindow) parentWindow->addModifiedIcon();
}

const ValueList* tabWindow::unbuiltRecord(int index) const {
  const auto* pending = dynamic_cast<const recordTab*>(widget(index));
  return pending ? &pending->record : nullptr;
}

coreWindow* tabWindow::workspaceAt(int index) {
  if (dynamic_cast<recordTab*>(widget(index))) return buildRecordTab(index);
  return qobject_cast<coreWindow*>(widget(index));
}

QString tabWindow::notInFullNote(const QString& what, const QStringList& gaps) {
  return QStringLiteral("%1 loaded, but not in full! Not applied: %2.").arg(what, gaps.join(QStringLiteral("; ")));
}

void tabWindow::restoreRecord(coreWindow* ws, ValueList record) {
  const RecordApplied applied = ws->loadBtn3(Value(std::move(record)), {.arrayLoadMode = true});
  if (applied != RecordApplied::Fully) {
    const int i = indexOf(ws);
    notApplied_ << QStringLiteral("tab %1 \"%2\": %3").arg(i + 1).arg(i >= 0 ? tabText(i) : QString(), applied.notApplied);
  }
  // A record that stopped part-way is not re-plotted: its tab shows what it holds.
  if (applied == RecordApplied::Partly) return;
  try {
    ws->submitButtonPushed();
  } catch (const std::exception&) {
    genLogforException();
  }
}

// The workspace takes the record tab's place, title, close button and current state; the swap
// itself is no change of the current tab for anyone watching.
coreWindow* tabWindow::buildRecordTab(int index) {
  auto* pending = static_cast<recordTab*>(widget(index));
  coreWindow* ws = makeWorkspace();
  if (!ws) return nullptr;  // the tab keeps its record, which a save writes as it was read
  connectWorkspace(ws);
  {
    const QSignalBlocker quiet(this);
    const bool current = currentIndex() == index;
    const QString title = tabText(index);
    removeTab(index);
    insertTab(index, ws, title);  // a record tab always has its close button, as the new one gets
    if (current) setCurrentIndex(index);
  }
  ValueList record = std::move(pending->record);
  pending->deleteLater();
  // Showing a tab of an opened project changes nothing in it: an unmodified project stays so.
  const bool modified = !parentWindow || parentWindow->anythingModified;
  const QString windowTitle = parentWindow ? parentWindow->windowTitle() : QString();
  const qsizetype gapsBefore = notApplied_.size();
  restoreRecord(ws, std::move(record));
  // Said after the re-plot, whose note would take the reading's place; an opened project says it
  // again in its own note.
  if (notApplied_.size() > gapsBefore && parentWindow)
    showPopInfo(false, parentWindow->statusBar(), notInFullNote(QStringLiteral("Tab"), notApplied_.mid(gapsBefore)),
                nullptr, 0.5, QStringLiteral("orange"));
  // A record naming a preset this tab lacks leaves the preset shown, which titles the tab.
  renameTab(ws, comboText(ws->presetList()));
  if (!modified) {
    parentWindow->setWindowTitle(windowTitle);
    parentWindow->anythingModified = false;
  }
  return ws;
}

void tabWindow::closeTab() {
  const int i = currentIndex();
  if (i > 0) removeTab(i);
}

void tabWindow::renameTab(coreWindow* ws, const QString& name) {
  const int i = indexOf(ws);
  if (i >= 0) setTabText(i, name);
}

void tabWindow::insertPage(QWidget* page, const QString& title) {
  if (!page) return;
  QWidget* anchor = currentWidget();
  if (anchor == page) return;
  const int existing = indexOf(page);
  if (existing >= 0) {
    removeTab(existing);
  } else {
    bool known = false;
    for (const PageHome& h : pageHomes_) known = known || h.page == page;
    if (!known) pageHomes_.append({page, page->parentWidget(), page->windowFlags()});
  }
  const int at = anchor ? indexOf(anchor) + 1 : count();
  const int i = insertTab(at, page, title);
  setCurrentIndex(i);
}

void tabWindow::addfitwdg(QWidget* page) { insertPage(page, QStringLiteral("Fit")); }

void tabWindow::addfftwdg(QWidget* page) { insertPage(page, QStringLiteral("FFT")); }

void tabWindow::addDecorator(QWidget* page) {
  insertPage(page, QStringLiteral("Decorate"));
  if (!page || indexOf(page) < 0) return;
  // The page is laid out by the workspace that owns it.
  for (const QPointer<coreWindow>& ws : workspaces_)
    if (ws && ws->builtDecoratePage() == page) ws->decoratePageInserted();
}

}  // namespace kv
