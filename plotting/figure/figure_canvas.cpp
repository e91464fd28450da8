/*
 * Hosts a Figure with one axes inside a widget and watches the plotting widget's events. It defers
 * that widget's first render while the window is hidden, and holds its resizes while draws are
 * held. Mouse events become FigureMouseEvent signals, and presses on draggable legends or texts
 * start a drag whose later moves update them directly.
 */
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <cmath>

#include "plotting/figure/figure.h"
#include "plotting/figure/figure_private.h"

namespace kv {

// At most one of text and legend is set during a drag. last holds the previous mouse position, so
// each move applies only its delta.
struct PlotCanvas::Drag {
  Text* text = nullptr;
  Legend* legend = nullptr;
  QPointF last;
};

PlotCanvas::PlotCanvas(QWidget* parent, QApplication* application, double width, double height, double dpi, double left,
                       double bottom, double right, double top, bool dec)
    : QWidget(parent), app(application), isDec(dec), drag_(std::make_unique<Drag>()) {
  figure = new Figure(this, width, height, dpi);
  // The position arguments are figure fractions, so width is right minus left.
  axes = figure->addAxes(QRectF(left, bottom, right - left, top - bottom));
  // The pixel size is inches times dpi: 5 in at 100 dpi gives 500 px.
  const QSize s(int(std::lround(width * figure->dpi())), int(std::lround(height * figure->dpi())));
  resize(s);
  figure->plotWidget()->setGeometry(QRect(QPoint(0, 0), s));
  figure->d->plot->setViewport(QRect(QPoint(0, 0), s));
  figure->plotWidget()->installEventFilter(this);
  figure->plotWidget()->setMouseTracking(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// The canvas owns the Figure it created.
PlotCanvas::~PlotCanvas() { delete figure; }

QSize PlotCanvas::sizeHint() const {
  return QSize(int(std::lround(figure->d->wIn * figure->dpi())), int(std::lround(figure->d->hIn * figure->dpi())));
}

void PlotCanvas::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  figure->d->plot->setViewport(rect());
  // A layout made at another size would cut labels off or leave gaps. It comes before the
  // plotting widget's resize, whose redraw then shows it.
  figure->d->fitAxes();
  figure->plotWidget()->setGeometry(rect());
}

FigureMouseEvent PlotCanvas::makeEvent(QPointF pos, Qt::MouseButton b) const {
  FigureMouseEvent e;
  e.pos = pos;
  e.button = b;
  const auto all = figure->allAxes();
  // Axes are searched last to first, so where boxes overlap the last added wins. Outside every
  // box, inaxes and the data fields keep their defaults.
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    if ((*it)->pixelRect().contains(pos)) {
      e.inaxes = *it;
      const QPointF dd = (*it)->pixelToData(pos);
      e.xdata = dd.x();
      e.ydata = dd.y();
      break;
    }
  }
  return e;
}

bool PlotCanvas::eventFilter(QObject* watched, QEvent* event) {
  if (watched != figure->plotWidget()) return QWidget::eventFilter(watched, event);
  const auto type = event->type();
  // A new plotting widget queues a render of itself; in a page or tool built hidden that costs a
  // set of full-size buffers per canvas for nothing, so it waits until the canvas is shown.
  if (type == QEvent::MetaCall && window() != this && !window()->isVisible()) {
    figure->d->renderPending = true;
    return true;
  }
  // Held, the plotting widget's resize waits for the release's one redraw.
  if (type == QEvent::Resize && figure->d->holds > 0) {
    figure->d->heldDraw = true;
    return true;
  }
  if (type == QEvent::Show && (figure->d->heldDraw || figure->d->heldTight)) {
    // That redraw stands for the first render too.
    figure->d->renderPending = false;
    // With the plotting widget as context, the call runs after the show completes and is dropped
    // if that widget is destroyed first.
    QTimer::singleShot(0, figure->plotWidget(), [f = figure] { f->d->flushHeld(); });
    return false;
  }
  if (type == QEvent::Show && figure->d->renderPending) {
    figure->d->renderPending = false;
    QTimer::singleShot(0, figure->plotWidget(), [f = figure] { f->draw(); });
    return false;
  }
  // Any other event passes through to the plotting widget.
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease) return false;
  auto* me = static_cast<QMouseEvent*>(event);
  const QPointF pos = me->position();
  // The signal goes out before any drag starts. Within each axes, legends are tried before texts.
  // A consumed press does not reach the plotting widget.
  if (type == QEvent::MouseButtonPress) {
    emit buttonPressed(makeEvent(pos, me->button()));
    if (me->button() == Qt::LeftButton) {
      for (Axes* ax : figure->allAxes()) {
        if (Legend* lg = ax->currentLegend(); lg && lg->props().draggable && lg->boundingRect().contains(pos)) {
          drag_->legend = lg;
          drag_->last = pos;
          return true;
        }
        for (Text* t : ax->texts()) {
          if (t->props().draggable && t->isVisible() && t->boundingRect().contains(pos)) {
            drag_->text = t;
            drag_->last = pos;
            return true;
          }
        }
      }
    }
    return false;
  }
  if (type == QEvent::MouseMove) {
    if (drag_->legend || drag_->text) {
      const QPointF delta = pos - drag_->last;
      drag_->last = pos;
      if (drag_->legend) {
        Axes* ax = drag_->legend->axes();
        const QRectF r = ax->pixelRect();
        const QPointF a = drag_->legend->anchor();
        // Legend anchors are fractions of the box. Dragging 20 px right in a 400 px box adds 0.05.
        // The y term is subtracted because pixels grow downward.
        drag_->legend->setAnchor(QPointF(a.x() + delta.x() / r.width(), a.y() - delta.y() / r.height()));
      } else {
        Text* t = drag_->text;
        AxesPrivate* ad = FigureAccess::axes(t->axes());
        const QPointF anchor = ad->textAnchorPixel(t) + delta;
        // The text's anchor moves in pixels and is converted back into whatever coordinates the
        // text uses.
        t->setPosition(ad->pixelToCoords(t->coords(), anchor));
      }
      figure->draw();
      return true;
    }
    emit mouseMoved(makeEvent(pos, Qt::NoButton));
    return false;
  }
  // A release always ends any drag and emits buttonReleased. It is consumed only if a drag was
  // running.
  const bool dragging = drag_->legend || drag_->text;
  drag_->legend = nullptr;
  drag_->text = nullptr;
  emit buttonReleased(makeEvent(pos, me->button()));
  return dragging;
}

void copyFileUrlToClipboard(const QString& path) {
  // The clipboard takes ownership of the mime data. The path is made absolute before it becomes a
  // file URL.
  auto* mime = new QMimeData;
  mime->setUrls({QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath())});
  QGuiApplication::clipboard()->setMimeData(mime);
}

}  // namespace kv
