#pragma once
// Sub-windows shown beside what opens them, kept inside the free area of the screen (the part
// without panels) with the window manager's frame.
#include <QPoint>
#include <QSize>

class QScreen;
class QWidget;

namespace kv {

// The top-left corner of a window of the given size moved into the screen's free area: all of
// the window in view where it fits, its top-left corner where it does not.
QPoint insideFreeArea(QPoint wanted, QSize size, const QScreen* screen);

// Shows a window beside an anchor: its top-left corner dx pixels right of the anchor's (left when
// negative; truncated after the sum) at the anchor's height, inside the free area of the anchor's
// screen with the window manager's frame; placed so again when its frame comes and when it takes
// another size while shown. The window is un-minimised, activated and raised.
void showAtAnchor(QWidget* window, const QWidget* anchor, double dx);

// The same beside a button, 5% of referenceWidth to the left of it.
void showBeside(QWidget* window, const QWidget* button, int referenceWidth);

}  // namespace kv
