#pragma once
#include <optional>
#include <utility>

#include <QString>

namespace kv {

// How a tab state record was applied: to its end with the green note, to its end with a note that
// must stay (a re-plot would replace it), or not to its end; and, when not fully, what of it was
// not applied, in a user's words.
struct RecordApplied {
  enum How { Fully, WithNote, Partly };
  RecordApplied(How h, QString what = {}) : how(h), notApplied(std::move(what)) {}
  bool operator==(How h) const { return how == h; }
  How how;
  QString notApplied;
};

// The presets a record names that the tab's lists lack: their settings are not in the record, so
// they cannot be applied (the choice shown before stays).
struct recordGaps {
  std::optional<QString> importPreset, functionPreset;
};

// How a tab state record is taken (saveBtn3): each flag under its name, the defaults those of a
// save to a file.
struct saveOptions {
  bool needSaved = true;     // written to the file named, when a name is given; else returned
  bool showPopInfo = true;   // the green note of a written file
  bool fitneedsaved = true;  // with the Fit page's block
  bool fftneedsaved = true;  // with the FFT page's block
  bool dataViews = false;    // a returned record's arrays are the data dictionary's own
};

// How a tab state record is applied (loadBtn3).
struct loadOptions {
  bool arrayLoadMode = false;  // the record itself is given, not the path of its file
  bool needLoaded = true;      // the data are read again when the record holds none
  bool showPopInfo = true;     // the notes of the reading
  bool fitneedloaded = true;   // a held Fit page block is applied
  bool fftneedloaded = true;   // a held FFT page block is applied
};

}  // namespace kv
