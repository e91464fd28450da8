// The forms of the start page, the workspace and its option windows: every object the code binds
// exists with the class the code casts it to, and the texts and items the code compares against
// are the ones it expects. Also checks the built-in icons and preset lists that come with them.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLayout>
#include <QMainWindow>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "common/widgets/ui_loader.h"
#include "common/paths.h"

namespace {

// Picks which top-level widget a form is loaded into, so a dialog or main window form gets its own
// base class.
enum class Base { Widget, Dialog, MainWindow };

// One form to check: its file under uis/, the base to load it into, the expected window title
// (null skips that check) and its bound objects.
struct FormSpec {
  const char* file;
  Base base;
  const char* title;
  std::vector<std::pair<const char*, const char*>> objects;  // object name, exact class
};

// Expands "x,y,z" into one entry per name with the same class.
void add(std::vector<std::pair<const char*, const char*>>& v, std::initializer_list<const char*> names, const char* cls) {
  // Stores the pointers and not copies, so the names must be string literals or otherwise outlive
  // the vector.
  for (const char* n : names) v.emplace_back(n, cls);
}

// Builds a fresh list on each call: start page, workspace, import options, function options,
// Python functions and the 3D maker.
std::vector<FormSpec> coreForms() {
  std::vector<FormSpec> forms;

  FormSpec welcome{"welcome.ui", Base::MainWindow, "Korvella", {}};
  add(welcome.objects, {"logoText"}, "QLabel");
  add(welcome.objects, {"createProject", "openExisting", "clearRecents"}, "QPushButton");
  add(welcome.objects, {"recentsList"}, "QListWidget");
  add(welcome.objects, {"statusbar"}, "QStatusBar");
  forms.push_back(welcome);

  // The workspace title is null, so its title is not compared.
  FormSpec ws{"korvella.ui", Base::Dialog, nullptr, {}};
  add(ws.objects, {"frame2D", "frameDyn", "frameSpec", "controlwindowframe", "plotLimits", "controlsframe",
                   "dataListFrame", "dataLinkFrame", "ysliceFrame", "xsliceFrame", "ylimFrame", "xlimFrame",
                   "fxyFrame", "fzzFrame"},
      "QFrame");
  // Layouts and button groups are QObjects too, so findChildren and className cover them the same
  // way as widgets.
  add(ws.objects, {"layout2D", "layoutDyn", "layoutSpec"}, "QGridLayout");
  add(ws.objects, {"menuLayout"}, "QHBoxLayout");
  add(ws.objects, {"mainSplitterVert"}, "QSplitter");
  add(ws.objects, {"aspectFigure", "filesLoc", "dataBox", "listprefs_main", "graphsel", "markerx", "markerlsx",
                   "markery", "markerlsy", "bgvalue"},
      "QComboBox");
  add(ws.objects, {"sourceButton", "refreshButton", "refreshAllButton", "addButton", "addallButton", "dataButton",
                   "impOptionsBtn", "submitButton", "xaddButton", "xremButton", "yaddButton", "yremButton",
                   "xraddButton", "xrremButton", "yraddButton", "yrremButton", "fxaddButton", "fxremButton",
                   "fyaddButton", "fyremButton", "flzaddButton", "flzremButton", "frzaddButton", "frzremButton",
                   "dataAddButton", "dataRemButton", "bgdataAddButton", "bgdataRemButton", "xbgaddButton",
                   "ybgaddButton", "xAddBtn", "yAddBtn", "getxminButton", "getxmaxButton", "getyminButton",
                   "getymaxButton"},
      "QPushButton");
  add(ws.objects, {"legcb", "refinecb", "darkCheck", "rgbcol", "multdaddcb", "xavecb", "yavecb", "xrCb", "yrCb",
                   "xnormcb", "ynormcb", "fxcb", "fycb", "flzcb", "frzcb", "bgdataCb"},
      "QCheckBox");
  add(ws.objects, {"fontsizeval", "legCols"}, "QSpinBox");
  add(ws.objects, {"xValue", "yValue", "xminValue", "xmaxValue", "yminValue", "ymaxValue", "xnormValue", "ynormValue",
                   "xbgValue", "ybgValue", "yaveValue", "fxyValue", "flrzValue", "fdValue"},
      "QLineEdit");
  add(ws.objects, {"xlb", "ylb", "ybglb", "ynormlb"}, "QLabel");
  add(ws.objects, {"xList", "yList", "xrList", "yrList", "fxList", "fyList", "flzList", "frzList", "dataList",
                   "bgdataList"},
      "QListWidget");
  forms.push_back(ws);

  FormSpec imp{"impOptions.ui", Base::Dialog, "Preset options", {}};
  add(imp.objects, {"listprefs", "dlmtr", "dendwith", "multXwith", "multYwith", "importType"}, "QComboBox");
  add(imp.objects, {"presetloc", "newPreset", "rowXst", "colXst", "coefx", "rowYst", "colYst", "coefy", "rowZst",
                    "colZst", "xlabel", "ylabel", "zlabel", "sfileloc"},
      "QLineEdit");
  add(imp.objects, {"selectimpButton", "loadimpButton", "savepresetsButton", "defpresetButton", "addpresetButton",
                    "rempresetButton", "showHideSettings", "previewButton", "selectPrefSample", "selectX", "selectY",
                    "selectZ"},
      "QPushButton");
  add(imp.objects, {"detailsFrame", "saveFrame"}, "QFrame");
  add(imp.objects, {"xrowcb", "xcolcb", "xnonecb", "yrowcb", "ycolcb", "ynonecb", "xy", "xyz"}, "QRadioButton");
  add(imp.objects, {"flipdatacb"}, "QCheckBox");
  add(imp.objects, {"bgx", "bgy", "bgmode"}, "QButtonGroup");
  forms.push_back(imp);

  FormSpec fun{"funOptions.ui", Base::Dialog, "Function options", {}};
  add(fun.objects, {"listfuns"}, "QComboBox");
  add(fun.objects, {"funText", "noOfPars", "newFun", "pyfileloc", "funloc"}, "QLineEdit");
  add(fun.objects, {"addfunButton", "remfunButton", "selectFunSample", "viewPyButton", "selectfunButton",
                    "loadfunButton", "savefunsButton", "deffunButton"},
      "QPushButton");
  forms.push_back(fun);

  FormSpec py{"pyFuns.ui", Base::Dialog, "Import Python functions", {}};
  add(py.objects, {"funsList", "parsList"}, "QListWidget");
  add(py.objects, {"addFuns"}, "QPushButton");
  forms.push_back(py);

  FormSpec maker{"3dmaker.ui", Base::Dialog, "3D Maker", {}};
  add(maker.objects, {"GrLoc", "dataGrBox"}, "QComboBox");
  add(maker.objects, {"findGrButton", "impGrOptionsBtn", "addGrButton", "dataGrAddButton", "dataGrRemButton",
                      "xAutoButton", "xGraddButton", "xGrremButton", "addtoGrButton", "remFromGr", "GrtoMainButton",
                      "cleanGrButton"},
      "QPushButton");
  add(maker.objects, {"dataGrList", "xGrList", "dataGenList"}, "QListWidget");
  add(maker.objects, {"addautocb"}, "QCheckBox");
  add(maker.objects, {"unitGr", "xGrValue", "Grname"}, "QLineEdit");
  forms.push_back(maker);

  return forms;
}

// Base::Widget falls through to the default branch and gets a plain QWidget.
std::unique_ptr<QWidget> makeBase(Base b) {
  switch (b) {
    case Base::Dialog: return std::make_unique<QDialog>();
    case Base::MainWindow: return std::make_unique<QMainWindow>();
    default: return std::make_unique<QWidget>();
  }
}

// The loaded widgets become children of the base, so the returned pointer owns the whole form.
std::unique_ptr<QWidget> load(const char* file, Base b) {
  auto w = makeBase(b);
  kv::UiLoader loader;
  loader.loadUi(kv::getResourcePath(QStringLiteral("uis/") + QLatin1String(file)), w.get());
  return w;
}

// A missing combo gives a one-item list holding <missing>, so comparisons fail with a readable
// value; an empty result means the combo exists but has no items.
QStringList itemsOf(QWidget* w, const char* combo) {
  QStringList out;
  auto* c = w->findChild<QComboBox*>(QLatin1String(combo));
  if (!c) return {QStringLiteral("<missing>")};
  for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
  return out;
}

// Gives the same marker for a missing button; any QAbstractButton subclass is found.
QString textOf(QWidget* w, const char* button) {
  auto* b = w->findChild<QAbstractButton*>(QLatin1String(button));
  return b ? b->text() : QStringLiteral("<missing>");
}

// For each form: it loads without throwing, the title matches when one is given, and each listed
// name occurs once in the spec and once in the form, with that exact class.
TEST(FormsCore, EveryBoundObjectExistsOnceWithItsClass) {
  for (const FormSpec& f : coreForms()) {
    SCOPED_TRACE(f.file);
    std::unique_ptr<QWidget> w;
    // ASSERT here ends the whole test, so once one form throws, the later forms go unchecked.
    ASSERT_NO_THROW(w = load(f.file, f.base));
    if (f.title) {
      EXPECT_EQ(w->windowTitle(), QLatin1String(f.title));
    }
    QSet<QString> seen;
    for (const auto& [name, cls] : f.objects) {
      SCOPED_TRACE(name);
      // Catches a name listed twice in the spec itself.
      EXPECT_FALSE(seen.contains(QLatin1String(name))) << "listed twice";
      seen.insert(QLatin1String(name));
      const auto found = w->findChildren<QObject*>(QLatin1String(name));
      // Exactly one object must match, since with two of the same name a single lookup could
      // return either.
      ASSERT_EQ(found.size(), 1) << "objects named " << name;
      // className names the object's own meta class, so a subclass of the expected class fails
      // this exact match.
      EXPECT_STREQ(found.front()->metaObject()->className(), cls);
    }
  }
}

TEST(FormsCore, WorkspaceControlsInsideTheControlFrameAndFiguresEmpty) {
  auto w = load("korvella.ui", Base::Dialog);
  auto* cwf = w->findChild<QWidget*>(QStringLiteral("controlwindowframe"));
  // ASSERT, because every later check calls through cwf.
  ASSERT_TRUE(cwf);
  // The tab state readers walk this frame: every control of the workspace sits inside it, the
  // figure frames outside.
  for (const char* n : {"legcb", "bgvalue", "dataList", "filesLoc", "plotLimits", "fzzFrame", "submitButton"})
    EXPECT_TRUE(cwf->findChild<QWidget*>(QLatin1String(n))) << n;
  for (const char* n : {"frame2D", "frameDyn", "frameSpec"}) {
    auto* fr = w->findChild<QWidget*>(QLatin1String(n));
    ASSERT_TRUE(fr) << n;
    EXPECT_FALSE(cwf->isAncestorOf(fr)) << n;
    // Each layout is named after its frame: frame2D holds layout2D and frameDyn holds layoutDyn.
    EXPECT_EQ(fr->layout()->objectName(), QString::fromLatin1(n).replace(QLatin1String("frame"), QLatin1String("layout")));
    EXPECT_EQ(fr->layout()->count(), 0) << "canvases are added in code";
  }
}

TEST(FormsCore, ItemsAndTextsTheCodeCompares) {
  auto ws = load("korvella.ui", Base::Dialog);
  EXPECT_EQ(itemsOf(ws.get(), "bgvalue"),
            QStringList({"Subtract", "Add", "Divide", "Multiply", "Mirror", "Custom", "None"}));
  EXPECT_EQ(itemsOf(ws.get(), "graphsel"), QStringList({"plot left", "plot right"}));
  const QStringList aspects = itemsOf(ws.get(), "aspectFigure");
  EXPECT_TRUE(aspects.contains(QStringLiteral("3:2")));
  static const QRegularExpression ratio(QStringLiteral("^[1-9][0-9]*:[1-9][0-9]*$"));
  // Each entry must be two positive integers without a leading zero, joined by a colon: 3:2
  // passes, while 0:1 or 3/2 fail.
  for (const QString& a : aspects) EXPECT_TRUE(ratio.match(a).hasMatch()) << a.toStdString();
  // The marker combos only need to have some items.
  for (const char* c : {"markerx", "markery", "markerlsx", "markerlsy"}) EXPECT_FALSE(itemsOf(ws.get(), c).isEmpty()) << c;

  auto imp = load("impOptions.ui", Base::Dialog);
  // The delimiter combo shows a bare comma, while the preset records spell it comma.
  EXPECT_EQ(itemsOf(imp.get(), "dlmtr"), QStringList({",", "space", "tab"}));
  EXPECT_EQ(itemsOf(imp.get(), "dendwith"), QStringList({".csv", ".txt", ".dat", ".xlsx"}));
  EXPECT_EQ(itemsOf(imp.get(), "importType"), QStringList({"Selected", "All y rows/cols", "All x-y row/col pairs"}));
  EXPECT_TRUE(itemsOf(imp.get(), "multXwith").contains(QStringLiteral("y-row/col")));
  EXPECT_TRUE(itemsOf(imp.get(), "multYwith").contains(QStringLiteral("x-row/col")));
  for (const char* rule : {"z-row", "z-col"}) {
    EXPECT_TRUE(itemsOf(imp.get(), "multXwith").contains(QLatin1String(rule)));
    EXPECT_TRUE(itemsOf(imp.get(), "multYwith").contains(QLatin1String(rule)));
  }
  // The reader compares the checked radio button's text.
  const std::vector<std::pair<const char*, std::vector<std::pair<const char*, const char*>>>> groups = {
      {"bgx", {{"xrowcb", "row"}, {"xcolcb", "col"}, {"xnonecb", "none"}}},
      {"bgy", {{"yrowcb", "row"}, {"ycolcb", "col"}, {"ynonecb", "none"}}},
      {"bgmode", {{"xy", nullptr}, {"xyz", nullptr}}},
  };
  // Each group must be exclusive and hold exactly its listed buttons; a null text, as for xy and
  // xyz, skips the text check.
  for (const auto& [g, members] : groups) {
    auto* group = imp->findChild<QButtonGroup*>(QLatin1String(g));
    ASSERT_TRUE(group) << g;
    EXPECT_TRUE(group->exclusive()) << g;
    // The cast matches the qsizetype that buttons().size() returns.
    EXPECT_EQ(group->buttons().size(), static_cast<qsizetype>(members.size())) << g;
    for (const auto& [name, text] : members) {
      auto* b = imp->findChild<QAbstractButton*>(QLatin1String(name));
      ASSERT_TRUE(b) << name;
      EXPECT_EQ(b->group(), group) << name;
      if (text) {
        EXPECT_EQ(b->text(), QLatin1String(text)) << name;
      }
    }
  }

  // Each load makes its own temporary window, which is freed at the end of the statement.
  EXPECT_EQ(textOf(load("welcome.ui", Base::MainWindow).get(), "createProject"), QStringLiteral("Create Project"));
  EXPECT_EQ(textOf(load("welcome.ui", Base::MainWindow).get(), "openExisting"), QStringLiteral("Open Existing"));
}

TEST(FormsCore, NoPushButtonOfTheOptionWindowsIsPressedByEnter) {
  // Enter in a field of a dialog would otherwise press its first button (Remove preset, for one).
  for (const char* f : {"korvella.ui", "impOptions.ui", "funOptions.ui", "pyFuns.ui", "3dmaker.ui"}) {
    // Every file is loaded into a QDialog here, the workspace included.
    auto w = load(f, Base::Dialog);
    for (auto* b : w->findChildren<QPushButton*>()) {
      // Both flags must be off, so no button of the dialog is pressed by Enter.
      EXPECT_FALSE(b->autoDefault()) << f << " " << b->objectName().toStdString();
      EXPECT_FALSE(b->isDefault()) << f << " " << b->objectName().toStdString();
    }
  }
}

TEST(FormsCore, IconsLoad) {
  for (const char* icon : {"icns/logo4.png", "icns/refresh.png"}) {
    QPixmap p(kv::getResourcePath(QLatin1String(icon)));
    EXPECT_FALSE(p.isNull()) << icon;
    // Both icons must be square.
    EXPECT_EQ(p.width(), p.height()) << icon;
  }
}

// The built-in lists, read by the container rules: "#" starts a comment, empty lines go.
QStringList readItems(const char* rel) {
  // A file that cannot be opened yields an empty list, which the size checks then reject.
  QFile f(kv::getResourcePath(QLatin1String(rel)));
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  QStringList items;
  // line is a copy, so truncate can cut it.
  for (QString line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
    const qsizetype hash = line.indexOf(QLatin1Char('#'));
    // Cuts at the first '#', so no item can contain '#'; a line that holds only a comment becomes
    // empty and is dropped.
    if (hash >= 0) line.truncate(hash);
    // Lines are not trimmed, so a line of spaces stays an item, which the tests then reject
    // through their space check.
    if (!line.isEmpty()) items << line;
  }
  return items;
}

// File layout: the first line lists the preset names, then comes one record per name in the same
// order, and last the name of the default preset.
TEST(FormsCore, BuiltInImportPresetsFitTheOptionsWindow) {
  const QStringList items = readItems("prs/presets_default.txt");
  ASSERT_GE(items.size(), 4);
  for (const QString& it : items) EXPECT_FALSE(it.contains(QLatin1Char(' '))) << it.toStdString();
  const QStringList names = items.front().split(QLatin1Char(','));
  // The names line plus the records plus the default: 3 names need 5 items.
  ASSERT_EQ(items.size(), names.size() + 2);
  EXPECT_TRUE(names.contains(items.back())) << "default preset";
  EXPECT_EQ(items.back(), QStringLiteral("XY-column"));

  auto imp = load("impOptions.ui", Base::Dialog);
  const QStringList orient = {"row", "col", "none"};
  // Both rule lists get x-Exist or y-Exist added, a value that records may use but the combos do
  // not list.
  const QStringList xRules = itemsOf(imp.get(), "multXwith") << QStringLiteral("x-Exist");
  const QStringList yRules = itemsOf(imp.get(), "multYwith") << QStringLiteral("y-Exist");
  bool hasXyColumns = false, hasMap = false;
  for (int k = 0; k < names.size(); ++k) {
    const QStringList f = items[k + 1].split(QLatin1Char(','));
    SCOPED_TRACE(names[k].toStdString());
    // Fields 0 and 4 are the x and y orientations, 8 a delimiter word, 9 a file extension, 10 xy
    // or xyz, 13 the flip flag, and 17 and 18 the rules.
    ASSERT_EQ(f.size(), 19);
    EXPECT_TRUE(orient.contains(f[0]));
    EXPECT_TRUE(orient.contains(f[4]));
    // At least one of x and y must come from a row or column.
    EXPECT_FALSE(f[0] == QLatin1String("none") && f[4] == QLatin1String("none"));
    for (int i : {1, 2, 5, 6, 11, 12}) EXPECT_GE(f[i].toInt(), 1) << "start field " << i;
    for (int i : {3, 7}) EXPECT_NE(f[i].toDouble(), 0.0) << "step field " << i;
    EXPECT_TRUE(QStringList({"comma", "space", "tab"}).contains(f[8]));
    EXPECT_TRUE(QStringList({"csv", "txt", "dat"}).contains(f[9]));
    EXPECT_TRUE(QStringList({"xy", "xyz"}).contains(f[10]));
    EXPECT_TRUE(QStringList({"flipped", "not-flipped"}).contains(f[13]));
    EXPECT_TRUE(xRules.contains(f[17]));
    EXPECT_TRUE(yRules.contains(f[18]));
    // x-Exist appears exactly when x has an orientation: col needs x-Exist, while none needs a
    // rule from the combo.
    EXPECT_EQ(f[17] == QLatin1String("x-Exist"), f[0] != QLatin1String("none"));
    EXPECT_EQ(f[18] == QLatin1String("y-Exist"), f[4] != QLatin1String("none"));
    // The set must hold a two-column x-y preset and at least one xyz preset.
    if (f[10] == QLatin1String("xy") && f[0] == QLatin1String("col") && f[4] == QLatin1String("col")) hasXyColumns = true;
    if (f[10] == QLatin1String("xyz")) hasMap = true;
  }
  EXPECT_TRUE(hasXyColumns);
  EXPECT_TRUE(hasMap);
}

// File layout: names split by ",/", one record per name, then the user function file path ("none"
// when there is none), and last the default.
TEST(FormsCore, BuiltInFunctionPresetsHaveLinearAndGauss) {
  const QStringList items = readItems("funs/functions_default.txt");
  ASSERT_GE(items.size(), 5);
  for (const QString& it : items) EXPECT_FALSE(it.contains(QLatin1Char(' '))) << it.toStdString();
  const QStringList names = items.front().split(QStringLiteral(",/"));
  ASSERT_EQ(items.size(), names.size() + 3) << "names, records, path line, default";
  EXPECT_TRUE(names.contains(QStringLiteral("Linear")));
  EXPECT_TRUE(names.contains(QStringLiteral("Gauss")));
  EXPECT_EQ(items.back(), QStringLiteral("Linear"));
  EXPECT_EQ(items[items.size() - 2], QStringLiteral("none")) << "no user function file";
  static const QRegularExpression param(QStringLiteral("p\\[(\\d+)\\]"));
  for (int k = 0; k < names.size(); ++k) {
    // Each record is a term and its parameter count, separated by ",/".
    const QStringList f = items[k + 1].split(QStringLiteral(",/"));
    SCOPED_TRACE(names[k].toStdString());
    ASSERT_EQ(f.size(), 2);
    // The count must cover every parameter the term uses.
    int highest = -1;
    // Finds the highest p[i] index: p[0]+p[1]*x gives 1, so the count must be 2; a term with no
    // p[...] needs a count of 0.
    for (auto it = param.globalMatch(f[0]); it.hasNext();) highest = std::max(highest, it.next().captured(1).toInt());
    EXPECT_EQ(f[1].toInt(), highest + 1);
  }
}

}  // namespace
