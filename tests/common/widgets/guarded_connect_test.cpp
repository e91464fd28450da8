#include <functional>
#include <stdexcept>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>

#include <gtest/gtest.h>

#include "common/errors.h"
#include "common/exception_log.h"
#include "common/widgets/guarded_connect.h"
#include "tests/support/fresh_home.h"
#include "tests/support/gui_helpers.h"

namespace {

QString logText() {
  QFile f(kv::exceptionLogPath());
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// A window with an owner name, a few controls and handlers that record what they were given.
struct Page : QDialog {
  Page() {
    button = new QPushButton(this);
    button->setObjectName("go");
    box = new QCheckBox(this);
    box->setObjectName("box");
    combo = new QComboBox(this);
    combo->setObjectName("choice");
    spin = new QSpinBox(this);
    spin->setObjectName("size");
    list = new QListWidget(this);
    list->setObjectName("rows");
  }
  void plain() { ++calls; }
  void takesFlag(bool on = true) { flag = on; }
  void takesText(const QString& t) { text = t; }
  void takesTwo(QWidget* w, const QString& kind) { widget = w, text = kind; }
  void fails() { throw kv::Error("The field xminValue does not hold a number: abc"); }
  void takesList(const QList<QWidget*>& ws, QAbstractButton* from) { widgets = ws, sender = from; }
  QPushButton* button;
  QCheckBox* box;
  QComboBox* combo;
  QSpinBox* spin;
  QListWidget* list;
  int calls = 0;
  bool flag = true;
  QString text;
  QWidget* widget = nullptr;
  QList<QWidget*> widgets;
  QAbstractButton* sender = nullptr;
};

class Wrapper : public ::testing::Test {
 protected:
  void SetUp() override {
    wiring.setStatusBar(&bar);
    wiring.nameOwner(&page, "plotDec");
  }
  kvtest::FreshHome home;
  QStatusBar bar;
  Page page;
  kv::connectionRegistry wiring;
};

TEST_F(Wrapper, HandlersTakeTheLeadingValuesTheyAcceptOrTheFixedArguments) {
  KV_CONNECT(wiring, page.button, &QPushButton::clicked, &page, &Page::plain);
  KV_CONNECT(wiring, page.button, &QPushButton::clicked, &page, &Page::takesFlag);
  KV_CONNECT(wiring, page.combo, &QComboBox::currentTextChanged, &page, &Page::takesText);
  page.button->click();
  EXPECT_EQ(page.calls, 1);
  // A plain button's click passes false to an optional first parameter.
  EXPECT_FALSE(page.flag);
  page.combo->addItem("first");
  EXPECT_EQ(page.text, "first");

  KV_CONNECT(wiring, page.spin, &QSpinBox::valueChanged, &page, &Page::takesTwo, page.list, QStringLiteral("width"));
  page.spin->setValue(3);
  EXPECT_EQ(page.widget, page.list);
  EXPECT_EQ(page.text, "width");

  // The tags stand for the sender's state and the signal's value when the signal comes.
  QWidget* later = nullptr;
  KV_CONNECT(wiring, page.box, &QCheckBox::stateChanged, &page, &Page::takesFlag, kv::senderChecked);
  KV_CONNECT(wiring, page.box, &QCheckBox::stateChanged, &page, &Page::takesTwo,
             kv::lazyArg{"later", [&] { return later; }}, QStringLiteral("x"));
  later = page.button;
  page.box->setChecked(true);
  EXPECT_TRUE(page.flag);
  EXPECT_EQ(page.widget, page.button);
  // A callable given by name takes them as a member does.
  int value = 0;
  const std::function<void(int)> take = [&](int v) { value = v; };
  KV_CONNECT(wiring, page.spin, &QSpinBox::valueChanged, &page, take, kv::signalValue);
  page.spin->setValue(7);
  EXPECT_EQ(value, 7);
}

TEST_F(Wrapper, EveryConnectionIsRecordedByOwnerWidgetSignalHandlerAndArguments) {
  QDialog workspace;
  auto* own = new QPushButton(&workspace);
  own->setObjectName("submitButton");
  wiring.nameOwner(&workspace, QString());
  KV_CONNECT(wiring, own, &QPushButton::clicked, &page, &Page::plain);
  KV_CONNECT(wiring, page.spin, &QSpinBox::valueChanged, &page, &Page::takesTwo, page.list, QStringLiteral("svg"));
  KV_CONNECT(wiring, page.box, &QCheckBox::stateChanged, &page, &Page::takesFlag, kv::senderChecked);
  KV_CONNECT(wiring, page.list->model(), &QAbstractItemModel::rowsInserted, &page, &Page::plain);
  KV_CONNECT(wiring, page.combo, &QComboBox::currentTextChanged, &page, &Page::takesText, kv::signalValue);
  struct Expected {
    const char *widget, *signal, *handler;
    QStringList args;
  };
  const std::vector<Expected> expected{
      {"submitButton", "clicked", "plain", {}},
      {"plotDec.size", "valueChanged", "takesTwo", {"plotDec.rows", "\"svg\""}},
      {"plotDec.box", "stateChanged", "takesFlag", {"<checked>"}},
      {"plotDec.rows", "rowsInserted", "plain", {}},  // a list's model goes by its list
      {"plotDec.choice", "currentTextChanged", "takesText", {"<value>"}},
  };
  const auto& made = wiring.connections();
  ASSERT_EQ(made.size(), expected.size());
  for (size_t i = 0; i < made.size(); ++i) {
    EXPECT_EQ(made[i].widget, expected[i].widget) << i;
    EXPECT_EQ(made[i].signal, expected[i].signal) << i;
    EXPECT_EQ(made[i].handler, expected[i].handler) << i;
    EXPECT_EQ(made[i].args, expected[i].args) << i;
    EXPECT_TRUE(made[i].where.contains("guarded_connect_test.cpp")) << made[i].where.toStdString();
  }
  page.list->addItem("a");
  EXPECT_EQ(page.calls, 1);
}

// The recorded names are the last names of the call's own signal and handler expressions, so a
// button wired to another member is recorded under that member.
TEST_F(Wrapper, NamesAreSpelledFromTheConnectCallAndAListOrTheSenderCanBePassed) {
  const auto clicked = &QAbstractButton::clicked;
  struct {
    std::function<void()> refresh;
  } needs{[this] { ++page.calls; }};
  using takesList = void (Page::*)(const QList<QWidget*>&, QAbstractButton*);
  KV_CONNECT(wiring, page.button, clicked, &page, needs.refresh);
  KV_CONNECT(wiring, page.button, clicked, &page, static_cast<takesList>(&Page::takesList),
             QList<QWidget*>{page.list, page.spin}, kv::senderItself);
  KV_CONNECT(wiring, page.box, &QCheckBox::toggled, &page, &Page::takesFlag);
  const auto& made = wiring.connections();
  ASSERT_EQ(made.size(), 3u);
  QStringList rows;
  for (const auto& c : made) rows << c.widget + " " + c.signal + " " + c.handler + " " + c.args.join(",");
  EXPECT_EQ(rows, QStringList({"plotDec.go clicked refresh ", "plotDec.go clicked takesList plotDec.rows,plotDec.size",
                               "plotDec.box toggled takesFlag "}));
  page.button->click();
  EXPECT_EQ(page.calls, 1);
  EXPECT_EQ(page.widgets, (QList<QWidget*>{page.list, page.spin}));
  EXPECT_EQ(page.sender, page.button);
}

// Another widget's own setter acts on the object given first, which the record names, and never
// on the context.
TEST_F(Wrapper, AMemberOfAnotherObjectActsOnTheObjectGivenFirst) {
  auto* other = new QCheckBox(&page);
  other->setObjectName("other");
  KV_CONNECT(wiring, page.box, &QCheckBox::toggled, &page, &QCheckBox::setChecked, other, kv::signalValue);
  KV_CONNECT(wiring, page.button, &QPushButton::clicked, &page, &QSpinBox::setValue, page.spin, 5);
  // A member of a class the context is too, named as one of the object's class.
  KV_CONNECT(wiring, page.box, &QCheckBox::toggled, &page,
             static_cast<void (QSpinBox::*)(bool)>(&QSpinBox::setEnabled), page.spin, kv::signalValue);
  QStringList rows;
  for (const auto& c : wiring.connections()) rows << c.widget + " " + c.signal + " " + c.handler + " " + c.args.join(",");
  EXPECT_EQ(rows, QStringList({"plotDec.box toggled setChecked plotDec.other,<value>",
                               "plotDec.go clicked setValue plotDec.size,5",
                               "plotDec.box toggled setEnabled plotDec.size,<value>"}));
  page.box->click();
  EXPECT_TRUE(other->isChecked());
  EXPECT_TRUE(page.spin->isEnabled());
  EXPECT_TRUE(page.isEnabled());
  page.box->click();
  EXPECT_FALSE(other->isChecked());
  EXPECT_FALSE(page.spin->isEnabled());
  EXPECT_TRUE(page.isEnabled());
  page.button->click();
  EXPECT_EQ(page.spin->value(), 5);
}

// A widget's inner wiring: recorded apart, its failures told on the same bar.
TEST_F(Wrapper, ARegistrySharingFailuresRecordsApartAndTellsOnTheSameBar) {
  const kv::connectionRegistry inner = wiring.sharingFailures();
  KV_CONNECT(inner, page.button, &QPushButton::clicked, &page, &Page::fails);
  EXPECT_TRUE(wiring.connections().empty());
  EXPECT_EQ(inner.connections().size(), 1u);
  page.button->click();
  EXPECT_EQ(kvtest::lastStatus(&bar), "The field xminValue does not hold a number: abc");
  const auto held = inner.holdRuns();
  EXPECT_TRUE(wiring.runsHeld());
}

// The image tool's own form: "Error" on standard output, and neither a log entry nor a note.
TEST_F(Wrapper, PlainFailuresOnlyPrintError) {
  wiring.setPlainFailures();
  KV_CONNECT(wiring, page.button, &QPushButton::clicked, &page, &Page::fails);
  testing::internal::CaptureStdout();
  page.button->click();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error\n");
  EXPECT_EQ(kvtest::lastStatus(&bar), "");
  EXPECT_EQ(logText(), "");
}

TEST_F(Wrapper, AFailureIsLoggedWithTheConnectLineAndShownAsARedNoteNamingTheReason) {
  const int line = __LINE__ + 1;
  KV_CONNECT(wiring, page.button, &QPushButton::clicked, &page, &Page::fails);
  page.button->click();
  EXPECT_EQ(kvtest::lastStatus(&bar), "The field xminValue does not hold a number: abc");
  EXPECT_TRUE(bar.styleSheet().contains("color:red;"));
  const QString log = logText();
  EXPECT_TRUE(log.contains("Got exception on main handler"));
  EXPECT_TRUE(log.contains(QStringLiteral("in fails, connected in")));
  EXPECT_TRUE(log.contains(QStringLiteral("guarded_connect_test.cpp:%1").arg(line))) << log.toStdString();

  // A connection's own note; "%1" takes the reason.
  auto* other = new QPushButton(&page);
  KV_CONNECT_NOTED(wiring, other, &QPushButton::clicked, &page, "Data not loaded: %1", &Page::fails);
  other->click();
  EXPECT_EQ(kvtest::lastStatus(&bar), "Data not loaded: The field xminValue does not hold a number: abc");
  KV_CONNECT_NOTED(wiring, page.box, &QCheckBox::toggled, &page, "Failed to load!", &Page::fails);
  page.box->click();
  EXPECT_EQ(kvtest::lastStatus(&bar), "Failed to load!");

  // A handler run by code takes the same path.
  bar.clearMessage();
  wiring.run("layout", [] { throw std::runtime_error("no frame"); });
  EXPECT_EQ(kvtest::lastStatus(&bar), "no frame");
}

// A success takes down its handler's last note and shows again what that note covered, in its
// colour: also after the handler failed twice, and where another handler's note came over it and
// went first (the bar then goes back to what lay under both, not to the note taken down).
TEST_F(Wrapper, ASuccessShowsAgainWhatItsFailuresNoteCovered) {
  bool aFails = true, bFails = true;
  const auto a = [&] { wiring.run("a", [&] { if (aFails) throw kv::Error("a failed"); }); };
  const auto b = [&] { wiring.run("b", [&] { if (bFails) throw kv::Error("b failed"); }); };
  bar.setStyleSheet("color:green");
  bar.showMessage("Success!");
  a();
  a();
  EXPECT_EQ(kvtest::lastStatus(&bar).toStdString(), "a failed");
  aFails = false;
  a();
  EXPECT_EQ(kvtest::lastStatus(&bar).toStdString(), "Success!");
  EXPECT_EQ(bar.styleSheet().toStdString(), "color:green");

  aFails = true;
  a();
  b();
  aFails = false;
  a();
  EXPECT_EQ(kvtest::lastStatus(&bar).toStdString(), "b failed");
  bFails = false;
  b();
  EXPECT_EQ(kvtest::lastStatus(&bar).toStdString(), "Success!");
  EXPECT_EQ(bar.styleSheet().toStdString(), "color:green");

  // A message shown for a time is not shown again once its time is up.
  bar.showMessage("Project successfully saved!", 30);
  QElapsedTimer shown;
  shown.start();
  aFails = true;
  a();
  ASSERT_TRUE(kvtest::waitUntil([&] { return shown.hasExpired(60); }));
  aFails = false;
  a();
  EXPECT_EQ(kvtest::lastStatus(&bar).toStdString(), "");
}

// A page's run tells its failure only when it was started on the page: by its own widget, or
// inside a run one of them started. Run as a step of another window's action, or of the page's own
// action called from another window, it is logged only.
TEST_F(Wrapper, APageRunTellsOnlyWhatTheUserStartedOnThePage) {
  Page other;
  const QString reason = "The field xminValue does not hold a number: abc";
  const auto pageRun = [&] {
    kv::handlerName h("pageRun", "Run failed: %1");
    h.page = &page;
    wiring.run(h, [&] { page.fails(); });
  };
  struct {
    std::function<void()> pageButton, pageBox, elsewhere, elsewhereSets;
  } needs{pageRun, [&] { page.spin->setValue(7); }, pageRun, [&] { page.spin->setValue(3); }};
  KV_CONNECT_NOTED(wiring, page.spin, &QSpinBox::valueChanged, &page, kv::onPage("Run failed: %1", &page), &Page::fails);
  KV_CONNECT(wiring, page.button, &QPushButton::clicked, &page, needs.pageButton);
  KV_CONNECT(wiring, page.box, &QCheckBox::toggled, &page, needs.pageBox);
  KV_CONNECT(wiring, other.button, &QPushButton::clicked, &other, needs.elsewhere);
  KV_CONNECT(wiring, other.box, &QCheckBox::toggled, &other, needs.elsewhereSets);
  const struct {
    const char* what;
    std::function<void()> start;
    bool told;
  } rows[] = {
      {"the page's own connection", [&] { page.spin->setValue(1); }, true},
      {"the page's run from its own button", [&] { page.button->click(); }, true},
      {"the page's connection inside a run of the page", [&] { page.box->click(); }, true},
      {"the page's run called by code alone", pageRun, true},
      {"the page's run from another window's button", [&] { other.button->click(); }, false},
      {"the page's connection inside another window's run", [&] { other.box->click(); }, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    bar.clearMessage();
    QFile::remove(kv::exceptionLogPath());
    r.start();
    EXPECT_EQ(kvtest::lastStatus(&bar), r.told ? "Run failed: " + reason : QString());
    EXPECT_TRUE(logText().contains(reason)) << logText().toStdString();
  }
}

}  // namespace
