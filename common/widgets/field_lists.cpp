#include "common/widgets/field_lists.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace kv {

namespace {

class closedFieldLists : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Hide && event->type() != QEvent::Show) return false;
    if (!watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (!widget->isWindow()) return false;
    if (event->type() == QEvent::Show) {
      // Hidden once its showing is over: a window hidden while it is being shown stays mapped.
      if (fieldGone(widget)) QMetaObject::invokeMethod(widget, &QWidget::hide, Qt::QueuedConnection);
    } else if (widget->windowType() != Qt::Popup) {
      for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && fieldGone(top)) top->hide();
    }
    return false;
  }

 private:
  // A completer's list: a pop-up list whose focus goes to the field it completes.
  static bool fieldGone(const QWidget* window) {
    if (window->windowType() != Qt::Popup || !qobject_cast<const QAbstractItemView*>(window)) return false;
    const QWidget* field = window->focusProxy();
    // Its own flag stays set while the hiding window's Hide event is handled.
    return field && !(field->isVisible() && field->window()->isVisible());
  }
};

}  // namespace

void installFieldListClosing() {
  // One for each application object: it goes with it.
  static QPointer<QObject> closer;
  if (closer) return;
  QCoreApplication* app = QCoreApplication::instance();
  closer = new closedFieldLists(app);
  app->installEventFilter(closer);
}

}  // namespace kv
