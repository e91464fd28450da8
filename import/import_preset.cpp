/*
 * Converts between the import window's layout, the texts its widgets show, and the comma-separated
 * 19-field preset record. Saving runs captureRecord to turn a layout into record strings, then
 * writeImportPreset to join them with the label fields escaped. Loading runs parseImportPreset to
 * split a line and decode the labels, then applyRecord to copy only recognised values into a
 * layout. All three index the record through field(i), so that mapping's order is the stored field
 * order. The record's delimiter keyword is "comma", while the widget's text is ",".
 */
#include "import/import_preset.h"

#include <array>

namespace kv {

QString orientText(Orient o) {
  switch (o) {
    case Orient::Row: return QStringLiteral("row");
    case Orient::Col: return QStringLiteral("col");
    case Orient::None: return QStringLiteral("none");
    case Orient::Unset: break;
  }
  return {};
}

std::optional<Orient> orientFromText(const QString& text) {
  if (text == QLatin1String("row")) return Orient::Row;
  if (text == QLatin1String("col")) return Orient::Col;
  if (text == QLatin1String("none")) return Orient::None;
  return std::nullopt;
}

QString delimiterText(Delimiter d) {
  switch (d) {
    case Delimiter::Comma: return QStringLiteral(",");
    case Delimiter::Space: return QStringLiteral("space");
    case Delimiter::Tab: return QStringLiteral("tab");
    case Delimiter::Other: break;
  }
  return {};
}

// Any unrecognised text, the empty string included, gives Other rather than failing.
Delimiter delimiterFromText(const QString& text) {
  if (text == QLatin1String(",")) return Delimiter::Comma;
  if (text == QLatin1String("space")) return Delimiter::Space;
  if (text == QLatin1String("tab")) return Delimiter::Tab;
  return Delimiter::Other;
}

QString importTypeText(ImportType t) {
  switch (t) {
    case ImportType::Selected: return QStringLiteral("Selected");
    case ImportType::AllYRowsCols: return QStringLiteral("All y rows/cols");
    case ImportType::AllXYPairs: return QStringLiteral("All x-y row/col pairs");
  }
  return {};
}

// Reverse lookup by comparing each value's display text, so a new ImportType must be listed here
// as well as in importTypeText.
std::optional<ImportType> importTypeFromText(const QString& text) {
  for (auto t : {ImportType::Selected, ImportType::AllYRowsCols, ImportType::AllXYPairs})
    if (importTypeText(t) == text) return t;
  return std::nullopt;
}

// Index i is the record position: 0 is xOrient and 18 is yRule. at() throws std::out_of_range
// outside 0-18.
QString& ImportPreset::field(int i) {
  std::array<QString*, kFields> f{&xOrient, &rowXst,    &colXst, &coefx,  &yOrient, &rowYst, &colYst,
                                  &coefy,   &delimiter, &extension, &mode, &rowZst, &colZst, &flip,
                                  &xlabel,  &ylabel,    &zlabel, &xRule,  &yRule};
  return *f.at(static_cast<size_t>(i));
}

// Reuses the one mapping; the reference handed back is const again.
const QString& ImportPreset::field(int i) const { return const_cast<ImportPreset*>(this)->field(i); }

namespace {

// Positions 14-16 are xlabel, ylabel and zlabel in field(); only these are escaped.
bool isLabelField(int i) { return i >= 14 && i <= 16; }

}  // namespace

// Works one character at a time, so the order of the cases does not matter. Example: "a b_c,d"
// becomes "a_b%5Fc%2Cd".
QString encodeLabel(const QString& label) {
  QString out;
  out.reserve(label.size());
  for (QChar c : label) {
    switch (c.unicode()) {
      case '%': out += QLatin1String("%25"); break;
      case '_': out += QLatin1String("%5F"); break;
      case ',': out += QLatin1String("%2C"); break;
      case '#': out += QLatin1String("%23"); break;
      case ' ': out += QLatin1Char('_'); break;
      default: out += c;
    }
  }
  return out;
}

QString decodeLabel(const QString& stored) {
  QString s = stored;
  // Underscores turn back into blanks before the escapes are read, so an escaped "%5F" still ends
  // as "_". Example: "a_b%5Fc" gives "a b%5Fc", then "a b_c".
  s.replace(QLatin1Char('_'), QLatin1Char(' '));
  if (!s.contains(QLatin1Char('%'))) return s;
  // Only the four escapes the writer makes: any other "%" is an old record's own text.
  QString out;
  out.reserve(s.size());
  for (qsizetype i = 0; i < s.size(); ++i) {
    if (s[i] == QLatin1Char('%') && i + 2 < s.size()) {
      // toUpper lets "%5f" decode like "%5F".
      const QString code = s.mid(i + 1, 2).toUpper();
      QChar c;
      if (code == QLatin1String("25")) c = QLatin1Char('%');
      else if (code == QLatin1String("5F")) c = QLatin1Char('_');
      else if (code == QLatin1String("2C")) c = QLatin1Char(',');
      else if (code == QLatin1String("23")) c = QLatin1Char('#');
      // An unknown code leaves c null, and the "%" is copied as it stands.
      if (!c.isNull()) {
        out += c;
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

ImportPreset parseImportPreset(const QString& line) {
  // Splitting on every comma is why labels must escape theirs.
  const QStringList parts = line.split(QLatin1Char(','));
  ImportPreset p;
  // A line of 15 parts gives fieldCount 15; fields 15-18 stay empty and are not applied.
  p.fieldCount = static_cast<int>(std::min<qsizetype>(parts.size(), ImportPreset::kFields));
  for (int i = 0; i < p.fieldCount; ++i) p.field(i) = isLabelField(i) ? decodeLabel(parts[i]) : parts[i];
  return p;
}

// Always writes all 19 fields, whatever fieldCount holds.
QString writeImportPreset(const ImportPreset& p) {
  QStringList parts;
  for (int i = 0; i < ImportPreset::kFields; ++i)
    parts << (isLabelField(i) ? encodeLabel(p.field(i)) : p.field(i));
  return parts.join(QLatin1Char(','));
}

ImportPreset captureRecord(const ImportLayout& l) {
  ImportPreset p;
  p.xOrient = orientText(l.xOrient);
  p.rowXst = l.rowXst;
  p.colXst = l.colXst;
  p.coefx = l.coefx;
  p.yOrient = orientText(l.yOrient);
  p.rowYst = l.rowYst;
  p.colYst = l.colYst;
  p.coefy = l.coefy;
  // Other leaves the field empty, which applyRecord ignores.
  switch (l.delimiter) {
    case Delimiter::Comma: p.delimiter = QStringLiteral("comma"); break;
    case Delimiter::Space: p.delimiter = QStringLiteral("space"); break;
    case Delimiter::Tab: p.delimiter = QStringLiteral("tab"); break;
    case Delimiter::Other: break;
  }
  // Only the four known extensions are stored, without the dot; any other leaves the field empty.
  for (const char* e : {".csv", ".txt", ".dat", ".xlsx"})
    if (l.extension == QLatin1String(e)) p.extension = l.extension.mid(1);
  p.mode = l.mode == DataMode::XY ? QStringLiteral("xy") : l.mode == DataMode::XYZ ? QStringLiteral("xyz") : QString();
  p.rowZst = l.rowZst;
  p.colZst = l.colZst;
  p.flip = l.flip ? QStringLiteral("flipped") : QStringLiteral("not-flipped");
  p.xlabel = l.xlabel;
  p.ylabel = l.ylabel;
  p.zlabel = l.zlabel;
  // The rule is stored only for an axis set to "none"; otherwise the placeholder tells applyRecord
  // to keep the current rule.
  p.xRule = l.xOrient == Orient::None ? l.xRule : QStringLiteral("x-Exist");
  p.yRule = l.yOrient == Orient::None ? l.yRule : QStringLiteral("y-Exist");
  return p;
}

void applyRecord(const ImportPreset& p, ImportLayout& l) {
  // Only the first fieldCount fields are applied, in order; the rest of the layout keeps its
  // values.
  for (int i = 0; i < p.fieldCount; ++i) {
    const QString& v = p.field(i);
    switch (i) {
      case 0:
      case 4:
        // An unknown or empty orientation leaves that axis unchanged.
        if (auto o = orientFromText(v)) (i == 0 ? l.xOrient : l.yOrient) = *o;
        break;
      case 1: l.rowXst = v; break;
      case 2: l.colXst = v; break;
      case 3: l.coefx = v; break;
      case 5: l.rowYst = v; break;
      case 6: l.colYst = v; break;
      case 7: l.coefy = v; break;
      case 8:
        if (v == QLatin1String("comma")) l.delimiter = Delimiter::Comma;
        else if (v == QLatin1String("space")) l.delimiter = Delimiter::Space;
        else if (v == QLatin1String("tab")) l.delimiter = Delimiter::Tab;
        break;
      case 9:
        for (const char* e : {"csv", "txt", "dat", "xlsx"})
          if (v == QLatin1String(e)) l.extension = QLatin1Char('.') + v;
        break;
      case 10:
        if (v == QLatin1String("xy")) l.mode = DataMode::XY;
        else if (v == QLatin1String("xyz")) l.mode = DataMode::XYZ;
        break;
      case 11: l.rowZst = v; break;
      case 12: l.colZst = v; break;
      case 13:
        if (v == QLatin1String("flipped")) l.flip = true;
        else if (v == QLatin1String("not-flipped")) l.flip = false;
        break;
      case 14: l.xlabel = v; break;
      case 15: l.ylabel = v; break;
      case 16: l.zlabel = v; break;
      case 17:
        // The placeholder written for an axis that is not "none" means: keep the layout's rule.
        if (v != QLatin1String("x-Exist")) l.xRule = v;
        break;
      case 18:
        if (v != QLatin1String("y-Exist")) l.yRule = v;
        break;
    }
  }
}

// Every whitespace character counts, tabs included. Example: "my set,1" becomes "my_set_1".
QString presetNameFromText(const QString& text) {
  QString out = text;
  for (QChar& c : out)
    if (c.isSpace() || c == QLatin1Char(',')) c = QLatin1Char('_');
  return out;
}

}  // namespace kv
