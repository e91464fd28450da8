// The layers of the tree, checked on its include lines. The rules (ARCHITECTURE.md):
// - engine code (the top of a subsystem folder: common/, import/, plotting/, analysis/, state/,
//   decorator/, mtf/) uses only QtCore of Qt and includes no window or figure-layer header
//   (nothing from */widgets/, workspace/, app/, plotting/figure/, plotting/mathtext/);
// - common/ includes nothing of the other folders (its widget helpers included);
// - an engine includes the engine headers of its own folder, of common/ and of the engines it
//   builds on (kEngineBuildsOn), never those of a sibling engine: code two engines share lives in
//   common/ (the image tool's engine, mtf/, builds on common/ alone); no engine library links a
//   sibling engine's either;
// - qcustomplot.h, directly or through a figure-layer header that includes it, only in
//   plotting/figure/ (tests and benchmarks too);
// - the figure layer includes no window header;
// - an area's windows (<b>/widgets/) include no window header of another area (<a>/widgets/,
//   a != b). Shared by every window: common/widgets/ and the reusable plot widgets of
//   plotting/widgets/ (figure options, colour dialog, toolbar, line looks...), but not an area
//   object's own header there (*_area.h);
// - an area's windows include nothing of workspace/ or app/ (they ask through their needs);
// - app/ includes no area's window header (it reaches areas through the workspace);
// - workspace/ includes nothing of app/ (it asks its host through workspace_host.h);
// - every include of the tree is written from its root: no "../", no "./", no bare name of a
//   header beside the file;
// - a header of the tree named in angle brackets is held to the same rules as one in quotes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <QTemporaryDir>

namespace fs = std::filesystem;

namespace {

struct AreaInclude {
  std::string file;    // the including file, from the tree root
  std::string header;  // the included header as written
};

// Area-to-area includes allowed for the time being (none: every area reaches another through its
// typed interface). A row whose include is gone is printed, so the list never keeps stale rows.
const std::vector<AreaInclude> kAreaIncludesBeingMoved = {};

const std::vector<std::string> kProductFolders = {"common", "import",   "plotting", "analysis", "state",
                                                  "decorator", "mtf", "workspace", "app"};
const std::vector<std::string> kOtherFolders = {"tests", "bench", "fuzz"};

// The engines each engine builds on besides common/: their headers it may include, their
// libraries it may link. Any other engine is a sibling.
const std::map<std::string, std::set<std::string>> kEngineBuildsOn = {
    {"import", {}},
    {"state", {"import"}},
    {"plotting", {"import"}},
    {"analysis", {"import", "state"}},
    {"decorator", {"import", "plotting"}},
    {"mtf", {}},
};

bool buildsOn(const std::string& engine, const std::string& other) {
  const auto it = kEngineBuildsOn.find(engine);
  return other == engine || other == "common" || (it != kEngineBuildsOn.end() && it->second.count(other));
}

enum class Layer { Engine, Figure, Widgets, Workspace, App, Other };

struct Place {
  std::string top;  // first folder
  Layer layer;
};

std::vector<std::string> parts(const std::string& path) {
  std::vector<std::string> out;
  std::stringstream s(path);
  for (std::string p; std::getline(s, p, '/');) out.push_back(p);
  return out;
}

bool productFolder(const std::string& top) {
  return std::find(kProductFolders.begin(), kProductFolders.end(), top) != kProductFolders.end();
}

Place placeOf(const std::string& path) {
  const auto p = parts(path);
  const std::string top = p.empty() ? std::string() : p[0];
  if (!productFolder(top) || p.size() < 2) return {top, Layer::Other};
  if (top == "app") return {top, Layer::App};
  if (top == "workspace") return {top, Layer::Workspace};
  if (p.size() > 2 && p[1] == "widgets") return {top, Layer::Widgets};
  if (top == "plotting" && p.size() > 2 && (p[1] == "figure" || p[1] == "mathtext")) return {top, Layer::Figure};
  return {top, Layer::Engine};
}

bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }
bool endsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

struct IncludeLine {
  int line;
  bool angled;
  std::string header;
  std::string text;
};

