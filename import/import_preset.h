#pragma once
// The import layout the reader takes, and the 19-field import preset record it is stored as.
#include <optional>

#include <QString>
#include <QStringList>

namespace kv {

enum class Orient { Unset, Row, Col, None };          // radio groups bgx / bgy; Unset: none checked
enum class DataMode { Unset, XY, XYZ };               // radio group bgmode
enum class Delimiter { Other, Comma, Space, Tab };    // combo dlmtr: ",", "space", "tab"
enum class ImportType { Selected, AllYRowsCols, AllXYPairs };

// Texts shown by the window's widgets: "row"/"col"/"none", ","/"space"/"tab",
// "Selected"/"All y rows/cols"/"All x-y row/col pairs". Unknown text gives nullopt.
QString orientText(Orient o);  // "" for Unset
std::optional<Orient> orientFromText(const QString& text);
QString delimiterText(Delimiter d);  // "" for Other
Delimiter delimiterFromText(const QString& text);
QString importTypeText(ImportType t);
std::optional<ImportType> importTypeFromText(const QString& text);

// What the import options window shows at the moment of reading. Positions and steps are kept
// as typed: the reader parses only those its path reads, and a record stores them unchanged.
struct ImportLayout {
  Orient xOrient = Orient::Col;
  QString rowXst = QStringLiteral("1"), colXst = QStringLiteral("1"), coefx = QStringLiteral("1");
  Orient yOrient = Orient::Col;
  QString rowYst = QStringLiteral("1"), colYst = QStringLiteral("2"), coefy = QStringLiteral("1");
  Delimiter delimiter = Delimiter::Comma;
  QString extension = QStringLiteral(".csv");  // dendwith: ".csv", ".txt", ".dat", ".xlsx"
  DataMode mode = DataMode::XY;
  QString rowZst = QStringLiteral("1"), colZst = QStringLiteral("1");
  bool flip = false;
  QString xlabel, ylabel, zlabel;
  QString xRule = QStringLiteral("y-row/col");  // multXwith: "y-row/col", "z-row", "z-col"
  QString yRule = QStringLiteral("x-row/col");  // multYwith: "x-row/col", "z-row", "z-col"
  ImportType importType = ImportType::Selected;  // not part of a preset
  QString presetName;                            // listprefs_main: third part of every key

  bool isXYZ() const { return mode == DataMode::XYZ; }
  bool operator==(const ImportLayout&) const = default;
};

// One record as stored: fields 0-18 in order, labels already decoded. A record read with
// fewer fields keeps `fieldCount` below 19 and applies only those.
struct ImportPreset {
  static constexpr int kFields = 19;
  QString xOrient, rowXst, colXst, coefx;
  QString yOrient, rowYst, colYst, coefy;
  QString delimiter, extension, mode, rowZst, colZst, flip;
  QString xlabel, ylabel, zlabel;
  QString xRule, yRule;
  int fieldCount = kFields;

  QString& field(int i);
  const QString& field(int i) const;
  bool operator==(const ImportPreset&) const = default;
};

ImportPreset parseImportPreset(const QString& line);  // fields past the 19th are ignored
QString writeImportPreset(const ImportPreset& p);

// Label escape: blank <-> "_"; "%", "_", ",", "#" are percent-encoded so they survive.
QString encodeLabel(const QString& label);
QString decodeLabel(const QString& stored);

// The record of the layout as the window shows it (fields 17/18 hold the rule only when that
// axis is "none", else "x-Exist"/"y-Exist").
ImportPreset captureRecord(const ImportLayout& layout);
// Applies the record's fields in order; an unknown keyword leaves that value as it was.
// Applying field 10 first is not needed: the data mode touches no other layout value.
void applyRecord(const ImportPreset& p, ImportLayout& layout);

// Name of a new preset: blanks and commas become "_".
QString presetNameFromText(const QString& text);

}  // namespace kv
