#pragma once
// The workspace's own connections (workspace/wiring.cpp); each is recorded in its wiring registry.

namespace kv {

class coreWindow;

// Connects the menu bar's entries; the bar calls it once it is made.
void connectMenuBar(coreWindow& ws);

}  // namespace kv
