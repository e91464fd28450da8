#pragma once
// The wait for the calls of a run of the user's code (a fit, an FFT run, a slider step) that do
// not return at once. The windows go on processing events meanwhile, but from the first such wait
// until the run ends their input is held (InputHold) under a busy cursor, and delivered once the
// run has ended. Once the run has spent the delay (PyHost::longCallDelay) in the user's code, this
// note shows over the active window, naming the call and the run's seconds, and stays until the
// run ends; only it takes input meanwhile. Its Stop ends the run: the call is interrupted, no
// further call is made, and the run fails as stopped. A call that has not returned 800 ms after
// Stop cannot be stopped and is given up (it runs on alone), as is one whose window is destroyed
// while it runs.
#include <string>

#include <QFrame>

#include "common/widgets/input_hold.h"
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
  void runEnded() override;
  // The input held during the waits of a run.
  const InputHold& hold() const { return hold_; }

  QLabel* noteText = nullptr;
  QPushButton* stopButton = nullptr;

 private:
  void showFor(const RunningCall& call);
  InputHold hold_;
};

// Makes the one note of the program and hands it to the Python host (once; again: nothing).
void installLongCallNote();
// The note installed, or null before installLongCallNote.
LongCallNote* longCallNote();

}  // namespace kv
