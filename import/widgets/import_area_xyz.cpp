// The XY+Z maker: a series of XY data sets stacked into one map by their group values.
#include <algorithm>

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>

#include "common/errors.h"
#include "common/number_text.h"
#include "common/paths.h"
#include "common/widgets/list_rule.h"
#include "common/widgets/file_view_selection.h"
#include "common/widgets/my_functions.h"
#include "import/widgets/imp_options_window.h"
#include "import/widgets/import_area.h"
#include "import/widgets/xyz_maker_window.h"
#include "import/xyz_maker.h"

namespace kv {

namespace {

// The same key as the other files, so group folder choices share the dialog's memory.
const QString kDialogStateKey = QStringLiteral("fileDialogState");

// Parses with pyFloat: "1.5" gives 1.5, while "5K" throws unless the unit was removed first.
double groupValue(const QString& text) {
  const std::optional<double> v = pyFloat(text);
  if (!v) throw Error(QStringLiteral("The group value \"%1\" is not a number").arg(text));
  return *v;
}

void clearButtons(QGridLayout* lay) {
  // Takes items from index 0 until the layout is empty, deleting each widget and its item.
  while (QLayoutItem* item = lay->takeAt(0)) {
    delete item->widget();
    delete item;
  }
}

}  // namespace

void importArea::xyzmakerClicked(bool) {
  windowRaiser(xyzmaker);
  xyzmaker->show();
}

void importArea::getGrFolderLoc(bool) {
  wiring.run("getGrFolderLoc", [this] {
    *needs.fileDialog = std::make_unique<QFileDialog>();
    QFileDialog* dialog = needs.fileDialog->get();
    QSettings* settings = needs.settings;
    if (settings->contains(kDialogStateKey)) dialog->restoreState(settings->value(kDialogStateKey).toByteArray());
    const QAction* mode = needs.importTypes->checkedAction();
    if (!mode) throw Error("No find mode is checked in Data > Find");
    QStringList folders;
    // The mode is matched by action, not by text as in getFolderLoc; Files mode takes nothing.
    if (mode == needs.findFolders) {
      dialog->setOption(QFileDialog::DontUseNativeDialog, true);
      dialog->setFileMode(QFileDialog::Directory);
      setFileViewSelection(dialog, QAbstractItemView::ExtendedSelection);
      if (dialog->exec() == QDialog::Accepted) {
        folders = dialog->selectedFiles();
        settings->setValue(kDialogStateKey, dialog->saveState());
      }
    } else if (mode == needs.findFolder) {
      // A static chooser is used here, yet the unused shared dialog's state is still saved.
      const QString folder = QFileDialog::getExistingDirectory(xyzmaker, QStringLiteral("Select Directory"));
      settings->setValue(kDialogStateKey, dialog->saveState());
      // A cancelled chooser takes nothing, as Find of the workspace does.
      if (!folder.isEmpty()) folders << folder;
    }
    QComboBox* grLoc = xyzmaker->GrLoc;
    // Entries use impw's preset; the add button is enabled only when a folder was taken.
    for (const QString& f : folders) grLoc->addItem(f + kSourceSeparator + impw->listprefs->currentText());
    if (!folders.isEmpty()) grLoc->setCurrentIndex(grLoc->count() - 1);
    xyzmaker->addGrButton->setEnabled(!folders.isEmpty());
  });
}

void importArea::addGrBtn(bool) {
  wiring.run("addGrBtn", [this] {
    const QString path = getResourcePath(sourcePathOf(xyzmaker->GrLoc->currentText()));
    // A group source is always read as a folder; its keys are sorted and added to both the member
    // box and the member list.
    const ReadResult read = readFolder(readLayout(), path);
    QStringList keys;
    for (const auto& [key, set] : read.data) keys << key;
    std::sort(keys.begin(), keys.end());
    xyzmaker->dataGrBox->addItems(keys);
    xyzmaker->dataGrList->addItems(keys);
    // Read data is kept apart in dGrtemp until a group is made from it.
    mergeDataDict(dGrtemp, read.data);
    // The values are refreshed after every folder is added.
    autogenX();
  });
}

void importArea::autogenX(bool) {
  wiring.run("autogenX", [this] {
    QListWidget* values = xyzmaker->xGrList;
    // Records the members as they are now; addtoGroup pairs values with this list, not the live
    // one.
    dlistGr = listTexts(xyzmaker->dataGrList);
    if (xyzmaker->addautocb->isChecked()) {
      // In auto mode, values come from the shortened legend texts with spaces and the unit
      // removed: "5 K" with unit "K" gives "5".
      QStringList shortened = needs.legshorten(dlistGr);
      const QString unit = xyzmaker->unitGr->text();
      for (QString& s : shortened) {
        s.remove(QLatin1Char(' '));
        if (!unit.isEmpty()) s.remove(unit);
      }
      values->clear();
      values->addItems(shortened);
    }
    // Every value row is editable, whether generated or typed.
    for (int i = 0; i < values->count(); ++i) values->item(i)->setFlags(values->item(i)->flags() | Qt::ItemIsEditable);
    xlistGr = listTexts(values);
    std::vector<double> v;
    // A non-number throws after xlistGr has already been updated, leaving xdataGr from the
    // previous refresh.
    for (const QString& t : xlistGr) v.push_back(groupValue(t));
    // Values in member order are kept, and a sorted copy goes to xdataGr.
    xdataGrnotsort = v;
    std::sort(v.begin(), v.end());
    xdataGr = std::move(v);
  });
}

void importArea::xGraddBtn(bool) {
  wiring.run("xGraddBtn", [this] {
    insertByRule(xyzmaker->xGrList, xyzmaker->xGrValue->text());
    autogenX();
  });
}

void importArea::xGrremBtn(bool) {
  wiring.run("xGrremBtn", [this] {
    removeByRule(xyzmaker->xGrList);
    autogenX();
  });
}

// Member add and remove do not rerun autogenX, so dlistGr keeps the members of the last value
// refresh.
void importArea::dataGraddBtn(bool) { insertByRule(xyzmaker->dataGrList, xyzmaker->dataGrBox->currentText()); }
void importArea::dataGrremBtn(bool) { removeByRule(xyzmaker->dataGrList); }

void importArea::addtoGroup(bool) {
  wiring.run("addtoGroup", [this] {
    const QString name = xyzmaker->Grname->text();
    if (name.isEmpty()) {
      showPopInfo(false, needs.statusBar(), QStringLiteral("Give the group a name"), nullptr, 3000.0,
                  QStringLiteral("red"));
      return;
    }
    // Members are the list of the last value refresh; values are read again from the rows and
    // rewritten through qpyRepr.
    const QStringList members = dlistGr;
    const QListWidget* rows = xyzmaker->xGrList;
    std::vector<double> v;
    QStringList valueTexts;
    for (int i = 0; i < rows->count(); ++i) {
      v.push_back(groupValue(rows->item(i)->text()));
      valueTexts << qpyRepr(v.back());
    }
    xlistGr = valueTexts;
    std::vector<const DataSet*> sets;
    // Only the first min(members, values) members are paired: 5 members and 3 values give 3 sets.
    for (qsizetype i = 0; i < std::min<qsizetype>(members.size(), rows->count()); ++i) {
      const DataSet* s = dGrtemp.find(members[i]);
      // A member missing from dGrtemp throws before any group state changes.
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
      // The click looks the record up by the button's text, so a group made again shows its newest
      // record; the record is copied before the modal window opens.
      connect(button, &QPushButton::clicked, this, [this, button] {
        if (const makerGroupRecord* r = grdatanames.find(button->text())) {
          const makerGroupRecord record = *r;
          grnameClicked(record);
        }
      });
      // Each new button goes on the next row, in column 0.
      xyzmaker->datagenlay->addWidget(button, xyzmaker->datagenlay->count(), 0);
      dGrnames << name;
    }
    // The orange note is shown when members' x values differ; the group is kept.
    if (stack.xDiffer)
      showPopInfo(false, needs.statusBar(), QStringLiteral("Members have different x values"), nullptr, 3000.0,
                  QStringLiteral("orange"));
  });
}

void importArea::remfrGr(bool) {
  wiring.run("remfrGr", [this] {
    if (dGrnames.isEmpty()) throw Error("No group has been made");
    QGridLayout* lay = xyzmaker->datagenlay;
    // Removes the last button and the last made group's map; this relies on buttons being added in
    // the same order as dGrnames.
    if (QLayoutItem* item = lay->takeAt(lay->count() - 1)) {
      delete item->widget();
      delete item;
    }
    dGr.erase(dGrnames.last());
    dGrnames.removeLast();
  });
}

// Appends every made group's name to the data box and merges its maps into the workspace
// dictionary; pressing it again adds the names again.
void importArea::grtomain(bool) {
  needs.dataBox->addItems(dGrnames);
  mergeDataDict(*needs.d, dGr);
}

// Resets all of the maker's lists, groups and values; data already moved to the workspace stays
// there.
void importArea::cleanGrBtn(bool) {
  xyzmaker->dataGrBox->clear();
  xyzmaker->GrLoc->clear();
  xyzmaker->xGrList->clear();
  xyzmaker->dataGrList->clear();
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
}

void importArea::grnameClicked(const makerGroupRecord& record) {
  // Modal, and living on the stack: exec blocks until the window is closed, and the lists, owned
  // by dlg, go with it.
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
