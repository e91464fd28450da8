#pragma once
// A dialog standing as a tab page is a page, no longer a dialog: no key makes it hide itself
// (Escape would reject it and leave its tab blank, with nothing to bring it back) and Return
// presses none of its buttons (the focused or default one would open whatever it opens).
class QShortcut;
class QWidget;

namespace kv {

// Once per page; a page made a tab page again is left as it is.
void keepAsTabPage(QWidget* page);

// The page's own Ctrl+L and Ctrl+S, named loadDefShortcut and saveDefShortcut; the workspace
// connects them to its Tab menu's loadDefBtn and saveDefBtn.
void addDefaultShortcuts(QWidget* page, QShortcut*& loadDef, QShortcut*& saveDef);

}  // namespace kv
