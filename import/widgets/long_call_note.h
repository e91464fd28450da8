#pragma once
// The note that offers to stop a user function that runs long: once a call of the user
// function file has run a few seconds it appears over the active window, application-modal,
// naming the function, and its Stop button ends the call (which then fails as stopped).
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

  bool stillRunning(const std::string& function, double seconds) override;
  void ended() override;

  QLabel* noteText = nullptr;
  QPushButton* stopButton = nullptr;

 private:
  bool stop_ = false;
};

// Makes the one note of the program and hands it to the Python host; later calls do nothing.
void installLongCallNote();

}  // namespace kv
