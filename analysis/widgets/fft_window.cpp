/*
 * Builds the FFT page as a parentless dialog from FFT.ui. It looks up each named widget of the
 * form, adds copy, residual and options buttons to row 0 of the three grid layouts, and then adds
 * the three canvases with their toolbars. ownTabStops keeps every background box reachable by Tab
 * even though the boxes share a button group. The screen rectangle read here sizes both the
 * equation canvas and the splitter.
 */
#include "analysis/widgets/fft_window.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QSplitter>

#include "analysis/widgets/equation_figure.h"
#include "common/widgets/ui_loader.h"
#include "common/widgets/tab_page.h"
#include "common/widgets/typed_child.h"
#include "plotting/figure/figure.h"
#include "plotting/widgets/navigation_toolbar_new.h"

namespace kv {

namespace {

// The maximum size caps the button at w pixels wide and 32 high.
QPushButton* smallButton(QWidget* parent, const char* name, const QString& text, const QString& tip, int w) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setToolTip(tip);
  b->setMaximumSize(w, 32);
  return b;
}

// A button group leaves one Tab stop to its members, the one focused last, as radio buttons share
// one; the background boxes are set each on its own, so each keeps its stop. The group takes the
// others' stops when a member gets the focus; they come back before a key can move it on and when
// the focus leaves.
class ownTabStops : public QObject {
 public:
  // Parented to the group, so it is deleted with it. Only the buttons that are in the group at
  // this point are watched.
  explicit ownTabStops(QButtonGroup* group) : QObject(group), group_(group) {
    for (QAbstractButton* b : group->buttons()) b->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    // On a key press or focus loss, Tab focus is added back to every member's policy. Returning
    // false lets the event go on as usual.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::FocusOut)
      for (QAbstractButton* b : group_->buttons()) b->setFocusPolicy(Qt::FocusPolicy(b->focusPolicy() | Qt::TabFocus));
    return false;
  }

 private:
  QButtonGroup* group_;
};

}  // namespace

fftWindow::fftWindow(QApplication* a) : QDialog(nullptr), app(a) {
  loadForm(QStringLiteral("FFT.ui"), this);
  setWindowTitle(QStringLiteral("Get FFT of y-axis"));

  layoutMain = child<QGridLayout>(this, "layoutMain");
  layoutFFT = child<QGridLayout>(this, "layoutFFT");
  layoutFun = child<QGridLayout>(this, "layoutFun");
  frameFun = child<QFrame>(this, "frameFun");
  mainSplitter = child<QSplitter>(this, "mainSplitter");
  fftSubmitBtn = child<QPushButton>(this, "fftSubmitBtn");
  ydatabox = child<QComboBox>(this, "ydatabox");
  xdatabox = child<QComboBox>(this, "xdatabox");
  tRangecb = child<QCheckBox>(this, "tRangecb");
  tRange1 = child<QLineEdit>(this, "tRange1");
  tRange2 = child<QLineEdit>(this, "tRange2");
  zeroPadValue = child<QAbstractSpinBox>(this, "zeroPadValue");
  zeroPadShow = child<QLineEdit>(this, "zeroPadShow");
  windowMode = child<QComboBox>(this, "windowMode");
  smWindow = child<QSpinBox>(this, "smWindow");
  dcSmoothRemcb = child<QCheckBox>(this, "dcSmoothRemcb");
  dcFunRemcb = child<QCheckBox>(this, "dcFunRemcb");
  buttonGroup = child<QButtonGroup>(this, "buttonGroup");
  // The filter is owned by the group, so nothing here keeps or deletes it.
  new ownTabStops(buttonGroup);
  tryFun = child<QCheckBox>(this, "tryFun");
  fitFun = child<QCheckBox>(this, "fitFun");
  corrcb = child<QCheckBox>(this, "corrcb");
  showLegends = child<QCheckBox>(this, "showLegends");
  showDatacb = child<QCheckBox>(this, "showDatacb");
  showDCcb = child<QCheckBox>(this, "showDCcb");
  showRescb = child<QCheckBox>(this, "showRescb");
  showDataFFTcb = child<QCheckBox>(this, "showDataFFTcb");
  showDCFFTcb = child<QCheckBox>(this, "showDCFFTcb");
  showResFFTcb = child<QCheckBox>(this, "showResFFTcb");
  freqLabel = child<QLineEdit>(this, "freqLabel");
  fRangecb = child<QCheckBox>(this, "fRangecb");
  fRange1 = child<QLineEdit>(this, "fRange1");
  fRange2 = child<QLineEdit>(this, "fRange2");

  // The equation frame stays hidden until showHideFunFFT finds the formula background checked.
  frameFun->hide();
  // Without an application, the rectangle is empty. The equation canvas and the splitter's third
  // pane then get a height of 0.
  currWindowSize = app ? app->primaryScreen()->geometry() : QRect();

  addDefaultShortcuts(this, loadDefShortcut, saveDefShortcut);

  const QString copyTip = QStringLiteral("Press to Copy to Clipboard");
  const QString residTip = QStringLiteral("Press to show residuals of the fit");
  const QString optTip = QStringLiteral("Press for more Options");
  cpfftbtn = smallButton(this, "cpfftbtn", QStringLiteral("C"), copyTip, 32);
  reportShow = smallButton(this, "reportShow", QStringLiteral("R"), residTip, 32);
  optright = smallButton(this, "optright", QStringLiteral("..."), optTip, 40);
  // Row 0 holds the toolbar in column 0 and these buttons in columns 1 to 3. Row 1 holds the
  // canvas across all four columns.
  layoutFFT->addWidget(cpfftbtn, 0, 1);
  layoutFFT->addWidget(reportShow, 0, 2);
  layoutFFT->addWidget(optright, 0, 3);
  cpmainbtn = smallButton(this, "cpmainbtn", QStringLiteral("C"), copyTip, 32);
  reportShowm = smallButton(this, "reportShowm", QStringLiteral("R"), residTip, 32);
  optleft = smallButton(this, "optleft", QStringLiteral("..."), optTip, 40);
  layoutMain->addWidget(cpmainbtn, 0, 1);
  layoutMain->addWidget(reportShowm, 0, 2);
  layoutMain->addWidget(optleft, 0, 3);
  cpeqbtn = smallButton(this, "cpeqbtn", QStringLiteral("C"), copyTip, 32);
  layoutFun->addWidget(cpeqbtn, 0, 1);

  addFigures();

  const int h = currWindowSize.height();
  // The first two panes are asked for one pixel each and the third for half the screen height: for
  // example, 540 on a 1080-pixel screen.
  mainSplitter->setSizes({1, 1, static_cast<int>(h / 2.0)});
}

