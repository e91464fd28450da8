#pragma once
// The one module for numbers shown to users or written to files, and for numbers typed by them.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <QString>

namespace kv {

// Shortest round-trip text laid out as Python's repr(float): "2.0", "1e-05", "2.5e+16", "nan".
std::string pyRepr(double v);
QString qpyRepr(double v);
// The same for a number in a note or a message: a zero without its sign ("0.0", never "-0.0",
// which a reader takes for another number). Files keep pyRepr's text.
std::string noteNumber(double v);
// The same text written at out, without allocating; returns the end. out must have room for
// kPyReprMax characters (the text itself is at most 24). For writers of many numbers.
inline constexpr int kPyReprMax = 48;
char* pyReprTo(char* out, double v);

// printf-style formatting of one double ("%.2e", "%1.4f", "%.3g", "%d"), locale-free.
// Throws std::invalid_argument for a format it does not understand.
std::string pyFormat(std::string_view fmt, double v);
QString qpyFormat(std::string_view fmt, double v);

// v in `digits` significant digits, the nearest such number with ties away from zero (decided in
// floating point, so a tie below a whole-number step may go either way): fixed
// notation for 0.01 <= |v| < 10^digits ("25.00", "0.02500", "1000" for 4 digits), else one digit,
// the rest after the point and an exponent without padding ("1.235e+5", "5.000e-3"); 0 gives
// "0.000". Throws std::invalid_argument for NaN or an infinity.
std::string significantText(double v, int digits);

// Python float() rules: surrounding blanks, sign, "1.", ".5", exponents, "_" between digits,
// "nan", "inf", "infinity" in any case. Anything else gives nullopt.
std::optional<double> pyFloat(std::string_view text);
std::optional<double> pyFloat(const QString& text);
inline std::optional<double> pyFloat(const char* text) { return pyFloat(std::string_view(text)); }

// Python int() rules for typed whole numbers (blanks, sign, "_" between digits).
std::optional<long long> pyInt(std::string_view text);
std::optional<long long> pyInt(const QString& text);
inline std::optional<long long> pyInt(const char* text) { return pyInt(std::string_view(text)); }

// A range in exponent notation with the given decimals ("%.1e"), rounded outward: the low end
// down and the high end up, so the written range never cuts off data. NaN writes "nan".
std::pair<std::string, std::string> outwardRangeText(double lo, double hi, int decimals);
// Exponent texts of both ends with at least minDecimals decimals, and more where needed to keep
// two different values apart.
std::pair<std::string, std::string> distinctRangeText(double lo, double hi, int minDecimals = 2);

// Fast parse of a cell that is already trimmed; no "_" support (reader hot path).
bool parseCell(const char* first, const char* last, double& out);

}  // namespace kv
