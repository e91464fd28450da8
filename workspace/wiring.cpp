// The workspace's own connections: its menu bar, its form's panels, list buttons and aspect rule,
// and the Decorate page's source chooser. The areas connect their own widgets (connectPage).
#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSplitter>

#include "analysis/widgets/fft_area.h"
#include "analysis/widgets/fit_area.h"
#include "analysis/widgets/fit_window.h"
#include "decorator/widgets/decorate_area.h"
#include "decorator/widgets/plot_decorator.h"
#include "import/widgets/mult_window.h"
#include "plotting/widgets/map_slices_frame.h"
#include "plotting/widgets/navigation_toolbar_new.h"
#include "plotting/widgets/plot_area.h"
#include "workspace/core_window.h"
#include "workspace/list_family.h"
#include "workspace/wiring.h"
#include "workspace/workspace_host.h"

namespace kv {

// Connects each menu entry to its target through the workspace's registry. Plain actions connect
// on triggered. Show and hide entries connect on toggled and also pass the widgets to act on plus
// senderItself.
void connectMenuBar(coreWindow& ws) {
  const connectionRegistry& wiring = ws.wiring;
  const auto triggered = &QAction::triggered;
  const auto toggled = &QAction::toggled;
  KV_CONNECT(wiring, ws.clearListsAction, triggered, &ws.lists(), &listFamily::clearLists);
  KV_CONNECT(wiring, ws.imageAction, triggered, &ws, &coreWindow::runImageAnalysis);
  KV_CONNECT(wiring, ws.hideShowAllAction, toggled, &ws, &coreWindow::hideShowAll);
  // Each figure entry is paired with its own frame. The frame is cast to QWidget* so that
  // figHiderShower gets a plain widget pointer whatever the frame's declared type.
  for (const auto& [entry, frame] : {std::pair{ws.figure2D, ws.frame2D}, std::pair{ws.figureDyn, ws.frameDyn},
                                     std::pair{ws.figureSpec, ws.frameSpec}})
    KV_CONNECT(wiring, entry, toggled, &ws, &coreWindow::figHiderShower, static_cast<QWidget*>(frame), senderItself);

  // Each of these entries governs one panel. The panel is wrapped in a one-element QList because
  // widgetHiderShower takes a list; the plot-controls entry below passes six widgets.
  const std::pair<QAction*, QWidget*> panels[] = {
      {ws.graphAction, ws.controlsframe},    {ws.plotAction, ws.plotLimits},
      {ws.dataListAction, ws.dataListFrame}, {ws.dataLinkListAction, ws.dataLinkFrame},
      {ws.ySliceAction, ws.ysliceFrame},     {ws.xSliceAction, ws.xsliceFrame},
      {ws.yLimsAction, ws.ylimFrame},        {ws.xLimsAction, ws.xlimFrame},
      {ws.fxyAction, ws.fxyFrame},           {ws.fzAction, ws.fzzFrame}};
  for (const auto& [entry, panel] : panels)
    KV_CONNECT(wiring, entry, toggled, &ws, &coreWindow::widgetHiderShower, QList<QWidget*>{panel}, senderItself);
  // The figures' toolbars and control frames are made after the menu bar.
  KV_CONNECT(wiring, ws.plotControlsAction, toggled, &ws, &coreWindow::widgetHiderShower,
             lazyArg{"mdynTlb,mspecTlb,m2DTlb,controlsFrame2D,controlsFrameSpec,controlsFrameDyn",
                     [&ws] {
                       // This lambda runs only when the entry is toggled. So figures() and its six
                       // widgets are looked up then, not when the menu bar is connected.
                       const mapSlicesFrame& f = ws.figures();
                       return QList<QWidget*>{f.mdynTlb,         f.mspecTlb,          f.m2DTlb,
                                              f.controlsFrame2D, f.controlsFrameSpec, f.controlsFrameDyn};
                     }},
             senderItself);
}

// Connects the form's own widgets first, then has each area connect its page, then installs the
// event filters. It dereferences lists(), fft_, plot_ and fit_ directly, so those must already
// exist when it is called.
void coreWindow::initMainConnections() {
  // The Decorate page's fields are read when the signal comes: the page is built when first shown.
  const auto decorated = [this]() -> plotDecorator* { return decorate_ ? decorate_->builtPage() : nullptr; };
  using aspectRule = void (coreWindow::*)(QSpinBox*, QWidget*, QWidget*, const QString&);
  // fW is looked up each time a signal fires. Until the Decorate page is built, decorated() is
  // null, so splitterMovedAction receives a null spin box.
  const auto fW = lazyArg{"plotDec.fW", [decorated]() -> QSpinBox* { return decorated() ? decorated()->fW : nullptr; }};
  // A drag of the vertical splitter and a change of the aspect choice both run the same rule with
  // the same four arguments. The static_cast selects the overload that takes a spin box, two
  // widgets and a dimension name.
  KV_CONNECT(wiring, mainSplitterVert, &QSplitter::splitterMoved, this,
             static_cast<aspectRule>(&coreWindow::splitterMovedAction), fW, static_cast<QWidget*>(frameDyn),
             static_cast<QWidget*>(frameSpec), QStringLiteral("width"));
  KV_CONNECT(wiring, aspectFigure, &QComboBox::currentTextChanged, this,
             static_cast<aspectRule>(&coreWindow::splitterMovedAction), fW, static_cast<QWidget*>(frameDyn),
             static_cast<QWidget*>(frameSpec), QStringLiteral("width"));
  // A click of the box, not every state change: the menu setting the box must not set the menu again.
  KV_CONNECT(wiring, multdaddcb, &QAbstractButton::clicked, this, &coreWindow::multDataShortcut, senderState);
  // This is the reverse direction: toggling the menu entry checks the box with the toggled value.
  // setChecked does not emit clicked, so the change stops here instead of looping back into
  // multDataShortcut.
  KV_CONNECT(wiring, multD, &QAction::toggled, this, &QCheckBox::setChecked, multdaddcb, signalValue);

  // Each add or remove button of the axis, fit and data lists calls its matching listFamily slot,
  // with no arguments of its own.
  const auto clicked = &QAbstractButton::clicked;
  listFamily* l = &lists();
  KV_CONNECT(wiring, xbgaddButton, clicked, l, &listFamily::xbgaddBtn);
  KV_CONNECT(wiring, yaddButton, clicked, l, &listFamily::yaddBtn);
  KV_CONNECT(wiring, yremButton, clicked, l, &listFamily::yremBtn);
  KV_CONNECT(wiring, xaddButton, clicked, l, &listFamily::xaddBtn);
  KV_CONNECT(wiring, xremButton, clicked, l, &listFamily::xremBtn);
  KV_CONNECT(wiring, yraddButton, clicked, l, &listFamily::yraddBtn);
  KV_CONNECT(wiring, yrremButton, clicked, l, &listFamily::yrremBtn);
  KV_CONNECT(wiring, xraddButton, clicked, l, &listFamily::xraddBtn);
  KV_CONNECT(wiring, xrremButton, clicked, l, &listFamily::xrremBtn);
  KV_CONNECT(wiring, fxaddButton, clicked, l, &listFamily::fxaddBtn);
  KV_CONNECT(wiring, fxremButton, clicked, l, &listFamily::fxremBtn);
  KV_CONNECT(wiring, fyaddButton, clicked, l, &listFamily::fyaddBtn);
  KV_CONNECT(wiring, fyremButton, clicked, l, &listFamily::fyremBtn);
  KV_CONNECT(wiring, flzaddButton, clicked, l, &listFamily::flzaddBtn);
  KV_CONNECT(wiring, flzremButton, clicked, l, &listFamily::flzremBtn);
  KV_CONNECT(wiring, frzaddButton, clicked, l, &listFamily::frzaddBtn);
  KV_CONNECT(wiring, frzremButton, clicked, l, &listFamily::frzremBtn);
  KV_CONNECT(wiring, dataAddButton, clicked, l, &listFamily::dataaddBtn);
  KV_CONNECT(wiring, dataRemButton, clicked, l, &listFamily::dataremBtn);

  // The Decorate page's source chooser.
  KV_CONNECT(
      wiring, multSourceChooserDec->button, clicked, this, &coreWindow::multSourceRemBtn,
      static_cast<QObject*>(multSourceChooserDec.get()),
      lazyArg{"plotDec.filesLoc", [decorated]() -> QObject* { return decorated() ? decorated()->filesLoc : nullptr; }});

  // Each area connects its own page's widgets. This file connects only the form around them.
  connectImportArea();
  fft_->connectPage();
  plot_->connectPage();
  fit_->connectPage();
  // builtDecoratePage() is null until the Decorate page is first shown, and a null page is
  // skipped. The filter gives this workspace the events of every page that exists now.
  for (QWidget* page : {fitPage(), fftPage(), builtDecoratePage()})
    if (page) page->installEventFilter(this);
  // The sub-windows close when the project window does.
  if (parentWindow) parentWindow->hostWindow()->installEventFilter(this);
}

// Connects each editing widget found under the workspace, the fit window and the FFT page so that
// any edit calls addModifiedIcon. The search is recursive, because findChildren also returns
// descendants.
void coreWindow::reportModifiedConnections() {
  // Only what exists now: later widgets and windows without a parent stay untracked.
  for (QWidget* window : {static_cast<QWidget*>(this), static_cast<QWidget*>(fitw), fftPage()}) {
    // fitw or fftPage() may be null when that window or page does not exist.
    if (!window) continue;
    const auto mark = [this] { addModifiedIcon(); };
    for (QLineEdit* w : window->findChildren<QLineEdit*>()) connect(w, &QLineEdit::textChanged, this, mark);
    // A step by the arrow keys or buttons rewrites a spin box's field with its signals held back.
    for (QSpinBox* w : window->findChildren<QSpinBox*>()) connect(w, &QSpinBox::valueChanged, this, mark);
    for (QDoubleSpinBox* w : window->findChildren<QDoubleSpinBox*>())
      connect(w, &QDoubleSpinBox::valueChanged, this, mark);
    for (QCheckBox* w : window->findChildren<QCheckBox*>()) connect(w, &QCheckBox::stateChanged, this, mark);
    for (QRadioButton* w : window->findChildren<QRadioButton*>()) connect(w, &QRadioButton::toggled, this, mark);
    // Only a change of the selected index counts. Typing in an editable combo box without changing
    // the index does not mark the project.
    for (QComboBox* w : window->findChildren<QComboBox*>()) connect(w, &QComboBox::currentIndexChanged, this, mark);
    for (QListWidget* w : window->findChildren<QListWidget*>()) connect(w, &QListWidget::itemChanged, this, mark);
    // Any click of a push button marks the project modified, whether or not the click changes any
    // data.
    for (QPushButton* w : window->findChildren<QPushButton*>()) connect(w, &QPushButton::clicked, this, mark);
    // Only leaf entries are watched; separators and entries that open a submenu are skipped. Since
    // only toggled is connected, entries that are not checkable never mark the project.
    for (QMenu* menu : window->findChildren<QMenu*>())
      for (QAction* a : menu->actions())
        if (!a->isSeparator() && !a->menu()) connect(a, &QAction::toggled, this, mark);
  }
}

// Forwards the mark to the host window. A workspace without a parentWindow has no title to mark,
// so the call does nothing.
void coreWindow::addModifiedIcon() {
  if (parentWindow) parentWindow->addModifiedIcon();
}

}  // namespace kv