void fftWindow::addFigures() {
  fitfigcanvas = new PlotCanvas(this, app, 7.41, 4.61, 100, 0.075, 0.1);
  fitfigcanvas->setObjectName(QStringLiteral("fitfigcanvas"));
  layoutFFT->addWidget(fitfigcanvas, 1, 0, 1, 4);
  mFFT = fitfigcanvas;
  figFFT = fitfigcanvas->figure;
  axFFT = fitfigcanvas->axes;
  // Each figure starts with the same scientific y ticks that drawResult sets again after clearing.
  axFFT->setScientific(AxisWhich::Y, true, -2, 2);

  mainfigcanvas = new PlotCanvas(this, app, 7.41, 4.61, 100, 0.075, 0.1);
  mainfigcanvas->setObjectName(QStringLiteral("mainfigcanvas"));
  layoutMain->addWidget(mainfigcanvas, 1, 0, 1, 4);
  mMain = mainfigcanvas;
  figMain = mainfigcanvas->figure;
  axMain = mainfigcanvas->axes;
  axMain->setScientific(AxisWhich::Y, true, -2, 2);

  // Owned by this page, not in graph mode and without range write-back: zoom and pan stay in the figure.
  mainTlb = new NavigationToolbar_new(mainfigcanvas, axMain, app, {.isGraph = false, .autoZoomRange = false});
  mainTlb->setObjectName(QStringLiteral("mainTlb"));
  layoutMain->addWidget(mainTlb, 0, 0);
  fftTlb = new NavigationToolbar_new(fitfigcanvas, axFFT, app, {.isGraph = false, .autoZoomRange = false});
  fftTlb->setObjectName(QStringLiteral("fftTlb"));
  layoutFFT->addWidget(fftTlb, 0, 0);

  // The equation canvas takes its fixed height from the screen height read in the constructor.
  eqcanvas = equationCanvas(this, app, currWindowSize.height());
  layoutFun->addWidget(eqcanvas, 1, 0, 1, 2);
  mFun = eqcanvas;
  axFun = eqcanvas->axes;
  axFun->setAxisOn(false);
  axFun->setFrameOn(false);
  // The equation toolbar is made in equation mode, unlike the two figure toolbars.
  eqTlb = new NavigationToolbar_new(eqcanvas, axFun, app,
                                    {.isGraph = false, .isEquation = true, .autoZoomRange = false});
  eqTlb->setObjectName(QStringLiteral("eqTlb"));
  layoutFun->addWidget(eqTlb, 0, 0);
}

}  // namespace kv
