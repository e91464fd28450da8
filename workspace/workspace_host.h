#pragma once
// What a workspace asks of the window that holds its tab (the project window), so the workspace
// needs nothing of the application layer.
class QStatusBar;
class QWidget;

namespace kv {

class workspaceHost {
 public:
  // The window itself: its size follows the figures shown, and when it closes the workspace's
  // sub-windows close with it.
  virtual QWidget* hostWindow() = 0;
  // Where the workspace's status notes go.
  virtual QStatusBar* hostStatusBar() = 0;
  // "(*)" once at the end of the title; the project counts as modified.
  virtual void addModifiedIcon() = 0;
  // While a Fit, FFT or Decorate page is shown, File > Save gives way to the page's Ctrl+S.
  virtual void setSaveShortcutYields(bool yields) = 0;

 protected:
  ~workspaceHost() = default;
};

}  // namespace kv
