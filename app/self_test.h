#pragma once

namespace kv {
// The --test-imports self-test: prints "[TEST]" lines, true when every check passed. Needs no display.
bool test_imports();
}  // namespace kv