std::vector<IncludeLine> includesOf(const fs::path& file) {
  static const std::regex re(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
  std::vector<IncludeLine> out;
  std::ifstream in(file);
  int n = 0;
  for (std::string line; std::getline(in, line);) {
    ++n;
    std::smatch m;
    if (std::regex_search(line, m, re)) out.push_back({n, m[1] == "<", m[2], m[0]});
  }
  return out;
}

class IncludeRules {
 public:
  IncludeRules(fs::path root, fs::path qtHeaders, std::vector<AreaInclude> beingMoved)
      : root_(std::move(root)), qt_(std::move(qtHeaders)), beingMoved_(std::move(beingMoved)) {}

  // One line per forbidden include: "path:line: #include ...: the rule it breaks".
  std::vector<std::string> violations() {
    collectFiles();
    findPlotWidgetHeaders();
    std::vector<std::string> out;
    for (const auto& rel : files_) {
      for (const auto& inc : includesOf(root_ / rel)) {
        const std::string why = brokenRule(rel, inc);
        if (!why.empty()) out.push_back(rel + ":" + std::to_string(inc.line) + ": " + inc.text + ": " + why);
      }
    }
    return out;
  }

  // Rows of the list of includes being moved that the tree no longer has.
  std::vector<std::string> goneRows() const {
    std::vector<std::string> out;
    for (const auto& k : beingMoved_)
      if (!usedRows_.count(k.file + " " + k.header)) out.push_back(k.file + " -> " + k.header);
    return out;
  }

  size_t fileCount() const { return files_.size(); }

 private:
  void collectFiles() {
    files_.clear();
    std::vector<std::string> folders = kProductFolders;
    folders.insert(folders.end(), kOtherFolders.begin(), kOtherFolders.end());
    for (const auto& f : folders) {
      if (!fs::is_directory(root_ / f)) continue;
      for (const auto& e : fs::recursive_directory_iterator(root_ / f)) {
        const auto ext = e.path().extension();
        if (e.is_regular_file() && (ext == ".cpp" || ext == ".h"))
          files_.push_back(fs::relative(e.path(), root_).generic_string());
      }
    }
    std::sort(files_.begin(), files_.end());
  }

  // Figure-layer headers that bring in qcustomplot.h, directly or through one another.
  void findPlotWidgetHeaders() {
    qcpHeaders_ = {"qcustomplot.h"};
    for (bool grew = true; grew;) {
      grew = false;
      for (const auto& rel : files_) {
        if (!startsWith(rel, "plotting/figure/") || !endsWith(rel, ".h") || qcpHeaders_.count(rel)) continue;
        for (const auto& inc : includesOf(root_ / rel)) {
          if (qcpHeaders_.count(inc.header)) {
            qcpHeaders_.insert(rel);
            grew = true;
            break;
          }
        }
      }
    }
  }

  // The Qt module a header belongs to ("QtCore", "QtWidgets"), or "" for a header not of Qt.
  std::string qtModule(const std::string& header) {
    if (auto it = modules_.find(header); it != modules_.end()) return it->second;
    std::string module;
    if (auto slash = header.find('/'); slash != std::string::npos) {
      const std::string first = header.substr(0, slash);
      if (startsWith(first, "Qt") && fs::is_directory(qt_ / first)) module = first;
    } else if (fs::exists(qt_ / "QtCore" / header)) {
      module = "QtCore";
    } else {
      for (const auto& e : fs::directory_iterator(qt_))
        if (fs::exists(e.path() / header)) module = e.path().filename().string();
    }
    return modules_[header] = module;
  }

  // "../x.h", "./x.h", "a/../b.h", or a quoted name found beside the file and not from the root.
  bool relativeInclude(const std::string& rel, const IncludeLine& inc) const {
    const std::string& h = inc.header;
    if (startsWith(h, "./") || startsWith(h, "../") || h.find("/./") != std::string::npos ||
        h.find("/../") != std::string::npos)
      return true;
    return !inc.angled && !fs::exists(root_ / h) && fs::exists((root_ / rel).parent_path() / h);
  }

  std::string brokenRule(const std::string& rel, const IncludeLine& inc) {
    const Place from = placeOf(rel);
    if (qcpHeaders_.count(inc.header) && !startsWith(rel, "plotting/figure/"))
      return "qcustomplot.h is seen only by the figure layer (plotting/figure/)";
    if (relativeInclude(rel, inc)) return "an include is written from the tree root, not relative to the file";
    // A header of the tree is one whichever brackets name it; any other angled name is a library's.
    if (inc.angled && !fs::is_regular_file(root_ / inc.header)) {
      if (from.layer != Layer::Engine) return {};
      const std::string module = qtModule(inc.header);
      if (!module.empty() && module != "QtCore") return "engine code uses only QtCore of Qt, not " + module;
      return {};
    }
    const Place to = placeOf(inc.header);
    if (to.layer == Layer::Other) return {};  // not of the product
    if (from.top == "common" && to.top != "common") return "common/ includes nothing of the other folders";
    switch (from.layer) {
      case Layer::Engine:
        if (to.layer != Layer::Engine) return "engine code includes no window or figure-layer header";
        if (!buildsOn(from.top, to.top))
          return "the engine of " + from.top + "/ includes no header of " + to.top +
                 "/, a sibling engine: code both use lives in common/";
        return {};
      case Layer::Figure:
        if (to.layer == Layer::Widgets || to.layer == Layer::Workspace || to.layer == Layer::App)
          return "the figure layer includes no window header";
        return {};
      case Layer::Widgets:
        if (to.layer == Layer::Workspace || to.layer == Layer::App)
          return "an area's windows include nothing of " + to.top + "/; they ask through their needs";
        if (to.layer != Layer::Widgets || to.top == from.top || to.top == "common") return {};
        if (to.top == "plotting" && !endsWith(inc.header, "_area.h")) return {};
        if (std::any_of(beingMoved_.begin(), beingMoved_.end(),
                        [&](const AreaInclude& k) { return k.file == rel && k.header == inc.header; })) {
          usedRows_.insert(rel + " " + inc.header);
          return {};
        }
        return "an area's windows include no window header of another area (" + to.top + "/widgets/)";
      case Layer::App:
        if (to.layer == Layer::Widgets && to.top != "common")
          return "app/ includes no area's window header; it reaches the areas through the workspace";
        return {};
      case Layer::Workspace:
        if (to.layer == Layer::App) return "workspace/ includes nothing of app/; it asks its host through workspace_host.h";
        return {};
      case Layer::Other:
        return {};
    }
    return {};
  }

  fs::path root_, qt_;
  std::vector<AreaInclude> beingMoved_;
  std::vector<std::string> files_;
  std::set<std::string> qcpHeaders_;
  std::map<std::string, std::string> modules_;
  std::set<std::string> usedRows_;
};

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

TEST(IncludeRules, TheSourceTreeKeepsItsLayers) {
  ASSERT_TRUE(fs::exists(fs::path(KV_QT_HEADERS) / "QtWidgets" / "QWidget")) << KV_QT_HEADERS;
  IncludeRules rules(KV_SOURCE_DIR, KV_QT_HEADERS, kAreaIncludesBeingMoved);
  const auto bad = rules.violations();
  ASSERT_GT(rules.fileCount(), 200u) << "the scan did not find the source tree at " << KV_SOURCE_DIR;
  EXPECT_TRUE(bad.empty()) << "forbidden includes:\n" << joined(bad);
  const auto gone = rules.goneRows();
  if (!gone.empty())
    std::cout << "area includes no longer in the tree; remove their rows from kAreaIncludesBeingMoved:\n"
              << joined(gone);
}

// What the engine libraries link, as the build made them: the engines each builds on, no sibling.
TEST(IncludeRules, NoEngineLibraryLinksASiblingEngine) {
  std::map<std::string, std::vector<std::string>> links;
  std::stringstream all(KV_ENGINE_LINKS);
  for (std::string entry; std::getline(all, entry, '|');) {
    const auto colon = entry.find(':');
    ASSERT_NE(colon, std::string::npos) << entry;
    std::stringstream linked(entry.substr(colon + 1));
    auto& into = links[entry.substr(0, colon)];
    for (std::string lib; std::getline(linked, lib, ',');) into.push_back(lib);
  }
  ASSERT_EQ(links.size(), kEngineBuildsOn.size()) << KV_ENGINE_LINKS;
  std::vector<std::string> bad;
  for (const auto& [engine, libs] : links)
    for (const auto& lib : libs) {
      // Only engine libraries, and of those only the engines it builds on (no window or figure layer).
      const bool engineLibrary = lib == "common" || kEngineBuildsOn.count(lib);
      if (!engineLibrary || !buildsOn(engine, lib)) bad.push_back("kv_" + engine + " links kv_" + lib);
    }
  EXPECT_TRUE(bad.empty()) << "engine libraries linking what they do not build on:\n" << joined(bad);
}

// Each rule on a small tree: the file and include line, and the rule's words in the report ("" = allowed).
TEST(IncludeRules, EachRuleNamesTheFileAndLine) {
  struct Row {
    const char* file;
    const char* include;
    const char* rule;
  };
  const Row rows[] = {
      {"import/reader.cpp", "<QFile>", ""},
      {"import/reader.cpp", "<vector>", ""},
      {"import/reader.cpp", "<Eigen/Dense>", ""},
      {"import/reader.cpp", "<QWidget>", "only QtCore of Qt, not QtWidgets"},
      {"state/pickle.cpp", "<QtGui/QColor>", "only QtCore of Qt, not QtGui"},
      {"analysis/fit.cpp", "<QColor>", "only QtCore of Qt, not QtGui"},
      {"import/reader.cpp", "\"import/preset.h\"", ""},
      {"import/reader.cpp", "\"import/widgets/imp_options_window.h\"", "engine code includes no window"},
      {"state/pickle.cpp", "\"plotting/figure/figure.h\"", "engine code includes no window or figure-layer"},
      {"decorator/decor_draw.cpp", "\"workspace/core_window.h\"", "engine code includes no window"},
      {"common/paths.cpp", "\"import/preset.h\"", "common/ includes nothing"},
      {"common/widgets/ui_loader.cpp", "\"plotting/widgets/opts_window.h\"", "common/ includes nothing"},
      {"common/widgets/ui_loader.cpp", "\"common/paths.h\"", ""},
      {"plotting/widgets/line_looks.cpp", "<qcustomplot.h>", "qcustomplot.h is seen only"},
      {"tests/plotting/figure/figure_test.cpp", "\"plotting/figure/figure_private.h\"", "qcustomplot.h is seen only"},
      {"tests/plotting/figure/figure_test.cpp", "\"plotting/figure/figure.h\"", ""},
      {"plotting/figure/figure.cpp", "<qcustomplot.h>", ""},
      {"plotting/figure/figure.cpp", "<QWidget>", ""},
      {"plotting/figure/figure.cpp", "\"plotting/widgets/opts_window.h\"", "the figure layer includes no window"},
      {"import/widgets/sources.cpp", "\"analysis/widgets/fit_window.h\"", "window header of another area (analysis/widgets/)"},
      {"import/widgets/sources.cpp", "\"import/widgets/imp_options_window.h\"", ""},
      {"import/widgets/sources.cpp", "\"common/widgets/guarded_connect.h\"", ""},
      {"analysis/widgets/fft_window.cpp", "\"plotting/widgets/opts_window.h\"", ""},
      {"analysis/widgets/fft_window.cpp", "\"plotting/widgets/plot_area.h\"", "another area (plotting/widgets/)"},
      {"analysis/widgets/fft_window.cpp", "\"plotting/figure/figure.h\"", ""},
      {"analysis/widgets/fft_window.cpp", "\"analysis/fft.h\"", ""},
      {"plotting/widgets/plot_area.cpp", "\"import/widgets/moved_away.h\"", ""},
      {"app/tab_window.cpp", "\"decorator/widgets/decorate_area.h\"", "app/ includes no area's window header"},
      {"app/tab_window.cpp", "\"workspace/core_window.h\"", ""},
      {"workspace/core_window.cpp", "\"app/project_window.h\"", "workspace/ includes nothing of app/"},
      {"workspace/core_window.cpp", "\"import/widgets/import_area.h\"", ""},
      {"decorator/widgets/decorate_area.cpp", "\"workspace/workspace_host.h\"", "windows include nothing of workspace/"},
      {"plotting/widgets/plot_area.cpp", "\"app/tab_window.h\"", "windows include nothing of app/"},
      {"decorator/widgets/decorate_area.cpp", "\"decorator/widgets/decorate_needs.h\"", ""},
      {"import/reader.cpp", "\"../common/paths.h\"", "written from the tree root"},
      {"import/reader.cpp", "\"./reader.h\"", "written from the tree root"},
      {"import/widgets/sources.cpp", "\"import/../common/paths.h\"", "written from the tree root"},
      {"tests/plotting/widgets/pipeline_test.cpp", "\"plot_fixture.h\"", "written from the tree root"},
      {"tests/plotting/widgets/pipeline_test.cpp", "\"tests/plotting/widgets/plot_fixture.h\"", ""},
      {"tests/plotting/widgets/pipeline_test.cpp", "\"gtest/gtest.h\"", ""},
      // Angle brackets around a header of the tree: the same rules as quotes.
      {"analysis/widgets/fit_area.cpp", "<workspace/core_window.h>", "windows include nothing of workspace/"},
      {"import/reader.cpp", "<import/widgets/imp_options_window.h>", "engine code includes no window"},
      {"common/paths.cpp", "<workspace/core_window.h>", "common/ includes nothing"},
      {"import/widgets/sources.cpp", "<analysis/widgets/fit_window.h>", "window header of another area (analysis/widgets/)"},
      {"analysis/widgets/fit_area.cpp", "<analysis/fit_run.h>", ""},
      // An engine reaches a sibling's code only through common/.
      {"mtf/mtf_math.cpp", "\"analysis/fft_run.h\"", "the engine of mtf/ includes no header of analysis/, a sibling"},
      {"mtf/raw_frames.h", "\"import/operators.h\"", "the engine of mtf/ includes no header of import/, a sibling"},
      {"analysis/fft_run.cpp", "\"mtf/mtf_math.h\"", "the engine of analysis/ includes no header of mtf/, a sibling"},
      {"import/reader.cpp", "\"plotting/slices.h\"", "the engine of import/ includes no header of plotting/"},
      {"plotting/slices.cpp", "\"decorator/decor_draw.h\"", "includes no header of decorator/, a sibling"},
      {"mtf/mtf_math.cpp", "\"common/fft_kernel.h\"", ""},
      {"decorator/decor_draw.cpp", "\"plotting/colour_wheel.h\"", ""},
      {"analysis/fft_run.h", "\"state/column_csv.h\"", ""},
      {"mtf/widgets/mtf_window.cpp", "\"state/npy.h\"", ""},
  };
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const fs::path root = dir.path().toStdString();
  auto write = [&](const std::string& rel, const std::string& body) {
    fs::create_directories((root / rel).parent_path());
    std::ofstream(root / rel) << body;
  };
  write("plotting/figure/figure_private.h", "#pragma once\n#include <qcustomplot.h>\n");
  write("plotting/figure/figure.h", "#pragma once\n#include <QWidget>\n");
  write("tests/plotting/widgets/plot_fixture.h", "#pragma once\n");
  for (const char* header : {"workspace/core_window.h", "import/widgets/imp_options_window.h",
                             "analysis/widgets/fit_window.h", "analysis/fit_run.h"})
    write(header, "#pragma once\n");
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.file) + " " + row.include);
    // The include on line 3, and the same include commented out, which is no include.
    write(row.file, std::string("// a file\n\n#include ") + row.include + "\n// #include " + row.include + "\n");
    IncludeRules rules(root, KV_QT_HEADERS, {{"plotting/widgets/plot_area.cpp", "import/widgets/moved_away.h"}});
    const auto bad = rules.violations();
    fs::remove(root / row.file);
    if (*row.rule == '\0') {
      EXPECT_TRUE(bad.empty()) << joined(bad);
      continue;
    }
    ASSERT_EQ(bad.size(), 1u) << joined(bad);
    EXPECT_EQ(bad[0].rfind(std::string(row.file) + ":3: #include " + row.include + ": ", 0), 0u) << bad[0];
    EXPECT_NE(bad[0].find(row.rule), std::string::npos) << bad[0];
  }
}

}  // namespace
