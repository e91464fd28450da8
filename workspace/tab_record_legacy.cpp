// The oldest tab state layout: fixed fields first, then the widgets of the control and fit frames
// walked in child order, then one flags entry per menu. Nothing marks it, so it is read as far as
// the current widget tree and the record agree.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include "analysis/widgets/fit_window.h"
#include "common/widgets/my_functions.h"
#include "state/npy.h"
#include "workspace/core_window.h"
#include "workspace/tab_record_entries.h"

namespace kv {

namespace {

// Menus under the bar, each submenu right after the menu holding it.
void collectMenus(const QList<QAction*>& actions, QList<QMenu*>& out) {
  // Actions without a menu are skipped, and the recursion follows the nesting to any depth, so the
  // list holds every menu reachable from the actions given.
  for (QAction* a : actions) {
    if (QMenu* m = a->menu()) {
      out << m;
      collectMenus(m->actions(), out);
    }
  }
}

// Each box takes exactly one entry, in the order findChildren returns them, so adding, removing or
// reordering a box in a frame shifts every later entry of the record.
void setChecks(const QList<QCheckBox*>& boxes, RecordCursor& c) {
  for (QCheckBox* w : boxes) setCheck(w, c.next());
}

// Radios are set through setChecked with entryCheck instead of setCheck; each button still takes
// one entry.
void setRadios(const QList<QRadioButton*>& buttons, RecordCursor& c) {
  for (QRadioButton* w : buttons) w->setChecked(entryCheck(c.next()));
}

}  // namespace

// Any throw inside the try, including a record shorter than the widgets ask for, is caught below;
// widgets set before it keep their new values, so the tab ends partly loaded.
void coreWindow::loadBtn(const Value& datatoload, bool arrayLoadMode, bool needLoaded, bool showPopInfo,
                         bool fitneedloaded) {
  auto note = [this](const QString& text, const QString& color, double duration) {
    kv::showPopInfo(false, statusBar(), text, mbar, duration, color);
  };
  try {
    // With arrayLoadMode the value is the record itself; otherwise its text is handed to readNpy.
    const ValueList r = arrayLoadMode ? recordOf(datatoload) : readNpy(entryText(datatoload));
    RecordCursor c(r);

    setSpinValue(fontsizeval, entryWhole(c.next()));
    setText(flrzValue, c.next());
    setText(fxyValue, c.next());
    setChoice(bgvalue, c.next());
    for (QLineEdit* w : {yValue, xbgValue, ynormValue, yminValue, ybgValue, xnormValue, xmaxValue, xminValue,
                         ymaxValue, xValue})
      setText(w, c.next());

    setChecks(controlwindowframe->findChildren<QCheckBox*>(), c);
    setRadios(controlwindowframe->findChildren<QRadioButton*>(), c);
    for (QComboBox* w : controlwindowframe->findChildren<QComboBox*>()) setChoice(w, c.next());
    for (QListWidget* w : controlwindowframe->findChildren<QListWidget*>()) setRows(w, c.next());

    // dataBox is emptied here, and the selection below is applied only if prefimp_main or
    // addallBtn has filled it again.
    const QStringList sources = entryTexts(c.next());
    filesLoc->clear();
    dataBox->clear();
    filesLoc->addItems(sources);

    prefimp_main();
    if (needLoaded) addallBtn();

    // The entry is taken even when dataBox stays empty, so the cursor stays aligned; findText
    // gives -1 for an unknown name, which leaves no item selected.
    const Value& current = c.next();
    if (dataBox->count() > 0) dataBox->setCurrentIndex(dataBox->findText(entryText(current)));

    if (filesLoc->count() > 0)
      for (QPushButton* b : {addButton, addallButton, refreshButton, refreshAllButton}) b->setEnabled(true);

    // With fitneedloaded false nothing is skipped, so the menu flags below are read from where the
    // control frame's entries ended.
    if (fitneedloaded) {
      QWidget* frame = fitw->fitcontrolsframe;
      for (QLineEdit* w : frame->findChildren<QLineEdit*>()) setText(w, c.next());
      setChecks(frame->findChildren<QCheckBox*>(), c);
      for (QComboBox* w : frame->findChildren<QComboBox*>()) setChoice(w, c.next());
      setRadios(frame->findChildren<QRadioButton*>(), c);
      for (QListWidget* w : frame->findChildren<QListWidget*>()) setRows(w, c.next());
      for (int i = 0; i < fitw->fList->count(); ++i) {
        QListWidgetItem* item = fitw->fList->item(i);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
      }
      // The LaTeX is built from the formula the field holds now; fValue is only set from the
      // record further down.
      fitFormulaToLatex(this);
      setText(fitw->notesedit, c.next());
      addremparam();
      // The slider frame is searched after addremparam, so the fields found are those present once
      // it has run.
      for (QLineEdit* w : fitw->slidersframe->findChildren<QLineEdit*>()) setText(w, c.next());
      setChecks(fitw->slidersframe->findChildren<QCheckBox*>(), c);
      // A parameter count above the number of sliders throws a RecordError, which the catch below
      // turns into a partial load.
      rescaleSliders(this);
      setText(fitw->fValue, c.next());
      funimp_main();
    }

    QList<QMenu*> menus;
    collectMenus(mbar->actions(), menus);
    // The last menu found has no entry of its own.
    for (qsizetype i = 0; i + 1 < menus.size(); ++i) {
      // Where the cursor has no entry at its position, applyMenuFlags gets null and the cursor
      // stays put, so a record that ends early does not throw here.
      const Value* flags = c.at(c.position());
      if (flags) c.next();
      applyMenuFlags(menus[i], flags);
    }

    if (showPopInfo) note(QStringLiteral("Successfully loaded!"), QStringLiteral("green"), 0.05);
  } catch (...) {
    genLogforException();
    if (showPopInfo) note(QStringLiteral("Loading issue. Partially loaded."), QStringLiteral("orange"), 0.5);
  }
}

}  // namespace kv
