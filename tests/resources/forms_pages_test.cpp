// The Fit, models, FFT, Decorate and Image Analysis forms: every object the code binds exists once
// with its class, and the fixed items, groups and containers are as the pages rely on.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSpinBox>
#include <QSplitter>
#include <QTextStream>

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "common/widgets/ui_loader.h"
#include "common/paths.h"

namespace {

using Names = std::vector<std::pair<const char*, const char*>>;

// Adds one class for several names.
void add(Names& n, const char* cls, std::initializer_list<const char*> names) {
  // Each entry is a (object name, class name) pair, kept in the order the names are given, with
  // the same class string repeated for each name.
  for (const char* name : names) n.emplace_back(name, cls);
}

// Names and exact classes the Fit page looks up; its three layouts are also checked empty below,
// and its frames are checked for nesting.
Names fitNames() {
  Names n;
  add(n, "QGridLayout", {"layoutFit", "layoutFun"});
  add(n, "QHBoxLayout", {"sliderlayout"});
  add(n, "QFrame", {"fitgraph_fr", "fitcontrolsframe", "slidersframe"});
  add(n, "QComboBox", {"ydatabox", "xdatabox", "listfuns_main"});
  add(n, "QCheckBox", {"nonecb", "simulatecb", "trycb", "fitcb", "fitrcb", "fitplrangecb"});
  add(n, "QLineEdit", {"fitrange", "fitplrange", "fValueEdit", "fValue", "parsValue", "inparams", "optparams",
                       "optErrPars", "modelName", "notesedit"});
  add(n, "QListWidget", {"fList"});
  add(n, "QPushButton", {"fitSubmitBtn", "faddButton", "fremButton", "addSliders", "quickaddParam", "addModelAs",
                         "modelsButton", "funOptionsBtn"});
  return n;
}

// Names and classes the models page looks up; none of its layouts are checked for emptiness.
Names modelsNames() {
  Names n;
  add(n, "QComboBox", {"modelList1", "modelList2"});
  add(n, "QPushButton", {"compareModels", "clearModels", "addInfo", "remInfo"});
  add(n, "QLineEdit", {"comparisonResult"});
  add(n, "QListWidget", {"infoList"});
  return n;
}

// Names and classes the FFT page looks up; buttonGroup is listed with the widgets because the name
// test searches all QObject children, not only widgets.
Names fftNames() {
  Names n;
  add(n, "QGridLayout", {"layoutMain", "layoutFFT", "layoutFun"});
  add(n, "QFrame", {"frameFun"});
  add(n, "QSplitter", {"mainSplitter"});
  add(n, "QPushButton", {"fftSubmitBtn"});
  add(n, "QComboBox", {"ydatabox", "xdatabox", "windowMode"});
  add(n, "QCheckBox", {"tRangecb", "dcSmoothRemcb", "dcFunRemcb", "tryFun", "fitFun", "corrcb", "showLegends",
                       "showDatacb", "showDCcb", "showRescb", "showDataFFTcb", "showDCFFTcb", "showResFFTcb",
                       "fRangecb"});
  add(n, "QButtonGroup", {"buttonGroup"});
  add(n, "QLineEdit", {"tRange1", "tRange2", "freqLabel", "fRange1", "fRange2", "zeroPadShow"});
  add(n, "QSpinBox", {"zeroPadValue", "smWindow"});
  return n;
}

// The largest list, for the Decorate form; its combos also feed the preset checks further down.
Names decoratorNames() {
  Names n;
  add(n, "QGridLayout", {"layoutMain"});
  add(n, "QFrame", {"mainFrame", "framePlot", "imports", "decorations", "fonts", "figSizes", "labels", "misc",
                    "colorsFrame"});
  add(n, "QSplitter", {"mainSplitter", "plotSplitter"});
  add(n, "QSpinBox", {"fW", "fH", "mS", "mE", "mL", "loc1Coef", "loc2Coef", "legCols", "labelFont", "titleFont",
                      "xyFont", "legFont", "frameW", "allFonts", "xyMinorTicksL", "xyMinorTicksW", "xyTicksL",
                      "xyTicks", "xyTicksW"});
  add(n, "QCheckBox", {"keepRatio", "importscb", "decorationscb", "fontscb", "sizescb", "labelscb", "misccb",
                       "colorscb", "allcb", "custColors", "custMarkers", "custcb", "xlimcb", "xrCb", "xnormcb", "fxcb",
                       "fycb", "ylimcb", "xcb", "ycb", "titlecb", "labelcb", "legendscb", "minorTickcb", "labelBold",
                       "titleBold", "xyBold", "legendsBold", "xyTickBold"});
  add(n, "QLineEdit", {"wAspect", "hAspect", "xminValue", "xmaxValue", "xbgValue", "xnormValue", "yminValue",
                       "ymaxValue", "fxyValue", "clrtext", "xLabel", "yLabel", "title", "figLabel", "legends",
                       "presetloc", "newPreset"});
  add(n, "QComboBox", {"ratioBox", "filesLoc", "listprefs_main", "dataBox", "mcust1", "mcust2", "marker",
                       "markerLine", "markerFilled", "yAxisNotation", "labelFname", "titleFname", "xyFname",
                       "legendsFname", "listprefs"});
  add(n, "QPushButton", {"selectButton", "sourceButton", "impOptionsBtn", "refreshButton", "submitButton",
                         "xraddButton", "xrremButton", "fxaddButton", "fxremButton", "fyaddButton", "fyremButton",
                         "chooseColor", "clrAdd", "clrRem", "mAdd", "mRem", "selectimpButton", "loadimpButton",
                         "addpresetButton", "defpresetButton", "rempresetButton", "savepresetsButton"});
  add(n, "QListWidget", {"rcList", "xrList", "fxList", "fyList", "cList", "mList"});
  add(n, "QRadioButton", {"rgbMode", "cmyMode", "noneMode"});
  add(n, "QButtonGroup", {"buttonGroup"});
  return n;
}

// Names and classes for mtf.ui; its windowMode, aspectFigure, sliderUse and submitButton are
// checked again by later tests.
Names mtfNames() {
  Names n;
  add(n, "QComboBox", {"filesLoc", "filesLocDark", "sliderUse", "windowMode", "lensMTFloc", "markerx", "markerlsx",
                       "markery", "markerlsy", "aspectFigure"});
  add(n, "QPushButton", {"selectBtn", "getxminButton", "getxmaxButton", "getyminButton", "getymaxButton",
                         "lensMTFSelect", "submitButton", "resetAxBtn"});
  // Region bounds are whole frame columns and rows.
  add(n, "QSpinBox", {"noOfFramesSaved", "xminValue", "xmaxValue", "yminValue", "ymaxValue", "nbin", "smWindow",
                      "fontsizeval"});
  add(n, "QDoubleSpinBox", {"darkValue", "g1Value", "bValue", "rValue", "g2Value", "angleValue", "pixelValue",
                            "xValue", "yValue", "lpmmStep", "alignValue"});
  add(n, "QCheckBox", {"rgbMode", "supRes", "uniformCb", "uniformCb2", "reverseX", "smoothCb", "showDerESF",
                       "lensMTFcb", "showFoot", "aligncb", "showESF", "aveCb"});
  add(n, "QSplitter", {"mainSplitterVert"});
  add(n, "QFrame", {"frameDyn", "frameSpec", "plotLimits"});
  add(n, "QGridLayout", {"layout2D", "layoutDyn", "layoutSpec"});
  return n;
}

// Builds an empty dialog and loads the named form from the "uis/" resource folder into it, so each
// test works on its own fresh copy of the widgets; any exception from the loader passes out of
// here uncaught.
std::unique_ptr<QDialog> load(const char* form) {
  auto w = std::make_unique<QDialog>();
  kv::UiLoader loader;
  loader.loadUi(kv::getResourcePath(QStringLiteral("uis/") + QLatin1String(form)), w.get());
  return w;
}

// Item texts in index order; an empty combo gives an empty list.
QStringList items(const QComboBox* c) {
  QStringList out;
  for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
  return out;
}

// The same texts without order or repeats, so a comparison ignores item order and a duplicated
// item goes unnoticed.
QSet<QString> itemSet(const QComboBox* c) {
  const QStringList l = items(c);
  return QSet<QString>(l.begin(), l.end());
}

// Searches the whole child tree for an object with this name that is of type T; a missing or
// wrongly typed object records a non-fatal failure and returns null, so a caller that goes on to
// use the result must check it first.
template <typename T>
T* get(QDialog& w, const char* name) {
  T* o = w.findChild<T*>(QLatin1String(name));
  if (!o) ADD_FAILURE() << "missing " << name;
  return o;
}

// One form file paired with the names it must contain.
struct FormCase {
  const char* file;
  Names names;
};

class PageFormNames : public ::testing::TestWithParam<FormCase> {};

TEST_P(PageFormNames, EveryBoundNameExistsOnceWithItsClass) {
  const FormCase& c = GetParam();
  std::unique_ptr<QDialog> w;
  ASSERT_NO_THROW(w = load(c.file)) << c.file;
  for (const auto& [name, cls] : c.names) {
    const auto found = w->findChildren<QObject*>(QLatin1String(name));
    // Exactly one match, so a duplicated name fails even when both objects have the right class.
    ASSERT_EQ(found.size(), 1) << c.file << ": " << name;
    // className() gives the most-derived class, so a subclass of the expected class also fails
    // this compare.
    EXPECT_STREQ(found.front()->metaObject()->className(), cls) << c.file << ": " << name;
  }
  // Enter in a field of a page must not click one of its buttons.
  for (const QPushButton* b : w->findChildren<QPushButton*>())
    EXPECT_FALSE(b->autoDefault()) << c.file << ": " << b->objectName().toStdString();
}

// Each form runs as its own test instance; the name generator turns "Fit.ui" into "Fit_ui", since
// a test name may not contain a dot.
INSTANTIATE_TEST_SUITE_P(PageForms, PageFormNames,
                         ::testing::Values(FormCase{"Fit.ui", fitNames()}, FormCase{"models.ui", modelsNames()},
                                           FormCase{"FFT.ui", fftNames()},
                                           FormCase{"plotDecorator.ui", decoratorNames()},
                                           FormCase{"mtf.ui", mtfNames()}),
                         [](const auto& info) {
                           QString n = QString::fromLatin1(info.param.file);
                           return n.replace(QLatin1Char('.'), QLatin1Char('_')).toStdString();
                         });

// Canvases, toolbars and sliders are added in code: the named layouts start empty.
TEST(PageForms, CodeFilledLayoutsStartEmpty) {
  // Per form, the layouts that must hold nothing as loaded; models.ui has no such layout.
  const std::vector<std::pair<const char*, std::vector<const char*>>> cases = {
      {"Fit.ui", {"layoutFit", "layoutFun", "sliderlayout"}},
      {"FFT.ui", {"layoutMain", "layoutFFT", "layoutFun"}},
      {"plotDecorator.ui", {"layoutMain"}},
      {"mtf.ui", {"layout2D", "layoutDyn", "layoutSpec"}}};
  for (const auto& [file, layouts] : cases) {
    auto w = load(file);
    for (const char* name : layouts)
      if (auto* l = get<QLayout>(*w, name)) {
        // count() includes widgets, sub-layouts and spacers alike, so even a spacer left in the
        // form fails.
        EXPECT_EQ(l->count(), 0) << file << ": " << name;
      }
  }
}

TEST(PageForms, DataBoxesOfferBothSliceFigures) {
  // Only Fit and FFT carry the paired data boxes.
  for (const char* file : {"Fit.ui", "FFT.ui"}) {
    auto w = load(file);
    auto* y = get<QComboBox>(*w, "ydatabox");
    auto* x = get<QComboBox>(*w, "xdatabox");
    ASSERT_TRUE(x && y);
    // Exactly these two texts, in any order; a third item or a repeat is not caught by the set
    // compare.
    EXPECT_EQ(itemSet(y), (QSet<QString>{"yright", "yleft"})) << file;
    EXPECT_EQ(itemSet(x), (QSet<QString>{"xright", "xleft"})) << file;
    // The pair starts in step: yright with xright, yleft with xleft.
    EXPECT_EQ(y->currentText().mid(1), x->currentText().mid(1)) << file;
  }
}

// The tab state record saves exactly the slider fields found inside slidersframe, and the older
// reader walks fitcontrolsframe: neither may pick up other fields.
TEST(PageForms, FitSliderFrameHoldsOnlyTheSliders) {
  // Both frames must exist before their contents and ancestry can be compared.
  auto w = load("Fit.ui");
  auto* sliders = get<QWidget>(*w, "slidersframe");
  auto* controls = get<QWidget>(*w, "fitcontrolsframe");
  ASSERT_TRUE(sliders && controls);
  // No line edit may sit under slidersframe at any depth.
  EXPECT_TRUE(sliders->findChildren<QLineEdit*>().isEmpty());
  // The frame's own layout must be the named sliderlayout, so items added to that layout end up
  // inside this frame.
  EXPECT_EQ(sliders->layout(), get<QLayout>(*w, "sliderlayout"));
  // Neither frame contains the other, so walking one never reaches the fields of the other.
  EXPECT_FALSE(controls->isAncestorOf(sliders));
  EXPECT_FALSE(sliders->isAncestorOf(controls));
  // The graph frame's layout must be layoutFit, which the earlier test requires to start empty.
  EXPECT_TRUE(get<QWidget>(*w, "fitgraph_fr")->layout() == get<QLayout>(*w, "layoutFit"));
}

TEST(PageForms, FftPanesAndBackgroundGroup) {
  auto w = load("FFT.ui");
  auto* split = get<QSplitter>(*w, "mainSplitter");
  ASSERT_TRUE(split);
  // Exactly three panes, counted as the splitter's direct widgets.
  EXPECT_EQ(split->count(), 3);
  EXPECT_EQ(get<QWidget>(*w, "frameFun")->layout(), get<QLayout>(*w, "layoutFun"));

  auto* group = get<QButtonGroup>(*w, "buttonGroup");
  ASSERT_TRUE(group);
  // Not exclusive: the two background boxes can be checked together or both left clear.
  EXPECT_FALSE(group->exclusive());
  QSet<QString> members;
  for (auto* b : group->buttons()) members << b->objectName();
  // The group holds exactly these two boxes and no other button.
  EXPECT_EQ(members, (QSet<QString>{"dcSmoothRemcb", "dcFunRemcb"}));

  // A page that runs at once has a background to subtract.
  auto* smooth = get<QAbstractButton>(*w, "dcSmoothRemcb");
  auto* fun = get<QAbstractButton>(*w, "dcFunRemcb");
  // At least one of the two starts checked.
  EXPECT_TRUE(smooth->isChecked() || fun->isChecked());
  // The smoothing window cannot go below 1, and zero padding starts at 0.
  EXPECT_GE(get<QSpinBox>(*w, "smWindow")->minimum(), 1);
  EXPECT_EQ(get<QSpinBox>(*w, "zeroPadValue")->value(), 0);
}

// The smoothing looks the window up by its lower-cased name; only windows that need no parameter.
TEST(PageForms, WindowNamesNeedNoParameter) {
  // Names are compared in lower case, so an item "Hann" matches "hann"; any name outside this set
  // fails.
  const QSet<QString> parameterFree = {"hann",     "hamming", "blackman", "bartlett", "triang",
                                       "boxcar",   "flattop", "parzen",   "bohman",   "blackmanharris",
                                       "nuttall",  "barthann", "cosine"};
  for (const char* file : {"FFT.ui", "mtf.ui"}) {
    auto w = load(file);
    auto* c = get<QComboBox>(*w, "windowMode");
    ASSERT_TRUE(c);
    // An empty combo would pass the item loop with no checks, so it is refused first.
    ASSERT_GT(c->count(), 0) << file;
    for (const QString& name : items(c)) EXPECT_TRUE(parameterFree.contains(name.toLower())) << file << ": " << name.toStdString();
  }
}

TEST(PageForms, DecoratorSplittersAndColourModes) {
  auto w = load("plotDecorator.ui");
  auto* mainSplit = get<QSplitter>(*w, "mainSplitter");
  auto* plotSplit = get<QSplitter>(*w, "plotSplitter");
  auto* plot = get<QWidget>(*w, "framePlot");
  ASSERT_TRUE(mainSplit && plotSplit && plot);
  // The first panes set the figure's width and height.
  EXPECT_EQ(mainSplit->orientation(), Qt::Horizontal);
  EXPECT_EQ(plotSplit->orientation(), Qt::Vertical);
  ASSERT_GE(mainSplit->count(), 2);
  ASSERT_GE(plotSplit->count(), 2);
  // The main splitter's first pane is the plot frame itself or holds it, while the plot frame must
  // be directly the plot splitter's first pane.
  EXPECT_TRUE(mainSplit->widget(0) == plot || mainSplit->widget(0)->isAncestorOf(plot));
  EXPECT_EQ(plotSplit->widget(0), plot);
  // The whole splitter arrangement sits inside mainFrame.
  EXPECT_TRUE(get<QWidget>(*w, "mainFrame")->isAncestorOf(mainSplit));
  EXPECT_EQ(plot->layout(), get<QLayout>(*w, "layoutMain"));

  auto* group = get<QButtonGroup>(*w, "buttonGroup");
  ASSERT_TRUE(group);
  QSet<QString> members;
  int checked = 0;
  for (auto* b : group->buttons()) {
    members << b->objectName();
    // A checked button adds 1 and an unchecked one adds 0.
    checked += b->isChecked();
  }
  EXPECT_EQ(members, (QSet<QString>{"rgbMode", "cmyMode", "noneMode"}));
  EXPECT_TRUE(group->exclusive());
  // Exclusive, with exactly one mode checked at load.
  EXPECT_EQ(checked, 1);

  // Size boxes show plain whole numbers.
  EXPECT_TRUE(w->findChildren<QDoubleSpinBox*>().isEmpty());
  // Only the figure width and height boxes are checked for range and plain text.
  for (const char* name : {"fW", "fH"}) {
    auto* s = get<QSpinBox>(*w, name);
    EXPECT_TRUE(s->prefix().isEmpty() && s->suffix().isEmpty()) << name;
    EXPECT_EQ(s->minimum(), 0) << name;
    // Range 0 up to at least 3000.
    EXPECT_GE(s->maximum(), 3000) << name;
  }
  EXPECT_TRUE(items(get<QComboBox>(*w, "yAxisNotation")).contains("Scientific notation"));
}

// Ratios are whole numbers joined by ":", and every item a preset line stores holds no blank or comma.
TEST(PageForms, StoredChoicesFitInAPresetLine) {
  // For example "16:9" matches, while "16:9.5", "4 : 3" and ":9" do not.
  const QRegularExpression ratio(QStringLiteral("^[0-9]+:[0-9]+$"));
  auto dec = load("plotDecorator.ui");
  auto mtf = load("mtf.ui");
  for (const QString& r : items(get<QComboBox>(*dec, "ratioBox"))) EXPECT_TRUE(ratio.match(r).hasMatch()) << r.toStdString();
  for (const QString& r : items(get<QComboBox>(*mtf, "aspectFigure"))) EXPECT_TRUE(ratio.match(r).hasMatch()) << r.toStdString();
  // Items of these combos end up in a preset line, so none may be empty or contain a blank, a
  // comma, the comment mark "#" or the two joiners "_and_" and "_+_" used in the preset fields.
  for (const char* name : {"labelFname", "titleFname", "xyFname", "legendsFname", "ratioBox", "mcust1", "mcust2"}) {
    auto* c = get<QComboBox>(*dec, name);
    // An empty combo would skip the item loop, so it fails first.
    ASSERT_GT(c->count(), 0) << name;
    for (const QString& t : items(c)) {
      EXPECT_FALSE(t.isEmpty() || t.contains(' ') || t.contains(',') || t.contains('#') || t.contains("_and_") ||
                   t.contains("_+_"))
          << name << ": " << t.toStdString();
    }
  }
  EXPECT_TRUE(items(get<QComboBox>(*mtf, "sliderUse")).contains("y slider"));
  EXPECT_EQ(get<QPushButton>(*mtf, "submitButton")->text(), QStringLiteral("Run"));
}

// Reads a preset list file by the container rules: text from "#" dropped, empty lines skipped,
// a line with a blank makes the file unusable.
QStringList readPresetList(const QString& path, bool& usable) {
  QFile f(path);
  // A file that cannot be opened leaves usable false and the loop never runs, giving an empty
  // list.
  usable = f.open(QIODevice::ReadOnly | QIODevice::Text);
  QStringList lines;
  QTextStream in(&f);
  while (usable && !in.atEnd()) {
    QString line = in.readLine();
    // Keeps the text before the first "#" and trims it; for example "a,b  # note" becomes "a,b"
    // and "# note" becomes empty.
    line = line.left(line.indexOf('#') < 0 ? line.size() : line.indexOf('#')).trimmed();
    if (line.isEmpty()) continue;
    // A blank or tab inside the kept text, as in "a, b", marks the file unusable; the line is
    // still added and the loop then stops.
    if (line.contains(' ') || line.contains('\t')) usable = false;
    lines << line;
  }
  return lines;
}

// Every preset of the built-in list applies to the Decorate form field by field.
TEST(PageForms, BuiltInDecoratorPresetsApplyToTheForm) {
  bool usable = false;
  const QStringList lines = readPresetList(kv::getResourcePath(QStringLiteral("prs/decors_default.txt")), usable);
  ASSERT_TRUE(usable);
  // At least the names line, one preset line and the default line.
  ASSERT_GE(lines.size(), 3);
  const QStringList names = lines.front().split(',');
  // One names line, one field line per preset and one default line: 3 presets need 5 lines.
  ASSERT_EQ(lines.size(), names.size() + 2);
  // The last line names the default preset, which must be one of the listed names.
  EXPECT_TRUE(names.contains(lines.back())) << "default " << lines.back().toStdString();

  auto w = load("plotDecorator.ui");
  auto combo = [&](const char* n) { return items(get<QComboBox>(*w, n)); };
  // The eleven spin boxes that fields 12 to 22 map to, in field order.
  const char* sizeBoxes[] = {"labelFont", "titleFont",     "xyFont",        "legFont",  "frameW", "allFonts",
                             "xyMinorTicksL", "xyMinorTicksW", "xyTicksL", "xyTicks", "xyTicksW"};
  // Fields that must hold one of a fixed set of tokens, keyed by field index.
  const std::map<int, QStringList> tokens = {
      {23, {"minorOn", "minorOff"}}, {24, {"bold", "normal"}},   {25, {"bold", "normal"}},
      {26, {"bold", "normal"}},      {27, {"bold", "normal"}},   {28, {"bold", "normal"}},
      {29, {"rgb", "cmy", "none"}},  {30, {"custColors", "autoColors"}}, {31, {"custMarkers", "autoMarkers"}},
      {34, {"labelOn", "none"}},     {35, {"titleOn", "none"}},  {36, {"xOn", "none"}},
      {37, {"yOn", "none"}},         {38, {"legendsOn", "none"}}};
  // A colour is "(r-g-b)" with an optional fourth part, such as "(255-0-0)" or "(0-0-255-0.5)";
  // only the first three parts are checked against 255.
  const QRegularExpression colour(QStringLiteral("^\\(([0-9.]+)-([0-9.]+)-([0-9.]+)(-[0-9.]+)?\\)$"));

  for (int p = 0; p < names.size(); ++p) {
    const QStringList f = lines[p + 1].split(',');
    const std::string where = names[p].toStdString();
    // Each preset has 39 comma-separated fields; fields 1 and 4 to 7 are not checked here.
    ASSERT_EQ(f.size(), 39) << where;
    EXPECT_TRUE(combo("ratioBox").contains(f[0])) << where;
    const char* families[] = {"labelFname", "titleFname", "xyFname", "legendsFname"};
    // Fields 8 to 11 must be items of the four font-family combos in this order.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(combo(families[i]).contains(f[8 + i])) << where << " field " << 8 + i;
    for (int i : {2, 3}) {
      // Fields 2 and 3 must be whole numbers within the ranges of loc1Coef and loc2Coef.
      auto* s = get<QSpinBox>(*w, i == 2 ? "loc1Coef" : "loc2Coef");
      bool ok = false;
      const int v = f[i].toInt(&ok);
      EXPECT_TRUE(ok && v >= s->minimum() && v <= s->maximum()) << where << " field " << i;
    }
    for (int i = 0; i < 11; ++i) {
      auto* s = get<QSpinBox>(*w, sizeBoxes[i]);
      bool ok = false;
      // Field 12 + i goes to sizeBoxes[i]; for example field 15 goes to legFont.
      const int v = f[12 + i].toInt(&ok);
      EXPECT_TRUE(ok && v >= s->minimum() && v <= s->maximum()) << where << " field " << 12 + i;
    }
    for (const auto& [i, allowed] : tokens) EXPECT_TRUE(allowed.contains(f[i])) << where << " field " << i;
    // "none" means no custom colours; otherwise "_and_" joins the colours.
    if (f[32] != "none") {
      for (const QString& item : f[32].split("_and_")) {
        const auto m = colour.match(item);
        ASSERT_TRUE(m.hasMatch()) << where << ": " << item.toStdString();
        for (int c = 1; c <= 3; ++c) EXPECT_LE(m.captured(c).toDouble(), 255.0) << item.toStdString();
      }
    }
    if (f[33] != "none") {
      // Markers are pairs joined by "_+_", each pair two names joined by "_and_":
      // "A_and_B_+_C_and_D" gives (A, B) and (C, D), with A and C taken from mcust1 and B and D
      // from mcust2.
      for (const QString& item : f[33].split("_+_")) {
        const QStringList parts = item.split("_and_");
        ASSERT_EQ(parts.size(), 2) << where << ": " << item.toStdString();
        EXPECT_TRUE(combo("mcust1").contains(parts[0])) << item.toStdString();
        EXPECT_TRUE(combo("mcust2").contains(parts[1])) << item.toStdString();
      }
    }
  }
}

}  // namespace
