#pragma once

namespace kv {
// Creates plotting-library objects that need no window; throws on failure.
void selfCheckPlotting();
}  // namespace kv
