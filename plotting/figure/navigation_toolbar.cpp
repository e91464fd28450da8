/*
 * Builds a toolbar whose actions switch the plot widget between pan and zoom interaction, step
 * through a history of axis limits, save the figure and, optionally, show the pointer's data
 * coordinates. A view is the x and y limits of each axes; views_ holds the recorded views and
 * viewIndex_ marks the one shown, so recording after a step back drops the views ahead of it. The
 * canvas's mouse signals drive recording: the first press in a mode records the starting view
 * (which becomes home), and each release records the view the widget produced. The coordinate
 * label is rewritten on every pointer move and again after each replot.
 */
#include "plotting/figure/navigation_toolbar.h"

#include <QFileDialog>
#include <QHash>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QStyle>
#include <QTimer>

#include "plotting/figure/figure_private.h"

namespace kv {

// The default set in toolbar order; the constructor adds one action per entry in the order of
// whatever list it is given.
QList<NavigationToolbar::Button> NavigationToolbar::standardButtons() {
  return {Button::Home, Button::Back, Button::Forward, Button::Pan, Button::Zoom, Button::Save};
}

namespace {

// The style reads its icons from image files at every call; every toolbar shows the same ones.
QIcon standardIcon(QStyle* st, QStyle::StandardPixmap which) {
  // Shared by every toolbar for the life of the process, keyed by style name and pixmap, so a
  // different style gets its own entries.
  static QHash<QPair<QString, int>, QIcon> icons;
  const QPair<QString, int> key(st->name(), int(which));
  auto it = icons.find(key);
  if (it == icons.end()) it = icons.insert(key, st->standardIcon(which));
  return *it;
}

}  // namespace

NavigationToolbar::NavigationToolbar(PlotCanvas* canvas, QWidget* parent, const QList<Button>& buttons, bool coordinates)
    : QToolBar(parent), canvas_(canvas) {
  QStyle* st = style();
  // Each listed button adds one action and one entry in actions_; if a button is listed twice,
  // action() finds only the first.
  for (Button b : buttons) {
    QAction* a = nullptr;
    switch (b) {
      case Button::Home:
        a = addAction(standardIcon(st, QStyle::SP_DirHomeIcon), tr("Home"), this, &NavigationToolbar::home);
        a->setToolTip(tr("Reset original view"));
        break;
      case Button::Back:
        a = addAction(standardIcon(st, QStyle::SP_ArrowBack), tr("Back"), this, &NavigationToolbar::back);
        a->setToolTip(tr("Back to previous view"));
        break;
      case Button::Forward:
        a = addAction(standardIcon(st, QStyle::SP_ArrowForward), tr("Forward"), this, &NavigationToolbar::forward);
        a->setToolTip(tr("Forward to next view"));
        break;
      case Button::Pan:
        // The call goes through the virtual pan(), so a subclass override runs on a click; setMode
        // then sets the checked state to match mode_.
        a = addAction(standardIcon(st, QStyle::SP_TitleBarShadeButton), tr("Pan"), this, [this] { pan(); });
        a->setCheckable(true);
        a->setToolTip(tr("Left button pans"));
        break;
      case Button::Zoom:
        a = addAction(standardIcon(st, QStyle::SP_FileDialogContentsView), tr("Zoom"), this, [this] { zoom(); });
        a->setCheckable(true);
        a->setToolTip(tr("Zoom to rectangle"));
        break;
      case Button::Save:
        a = addAction(standardIcon(st, QStyle::SP_DialogSaveButton), tr("Save"), this, [this] { saveFigure(); });
        a->setToolTip(tr("Save the figure"));
        break;
    }
    actions_.append({b, a});
  }
  // The expanding spacer pushes the coordinate label to the far end of the toolbar.
  if (coordinates) {
    auto* spacer = new QWidget(this);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    addWidget(spacer);
    coords_ = new QLabel(this);
    coords_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    addWidget(coords_);
  }
  connect(canvas_, &PlotCanvas::buttonPressed, this, &NavigationToolbar::onPress);
  connect(canvas_, &PlotCanvas::buttonReleased, this, &NavigationToolbar::onRelease);
  connect(canvas_, &PlotCanvas::mouseMoved, this, &NavigationToolbar::onMove);
  // refreshCoordinates reads coords_ without checking it, so it is connected only when the label
  // exists.
  if (coords_)
    connect(static_cast<QCustomPlot*>(canvas_->figure->plotWidget()), &QCustomPlot::afterReplot, this,
            &NavigationToolbar::refreshCoordinates);
}

QAction* NavigationToolbar::action(Button b) const {
  for (const auto& [k, a] : actions_) {
    if (k == b) return a;
  }
  return nullptr;
}

QString NavigationToolbar::coordinatesText() const { return coords_ ? coords_->text() : QString(); }

// Every call reapplies the widget settings (dragging only in Pan, the zoom rectangle only in
// Zoom), but modeChanged is emitted only when the mode actually changes.
void NavigationToolbar::setMode(Mode m) {
  const Mode previous = mode_;
  mode_ = m;
  auto* plot = static_cast<QCustomPlot*>(canvas_->figure->plotWidget());
  plot->setInteraction(QCP::iRangeDrag, m == Mode::Pan);
  plot->setSelectionRectMode(m == Mode::Zoom ? QCP::srmZoom : QCP::srmNone);
  // The zoom rectangle moves on a buffer of its own; out of zoom mode one buffer less is composed.
  plot->layer(QStringLiteral("overlay"))->setMode(m == Mode::Zoom ? QCPLayer::lmBuffered : QCPLayer::lmLogical);
  if (QAction* a = action(Button::Pan)) a->setChecked(m == Mode::Pan);
  if (QAction* a = action(Button::Zoom)) a->setChecked(m == Mode::Zoom);
  if (previous != m) emit modeChanged(previous, m);
}

void NavigationToolbar::zoom() { setMode(mode_ == Mode::Zoom ? Mode::None : Mode::Zoom); }
void NavigationToolbar::pan() { setMode(mode_ == Mode::Pan ? Mode::None : Mode::Pan); }

// One entry per axes in allAxes() order, each holding the (low, high) x limits and then the y
// limits.
NavigationToolbar::View NavigationToolbar::currentView() const {
  View v;
  for (Axes* ax : canvas_->figure->allAxes()) v.push_back({ax->xlim(), ax->ylim()});
  return v;
}

// Views are matched to axes by position; if the figure has more or fewer axes than when the view
// was recorded, only the shared leading ones are set. The figure is drawn once after all limits
// are set.
void NavigationToolbar::applyView(const View& v) {
  const auto all = canvas_->figure->allAxes();
  for (size_t i = 0; i < all.size() && i < v.size(); ++i) {
    all[i]->setXLim(v[i].first.first, v[i].first.second);
    all[i]->setYLim(v[i].second.first, v[i].second.second);
  }
  canvas_->draw();
}

// Drops any views ahead of the current one before appending. For example, with [A, B, C] and index
// 0 after two Back steps, recording D gives [A, D] with index 1.
void NavigationToolbar::pushView() {
  if (viewIndex_ + 1 < int(views_.size())) views_.resize(size_t(viewIndex_ + 1));
  views_.push_back(currentView());
  viewIndex_ = int(views_.size()) - 1;
}

// Home shows the first view and records it again as the newest entry, so Back afterwards returns
// to the view before Home. It does nothing until a view has been recorded.
void NavigationToolbar::home() {
  if (views_.empty()) return;
  applyView(views_.front());
  pushView();
}

// Back and Forward only move the index and apply that view; they record nothing.
void NavigationToolbar::back() {
  if (viewIndex_ <= 0) return;
  applyView(views_[size_t(--viewIndex_)]);
}

void NavigationToolbar::forward() {
  if (viewIndex_ + 1 >= int(views_.size())) return;
  applyView(views_[size_t(++viewIndex_)]);
}

// Only a name ending in ".svg" (in any case) is saved as SVG; any other name, including one with
// no extension, is written as PNG. A failed save shows a warning box instead of throwing out of
// the slot.
void NavigationToolbar::saveFigure() {
  const QString path = QFileDialog::getSaveFileName(this, tr("Save the figure"), QString(),
                                                    tr("PNG image (*.png);;SVG drawing (*.svg)"));
  if (path.isEmpty()) return;
  try {
    if (path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) canvas_->figure->saveSvg(path);
    else canvas_->figure->savePng(path);
  } catch (const std::exception& e) {
    QMessageBox::warning(this, tr("Save the figure"), QString::fromUtf8(e.what()));
  }
}

void NavigationToolbar::onPress(const FigureMouseEvent&) {
  // Only the first press in an active mode records, so the view before any navigation becomes
  // home.
  if (mode_ != Mode::None && views_.empty()) pushView();
}

void NavigationToolbar::onRelease(const FigureMouseEvent&) {
  if (mode_ == Mode::None) return;
  // The plotting widget applies the zoom rectangle on release; record the view after it.
  QTimer::singleShot(0, this, [this] { pushView(); });
}

// pointer_ is kept even when the pointer is outside every axes; the label is then cleared.
void NavigationToolbar::onMove(const FigureMouseEvent& e) {
  if (!coords_) return;
  pointer_ = e.pos;
  coords_->setText(e.inaxes ? e.inaxes->formatCoord(e.xdata, e.ydata) : QString());
}

void NavigationToolbar::refreshCoordinates() {
  // A text made from the figure before would tell of axes or values no longer drawn.
  if (coords_->text().isEmpty() || !pointer_) return;
  // A fresh event is built from the stored pixel position, so after a pan or zoom the same spot
  // reads as new data coordinates.
  onMove(canvas_->makeEvent(*pointer_, Qt::NoButton));
}

}  // namespace kv
