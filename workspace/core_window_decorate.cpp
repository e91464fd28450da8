// The Decorate page's area in the workspace: what it is given of the other areas, and the
// workspace's handlers for it, each forwarded to the area.
#include <QFileDialog>
#include <QMenuBar>
#include <QSettings>
#include <QSpinBox>

#include "common/paths.h"
#include "decorator/widgets/decorate_area.h"
#include "decorator/widgets/plot_decorator.h"
#include "import/widgets/mult_window.h"
#include "workspace/area_links.h"
#include "workspace/core_window.h"

namespace kv {

void coreWindow::makeDecorateArea() {
  decorateNeeds needs;
  needs.app = app;
  needs.mainGeometry = geometry();
  needs.statusBar = [this] { return statusBar(); };
  needs.mbar = mbar;
  needs.settings = settings.get();
  needs.fileDialog = [this] { return file_dialog.get(); };
  needs.importLayout = [this] { return importLayout(); };
  needs.impOptBtnClicked = [this](QWidget* button) { kv::impOptBtnClicked(*this, button); };
  needs.prefimp_Dec = [this] { kv::prefimp_Dec(*this); };
  needs.multSourceBtn = [this](QObject* combo, QObject* chooser) { kv::multSourceBtn(*this, combo, chooser); };
  needs.multSourceChooserDec = [this]() -> QObject* { return multSourceChooserDec.get(); };
  needs.figureFontSize = [this] { return fontsizeval->value(); };
  needs.loadDefBtn = [this] { loadDefBtn(); };
  needs.saveDefBtn = [this] { saveDefBtn(); };
  needs.pageBuilt = [this](QWidget* page) {
    page->installEventFilter(this);
    // The aspect rule writes the slice frames' height into the page's fW.
    splitterMovedAction();
  };
  decorate_ = std::make_unique<decorateArea>(std::move(needs), wiring, makeFolderinDocuments(QStringLiteral("Data")));
}

decorateArea& coreWindow::decorate() const { return *decorate_; }
QWidget* coreWindow::decoratePage() const { return decorate_ ? decorate_->page() : nullptr; }
QWidget* coreWindow::builtDecoratePage() const { return decorate_ ? decorate_->builtPage() : nullptr; }
void coreWindow::decoratePageInserted() { decorate_->pageInserted(); }

}  // namespace kv
