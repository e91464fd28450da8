#pragma once

namespace kv {

// How a tab state record was applied: to its end with the green note, to its end with a note that
// must stay (a re-plot would replace it), or not to its end.
enum class RecordApplied { Fully, WithNote, Partly };

}  // namespace kv
