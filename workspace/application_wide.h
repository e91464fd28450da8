#pragma once
// What every window of the program shares, installed once as the program starts (by MainApp, and
// by each test program's main that builds the program's windows): the note and the input hold of a
// run waiting on the user's code, and the closing of completer lists whose field has gone.

namespace kv {

void installApplicationWide();

}  // namespace kv
