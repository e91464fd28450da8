#pragma once
// A completer's list is a window of its own that takes the mouse while it is open, over the field
// it completes. A dialog that closes with one open (a name field completing the path that Return
// just confirmed) would leave it over the program, eating the next click; a completion whose
// folder listing comes in after the close would open one for a field no longer shown. So a list
// whose field is not shown closes: when a window hides and when the list opens.

namespace kv {

// Closes such lists for the whole application from now on (once, at its start).
void installFieldListClosing();

}  // namespace kv
