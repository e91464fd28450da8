// Construction steps whose handlers come with the import, function, figure and wiring code. Each
// definition here moves to its area's file when that lands; until then the step leaves the
// workspace as the form and the earlier steps made it.
#include "workspace/core_window.h"

namespace kv {

// Applies the import preset shown in listprefs_main to the import options window.
void coreWindow::prefimp_main() {}

// Applies the function preset shown in the Fit page's listfuns_main.
void coreWindow::funimp_main() {}

// The three figure canvases with their toolbars and the colour-bar axes.
void coreWindow::addPlotCanvas() {}

// The plot control frames beside the toolbars with their options and Colors buttons.
void coreWindow::addMenuToPlots() {}

void coreWindow::initMainConnections() {}

// Re-checks the data mode radio button already checked.
void coreWindow::modechangedMain() {}

// The switch between XY and XYZ data mode.
void coreWindow::modechanged() {}

// Copies the import preset's axis labels into the options windows.
void coreWindow::importAxesLabels() {}

void coreWindow::splitterMovedAction() {}

void coreWindow::reportModifiedConnections() {}

}  // namespace kv
