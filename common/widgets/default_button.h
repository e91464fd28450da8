#pragma once
// Return in a window's field presses none of its buttons.
class QWidget;

namespace kv {

// No button of the window is a default one: Return in one of its fields presses none (a dialog
// otherwise presses its first button), for the buttons it holds at that moment.
void withoutDefaultButton(QWidget* window);

}  // namespace kv
