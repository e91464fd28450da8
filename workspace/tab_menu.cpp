// The Tab menu: the reset and default tab state files in "Saved Tabs", and files of the user's choice.
#include <QAbstractItemView>
#include <QMenuBar>
#include <QDir>
#include <QFileDialog>
#include <QListView>
#include <QSettings>
#include <QShortcut>
#include <QTreeView>

#include "analysis/widgets/fft_window.h"
#include "analysis/widgets/fit_window.h"
#include "common/widgets/my_functions.h"
#include "plotting/figure/figure.h"
#include "workspace/core_window.h"

namespace kv {

namespace {

// Joins name onto the folder path that makeFolderinDocuments gives for "Saved Tabs".
QString savedTab(const QString& name) {
  return QDir(makeFolderinDocuments(QStringLiteral("Saved Tabs"))).filePath(name);
}

const QString kNotLoaded =
    QStringLiteral("Data could not be loaded! Check if the location of the data on the hard drive changed.");

}  // namespace

// Null shortcuts are skipped. Each page's load shortcut runs loadDefBtn and its save shortcut runs
// saveDefBtn. The workspace is the context object, so the connections end when it is destroyed.
void coreWindow::connectPageShortcuts() {
  for (QShortcut* s : {fitw->loadDefShortcut, fftw->loadDefShortcut})
    if (s) connect(s, &QShortcut::activated, this, [this] { loadDefBtn(); });
  for (QShortcut* s : {fitw->saveDefShortcut, fftw->saveDefShortcut})
    if (s) connect(s, &QShortcut::activated, this, [this] { saveDefBtn(); });
}

// No guard of its own: a failure only ends the action; the record reading reports its own.
void coreWindow::resetBtn(bool) {
  try {
    loadBtn3(Value(savedTab(QStringLiteral("reset.npy"))), false, false, false, false);
    // The figures are cleared only after the reset record has loaded without throwing. The reset
    // is not followed by a re-plot.
    for (Axes* ax : {ax2D, axdyn, axspec})
      if (ax) ax->clear();
    for (PlotCanvas* canvas : {m2D, mdyn, mspec})
      if (canvas) canvas->draw();
    kv::showPopInfo(false, statusBar(), QStringLiteral("Successfully reset!"), mbar, 0.5);
  } catch (...) {
  }
}

void coreWindow::loadDefBtn(bool) {
  try {
    // A note left by the reading stays: the re-plot would replace it.
    if (loadBtn3(Value(savedTab(QStringLiteral("default.npy")))) == RecordApplied::Fully) submitButtonPushed();
  } catch (...) {
    // The exception is logged, and then an orange note shows for 0.5.
    genLogforException();
    kv::showPopInfo(false, statusBar(), kNotLoaded, mbar, 0.5, QStringLiteral("orange"));
  }
}

void coreWindow::saveDefBtn(bool) {
  try {
    saveBtn3(savedTab(QStringLiteral("default")));
  } catch (...) {
  }
}

void coreWindow::loadasBtn(bool) {
  try {
    // The dialog is kept in file_dialog, replacing any earlier one, so it outlives the exec call
    // below.
    file_dialog = std::make_unique<QFileDialog>();
    QFileDialog* dlg = file_dialog.get();
    const QVariant state = settings->value(QStringLiteral("fileDialogState"));
    // Restores the view state saved under fileDialogState. It is saved again only after the dialog
    // is accepted.
    if (state.isValid()) dlg->restoreState(state.toByteArray());
    dlg->setAcceptMode(QFileDialog::AcceptOpen);
    dlg->setFileMode(QFileDialog::ExistingFiles);
    dlg->setNameFilter(QStringLiteral(".npy(*.npy)"));
    auto* list = dlg->findChild<QListView*>(QStringLiteral("listView"));
    auto* tree = dlg->findChild<QTreeView*>();
    // Multi-selection is set only when both the list view and the tree view are found.
    if (list && tree) {
      list->setSelectionMode(QAbstractItemView::MultiSelection);
      tree->setSelectionMode(QAbstractItemView::MultiSelection);
    }
    if (dlg->exec() != QDialog::Accepted) return;
    settings->setValue(QStringLiteral("fileDialogState"), dlg->saveState());
    const QStringList chosen = dlg->selectedFiles();
    // An accepted dialog can still return no files, in which case nothing loads. Only the first
    // chosen file is read.
    if (chosen.isEmpty()) return;
    if (loadBtn3(Value(chosen.first())) == RecordApplied::Fully) submitButtonPushed();
  } catch (...) {
    genLogforException();
    kv::showPopInfo(false, statusBar(), kNotLoaded, mbar, 0.5, QStringLiteral("orange"));
  }
}

void coreWindow::saveasBtn(bool) {
  try {
    const QString path =
        QFileDialog::getSaveFileName(this, QString(), QStringLiteral("Create New File"), QStringLiteral("npy(*.npy)"));
    // Cancelling the dialog gives an empty path, and saveBtn3 writes nothing for an empty name.
    saveBtn3(path);
  } catch (...) {
    genLogforException();
  }
}

}  // namespace kv
