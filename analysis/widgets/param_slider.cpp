#include "analysis/widgets/param_slider.h"

#include <cmath>
#include <limits>

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScreen>
#include <QSlider>

#include "common/errors.h"
#include "common/number_text.h"

namespace kv {

namespace {

// A whole-number position of v; a position the slider cannot hold is a failure.
int wholePosition(double whole, double v) {
  if (!std::isfinite(whole) || whole < double(std::numeric_limits<int>::min()) ||
      whole > double(std::numeric_limits<int>::max()))
    throw Error(QStringLiteral("The slider cannot hold the position %1").arg(qpyRepr(v)));
  return int(whole);
}

// Slider positions are whole numbers truncated toward zero.
int steps(double v) { return wholePosition(std::trunc(v), v); }
int nearestSteps(double v) { return wholePosition(std::round(v), v); }

QLineEdit* centredField(const char* name, const QString& text, QWidget* parent) {
  auto* f = new QLineEdit(text, parent);
  f->setObjectName(QString::fromLatin1(name));
  f->setAlignment(Qt::AlignCenter);
  return f;
}

}  // namespace

sliderObj::sliderObj(int number, QApplication* app, QWidget* parent, const connectionRegistry& pageWiring)
    : QFrame(parent), wiring(pageWiring.sharingFailures()) {
  setObjectName(QStringLiteral("slider") + QString::number(number));
  setFrameShape(QFrame::NoFrame);
  QScreen* screen = app ? app->primaryScreen() : QGuiApplication::primaryScreen();
  const int screenWidth = screen ? screen->geometry().width() : 1920;
  setMinimumSize(int(screenWidth * 0.03), 150);
  setMaximumSize(int(screenWidth * 0.045), 5000);
  setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Ignored);

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  label = new QLabel(QStringLiteral("p<sub>") + QString::number(number), this);
  label->setTextFormat(Qt::RichText);
  label->setAlignment(Qt::AlignCenter);
  // Created in the order maximum, value, minimum: the tab state record walks them in child order.
  slmax = centredField("slmax", QStringLiteral("50"), this);
  slval = centredField("slval", QStringLiteral("25"), this);
  slmin = centredField("slmin", QStringLiteral("0"), this);
  pslider = new QSlider(Qt::Vertical, this);
  pslider->setObjectName(QStringLiteral("pslider"));
  pslider->setTickPosition(QSlider::NoTicks);
  pslider->setSingleStep(1);
  grid->addWidget(label, 0, 0, 1, 2);
  grid->addWidget(slmax, 1, 0, 1, 2);
  grid->addWidget(pslider, 2, 0);
  grid->addWidget(slval, 2, 1);
  grid->addWidget(slmin, 3, 0, 1, 2);

  slacc = stepsPerUnit();
  pslider->setRange(steps(fieldValue(slmin) * slacc), steps(fieldValue(slmax) * slacc));

  KV_CONNECT(wiring, pslider, &QSlider::valueChanged, this, &sliderObj::pslidervaluechanged);
  // Each limit's rule with its defaults: set the value, the minimum and the maximum.
  KV_CONNECT(wiring, slmax, &QLineEdit::editingFinished, this, &sliderObj::maxlimchanged, true, true, true);
  KV_CONNECT(wiring, slmin, &QLineEdit::editingFinished, this, &sliderObj::minlimchanged, true, true, true);
  KV_CONNECT(wiring, slval, &QLineEdit::editingFinished, this, &sliderObj::slidernumchanged);

  pslider->setValue(steps(fieldValue(slval) * slacc));
}

double sliderObj::fieldValue(const QLineEdit* field) const {
  const std::optional<double> v = pyFloat(field->text());
  if (!v) throw Error(QStringLiteral("could not convert string to float: '%1'").arg(field->text()));
  return *v;
}

int sliderObj::stepsPerUnit() const {
  const double span = (fieldValue(slmax) - fieldValue(slmin)) * slacno;
  if (span == 0) throw Error("float division by zero: the slider's maximum equals its minimum");
  return std::max(1, steps(1 / span));
}

void sliderObj::showValue(const QString& text) {
  shown = text;
  slval->setText(text);
}

void sliderObj::pslidervaluechanged(int position) { showValue(num2str(position / double(slacc))); }

void sliderObj::limitChange(const limitSteps& how) {
  const double v = fieldValue(slval);
  slacc = stepsPerUnit();
  const auto applyMax = [&] {
    if (how.setMax) pslider->setMaximum(steps(fieldValue(slmax) * slacc));
  };
  const auto applyMin = [&] {
    if (how.setMin) pslider->setMinimum(steps(fieldValue(slmin) * slacc));
  };
  if (how.minFirst) {
    applyMin();
    applyMax();
  } else {
    applyMax();
    applyMin();
  }
  if (how.setValue) pslider->setValue(how.nearest ? nearestSteps(v * slacc) : steps(v * slacc));
  showValue(num2str(pslider->value() / double(slacc)));
}

