// Construction steps whose handlers come with the import, function, figure and wiring code. Each
// definition here moves to its area's file when that lands; until then the step leaves the
// workspace as the form and the earlier steps made it.
#include "workspace/core_window.h"

namespace kv {

}  // namespace kv
