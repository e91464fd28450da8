/*
 * Installs the program-wide long-call note, then the completer-list closing, in one call.
 */
#include "workspace/application_wide.h"

#include "common/widgets/field_lists.h"
#include "import/widgets/long_call_note.h"

namespace kv {

void installApplicationWide() {
  installLongCallNote();
  installFieldListClosing();
}

}  // namespace kv
