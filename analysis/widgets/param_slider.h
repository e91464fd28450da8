#pragma once
// The slider of one fit parameter: its maximum, a vertical slider with the value beside it, and
// its minimum. The limits follow typed values and close in around values typed near zero.
#include <QFrame>
#include <QString>

#include "common/widgets/guarded_connect.h"

class QApplication;
class QLabel;
class QLineEdit;
class QSlider;

namespace kv {

class sliderObj : public QFrame {
  Q_OBJECT
 public:
  // pageWiring: where the failures below are told (the page's status bar); without one only the log.
  // The slider's own connections are recorded in a registry of its own, wiring.
  sliderObj(int number, QApplication* app, QWidget* parent = nullptr, const connectionRegistry& pageWiring = {});

  QLabel* label = nullptr;
  QLineEdit* slmax = nullptr;
  QLineEdit* slval = nullptr;
  QLineEdit* slmin = nullptr;
  QSlider* pslider = nullptr;
  double slacno = 0.0005;
  int slacc = 1;
  connectionRegistry wiring;

  // Each stops at a failure, which goes to the log and a red note; the fields then stay as typed.
  void pslidervaluechanged(int position);
  void maxlimchanged(bool setValue = true, bool setMin = true, bool setMax = true);
  void minlimchanged(bool setValue = true, bool setMin = true, bool setMax = true);
  // A typed value. Confirming the text the slider itself last wrote (a second Return, leaving the
  // field, a save) changes nothing: its four digits stand for the slider's position, which reading
  // them back and truncating would move one step toward zero on every confirm.
  void slidernumchanged();
  // After a tab state record has written the three fields: the limits rescale the slider as
  // minlimchanged does, but the slider goes to the step nearest the value and the value field keeps
  // the text it was given, which then counts as the slider's own. The value is the fit's start
  // value: reading a record and writing it again must store it unchanged, where truncating to a
  // step would lose one on every reading.
  void fieldsRestored();

  // x with p significant digits: 25 -> "25.00", 123456 -> "1.235e+5", 0.005 -> "5.000e-3".
  static QString num2str(double x, int p = 4);

 private:
  // Steps per unit from the limit fields; throws kv::Error when a field is not a number or the
  // limits are equal.
  int stepsPerUnit() const;
  double fieldValue(const QLineEdit* field) const;
  // What a change of a limit sets again, and in which order the two limits go.
  struct limitSteps {
    bool setValue = true, setMin = true, setMax = true;
    bool minFirst = false;
    bool nearest = false;  // the value goes to its nearest step, not the one toward zero
  };
  void limitChange(const limitSteps& how);
  void slidernumchangedUnguarded();
  // Writes the value field for the slider; shown is what it wrote last.
  void showValue(const QString& text);
  QString shown;
};

}  // namespace kv
