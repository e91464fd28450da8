// One failure provoked in each area of a workspace, as a user provokes it: the status bar shows a
// red note that names the reason. Widgets are found by their object names, so the test does not
// depend on which object of the workspace holds them.
#include <gtest/gtest.h>

#include <functional>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTemporaryDir>

#include "app/project_window.h"
#include "common/exception_log.h"
#include "common/paths.h"
#include "plotting/slices.h"
#include "tests/support/fresh_home.h"
#include "tests/support/gui_helpers.h"

namespace kv {
namespace {

class FailureNotes : public ::testing::Test {
 public:
  void SetUp() override {
    pw = std::make_unique<projectWindow>(qApp, nullptr, QStringLiteral("Project"));
    pw->show();
    ASSERT_TRUE(data.isValid());
  }
  void TearDown() override {
    pw->anythingModified = false;
    pw.reset();
  }

  // The workspace's window or page of that object name: a tab of the project window or a window of
  // its own.
  QWidget* window(const QString& name) const {
    if (auto* w = pw->findChild<QWidget*>(name)) return w;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->objectName() == name) return top;
    return nullptr;
  }
  // A widget of the workspace or of one of its windows and pages.
  template <class T>
  T* in(const QString& owner, const QString& name) const {
    QWidget* o = window(owner);
    T* w = o ? o->findChild<T*>(name) : nullptr;
    EXPECT_NE(w, nullptr) << (owner + "." + name).toStdString();
    return w;
  }
  template <class T>
  T* at(const QString& name) const {
    return in<T>(QStringLiteral("coreWindow"), name);
  }
  void trigger(const QString& action) {
    auto* a = at<QAction>(action);
    if (a) a->trigger();
  }
  void choose(QComboBox* box, const QString& text) {
    kvtest::chooseEntry(box, text);
    emit box->activated(box->currentIndex());
  }
  void write(const QString& name, const QByteArray& text) {
    QFile f(data.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }
  // Data > Find of files in the data folder (its dialog answered), the import preset chosen first.
  void find(const QStringList& names, const QString& preset) {
    choose(at<QComboBox>("listprefs_main"), preset);
    kvtest::answerNextModal([&](QWidget* w) {
      auto* dlg = qobject_cast<QFileDialog*>(w);
      ASSERT_NE(dlg, nullptr);
      kvtest::chooseInDialog(dlg, names, data.path());
    });
    trigger("findFiles");
  }
  void load() { at<QPushButton>("refreshButton")->click(); }
  // A curve found, loaded and plotted.
  void loadCurveAndPlot() {
    write("curve.csv", "0,1\n1,3\n2,2\n3,5\n4,4\n5,6\n6,5\n7,8\n");
    find({"curve.csv"}, "XY-column");
    load();
    ASSERT_EQ(status(), "Data loaded!");
    QComboBox* figure = at<QComboBox>("graphsel");
    kvtest::chooseEntry(figure, "plot left");
    at<QPushButton>("submitButton")->click();
    ASSERT_EQ(status(), "Success!");
  }
  QString status() const { return kvtest::lastStatus(pw->statusBar()); }

  kvtest::FreshHome home;
  QTemporaryDir data;
  std::unique_ptr<projectWindow> pw;
};

TEST_F(FailureNotes, OneFailurePerAreaShowsARedNoteNamingTheReason) {
  struct Row {
    const char* area;
    std::function<void(FailureNotes&)> provoke;
    const char* reason;  // words of the note that say why
    const char* colour = "red";
  };
  const Row rows[] = {
      {"import: a missing file",
       [](FailureNotes& t) {
         // Found, then removed before Load.
         t.write("gone.csv", "0,1\n1,2\n");
         t.find({"gone.csv"}, "XY-column");
         QFile::remove(t.data.filePath("gone.csv"));
         t.load();
       },
       // The note is the one every failed Load shows.
       "Make sure that the data loaded with correct preset! Folder might be empty!"},
      {"formulas: a failing formula",
       [](FailureNotes& t) {
         t.loadCurveAndPlot();
         QListWidget* f = t.at<QListWidget>("flzList");
         f->clear();
         f->addItem("y*(");
         t.at<QCheckBox>("flzcb")->setChecked(true);
         t.at<QPushButton>("submitButton")->click();
       },
       "the formula ends too early"},
      {"plot: a bad field",
       [](FailureNotes& t) {
         t.loadCurveAndPlot();
         t.at<QLineEdit>("xminValue")->setText("abc");
         t.at<QPushButton>("submitButton")->click();
       },
       "abc"},
      {"fit: a bad field",
       [](FailureNotes& t) {
         t.loadCurveAndPlot();
         t.trigger("fitter");
         t.in<QLineEdit>("fitWindow", "fValue")->setText("p[0]*x");
         t.in<QComboBox>("fitWindow", "ydatabox")->setCurrentText("yleft");
         for (const char* mode : {"nonecb", "simulatecb", "trycb", "fitcb"})
           t.in<QCheckBox>("fitWindow", mode)->setChecked(QLatin1String(mode) == QLatin1String("fitcb"));
         t.in<QCheckBox>("fitWindow", "fitrcb")->setChecked(true);
         t.in<QLineEdit>("fitWindow", "fitrange")->setText("abc");
         t.in<QPushButton>("fitWindow", "fitSubmitBtn")->click();
       },
       "abc"},
      {"FFT: a bad field",
       [](FailureNotes& t) {
         t.loadCurveAndPlot();
         t.trigger("fftTaker");
         t.in<QCheckBox>("fftWindow", "tRangecb")->setChecked(true);
         t.in<QLineEdit>("fftWindow", "tRange1")->setText("abc");
         t.in<QPushButton>("fftWindow", "fftSubmitBtn")->click();
       },
       "abc"},
      {"Decorate: a missing folder",
       [](FailureNotes& t) {
         t.trigger("plotDecAction");
         QComboBox* folders = t.in<QComboBox>("plotDecorator", "filesLoc");
         folders->addItem(t.data.filePath("gone"));
         folders->setCurrentIndex(folders->count() - 1);
         t.in<QPushButton>("plotDecorator", "refreshButton")->click();
       },
       "gone"},
      {"tab state: a damaged record",
       [](FailureNotes& t) {
         QFile f(QDir(makeFolderinDocuments("Saved Tabs")).filePath("default.npy"));
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         f.write("\x93NUMPY damaged");
         f.close();
         t.trigger("loadDefAction");
       },
       // A record read part way: what was applied stays, so the note is orange.
       "Loading issue. Partially loaded.", "orange"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.area);
    TearDown();
    SetUp();
    pw->statusBar()->clearMessage();
    r.provoke(*this);
    QApplication::processEvents();
    EXPECT_TRUE(status().contains(QString::fromUtf8(r.reason))) << status().toStdString();
    EXPECT_TRUE(pw->statusBar()->styleSheet().contains(QStringLiteral("color:") + r.colour))
        << pw->statusBar()->styleSheet().toStdString() << " | " << status().toStdString();
  }
}

// The data chooser re-plots and runs the Fit and FFT pages' steps after it: their failures are
// logged only, in a workspace whose pages were never opened and after a failed plot alike, while a
// run the user starts on a page still tells its failure.
TEST_F(FailureNotes, RunsNobodyStartedAreLoggedOnly) {
  QDir(data.path()).mkpath("curves");
  for (const char* name : {"a", "b", "c"})
    write(QStringLiteral("curves/%1.csv").arg(QLatin1String(name)), "0,1\n1,3\n2,2\n3,5\n4,4\n");
  choose(at<QComboBox>("listprefs_main"), "XY-column");
  kvtest::answerNextModal([&](QWidget* w) {
    auto* dlg = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(dlg, nullptr);
    kvtest::chooseInDialog(dlg, {data.filePath("curves")}, QString());
  });
  trigger("findFolder");
  load();
  ASSERT_EQ(status(), "Data loaded!");
  const auto logText = [] {
    QFile f(exceptionLogPath());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  };
  const auto isRed = [&] { return pw->statusBar()->styleSheet().contains("color:red"); };
  auto* chooserButton = at<QPushButton>("dataButton");

  // The Fit page's step reads the right figure, which the curve plotted on the left leaves empty.
  QFile::remove(exceptionLogPath());
  chooserButton->click();
  QApplication::processEvents();
  EXPECT_EQ(status().toStdString(), "Success!");
  EXPECT_FALSE(isRed());
  EXPECT_TRUE(logText().contains("The chosen slice figure holds no data line")) << logText().toStdString();

  // Multiple data with an empty data list: the plot's red note is right, and it is the one the
  // chooser's re-plot leaves, not a page's.
  const auto answerWarning = [] {
    kvtest::answerNextModal([](QWidget* w) { qobject_cast<QDialog*>(w)->accept(); });
  };
  at<QCheckBox>("multdaddcb")->click();
  answerWarning();
  at<QPushButton>("submitButton")->click();
  const QString plotNote = status();
  ASSERT_TRUE(plotNote.contains("the data list is empty")) << plotNote.toStdString();
  QFile::remove(exceptionLogPath());
  answerWarning();
  chooserButton->click();
  QApplication::processEvents();
  EXPECT_EQ(status().toStdString(), plotNote.toStdString());
  EXPECT_TRUE(logText().contains("The chosen figure shows no data line")) << logText().toStdString();
  EXPECT_TRUE(logText().contains("The chosen slice figure holds no data line")) << logText().toStdString();

  // The pages' own buttons: the runs the user starts there tell why they failed.
  trigger("fitter");
  at<QCheckBox>("multdaddcb")->click();
  in<QCheckBox>("fitWindow", "nonecb")->setChecked(true);
  in<QPushButton>("fitWindow", "fitSubmitBtn")->click();
  EXPECT_EQ(status().toStdString(), "Plot failed: The chosen slice figure holds no data line");
  EXPECT_TRUE(isRed());
  trigger("fftTaker");
  in<QComboBox>("fftWindow", "ydatabox")->setCurrentText("yright");
  in<QPushButton>("fftWindow", "fftSubmitBtn")->click();
  EXPECT_EQ(status().toStdString(), "FFT failed: The chosen figure shows no data line");
  EXPECT_TRUE(isRed());
}

// Data that hold only NaN (a detector that saturated, a column of gaps): Plot does not crash and
// says what it found. A map of NaN only cannot be drawn; curves or slices of NaN only are drawn
// as nothing, which the note says.
TEST_F(FailureNotes, DataOfNaNOnlyPlotWithANote) {
  const struct {
    const char* what;
    const char* preset;
    QByteArray text;
    const char* x;  // the slice fields of a map
    const char* y;
    QString note;
    const char* colour;
  } rows[] = {
      {"a curve", "XY-column", "0,nan\n1,nan\n2,nan\n", nullptr, nullptr,
       QStringLiteral("Success! ") + kNothingFiniteNote, "orange"},
      {"a map", "Map-XYZ", "0,400,500,600\n1,nan,nan,nan\n2,nan,nan,nan\n3,nan,nan,nan\n", "500", "2",
       "Make sure that the data loaded with correct preset! (the map holds no finite value)", "red"},
      {"slices through a row and a column of NaN", "Map-XYZ",
       "0,400,500,600\n1,1,nan,3\n2,nan,nan,nan\n3,7,nan,9\n", "500", "2",
       QStringLiteral("Success! ") + kNothingFiniteNote, "orange"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    TearDown();
    SetUp();
    write("nan.csv", r.text);
    find({"nan.csv"}, r.preset);
    load();
    ASSERT_EQ(status(), "Data loaded!");
    if (r.x) {
      at<QLineEdit>("xValue")->setText(r.x);
      at<QLineEdit>("yValue")->setText(r.y);
    }
    pw->statusBar()->clearMessage();
    at<QPushButton>("submitButton")->click();
    QApplication::processEvents();
    EXPECT_EQ(status().toStdString(), r.note.toStdString());
    EXPECT_TRUE(pw->statusBar()->styleSheet().contains(QStringLiteral("color:") + r.colour))
        << pw->statusBar()->styleSheet().toStdString();
  }
}

}  // namespace
}  // namespace kv