void sliderObj::maxlimchanged(bool setValue, bool setMin, bool setMax) {
  wiring.run("maxlimchanged", [&] {
    limitChange({.setValue = setValue, .setMin = setMin, .setMax = setMax, .minFirst = false});
  });
}

void sliderObj::minlimchanged(bool setValue, bool setMin, bool setMax) {
  wiring.run("minlimchanged", [&] {
    limitChange({.setValue = setValue, .setMin = setMin, .setMax = setMax, .minFirst = true});
  });
}

void sliderObj::fieldsRestored() {
  wiring.run("fieldsRestored", [this] {
    const QString stored = slval->text();
    // Also when the rescale fails part-way: the fields stay as they were given.
    const auto keep = qScopeGuard([&] { slval->setText(stored); });
    limitChange({.minFirst = true, .nearest = true});
    // The slider stands at the stored value's step: confirming the text keeps it there.
    shown = stored;
  });
}

void sliderObj::slidernumchanged() {
  wiring.run("slidernumchanged", [this] {
    if (slval->text() == shown) return;
    slidernumchangedUnguarded();
    // A placement on the step the slider already stood at moves nothing, so the typed text would stay.
    showValue(num2str(pslider->value() / double(slacc)));
  });
}

void sliderObj::slidernumchangedUnguarded() {
  // The value field is read anew at each test; a case keeps the value of its own test even
  // after a limit change has rewritten the field.
  constexpr double threshold = 70;
  const auto raiseMax = [this](double v) {
    pslider->setMaximum(steps((v + std::abs(v) / 2) * slacc));
    pslider->setMinimum(steps(fieldValue(slmin) * slacc));
    slmax->setText(num2str(pslider->maximum() / double(slacc)));
    limitChange({.setValue = false});
  };
  const auto lowerMin = [this](double v) {
    pslider->setMaximum(steps(fieldValue(slmax) * slacc));
    pslider->setMinimum(steps((v - std::abs(v) / 2) * slacc));
    slmin->setText(num2str(pslider->minimum() / double(slacc)));
    limitChange({.setValue = false, .minFirst = true});
    slacc = stepsPerUnit();
    pslider->setValue(steps(v * slacc));
  };

  const double v = fieldValue(slval);
  // The limits may grow to one and a half times the value: that many steps must fit the slider.
  if (std::isnan(v) || !(std::abs(v) * 1.5 * slacc < double(std::numeric_limits<int>::max())))
    throw Error(QStringLiteral("The value %1 of p[%2] is %3 for its slider")
                    .arg(slval->text().trimmed(), objectName().mid(6),
                         std::isnan(v) ? QStringLiteral("no number") : QStringLiteral("too large")));
  if (std::abs(v) >= threshold / slacc) {
    const int q = steps(v * slacc);
    if (q > pslider->maximum()) {
      raiseMax(v);
      slacc = stepsPerUnit();
      pslider->setValue(steps(v * slacc));
    } else if (q >= pslider->minimum()) {
      slacc = stepsPerUnit();
      pslider->setValue(steps(v * slacc));
    } else {
      lowerMin(v);
    }
    return;
  }

  // Near zero the range closes in around the value, so that small values can be set finely.
  if (const double v1 = fieldValue(slval); steps(v1 * slacc) > pslider->maximum()) {
    slacc = stepsPerUnit();
    const int position = steps(v1 * slacc);
    raiseMax(v1);
    pslider->setValue(position);
  }
  const double v2 = fieldValue(slval);
  const int q2 = steps(v2 * slacc);
  if (q2 >= pslider->minimum() && q2 <= pslider->maximum()) {
    const int closeIn = 2 * int(threshold);
    if (v2 >= 0) {
      pslider->setMaximum(closeIn);
      pslider->setMinimum(steps(fieldValue(slmin) * slacc));
      slmax->setText(num2str(closeIn / double(slacc)));
      limitChange({.setValue = false});
    } else {
      pslider->setMaximum(steps(fieldValue(slmax) * slacc));
      pslider->setMinimum(-closeIn);
      slmin->setText(num2str(-closeIn / double(slacc)));
      limitChange({.setValue = false, .minFirst = true});
    }
    pslider->setValue(steps(v2 * slacc));
  } else if (q2 < pslider->minimum()) {
    lowerMin(v2);
  }
}

QString sliderObj::num2str(double x, int p) {
  if (!std::isfinite(x)) throw Error(QStringLiteral("Cannot format %1").arg(qpyRepr(x)));
  return QString::fromStdString(significantText(x, p));
}

}  // namespace kv
