// Panels, figure visibility, the frame aspect, the list widgets and the XY/XYZ data mode switch.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>

#include "analysis/widgets/fft_window.h"
#include "analysis/widgets/fit_window.h"
#include "common/widgets/my_functions.h"
#include "common/number_text.h"
#include "common/widgets/my_functions.h"
#include "decorator/widgets/decorate_area.h"
#include "decorator/widgets/plot_decorator.h"
#include "import/widgets/formulas_area.h"
#include "import/widgets/mult_window.h"
#include "mtf/widgets/mtf_window.h"
#include "plotting/widgets/clr_dlg.h"
#include "plotting/widgets/map_slices_frame.h"
#include "plotting/widgets/opts_window.h"
#include "plotting/widgets/plot_drawn.h"
#include "workspace/core_window.h"
#include "workspace/list_family.h"
#include "workspace/wiring.h"
#include "workspace/workspace_host.h"

namespace kv {

// ---- panels and figures ----

void coreWindow::widgetHiderShower(const QList<QWidget*>& widgets, QAction* entry) {
  // Every non-null widget takes the entry's current check state. Null widgets are skipped, but
  // entry must not be null.
  for (QWidget* w : widgets)
    if (w) w->setVisible(entry->isChecked());
}

// Shows or hides a figure frame and, where the layout calls for it, doubles or halves the host
// window in one direction. The checked states are already the new ones when this runs.
void coreWindow::figHiderShower(QWidget* frame, QAction* entry) {
  const bool top = figure2D->isChecked(), left = figureDyn->isChecked(), right = figureSpec->isChecked();
  // Toggling the top figure changes width unless both side figures are on. Toggling a side figure
  // changes height when the other side is off, nothing when the top is on, and width otherwise.
  // For example, with the top off and the right on, toggling the left gives Width.
  enum { None, Width, Height } direction = None;
  if (entry == figure2D)
    direction = left && right ? None : Width;
  else if (entry == figureDyn)
    direction = !right ? Height : top ? None : Width;
  else if (entry == figureSpec)
    direction = !left ? Height : top ? None : Width;
  // on is the state the figure is going to.
  const bool on = entry->isChecked();
  try {
    if (parentWindow && direction != None) {
      // A hidden figure first gives up its share of the window's minimum size, or the window
      // could not shrink below it.
      if (!on && frame) {
        // The frame is hidden and pending layout requests are flushed before resizing, so the new
        // minimum size already holds when resize runs.
        frame->setVisible(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
      }
      QWidget* window = parentWindow->hostWindow();
      QSize size = window->size();
      // Showing doubles the dimension, capped by currWindowSize, and hiding halves it. For
      // example, a width of 800 with a cap of 1200 becomes 1200 when shown and 400 when hidden.
      if (direction == Width)
        size.setWidth(on ? std::min(2 * size.width(), currWindowSize.width()) : size.width() / 2);
      else
        size.setHeight(on ? std::min(2 * size.height(), currWindowSize.height()) : size.height() / 2);
      window->resize(size);
    }
  } catch (const std::exception&) {
    // A failure while resizing is only logged, and the frame still gets its final visibility
    // below.
    genLogforException();
  }
  // Applied whether or not the window was resized. This is also what shows a frame that is being
  // turned on.
  if (frame) frame->setVisible(on);
}

// Sets every View entry to this entry's state, except separators, itself and the three figure
// entries. The plot controls entry is then forced on, so hiding all still leaves it checked.
void coreWindow::hideShowAll() {
  const bool on = hideShowAllAction->isChecked();
  for (QAction* a : views->actions()) {
    if (a->isSeparator() || a == hideShowAllAction || a == figure2D || a == figureDyn || a == figureSpec) continue;
    a->setChecked(on);
  }
  plotControlsAction->setChecked(true);
}

void coreWindow::splitterMovedAction() {
  // Uses the decorator's fW spin box when the decorator and its plotDec exist. Otherwise nullptr
  // makes the overload return at once. The "width" label is not read by the overload.
  splitterMovedAction(decorate_ && decorate_->plotDec ? decorate_->plotDec->fW : nullptr, frameDyn, frameSpec,
                      QStringLiteral("width"));
}

void coreWindow::splitterMovedAction(QSpinBox* fW, QWidget* first, QWidget* second, const QString&) {
  if (!fW || !decorate_) return;
  // The aspect text is split at ':'; for example "16:9" gives 16 and 9, while text without exactly
  // two terms leaves both empty.
  const QStringList terms = aspectFigure->currentText().split(QLatin1Char(':'));
  const std::optional<long long> aW = terms.size() == 2 ? pyInt(terms[0]) : std::nullopt;
  const std::optional<long long> aH = terms.size() == 2 ? pyInt(terms[1]) : std::nullopt;
  // A ratio with a zero or missing term, or a frame without height, leaves the frames as they are.
  const bool ratioUsable = aW && aH && *aW > 0 && *aH > 0;
  // The fallback values only keep the division defined. They are never used, because an unusable
  // ratio skips the frame rect.
  const double wTerm = ratioUsable ? static_cast<double>(*aW) : 0, hTerm = ratioUsable ? static_cast<double>(*aH) : 1;
  for (QWidget* frame : {first, second}) {
    if (!frame) continue;
    const int h = frame->height();
    // Each frame's height is written in turn, so after the loop fW holds the height of the last
    // non-null frame.
    fW->setValue(h);
    if (decorate_->keepsRatio()) {
      if (!ratioUsable || h <= 0) continue;
      // The minimum is 20% of currWindowSize in each direction. The frame rect's width follows the
      // ratio; for example, a height of 300 at 16:9 gives a width of 533.
      frame->setMinimumSize(static_cast<int>(0.2 * currWindowSize.width()), static_cast<int>(0.2 * currWindowSize.height()));
      if (auto* f = qobject_cast<QFrame*>(frame))
        f->setFrameRect(QRect(0, 0, static_cast<int>(static_cast<double>(h) * wTerm / hTerm), h));
    } else {
      // Without a kept ratio, the decorator recomputes its aspect once for each non-null frame.
      decorate_->aspectFromSizes();
    }
  }
}

// ---- File > Save and the pages' Ctrl+S ----

bool coreWindow::eventFilter(QObject* watched, QEvent* event) {
  // Serves two roles: closing the workspace's own windows when the project window is hidden, and
  // settling the save shortcut when a watched page is shown, hidden or reparented.
  const QEvent::Type t = event->type();
  if (parentWindow && watched == parentWindow->hostWindow()) {
    // A closed project window is hidden, not destroyed: the windows its workspaces opened go with
    // it (a minimised one hides by itself, spontaneously, and keeps them).
    if (t == QEvent::Hide && !event->spontaneous()) {
      // The image tool's own close would ask again: the project's close has asked already.
      if (mtfWindow_) mtfWindow_->endWithProject();
      figures().closeFigureWindows();
      // Gathers the workspace's windows from every area. Entries that are null, or owned objects
      // that are not widgets, are skipped by the check below, and only visible top-level windows
      // are closed.
      std::vector<QWidget*> subs{multSourceChooserDec.get()};
      for (QWidget* w : importWindows()) subs.push_back(w);
      for (QWidget* w : fftSubWindows()) subs.push_back(w);
      if (fitw) subs.push_back(fitw->modelsW);
      for (QWidget* w : formulas().windows()) subs.push_back(w);
      for (const auto& o : owned_) subs.push_back(qobject_cast<QWidget*>(o.data()));
      for (QWidget* w : subs)
        if (w && w->isWindow() && w->isVisible()) w->close();
    }
    // Events are passed on to the base filter and never consumed here.
    return QDialog::eventFilter(watched, event);
  }
  // Settled once events are done: a page also hides while its project window is being destroyed.
  if (t == QEvent::Show || t == QEvent::Hide || t == QEvent::ParentChange)
    QTimer::singleShot(0, this, [this] { settleSaveShortcut(); });
  return QDialog::eventFilter(watched, event);
}

// The shortcut yields when any Fit, FFT or decorator page under the host window is visible, and is
// taken back when none is.
void coreWindow::settleSaveShortcut() {
  if (!parentWindow) return;
  // Asked afresh each time: with pages of several workspaces in one project, any shown page counts.
  QWidget* window = parentWindow->hostWindow();
  bool pageShown = false;
  for (QWidget* p : window->findChildren<fitWindow*>()) pageShown = pageShown || p->isVisible();
  for (QWidget* p : window->findChildren<fftWindow*>()) pageShown = pageShown || p->isVisible();
  for (QWidget* p : window->findChildren<plotDecorator*>()) pageShown = pageShown || p->isVisible();
  parentWindow->setSaveShortcutYields(pageShown);
}

// ---- list widgets ----

void coreWindow::makeListFamily() {
  // The list family is owned through its Qt parent, this. Its callback clears the formulas area's
  // background. lists() dereferences it without a check.
  lists_ = new listFamily(*this, [this] { formulas().clearBackground(); }, this);
}

listFamily& coreWindow::lists() const { return *lists_; }

// ---- data mode switch ----

void coreWindow::modechanged() {
  // Only XY and XYZ go on; any other mode returns before anything changes.
  const DataMode mode = importLayout().mode;
  const bool xyMode = mode == DataMode::XY;
  if (!xyMode && mode != DataMode::XYZ) return;

  // Both figure option windows are replaced with fresh ones, and the second argument is true in
  // XYZ.
  figures().optsDynW = std::make_unique<optsWindow>(QStringLiteral("Left Figure"), !xyMode);
  figures().optsSpecW = std::make_unique<optsWindow>(QStringLiteral("Right Figure"), !xyMode);

  // In XY the left and right figures get X/Y labels and the top labels are cleared. In XYZ the
  // left gets X/Z, the right Y/Z and the top X/Y/Z.
  drawn().xleftlb = QStringLiteral("X");
  drawn().yleftlb = xyMode ? QStringLiteral("Y") : QStringLiteral("Z");
  drawn().xrightlb = xyMode ? QStringLiteral("X") : QStringLiteral("Y");
  drawn().yrightlb = xyMode ? QStringLiteral("Y") : QStringLiteral("Z");
  drawn().xtoplb = xyMode ? QString() : QStringLiteral("X");
  drawn().ytoplb = xyMode ? QString() : QStringLiteral("Y");
  drawn().ztoplb = xyMode ? QString() : QStringLiteral("Z");
  resetMapFigure();

  // These widgets are used without null checks, so all of them must be bound, through bindForm or
  // the plot controls, before any mode switch.
  for (QWidget* w : std::initializer_list<QWidget*>{ylb, yValue, yAddBtn, xlb, xValue, xAddBtn, ynormlb, ynormValue,
                                                    ybgValue, ybgaddButton, ynormcb, ybglb})
    w->setVisible(!xyMode);
  yavecb->setEnabled(!xyMode);
  if (figures().sliderx) figures().sliderx->setEnabled(!xyMode);
  if (figures().slidery) figures().slidery->setEnabled(!xyMode);
  // The graph selector is enabled only in XY, the opposite of the slice sliders above it.
  graphsel->setEnabled(xyMode);

  if (xyMode) {
    // A mode that XY does not offer cannot stay the plot mode.
    if (multXY->isChecked() || matchD->isChecked()) singleMode->setChecked(true);
    multXY->setEnabled(false);
    multXY->setVisible(false);
    matchD->setVisible(false);
    multD->setText(QStringLiteral("Multiple"));
    fycb->setText(QStringLiteral("f(x)"));
  } else {
    multXY->setEnabled(true);
    multXY->setVisible(true);
    matchD->setVisible(true);
    multD->setText(QStringLiteral("Multiple at single x and y"));
    matchD->setText(QStringLiteral("Matched with x and y"));
    fycb->setText(QStringLiteral("f(y)"));
    fycb->setEnabled(true);
    fyaddButton->setEnabled(true);
    fyremButton->setEnabled(true);
  }
  // The y, x and range add and remove buttons, the x average box and yrCb are usable only in XYZ.
  for (QWidget* w : std::initializer_list<QWidget*>{yaddButton, yremButton, xaddButton, xremButton, xavecb, yrCb,
                                                    yraddButton, yrremButton})
    w->setEnabled(!xyMode);

  // Each switch resets the formula fields to that mode's default texts, so anything typed there
  // before is overwritten.
  flrzValue->setText(xyMode ? QStringLiteral("1*y") : QStringLiteral("1*z"));
  fxyValue->setText(xyMode ? QStringLiteral("1240/x") : QStringLiteral("x-0.1"));
  flzcb->setText(xyMode ? QStringLiteral("f(y)") : QStringLiteral("f(z)"));
  frzcb->setText(xyMode ? QStringLiteral("f(y)") : QStringLiteral("f(z)"));
  fxyAction->setText(xyMode ? QStringLiteral("f(x)") : QStringLiteral("f(x) and f(y)"));
  fzAction->setText(xyMode ? QStringLiteral("f(y)") : QStringLiteral("f(z)"));
  ySliceAction->setVisible(!xyMode);
  xSliceAction->setVisible(!xyMode);

  // Through the View entries, so the project window follows the figures.
  figure2D->setChecked(!xyMode);
  // The 2D frame follows the mode, while both side figures are always turned back on.
  frame2D->setVisible(!xyMode);
  figureDyn->setChecked(true);
  frameDyn->show();
  figureSpec->setChecked(true);
  frameSpec->show();

  // With refinement on, the figures are redrawn through wiring. Otherwise the labels are written
  // again, and this time the top labels become X, Y and Z in both modes.
  if (refinecb->isChecked()) {
    wiring.run("refineBtn", [this] { refineBtn(2); });
  } else {
    drawn().xleftlb = QStringLiteral("X");
    drawn().yleftlb = xyMode ? QStringLiteral("Y") : QStringLiteral("Z");
    drawn().xrightlb = xyMode ? QStringLiteral("X") : QStringLiteral("Y");
    drawn().yrightlb = xyMode ? QStringLiteral("Y") : QStringLiteral("Z");
    drawn().xtoplb = QStringLiteral("X");
    drawn().ytoplb = QStringLiteral("Y");
    drawn().ztoplb = QStringLiteral("Z");
  }
}

}  // namespace kv
