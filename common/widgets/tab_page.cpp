/*
 * Marks a widget as a tab page once, through a dynamic property. Marking gives the page a key
 * filter and no default button. A separate call adds the page's load and save shortcuts.
 */
#include "common/widgets/tab_page.h"

#include <QEvent>
#include <QKeyEvent>
#include <QShortcut>
#include <QWidget>

#include "common/widgets/default_button.h"

namespace kv {

namespace {

const char* const kTabPage = "kvTabPage";

// Sees the keys that reach the page itself, after its widgets have had them.
class tabPageKeys : public QObject {
 public:
  explicit tabPageKeys(QWidget* page) : QObject(page) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != parent() || event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Cancel, Return and Enter that reach the page are accepted and swallowed here, so they go no
    // further up to the page's parents.
    if (!key->matches(QKeySequence::Cancel) && key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
      return false;
    key->accept();
    return true;
  }
};

}  // namespace

void keepAsTabPage(QWidget* page) {
  // The property makes repeat calls do nothing, so the filter is never installed twice.
  if (!page || page->property(kTabPage).toBool()) return;
  page->setProperty(kTabPage, true);
  page->installEventFilter(new tabPageKeys(page));
  withoutDefaultButton(page);
}

void addDefaultShortcuts(QWidget* page, QShortcut*& loadDef, QShortcut*& saveDef) {
  loadDef = new QShortcut(QKeySequence(QStringLiteral("Ctrl+L")), page);
  loadDef->setObjectName(QStringLiteral("loadDefShortcut"));
  saveDef = new QShortcut(QKeySequence(QStringLiteral("Ctrl+S")), page);
  saveDef->setObjectName(QStringLiteral("saveDefShortcut"));
}

}  // namespace kv
