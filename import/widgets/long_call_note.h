#pragma once
// The wait for a call of the user function file that does not return at once: the window goes on
// processing events, and once the call has run a few seconds a note appears over the active
// window, application-modal, naming the function, whose Stop button ends the call (which then
// fails as stopped). A call that cannot be stopped within a second is given up, and so is one
// whose window is destroyed while it runs.
#include <string>

#include <QFrame>

#include "import/py_funs.h"

class QLabel;
class QPushButton;

namespace kv {

class LongCallNote : public QFrame, public LongCallObserver {
  Q_OBJECT
 public:
  LongCallNote();
  ~LongCallNote() override;

  void wait(RunningCall& call) override;

  QLabel* noteText = nullptr;
  QPushButton* stopButton = nullptr;

 private:
  void showFor(const RunningCall& call);
  bool stop_ = false;
};

// Makes the one note of the program and hands it to the Python host; later calls do nothing.
void installLongCallNote();

}  // namespace kv
