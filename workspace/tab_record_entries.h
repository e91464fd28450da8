#pragma once
// The tab state record against the workspace's widgets, in one place because it touches the
// widgets of every area: reading them into a record, applying a decoded record to them (the
// record's order, each widget through its ordinary setter with its signals on), and the reading
// of the oldest layout (loadBtn).
#include <optional>

#include <QString>

#include "state/record_applied.h"
#include "state/tab_record.h"

namespace kv {

class coreWindow;

// The record of the widgets as they stand; without the fit or FFT block when not asked for. With
// shareArrays the record's arrays refer to the data dictionary's own.
ValueList collectRecord(coreWindow& ws, bool fit, bool fft, bool shareArrays);

// Applies a record of a current layout, taking each running entry from the replay (which throws
// where the decoding failed); the tail's own notes are shown when showPopInfo. Throws where the
// reading ends. Returns the presets the record names that the tab lacks.
recordGaps applyRecord(coreWindow& ws, decodedRecord& record, recordReplay& replay, bool needLoaded, bool showPopInfo);

// The reading of the oldest layout, walking the frames and menus in child order; never throws.
void loadBtn(coreWindow& ws, const Value& datatoload, bool arrayLoadMode = false, bool needLoaded = true,
             bool showPopInfo = true, bool fitneedloaded = true);

}  // namespace kv
