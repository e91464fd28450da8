// The XY+Z maker: a series of XY data sets stacked into one map by their group values.
#include <algorithm>

#include <QAbstractItemView>
#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTreeView>

#include "common/errors.h"
#include "common/widgets/list_rule.h"
#include "common/widgets/my_functions.h"
#include "common/number_text.h"
#include "common/paths.h"
#include "import/reader.h"
#include "import/widgets/imp_options_window.h"
#include "import/widgets/xyz_maker_window.h"
#include "import/xyz_maker.h"
#include "plotting/legend_text.h"
#include "workspace/core_window.h"

namespace kv {

namespace {

const QString kDialogStateKey = QStringLiteral("fileDialogState");

double groupValue(const QString& text) {
  const std::optional<double> v = pyFloat(text);
  // pyFloat's result is used; text it cannot read aborts the whole guarded action with this error.
  if (!v) throw Error(QStringLiteral("The group value \"%1\" is not a number").arg(text));
  return *v;
}

void clearButtons(QGridLayout* lay) {
  // takeAt(0) returns null when the layout is empty, which ends the loop. The button and its
  // layout item are deleted together.
  while (QLayoutItem* item = lay->takeAt(0)) {
    delete item->widget();
    delete item;
  }
}

}  // namespace

void coreWindow::xyzmakerClicked(bool) {
  windowRaiser(xyzmaker);
  xyzmaker->show();
}

void coreWindow::getGrFolderLoc(bool) {
  guarded([this] {
    // A fresh dialog replaces the shared file_dialog on each call, so settings set on it elsewhere
    // are dropped here.
    file_dialog = std::make_unique<QFileDialog>();
    if (settings->contains(kDialogStateKey)) file_dialog->restoreState(settings->value(kDialogStateKey).toByteArray());
    const QAction* mode = importTypes->checkedAction();
    if (!mode) throw Error("No find mode is checked in Data > Find");
    QStringList folders;
    // Only the two folder modes add anything. In Files mode no folder is taken and the add button
    // is greyed out.
    if (mode == findFolders) {
      file_dialog->setOption(QFileDialog::DontUseNativeDialog, true);
      file_dialog->setFileMode(QFileDialog::Directory);
      if (auto* lv = file_dialog->findChild<QListView*>(QStringLiteral("listView")))
        lv->setSelectionMode(QAbstractItemView::ExtendedSelection);
      if (auto* tv = file_dialog->findChild<QTreeView*>()) tv->setSelectionMode(QAbstractItemView::ExtendedSelection);
      if (file_dialog->exec() == QDialog::Accepted) {
        folders = file_dialog->selectedFiles();
        settings->setValue(kDialogStateKey, file_dialog->saveState());
      }
    } else if (mode == findFolder) {
      const QString folder = QFileDialog::getExistingDirectory(xyzmaker, QStringLiteral("Select Directory"));
      // The static chooser does not use file_dialog, so the state saved is the one just restored.
      settings->setValue(kDialogStateKey, file_dialog->saveState());
      // A cancelled chooser takes nothing, as Find of the workspace does.
      if (!folder.isEmpty()) folders << folder;
    }
    QComboBox* grLoc = xyzmaker->GrLoc;
    for (const QString& f : folders) grLoc->addItem(f + kSourceSeparator + impw->listprefs->currentText());
    if (!folders.isEmpty()) grLoc->setCurrentIndex(grLoc->count() - 1);
    // The button follows only this call's result, so a cancel disables it even when GrLoc already
    // holds entries.
    xyzmaker->addGrButton->setEnabled(!folders.isEmpty());
  })();
}

void coreWindow::addGrBtn(bool) {
  guarded([this] {
    const QString entry = xyzmaker->GrLoc->currentText();
    const qsizetype at = entry.indexOf(kSourceSeparator);
    // The preset part after the separator is dropped; the layout uses listprefs_main's current
    // text instead.
    const QString path = getResourcePath(at < 0 ? entry : entry.left(at));
    ImportLayout layout = impw->importLayout();
    layout.presetName = listprefs_main->currentText();
    const ReadResult read = readFolder(layout, path);
    QStringList keys;
    for (const auto& [key, set] : read.data) keys << key;
    // The keys are sorted so the box, the list and the group values derived from them line up.
    std::sort(keys.begin(), keys.end());
    xyzmaker->dataGrBox->addItems(keys);
    xyzmaker->dataGrList->addItems(keys);
    mergeDataDict(dGrtemp, read.data);
    // autogenX derives the group values again for the enlarged member list.
    autogenX();
  })();
}

void coreWindow::autogenX(bool) {
  guarded([this] {
    QListWidget* values = xyzmaker->xGrList;
    dlistGr = listTexts(xyzmaker->dataGrList);
    if (xyzmaker->addautocb->isChecked()) {
      // With auto on, each shortened name loses its blanks and the unit text; for example, if a
      // name shortens to "10 K" with unit "K", it becomes "10".
      QStringList shortened = legshorten(dlistGr);
      const QString unit = xyzmaker->unitGr->text();
      for (QString& s : shortened) {
        s.remove(QLatin1Char(' '));
        if (!unit.isEmpty()) s.remove(unit);
      }
      values->clear();
      values->addItems(shortened);
    }
    // The value rows are made editable so the user can correct a value before a group is made.
    for (int i = 0; i < values->count(); ++i) values->item(i)->setFlags(values->item(i)->flags() | Qt::ItemIsEditable);
    xlistGr = listTexts(values);
    std::vector<double> v;
    // A row that is not a number throws here. By then xlistGr is updated but xdataGrnotsort and
    // xdataGr are not.
    for (const QString& t : xlistGr) v.push_back(groupValue(t));
    xdataGrnotsort = v;
    std::sort(v.begin(), v.end());
    // The unsorted copy keeps each value paired with its member by row; the sorted copy gives the
    // map's axis.
    xdataGr = std::move(v);
  })();
}

void coreWindow::xGraddBtn(bool) {
  guarded([this] {
    insertByRule(xyzmaker->xGrList, xyzmaker->xGrValue->text());
    autogenX();
  })();
}

void coreWindow::xGrremBtn(bool) {
  guarded([this] {
    removeByRule(xyzmaker->xGrList);
    autogenX();
  })();
}

void coreWindow::addtoGroup(bool) {
  guarded([this] {
    const QString name = xyzmaker->Grname->text();
    if (name.isEmpty()) {
      showPopInfo(false, statusBar(), QStringLiteral("Give the group a name"), nullptr, 3000.0, QStringLiteral("red"));
      return;
    }
    // Members come from the last autogenX, and the values are re-read from the rows, so user edits
    // count.
    const QStringList members = dlistGr;
    const QListWidget* rows = xyzmaker->xGrList;
    std::vector<double> v;
    QStringList valueTexts;
    for (int i = 0; i < rows->count(); ++i) {
      v.push_back(groupValue(rows->item(i)->text()));
      // The values are stored in qpyRepr form, which is the text grnameClicked later shows.
      valueTexts << qpyRepr(v.back());
    }
    xlistGr = valueTexts;
    std::vector<const DataSet*> sets;
    // Members and values are paired by row up to the shorter count; five members with three values
    // use only the first three.
    for (qsizetype i = 0; i < std::min<qsizetype>(members.size(), rows->count()); ++i) {
      const DataSet* s = dGrtemp.find(members[i]);
      if (!s) throw Error(QStringLiteral("The member %1 was not read").arg(members[i]));
      sets.push_back(s);
    }
    GroupStack stack = stackGroup(name, sets, v);
    xdataGrnotsort = v;
    std::sort(v.begin(), v.end());
    xdataGr = v;

    // A name already made is replaced in place: the new stack is what the user asked for.
    const bool known = dGrnames.contains(name);
    dGr[name] = std::move(stack.map);
    grdatanames[name] = makerGroupRecord{members, valueTexts};
    if (!known) {
      auto* button = new QPushButton(name);
      // The record is looked up by the button's text at click time and copied before the dialog
      // opens.
      connect(button, &QPushButton::clicked, this, [this, button] {
        if (const makerGroupRecord* r = grdatanames.find(button->text())) {
          const makerGroupRecord record = *r;
          grnameClicked(record);
        }
      });
      // There is one button per grid row, so count() is the next free row.
      xyzmaker->datagenlay->addWidget(button, xyzmaker->datagenlay->count(), 0);
      dGrnames << name;
    }
    if (stack.xDiffer)
      showPopInfo(false, statusBar(), QStringLiteral("Members have different x values"), nullptr, 3000.0,
                  QStringLiteral("orange"));
  })();
}

void coreWindow::remfrGr(bool) {
  guarded([this] {
    if (dGrnames.isEmpty()) throw Error("No group has been made");
    QGridLayout* lay = xyzmaker->datagenlay;
    // The last grid item is the button of the newest name, because addtoGroup appends one for each
    // new name.
    if (QLayoutItem* item = lay->takeAt(lay->count() - 1)) {
      delete item->widget();
      delete item;
    }
    dGr.erase(dGrnames.last());
    dGrnames.removeLast();
  })();
}

void coreWindow::grtomain(bool) {
  guarded([this] {
    // Every group name is added on each call, so pressing this again lists the names twice in
    // dataBox.
    dataBox->addItems(dGrnames);
    mergeDataDict(d, dGr);
  })();
}

void coreWindow::cleanGrBtn(bool) {
  guarded([this] {
    xyzmaker->dataGrBox->clear();
    xyzmaker->GrLoc->clear();
    xyzmaker->xGrList->clear();
    xyzmaker->dataGrList->clear();
    // Clearing the buttons together with dGrnames keeps the grid and the name list in step for
    // remfrGr.
    clearButtons(xyzmaker->datagenlay);
    dGr.clear();
    dGrtemp.clear();
    dGrnames.clear();
    grdatanames.clear();
    dlistGr.clear();
    xlistGr.clear();
    xdataGrnotsort.clear();
    xdataGr.clear();
    xyzmaker->addGrButton->setEnabled(false);
  })();
}

void coreWindow::grnameClicked(const makerGroupRecord& record) {
  // The lists are parented to dlg and are destroyed with it when exec returns.
  QDialog dlg(xyzmaker);
  dlg.resize(250, 300);
  dlg.setMaximumSize(250, 300);
  auto* lay = new QHBoxLayout(&dlg);
  auto* members = new QListWidget(&dlg);
  members->setObjectName(QStringLiteral("members"));
  members->setMaximumSize(150, 300);
  members->addItems(record.members);
  auto* values = new QListWidget(&dlg);
  values->setObjectName(QStringLiteral("values"));
  values->setMaximumSize(100, 300);
  values->addItems(record.values);
  lay->addWidget(members);
  lay->addWidget(values);
  dlg.exec();
}

}  // namespace kv
