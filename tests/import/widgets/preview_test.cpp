/*
 * Drives the import area's sample preview the way its buttons would, with a new project window for
 * each test. Each test writes small CSV files into a fresh home folder and answers the modal file
 * dialog through a helper. It then calls the import area's handlers by name and checks the preview
 * dialog's table model, the orientation check boxes that table selections set, status-bar messages
 * and the exception log. A sample must be chosen through the dialog before showPreviewDf can show
 * a table; without one the handler reports a failure instead.
 */
#include <memory>

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>

#include "app/project_window.h"
#include "app/tab_window.h"
#include "common/exception_log.h"
#include "import/widgets/imp_options_window.h"
#include "tests/support/fresh_home.h"
#include "tests/support/gui_helpers.h"
#include "import/widgets/import_area.h"
#include "workspace/core_window.h"

namespace kv {
namespace {

// Returns an empty string when the log can't be opened, so a test can compare the text before and
// after an action to see whether a new entry was written.
QString exceptionLogText() {
  QFile f(exceptionLogPath());
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

class Preview : public ::testing::Test {
 protected:
  // The order is needed: the core window is reached through the project window's tab window, and
  // the import options window through the core window. The ASSERT ends SetUp before a null
  // workspace is used.
  void SetUp() override {
    pw = std::make_unique<projectWindow>(qApp, nullptr, QStringLiteral("Untitled Project"));
    ws = pw->tbw->wdg;
    ASSERT_NE(ws, nullptr);
    impw = ws->impw();
    dir = QDir(home.path());
  }

  // Runs one of the import area's handlers, as its button's click does.
  void press(const char* handler) {
    // Maps each name to an importArea member that takes the clicked flag. Names are compared by
    // content through QByteArray, not by pointer.
    const std::pair<const char*, void (importArea::*)(bool)> handlers[] = {
        {"selectPrefSampleBtn", &importArea::selectPrefSampleBtn},
        {"showPreviewDf", &importArea::showPreviewDf},
        {"xSelection", &importArea::xSelection},
        {"ySelection", &importArea::ySelection},
        {"zSelection", &importArea::zSelection}};
    // Each handler is called with false, the value a plain button click passes.
    for (const auto& [name, fn] : handlers)
      if (QByteArray(handler) == name) return (ws->import().*fn)(false);
    // An unknown name fails the test rather than doing nothing silently.
    FAIL() << "no handler named " << handler;
  }

  // Returns the full path so tests can hand it to choose. WriteOnly truncates, so writing an
  // existing name replaces its text.
  QString write(const QString& name, const QByteArray& text) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    return f.fileName();
  }

  // Chooses files in the sample dialog (none: the dialog is cancelled).
  void choose(const QStringList& files) {
    // The answer is registered before the press because the dialog is modal and the press doesn't
    // return until the dialog closes. The list is captured by value because the lambda runs later.
    // The files are picked by name inside the first file's folder, so all of them must share that
    // folder.
    kvtest::answerNextModal([files](QWidget* w) {
      auto* fd = qobject_cast<QFileDialog*>(w);
      ASSERT_NE(fd, nullptr);
      if (files.isEmpty()) {
        fd->reject();
        return;
      }
      QStringList names;
      for (const QString& f : files) names << QFileInfo(f).fileName();
      kvtest::chooseInDialog(fd, names, QFileInfo(files.first()).absolutePath());
    });
    press("selectPrefSampleBtn");
  }

  // Display text of the preview model's cell; rows and columns are zero-based.
  QString cell(int r, int c) { return ws->import().view->model()->index(r, c).data().toString(); }
  QString status() { return kvtest::lastStatus(pw->statusBar()); }

  // Declared before pw, so it is built before the window and destroyed after it.
  kvtest::FreshHome home;
  std::unique_ptr<projectWindow> pw;
  coreWindow* ws = nullptr;
  impOptionsWindow* impw = nullptr;
  QDir dir;
};

// Only the first chosen file becomes the sample. The text header line is not a model row, so three
// lines give two rows. Integers come back as floats: 400 reads "400.0". The vertical header counts
// from 1.
TEST_F(Preview, SampleShownAsItsCleanedTable) {
  const QString sample = write("sample.csv", "a,b,c\n400,1.5,nan\n1,2,3\n");
  const QString other = write("other.csv", "1,2\n");
  choose({sample, other});
  ASSERT_TRUE(ws->import().filelocPreview.has_value());
  EXPECT_EQ(ws->import().filelocPreview->first(), QFileInfo(sample).absoluteFilePath());
  EXPECT_EQ(impw->sfileloc->text(), ws->import().filelocPreview->first());
  EXPECT_TRUE(impw->isVisible());
  EXPECT_EQ(ws->import().dataSelect, "none");
  EXPECT_TRUE(QSettings("korvella", "savedParameters").contains("fileDialogState"));
  EXPECT_EQ(ws->file_dialog->nameFilters(), QStringList{".csv(*.csv)"});

  press("showPreviewDf");
  ASSERT_TRUE(ws->import().dfPrevDlg->isVisible());
  EXPECT_EQ(ws->import().view->model()->rowCount(), 2);
  EXPECT_EQ(ws->import().view->model()->columnCount(), 3);
  EXPECT_EQ(cell(0, 0), "400.0");
  EXPECT_EQ(cell(0, 1), "1.5");
  EXPECT_EQ(cell(0, 2), "nan");
  EXPECT_EQ(ws->import().view->model()->headerData(0, Qt::Vertical).toString(), "1");
  EXPECT_EQ(ws->import().view->size(), QSize(800, 600));
  EXPECT_EQ(ws->import().dfPrevDlg->size(), QSize(800, 600));
  EXPECT_EQ(ws->import().selections, ws->import().view->selectionModel());

  // Typing into the path field changes nothing: the chosen file is read.
  impw->sfileloc->setText(dir.filePath("nothing.csv"));
  press("showPreviewDf");
  EXPECT_EQ(cell(0, 0), "400.0");
}

// The start fields set here must outlast every pick. A whole column checks xcolcb, a whole row
// checks xrowcb, and scattered cells or a cleared selection check xnonecb.
TEST_F(Preview, WholeRowsOrColumnsSetTheOrientation) {
  choose({write("s.csv", "1,2,3\n4,5,6\n7,8,9\n")});
  impw->rowXst->setText("2");
  impw->colYst->setText("3");

  press("xSelection");
  EXPECT_EQ(ws->import().dataSelect, "x");
  QItemSelectionModel* sel = ws->import().selections;
  ws->import().view->selectColumn(1);
  EXPECT_TRUE(impw->xcolcb->isChecked());
  ws->import().view->selectRow(2);
  EXPECT_TRUE(impw->xrowcb->isChecked());
  sel->select(QItemSelection(ws->import().view->model()->index(0, 0), ws->import().view->model()->index(1, 1)),
              QItemSelectionModel::ClearAndSelect);
  EXPECT_TRUE(impw->xnonecb->isChecked()) << "scattered cells";
  ws->import().view->selectColumn(0);
  sel->clearSelection();
  EXPECT_TRUE(impw->xnonecb->isChecked()) << "cleared selection";

  press("ySelection");
  sel = ws->import().selections;
  ws->import().view->selectColumn(0);
  // Row 1 is added to an already selected column 0. Rows take precedence, so yrowcb is checked.
  sel->select(ws->import().view->model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  EXPECT_TRUE(impw->yrowcb->isChecked()) << "rows win";
  EXPECT_TRUE(impw->xnonecb->isChecked()) << "the other axis stays";

  // In z picking mode, selections change neither axis's check boxes nor the start fields.
  press("zSelection");
  ws->import().view->selectColumn(2);
  EXPECT_TRUE(impw->yrowcb->isChecked());
  EXPECT_TRUE(impw->xnonecb->isChecked());
  EXPECT_EQ(impw->rowXst->text(), "2");
  EXPECT_EQ(impw->colYst->text(), "3");

  // A new sample choice stops picking.
  choose({write("t.csv", "1,2\n3,4\n")});
  press("showPreviewDf");
  ws->import().view->selectColumn(0);
  EXPECT_TRUE(impw->yrowcb->isChecked());
  EXPECT_TRUE(impw->xnonecb->isChecked());
}

// With no sample chosen, the preview fails and writes a log entry. A one-row file is refused in
// XYZ mode but shown in XY mode, where "3" reads "3.0".
TEST_F(Preview, PreviewThatCannotBeShownSaysWhy) {
  const QString before = exceptionLogText();
  press("showPreviewDf");
  EXPECT_FALSE(ws->import().dfPrevDlg->isVisible());
  EXPECT_TRUE(status().startsWith("Cannot show the preview: ")) << status().toStdString();
  EXPECT_NE(exceptionLogText(), before);

  const QString one = write("one.csv", "1,2,3\n");
  choose({one});
  impw->xyz->setChecked(true);
  pw->statusBar()->clearMessage();
  press("showPreviewDf");
  EXPECT_FALSE(ws->import().dfPrevDlg->isVisible()) << "one row in XYZ mode";
  EXPECT_TRUE(status().startsWith("Cannot show the preview: "));
  impw->xy->setChecked(true);
  press("showPreviewDf");
  EXPECT_TRUE(ws->import().dfPrevDlg->isVisible()) << "one row in XY mode";
  EXPECT_EQ(cell(0, 2), "3.0");

  struct Case {
    const char* what;
    std::function<void()> make;
  };
  // The cases build on one another: the second resets the extension to ".csv" after the first, and
  // the third removes the file the second rewrote.
  const Case cases[] = {
      {".xlsx", [&] { impw->dendwith->setCurrentText(".xlsx"); }},
      {"no number",
       [&] {
         impw->dendwith->setCurrentText(".csv");
         write("one.csv", "a,b\n");
       }},
      {"unreadable", [&] { QFile::remove(one); }},
  };
  for (const Case& c : cases) {
    c.make();
    pw->statusBar()->clearMessage();
    press("showPreviewDf");
    EXPECT_TRUE(status().startsWith("Cannot show the preview: ")) << c.what;
    // A message longer than the bare prefix shows that a reason follows it.
    EXPECT_GT(status().size(), QString("Cannot show the preview: ").size()) << c.what;
    // A failed preview leaves the model of the last shown table in place.
    EXPECT_EQ(cell(0, 2), "3.0") << c.what << ": the earlier table stays";
  }
}

// Cancelling with no earlier sample leaves no sample, keeps the options window open, logs an entry
// and sets no status text. Cancelling after a choice keeps the chosen sample.
TEST_F(Preview, CancelledFirstChoiceLeavesNoSample) {
  const QString before = exceptionLogText();
  choose({});
  EXPECT_FALSE(ws->import().filelocPreview.has_value());
  EXPECT_TRUE(impw->isVisible());
  EXPECT_NE(exceptionLogText(), before);
  EXPECT_TRUE(status().isEmpty() || status() == "Ready");

  choose({write("k.csv", "1,2\n")});
  choose({});
  EXPECT_EQ(ws->import().filelocPreview->first(), QFileInfo(dir.filePath("k.csv")).absoluteFilePath()) << "cancel keeps the sample";
}

// Every cell reads as one number on one line: its column is wide enough for its text, which its
// tooltip holds too.
TEST_F(Preview, EachCellShowsItsNumberOnOneLine) {
  // The values carry up to 17 significant digits, so a narrow column would cut them off.
  const QString sample = write("long.csv", "2.5836655638,2.5836655638123456\n0.30000000000000004,-1.2345678901234567e-05\n"
                                           "1,400.5\n");
  choose({sample});
  // Uses the real button rather than press, so the button's connection is covered too.
  impw->previewButton->click();
  QTableView* view = ws->import().view;
  ASSERT_TRUE(ws->import().dfPrevDlg->isVisible());
  ASSERT_EQ(view->model()->rowCount(), 3);
  // The item's text rectangle: the cell less the style's text margin on each side.
  const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
  const QFontMetrics fm(view->font());
  for (int r = 0; r < view->model()->rowCount(); ++r)
    for (int c = 0; c < view->model()->columnCount(); ++c) {
      const QString text = cell(r, c);
      SCOPED_TRACE(text.toStdString());
      // The text plus both margins must fit the column; otherwise the view would elide or wrap the
      // number.
      EXPECT_LE(fm.horizontalAdvance(text) + 2 * margin, view->columnWidth(c));
      // Compared as std::string so a failure prints both texts.
      EXPECT_EQ(view->model()->index(r, c).data(Qt::ToolTipRole).toString().toStdString(), text.toStdString());
    }
  // Full precision is kept: all digits of the longer number appear, not a rounded form.
  EXPECT_EQ(cell(0, 1), "2.5836655638123456");
}

}  // namespace
}  // namespace kv
