/*
 * Decodes a tab state record, a flat list of entries, into the main, Fit and FFT field groups and
 * the menus' flags. The record's length picks its layout, which tells whether the Fit and FFT
 * blocks are present. decodeRecord first reads the tail entries at fixed positions. A RecordCursor
 * then walks the main block, each present block or its skip, and the two flag lists, in that
 * order. A failing entry becomes a RecordStop carrying its position, its name in the full layout
 * and what was decoded so far. recordReplay::take raises the same error when applying reaches that
 * position.
 */
#include "state/tab_record.h"

#include <cmath>
#include <iterator>

#include "common/number_text.h"

namespace kv {

namespace {

QString kindOf(const Value& v) { return QString::fromLatin1(kindName(v.kind())); }

// Entries 92, 93 and 94 at their fixed positions; the data are moved out of the record.
void decodeTail(ValueList& r, decodedRecord& out) {
  // A record too short for the import type, or holding something else there, gets a fault text
  // instead of an exception.
  if (RecordLayout::kImportTypeAt >= r.size()) {
    out.importTypeFault = QStringLiteral("The record holds no import type");
  } else if (!r[RecordLayout::kImportTypeAt].is(Value::Kind::Text)) {
    out.importTypeFault = QStringLiteral("Expected a text, found %1").arg(kindOf(r[RecordLayout::kImportTypeAt]));
  } else {
    out.importType = r[RecordLayout::kImportTypeAt].text();
  }

  // The data entry is a two-element list of key texts and a dict. A non-text key or a rejected
  // dict leaves both data and keys unset; the list is moved out of r either way.
  if (RecordLayout::kDataAt < r.size() && r[RecordLayout::kDataAt].is(Value::Kind::List)) {
    ValueList parts = std::move(r[RecordLayout::kDataAt]).takeList();
    if (parts.size() == 2 && parts[0].is(Value::Kind::List)) {
      QStringList keys;
      bool allTexts = true;
      for (const Value& k : parts[0].list()) {
        if (!k.is(Value::Kind::Text))
          allTexts = false;
        else
          keys << k.text();
      }
      if (allTexts) {
        out.data = dataDictOf(std::move(parts[1]));
        // Keys are kept only alongside a dict that decoded.
        if (out.data) out.dataKeys = std::move(keys);
      }
    }
  }

  // entryFlags never throws, so a malformed find-mode entry gives a list of empty flags or no
  // flags.
  if (RecordLayout::kFindModeAt < r.size()) out.findMode = entryFlags(r[RecordLayout::kFindModeAt]);
}

// Reads the 49 main entries in the same order as kEntryNames. Each helper throws RecordError on a
// wrong kind, and the cursor keeps the position it last took.
void decodeMain(RecordCursor& c, workspaceEntries& e) {
  for (QString* f : {&e.yValue, &e.yminValue, &e.ymaxValue, &e.ynormValue, &e.ybgValue, &e.xValue, &e.xminValue,
                     &e.xmaxValue, &e.xnormValue, &e.xbgValue})
    *f = entryText(c.next());
  e.ynormcb = entryCheck(c.next());
  e.xnormcb = entryCheck(c.next());
  e.listprefs_main = entryText(c.next());
  e.filesLocEntries = entryTexts(c.next());
  e.filesLoc = entryText(c.next());
  e.dataBox = entryText(c.next());
  for (bool* b :
       {&e.multdaddcb, &e.bgdataCb, &e.yavecb, &e.xavecb, &e.yrCb, &e.xrCb, &e.fycb, &e.fxcb, &e.flzcb, &e.frzcb})
    *b = entryCheck(c.next());
  e.bgvalue = entryText(c.next());
  e.fxyValue = entryText(c.next());
  e.flrzValue = entryText(c.next());
  for (QStringList* l : {&e.dataList, &e.bgdataList, &e.yList, &e.xList, &e.yrList, &e.xrList, &e.fyList, &e.fxList,
                         &e.flzList, &e.frzList})
    *l = entryTexts(c.next());
  // fontsizeval must be a text holding a whole number.
  e.fontsizeval = entryWhole(c.next());
  for (bool* b : {&e.legcb, &e.rgbcol, &e.refinecb, &e.darkCheck}) *b = entryCheck(c.next());
  for (QString* f : {&e.markerx, &e.markerlsx, &e.graphsel, &e.markerlsy, &e.markery}) *f = entryText(c.next());
}

void decodeFit(RecordCursor& c, fitEntries& e) {
  for (QString* f : {&e.fitplrange, &e.fitrange, &e.parsValue, &e.modelName, &e.ydatabox, &e.xdatabox})
    *f = entryText(c.next());
  for (bool* b : {&e.fitplrangecb, &e.fitrcb, &e.nonecb, &e.simulatecb, &e.trycb, &e.fitcb}) *b = entryCheck(c.next());
  e.fList = entryTexts(c.next());
  e.fValue = entryText(c.next());
  e.notesedit = entryText(c.next());
  e.sliderFields = entryTexts(c.next());
  e.listfuns_main = entryText(c.next());
  e.fValueEdit = entryText(c.next());
}

void decodeFft(RecordCursor& c, fftEntries& e) {
  for (QString* f : {&e.freqLabel, &e.tRange1, &e.tRange2, &e.fRange1, &e.fRange2}) *f = entryText(c.next());
  // zeroPadValue may hold a fraction, which is cut toward zero; smWindow must be a whole number.
  e.zeroPadValue = entryTruncated(c.next());
  e.smWindow = entryWhole(c.next());
  e.ydatabox = entryText(c.next());
  e.xdatabox = entryText(c.next());
  for (bool* b :
       {&e.corrcb, &e.showLegends, &e.tRangecb, &e.fRangecb, &e.showDatacb, &e.showDCcb, &e.showRescb, &e.showDataFFTcb,
        &e.showDCFFTcb, &e.showResFFTcb, &e.dcFunRemcb, &e.dcSmoothRemcb, &e.tryFun, &e.fitFun})
    *b = entryCheck(c.next());
}

// The menus' flags follow the blocks; a record may end before them.
menuFlags nextFlags(RecordCursor& c) {
  // at gives null past the end, so a record that ends here yields empty flags instead of an error,
  // and the cursor only advances over an entry that exists.
  const Value* v = c.at(c.position());
  if (!v) return {};
  c.next();
  return entryFlags(*v);
}

// The widget of each entry of a full record.
const char* const kEntryNames[] = {
    "yValue", "yminValue", "ymaxValue", "ynormValue", "ybgValue", "xValue", "xminValue", "xmaxValue", "xnormValue",
    "xbgValue", "ynormcb", "xnormcb", "listprefs_main", "filesLoc entries", "filesLoc", "dataBox", "multdaddcb",
    "bgdataCb", "yavecb", "xavecb", "yrCb", "xrCb", "fycb", "fxcb", "flzcb", "frzcb", "bgvalue", "fxyValue",
    "flrzValue", "dataList", "bgdataList", "yList", "xList", "yrList", "xrList", "fyList", "fxList", "flzList",
    "frzList", "fontsizeval", "legcb", "rgbcol", "refinecb", "darkCheck", "markerx", "markerlsx", "graphsel",
    "markerlsy", "markery", "Fit fitplrange", "Fit fitrange", "Fit parsValue", "Fit modelName", "Fit ydatabox",
    "Fit xdatabox", "Fit fitplrangecb", "Fit fitrcb", "Fit nonecb", "Fit simulatecb", "Fit trycb", "Fit fitcb",
    "Fit fList", "Fit fValue", "Fit notesedit", "Fit slider fields", "Fit listfuns_main", "Fit fValueEdit",
    "FFT freqLabel", "FFT tRange1", "FFT tRange2", "FFT fRange1", "FFT fRange2", "FFT zeroPadValue", "FFT smWindow",
    "FFT ydatabox", "FFT xdatabox", "FFT corrcb", "FFT showLegends", "FFT tRangecb", "FFT fRangecb",
    "FFT showDatacb", "FFT showDCcb", "FFT showRescb", "FFT showDataFFTcb", "FFT showDCFFTcb", "FFT showResFFTcb",
    "FFT dcFunRemcb", "FFT dcSmoothRemcb", "FFT tryFun", "FFT fitFun", "Plot modes flags", "View flags",
    "importType", "data", "find-mode flags"};
// The names follow the full layout in reading order: 49 main entries, 18 Fit, 23 FFT, then five
// tail entries.
static_assert(std::size(kEntryNames) == 95);

}  // namespace

ValueList recordOf(Value datatoload) {
  // A list is moved out and an object array gives its items; anything else is refused, naming its
  // kind.
  if (datatoload.is(Value::Kind::List)) return std::move(datatoload).takeList();
  if (datatoload.is(Value::Kind::ObjectArray)) return datatoload.items();
  throw RecordError(QStringLiteral("A tab state record is a list, not %1").arg(kindOf(datatoload)));
}

std::optional<RecordLayout> RecordLayout::ofLength(size_t length) {
  // With the Fit block at 18 entries and the FFT block at 23, 77 = 95 − 18 lacks Fit, 72 = 95 − 23
  // lacks FFT and 54 = 95 − 41 lacks both. Any length not listed is unknown.
  switch (length) {
    case 95:
    case 93:
      return RecordLayout{true, true};
    case 77:
      return RecordLayout{false, true};
    case 72:
      return RecordLayout{true, false};
    case 54:
      return RecordLayout{false, false};
    default:
      return std::nullopt;
  }
}

QString RecordLayout::entryName(size_t position) const {
  size_t full = position;
  // In a record without the Fit block, a position at or past kFitAt gets that block's length
  // added, so it names the full-layout entry it stands for. The Fit shift comes first, so the FFT
  // test sees a full-layout position.
  if (!fit && full >= kFitAt) full += kFitLength;
  if (!fft && full >= kFftAt) full += kFftLength;
  return full < std::size(kEntryNames) ? QString::fromLatin1(kEntryNames[full]) : QStringLiteral("beyond the layout");
}

const Value& RecordCursor::next() {
  // A missing entry is the one taken, so a failure names it.
  last_ = pos_;
  if (pos_ >= r_.size())
    throw RecordError(QStringLiteral("The record ends before entry %1").arg(static_cast<qulonglong>(pos_)));
  return r_[pos_++];
}

const QString& entryText(const Value& v) {
  if (!v.is(Value::Kind::Text)) throw RecordError(QStringLiteral("Expected a text, found %1").arg(kindOf(v)));
  return v.text();
}

QStringList entryTexts(const Value& v) {
  if (!v.is(Value::Kind::List)) throw RecordError(QStringLiteral("Expected a list of texts, found %1").arg(kindOf(v)));
  QStringList out;
  for (const Value& item : v.list()) out << entryText(item);
  return out;
}

long long entryWhole(const Value& v) {
  const QString& t = entryText(v);
  const std::optional<long long> n = pyInt(t);
  // The message uses the wording of Python's int() error.
  if (!n) throw RecordError(QStringLiteral("invalid literal for int() with base 10: '%1'").arg(t));
  return *n;
}

long long entryTruncated(const Value& v) {
  const QString& t = entryText(v);
  const std::optional<double> x = pyFloat(t);
  if (!x || !std::isfinite(*x))
    throw RecordError(QStringLiteral("could not convert string to a whole number: '%1'").arg(t));
  // The parsed value is cut toward zero, so 2.7 gives 2 and -2.7 gives -2; NaN and infinities were
  // refused above.
  return static_cast<long long>(std::trunc(*x));
}

menuFlags entryFlags(const Value& v) {
  menuFlags out;
  // Never throws: a non-list gives no flags, and each non-boolean item becomes an empty optional,
  // which keeps the flags at their positions.
  if (!v.is(Value::Kind::List)) return out;
  for (const Value& f : v.list())
    out.push_back(f.is(Value::Kind::Bool) ? std::optional<bool>(f.toBool()) : std::nullopt);
  return out;
}

// Each set must be a map with a text "a" and either equal-length "x" and "y" arrays (a curve), or
// "t" and "w" arrays with a "d" matrix of w-size rows and t-size columns (a map). A t of 4 and a w
// of 3 need d to be 3×4. One bad set rejects the whole dict, and when x and y exist the curve form
// is taken.
std::optional<DataDict> dataDictOf(Value v) {
  if (!v.is(Value::Kind::Map)) return std::nullopt;
  DataDict out;
  for (auto& [key, setValue] : std::move(v).takeMap()) {
    if (!setValue.is(Value::Kind::Map)) return std::nullopt;
    ValueMap m = std::move(setValue).takeMap();
    auto member = [&m](const char* name) -> Value* {
      const QString k = QString::fromLatin1(name);
      return m.contains(k) ? &m.at(k) : nullptr;
    };
    Value* a = member("a");
    if (!a || !a->is(Value::Kind::Text)) return std::nullopt;
    Value *x = member("x"), *y = member("y"), *t = member("t"), *w = member("w"), *d = member("d");
    if (x && y) {
      if (!x->is(Value::Kind::Array1) || !y->is(Value::Kind::Array1) || x->array1().size() != y->array1().size())
        return std::nullopt;
      out[key] = DataSet::curve(a->text(), std::move(*x).takeArray1(), std::move(*y).takeArray1());
    } else if (t && w && d) {
      if (!t->is(Value::Kind::Array1) || !w->is(Value::Kind::Array1) || !d->is(Value::Kind::Array2))
        return std::nullopt;
      const Array2& z = d->array2();
      if (z.rows() != w->array1().size() || z.cols() != t->array1().size()) return std::nullopt;
      out[key] =
          DataSet::map(a->text(), std::move(*t).takeArray1(), std::move(*w).takeArray1(), std::move(*d).takeArray2());
    } else {
      return std::nullopt;
    }
  }
  return out;
}

decodedRecord decodeRecord(ValueList r, bool fitWanted, bool fftWanted) {
  decodedRecord out;
  out.length = r.size();
  out.layout = RecordLayout::ofLength(r.size());
  // An unknown length returns only the length, with no layout and no fields.
  if (!out.layout) return out;
  const RecordLayout layout = *out.layout;
  // The tail reports its problems without throwing, so it is decoded even when a main entry later
  // stops the reading.
  decodeTail(r, out);

  RecordCursor c(r);
  try {
    decodeMain(c, out.main);
    // A block that is present but not wanted is skipped by its length, so the entries after it are
    // read from their own positions.
    if (layout.fit && fitWanted)
      decodeFit(c, out.fit.emplace());
    else if (layout.fit)
      c.skip(RecordLayout::kFitLength);
    if (layout.fft && fftWanted)
      decodeFft(c, out.fft.emplace());
    else if (layout.fft)
      c.skip(RecordLayout::kFftLength);
    out.modes = nextFlags(c);
    out.views = nextFlags(c);
  } catch (const RecordError& e) {
    // The entry that failed ends the reading; the replay stops the applying there.
    const size_t at = c.lastTaken().value_or(0);
    // The partial result travels with the error, holding whatever was decoded before the failing
    // entry.
    throw RecordStop(e.what(), at, layout.entryName(at), std::move(out));
  }
  return out;
}

void recordReplay::take() {
  // The entry that failed is the one reached, so the log names it.
  last_ = pos_;
  // Once a stop is recorded, every take at or past its position throws the decode error again, so
  // applying halts at the same entry.
  if (stop_ && pos_ >= stop_->position) throw RecordError(stop_->what());
  ++pos_;
}

}  // namespace kv
