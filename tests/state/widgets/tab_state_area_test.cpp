#include <gtest/gtest.h>

#include <QFile>
#include <QMainWindow>
#include <QStatusBar>

#include "common/exception_log.h"
#include "common/errors.h"
#include "state/widgets/tab_state_area.h"
#include "tests/support/fresh_home.h"

namespace kv {
namespace {

QString logText() {
  QFile f(exceptionLogPath());
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The area on its own: a status bar for its notes, and needs that record what the area asks.
class TabStateAreaAlone : public ::testing::Test {
 protected:
  void SetUp() override {
    QObject::connect(window.statusBar(), &QStatusBar::messageChanged, [this](const QString& m) {
      if (!m.isEmpty()) shown << m;
    });
    needs.statusBar = [this] { return window.statusBar(); };
    needs.loadBtn = [this](ValueList record) { oldReadings.push_back(record.size()); };
    needs.submitButtonPushed = [this] {
      ++replots;
      if (replotFails) throw Error("the re-plot failed");
    };
  }
  tabStateArea area() { return tabStateArea(needs, wiring); }

  kvtest::FreshHome home;
  QMainWindow window;
  connectionRegistry wiring;
  tabStateNeeds needs;
  QStringList shown;
  std::vector<size_t> oldReadings;
  int replots = 0;
  bool replotFails = false;
};

// A record of no current layout goes to the oldest layout's reading and a re-plot; when the
// re-plot fails, the red note takes the place of the old-version note.
TEST_F(TabStateAreaAlone, TheOldLayoutsFallbackAndItsFailedReplot) {
  const ValueList r{Value("14"), Value("z"), Value("y")};
  struct Case {
    bool replotFails;
    QStringList notes;
  };
  const Case cases[] = {
      {false, {"This tab is saved from old version. Tried to import...", "Loading issue. Partially loaded."}},
      {true,
       {"Data could not be loaded! Check if the location of the data on the hard drive changed.",
        "Loading issue. Partially loaded."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.replotFails);
    shown.clear();
    oldReadings.clear();
    replots = 0;
    replotFails = c.replotFails;
    tabStateArea a = area();
    EXPECT_EQ(a.loadBtn3(Value(r), {.arrayLoadMode = true}), RecordApplied::Partly);
    EXPECT_EQ(oldReadings, std::vector<size_t>{3});
    EXPECT_EQ(replots, 1);
    EXPECT_EQ(shown, c.notes);
  }
  EXPECT_TRUE(logText().contains("the re-plot failed"));
}

}  // namespace
}  // namespace kv
