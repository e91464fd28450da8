#pragma once
// Decorator presets: the Decorate page's settings as one line of 39 comma-separated fields, and
// the preset list they are kept in (names line, one line per name, the default name last).
#include <array>
#include <optional>

#include <QString>
#include <QStringList>

namespace kv {

inline constexpr int kDecorPresetFields = 39;

// The settings one preset line holds, in field order.
struct DecorSettings {
  QString ratio;                                   // 0 ratioBox
  QString figLabel;                                // 1
  int loc1Coef = 0, loc2Coef = 0;                  // 2, 3
  QString title, xLabel, yLabel, legends;          // 4 to 7
  std::array<QString, 4> fontNames;                // 8 to 11: label, title, x-y, legends
  std::array<int, 11> sizes{};                     // 12 to 22: labelFont ... xyTicksW
  bool minorTicks = false;                         // 23
  std::array<bool, 5> bold{};                      // 24 to 28: label, title, x-y, legends, ticks
  QString colourMode = QStringLiteral("none");     // 29: "rgb", "cmy" or "none"
  bool custColors = false, custMarkers = false;    // 30, 31
  QStringList colours, markers;                    // 32, 33
  std::array<bool, 5> shows{};                     // 34 to 38: label, title, x, y, legends

  bool operator==(const DecorSettings&) const = default;
};

// The five free texts: "," -> "_and_", blank -> "_space_", "#" -> "_hash_"; and back.
QString escapeDecorText(const QString& text);
QString unescapeDecorText(const QString& stored);

QString writeDecorPresetLine(const DecorSettings& s);
// The line's fields; those past the 39th are dropped.
QStringList decorPresetFields(const QString& line);
// Takes field i into s. Returns false when the value leaves its widget unchanged (a keyword the
// field does not know, "none" for a list); throws kv::Error for a size that is not a number.
bool readDecorPresetField(DecorSettings& s, int i, const QString& text);
// Every field the line has over base, in order; throws at the first failing field.
DecorSettings readDecorPresetLine(const QString& line, DecorSettings base = {});

// Size fields: the text read as a number, truncated toward zero.
int decorSizeNumber(const QString& text);
// A colour list item "(r-g-b)" (a fourth part: opacity) as fractions of 255; throws kv::Error
// for other than three or four numbers, or a number outside 0 to 255.
std::array<double, 4> decorColourFractions(const QString& item);

// The preset list in memory.
QStringList decorPresetNames(const QStringList& list);  // line 1 at ",", as stored
// The line of the first preset of that name; nullopt for an empty list; throws kv::Error when
// the names line does not hold it.
std::optional<QString> decorPresetLineOf(const QStringList& list, const QString& name);
// A new name: the line appended, the name joined to line 1. A name the list holds: its line
// replaced (true is returned). Either way shownName becomes the last line, the default.
bool addDecorPreset(QStringList& list, const QString& name, const QString& line, const QString& shownName);
// Takes the first preset of that name out; the default line stays. The last preset gone, the
// list is empty (a names line cannot be empty in a file). Throws kv::Error when absent.
void removeDecorPreset(QStringList& list, const QString& name);
// The last line becomes shownName; an empty list stays empty.
void setDecorDefault(QStringList& list, const QString& shownName);
// The last line; throws kv::Error for an empty list.
QString decorDefaultName(const QStringList& list);

// The preset list file: the shared container rules, as Latin-1 text where every character fits
// and UTF-8 text where one does not (both are read); a write replaces the file once all is written.
// Both throw kv::Error.
QStringList readDecorPresetFile(const QString& path);
void writeDecorPresetFile(const QString& path, const QStringList& list);
// The list that stands in when the built-in file cannot be read: its one preset, "default".
QStringList codedDecorPresetItems();
// The user's file in the user folder's "Decorator" (made when missing) and the built-in one.
QString userDecorPresetPath();
QString builtinDecorPresetPath();

}  // namespace kv
