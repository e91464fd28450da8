// A connection the wrapper refuses while compiling: QWidget::setEnabled is a member of the
// window's own class too, so it would be called on the window, not on the box given first. The
// test that builds this file expects the wrapper's message saying what to write instead.
#include <QCheckBox>
#include <QDialog>

#include "common/widgets/guarded_connect.h"

void connectRefused(const kv::connectionRegistry& wiring, QDialog* window, QCheckBox* box, QCheckBox* other) {
  KV_CONNECT(wiring, box, &QCheckBox::toggled, window, &QWidget::setEnabled, other, kv::signalValue);
}
