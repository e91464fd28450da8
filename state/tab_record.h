#pragma once
// The tab state record read into typed entries, without widgets: which blocks it holds (told by
// its length), every entry as the kind its widget takes, and the entry where reading stopped.
// The workspace applies the result to its widgets in the record's order.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>

#include "common/errors.h"
#include "import/data_set.h"
#include "state/value.h"

namespace kv {

struct RecordError : Error {
  using Error::Error;
};

// The record a caller hands over: a list, or the object array of a file. Its entries are moved
// out when nothing else holds them.
ValueList recordOf(Value datatoload);

// The blocks a record of the current layout holds, told by its length: 95 (all), 93 (the layout
// before the data and find-mode entries), 77 (no fit block), 72 (no FFT block), 54 (neither).
// Any other length is the oldest layout.
struct RecordLayout {
  bool fit = true, fft = true;
  static constexpr size_t kFitAt = 49, kFitLength = 18, kFftAt = 67, kFftLength = 23;
  // The tail is read at the positions of a full record, whichever blocks the record holds.
  static constexpr size_t kImportTypeAt = 92, kDataAt = 93, kFindModeAt = 94;
  // The import preset a record names, which titles its tab.
  static constexpr size_t kPresetAt = 12;
  static std::optional<RecordLayout> ofLength(size_t length);
  // The widget of the entry at a position of such a record, as the log names it.
  QString entryName(size_t position) const;
};

// Entries read at a running position.
class RecordCursor {
 public:
  explicit RecordCursor(const ValueList& record) : r_(record) {}
  const Value& next();
  void skip(size_t n) { pos_ += n; }
  const Value* at(size_t position) const { return position < r_.size() ? &r_[position] : nullptr; }
  size_t position() const { return pos_; }
  // The position of the entry taken last; none before the first.
  std::optional<size_t> lastTaken() const { return last_; }

 private:
  const ValueList& r_;
  size_t pos_ = 0;
  std::optional<size_t> last_;
};

// The entry kinds; each throws RecordError when the value is of another kind.
const QString& entryText(const Value& v);
QStringList entryTexts(const Value& v);
// Only the text "True" checks; any other value unchecks.
inline bool entryCheck(const Value& v) { return v.is(Value::Kind::Text) && v.text() == QLatin1String("True"); }
// A whole number written as text ("12"; "12.0" is refused).
long long entryWhole(const Value& v);
// A number written as text, cut toward zero.
long long entryTruncated(const Value& v);

// The data dictionary of a record's data entry, its arrays moved out of the value when nothing
// else holds them; nullopt when the value is not of that form.
std::optional<DataDict> dataDictOf(Value v);

// One flag per action of a menu, by index: none where the entry holds no true/false value there.
// Empty when the entry is not a list.
using menuFlags = std::vector<std::optional<bool>>;
menuFlags entryFlags(const Value& v);

// Entries 0 to 48, named after their widgets.
struct workspaceEntries {
  QString yValue, yminValue, ymaxValue, ynormValue, ybgValue, xValue, xminValue, xmaxValue, xnormValue, xbgValue;
  bool ynormcb = false, xnormcb = false;
  QString listprefs_main;
  QStringList filesLocEntries;
  QString filesLoc, dataBox;
  bool multdaddcb = false, bgdataCb = false, yavecb = false, xavecb = false, yrCb = false, xrCb = false,
       fycb = false, fxcb = false, flzcb = false, frzcb = false;
  QString bgvalue, fxyValue, flrzValue;
  QStringList dataList, bgdataList, yList, xList, yrList, xrList, fyList, fxList, flzList, frzList;
  long long fontsizeval = 0;
  bool legcb = false, rgbcol = false, refinecb = false, darkCheck = false;
  QString markerx, markerlsx, graphsel, markerlsy, markery;
};

// The fit block (the Fit page).
struct fitEntries {
  QString fitplrange, fitrange, parsValue, modelName, ydatabox, xdatabox;
  bool fitplrangecb = false, fitrcb = false, nonecb = false, simulatecb = false, trycb = false, fitcb = false;
  QStringList fList;
  QString fValue, notesedit;
  // Maximum, value and minimum of each slider in turn.
  QStringList sliderFields;
  QString listfuns_main, fValueEdit;
};

// The FFT block (the FFT page).
struct fftEntries {
  QString freqLabel, tRange1, tRange2, fRange1, fRange2;
  long long zeroPadValue = 0;  // cut toward zero
  long long smWindow = 0;
  QString ydatabox, xdatabox;
  bool corrcb = false, showLegends = false, tRangecb = false, fRangecb = false, showDatacb = false,
       showDCcb = false, showRescb = false, showDataFFTcb = false, showDCFFTcb = false, showResFFTcb = false,
       dcFunRemcb = false, dcSmoothRemcb = false, tryFun = false, fitFun = false;
};

struct decodedRecord {
  size_t length = 0;
  // None: the length fits no current layout, so the record is one of the oldest layout and
  // nothing else was read.
  std::optional<RecordLayout> layout;
  // Read up to the failure; what lies behind it keeps its default.
  workspaceEntries main;
  // Present when the record holds the block and it was asked for.
  std::optional<fitEntries> fit;
  std::optional<fftEntries> fft;
  menuFlags modes, views;
  // Entry 92; when it is missing or no text, the reason.
  std::optional<QString> importType;
  QString importTypeFault;
  // Entry 93: the data box's keys and the dictionary; none when it is missing or of another form.
  std::optional<DataDict> data;
  QStringList dataKeys;
  // Entry 94; none when the record does not reach it.
  std::optional<menuFlags> findMode;
};

// Where reading stopped: an entry of another kind than its widget takes. It carries the record
// as read up to that entry (what lies behind it keeps its default), which is still applied.
struct RecordStop : RecordError {
  RecordStop(const std::string& reason, size_t at, QString name, decodedRecord readSoFar)
      : RecordError(reason), position(at), entry(std::move(name)),
        read(std::make_shared<decodedRecord>(std::move(readSoFar))) {}
  size_t position = 0;
  QString entry;                         // the widget, as RecordLayout::entryName gives it
  std::shared_ptr<decodedRecord> read;   // shared: a thrown error may be copied
};

// Reads a record into typed entries; the blocks held but not asked for are passed over. Throws
// RecordStop at an entry of the wrong kind.
decodedRecord decodeRecord(ValueList record, bool fitWanted = true, bool fftWanted = true);

// Walks a decoded record in its order while it is applied: take() before each running entry
// names it (lastTaken), and throws the stop's RecordError on reaching the entry that stopped the
// reading (stop: none when the whole record was read).
class recordReplay {
 public:
  explicit recordReplay(const RecordStop* stop = nullptr) : stop_(stop) {}
  void take();
  void skip(size_t n) { pos_ += n; }
  std::optional<size_t> lastTaken() const { return last_; }

 private:
  const RecordStop* stop_;
  size_t pos_ = 0;
  std::optional<size_t> last_;
};

}  // namespace kv
