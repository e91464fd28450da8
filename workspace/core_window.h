#pragma once
// The workspace of one tab. Its handlers are defined beside the areas they belong to
// (import/widgets/core_window_import.cpp, plotting/widgets/core_window_plot.cpp, ...).
#include <QDialog>
#include <QRect>

class QAction;
class QApplication;
class QMenuBar;

namespace kv {

class projectWindow;
class impOptionsWindow;
class funOptionsWindow;
class pyFunWindow;
class xyzMakerWindow;
class fitWindow;
class fftWindow;
class plotDecorator;
class mtfWindow;

class coreWindow : public QDialog {
  Q_OBJECT
 public:
  coreWindow(QApplication* app, QRect uisize_main, projectWindow* parentWindow);
  ~coreWindow() override;

  QApplication* app = nullptr;
  QRect uisize_main;
  projectWindow* parentWindow = nullptr;

  // Menu bar and the actions the tab widget connects.
  QMenuBar* mbar = nullptr;
  QAction* addTab = nullptr;
  QAction* fitter = nullptr;
  QAction* fftTaker = nullptr;
  QAction* plotDecAction = nullptr;
  QAction* imageAction = nullptr;

  // Sub-windows, each made once and owned by the workspace (no parent widget).
  impOptionsWindow* impw = nullptr;
  funOptionsWindow* funw = nullptr;
  pyFunWindow* pyFunsDlg = nullptr;
  xyzMakerWindow* xyzmaker = nullptr;
  fitWindow* fitw = nullptr;
  fftWindow* fftw = nullptr;
  plotDecorator* plotDec = nullptr;
  mtfWindow* mtfWindow_ = nullptr;

  // The page widgets as plain widgets, for the tab widget.
  QWidget* fitPage() const;
  QWidget* fftPage() const;
  QWidget* decoratePage() const;
  // The import options window's preset chooser (its current text names the tab).
  class QComboBox* presetList() const;

 signals:
  void screenSizeChanged(QRect);
};

}  // namespace kv
