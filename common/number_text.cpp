/*
 * Converts doubles to text and text to numbers under Python's float and int rules, independent of
 * the C locale. pyRepr and its variants take the shortest round-trip digits from shortestDecimal
 * and lay them out with pyReprTo, which stores digits eight at a time through eightDigits and
 * writeDigits. pyFormat parses one printf-style conversion and passes the digits to std::to_chars.
 * pyFloat and pyInt copy the text without "_" separators before a standard parser reads it, and
 * parseCell is a faster path that falls back to pyFloat. The range writers build exponent texts
 * with pyFormat and read them back with pyFloat to check where they land.
 */
#include "common/number_text.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include <fast_float/fast_float.h>

#include "common/shortest_decimal.h"

namespace kv {

std::string pyRepr(double v) {
  char buf[kPyReprMax];
  return std::string(buf, pyReprTo(buf, v));
}

QString qpyRepr(double v) { return QString::fromStdString(pyRepr(v)); }

// v == 0 is also true for -0.0, so both zeros come out as "0.0".
std::string noteNumber(double v) { return pyRepr(v == 0 ? 0.0 : v); }

namespace {

// Two characters for each value 0..99, found at offset 2 * value.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

constexpr uint64_t kPow10[] = {1ull,
                               10ull,
                               100ull,
                               1000ull,
                               10000ull,
                               100000ull,
                               1000000ull,
                               10000000ull,
                               100000000ull,
                               1000000000ull,
                               10000000000ull,
                               100000000000ull,
                               1000000000000ull,
                               10000000000000ull,
                               100000000000000ull,
                               1000000000000000ull,
                               10000000000000000ull,
                               100000000000000000ull};

inline int decimalLength(uint64_t d) {
  // About log10 from the bit length, then one comparison.
  const int guess = ((64 - std::countl_zero(d | 1)) * 1233) >> 12;
  // Example: 999 and 1000 both have bit length 10, so the guess is 10 * 1233 >> 12 = 3; 999 < 1000
  // keeps 3, while 1000 becomes 4.
  return guess + (d >= kPow10[guess]);
}

// The eight digits of d < 10^8 (leading zeros included) as eight characters in one word, first
// digit in the lowest byte: halves, quarters and eighths split in all lanes at once. Digits are
// built in registers and stored whole: text assembled from narrow stores and read back wide
// stalls the processor on every number.
inline uint64_t eightDigits(uint32_t d) {
  // Example d = 12345678: the lanes hold 1234 and 5678, then the 16-bit halves hold 12, 34, 56,
  // 78, then the bytes run 1 to 8 from the lowest, and one add turns each into its character.
  uint64_t x = uint64_t(d / 10000) | (uint64_t(d % 10000) << 32);
  const uint64_t hundreds = ((x * 10486) >> 20) & 0x0000007F0000007Full;  // v / 100 for v < 10^4
  x = hundreds | ((x - hundreds * 100) << 16);
  const uint64_t tens = ((x * 103) >> 10) & 0x000F000F000F000Full;  // v / 10 for v < 100
  x = tens | ((x - tens * 10) << 8);
  return x + 0x3030303030303030ull;
}

inline void storeWord(char* at, uint64_t w) { std::memcpy(at, &w, 8); }

// The last n digits of d (1 <= n <= 17, leading zeros included) at out; up to 8 bytes past them
// are written over.
inline void writeDigits(char* out, uint64_t d, int n) {
  // eightDigits takes only values below 10^8, so two words cover 16 digits and a 17th leading
  // digit is written alone.
  if (n == 17) {
    const uint64_t top = d / 10000000000000000ull;
    *out++ = char('0' + top);
    d -= top * 10000000000000000ull;
    n = 16;
  }
  if (n > 8) {
    const uint64_t hi = d / 100000000;
    // The first digit sits in the lowest byte, so shifting right by the unwanted leading zero
    // bytes leaves exactly the n - 8 high digits at the front.
    storeWord(out, eightDigits(uint32_t(hi)) >> (8 * (16 - n)));
    // The low eight digits overwrite the zero bytes left by the first store, so the two stores
    // must stay in this order.
    storeWord(out + n - 8, eightDigits(uint32_t(d - hi * 100000000)));
  } else {
    // Example d = 42, n = 2: "00000042" shifted right by 48 bits stores "42" and six zero bytes.
    storeWord(out, eightDigits(uint32_t(d)) >> (8 * (8 - n)));
  }
}

}  // namespace

char* pyReprTo(char* out, double v) {
  if (std::isnan(v)) return std::copy_n("nan", 3, out);
  if (std::isinf(v)) return v > 0 ? std::copy_n("inf", 3, out) : std::copy_n("-inf", 4, out);
  // The sign is written first, so -0.0 comes out as "-0.0".
  if (std::signbit(v)) *out++ = '-';
  if (v == 0) return std::copy_n("0.0", 3, out);
  const ShortestDecimal dec = shortestDecimal(v);
  const uint64_t d = dec.digits;
  const int nd = decimalLength(d);
  // The digits d1d2... mean 0.d1d2... * 10^decpt.
  const int decpt = dec.exponent + nd;
  // Fixed notation for 1e-4 <= |v| < 1e16: 1e16 has decpt 17 and is written "1e+16".
  if (decpt > -4 && decpt <= 16) {
    if (decpt <= 0) {
      // Eight bytes cover the longest lead "0.000", and the digits overwrite any zeros not needed.
      // Example 0.00123: d = 123, decpt = -2, and out moves past "0.00".
      std::memcpy(out, "0.000000", 8);
      out += 2 - decpt;
      writeDigits(out, d, nd);
      return out + nd;
    }
    // A whole number: the digits, decpt - nd zeros (at most 15), then ".0". Example 1.5e15 gives
    // "15", fourteen zeros and ".0".
    if (decpt >= nd) {
      writeDigits(out, d, nd);
      out += nd;
      std::memcpy(out, "0000000000000000", 16);
      out += decpt - nd;
      std::memcpy(out, ".0", 2);
      return out + 2;
    }
    // Example 3.05: d = 305, decpt = 1, nf = 2, whole = 3, and the fraction 5 is written with its
    // leading zero as "05".
    const int nf = nd - decpt;
    const uint64_t whole = d / kPow10[nf];
    writeDigits(out, whole, decpt);
    // The point is placed after the whole part is written, because writeDigits writes over bytes
    // past its digits.
    out[decpt] = '.';
    writeDigits(out + decpt + 1, d - whole * kPow10[nf], nf);
    return out + nd + 1;
  }
  // Example 2.5e16: d = 25 and decpt = 17 give "2.5e+16"; 1e-05 has a single digit and so no
  // point.
  const uint64_t first = d / kPow10[nd - 1];
  *out++ = char('0' + first);
  if (nd > 1) {
    *out++ = '.';
    writeDigits(out, d - first * kPow10[nd - 1], nd - 1);
    out += nd - 1;
  }
  // Python writes at least two exponent digits.
  const int e = decpt - 1;
  const int x = std::abs(e);
  *out++ = 'e';
  *out++ = e < 0 ? '-' : '+';
  // A third exponent digit goes first, and the table gives the last two: -5 gives "05".
  if (x >= 100) *out++ = char('0' + x / 100);
  std::memcpy(out, kDigitPairs + 2 * (x % 100), 2);
  return out + 2;
}

namespace {

std::string nonFinite(double v, bool upper) {
  std::string s = std::isnan(v) ? "nan" : "inf";
  if (upper)
    for (auto& c : s) c = static_cast<char>(std::toupper(c));
  // A NaN loses any sign; only negative infinity gets "-".
  if (std::isinf(v) && v < 0) s = "-" + s;
  return s;
}

}  // namespace

std::string pyFormat(std::string_view fmt, double v) {
  // Grammar: [prefix] % [flags] [width] [.precision] conv [suffix]
  auto pct = fmt.find('%');
  if (pct == std::string_view::npos) throw std::invalid_argument("format without %");
  std::string prefix(fmt.substr(0, pct));
  size_t i = pct + 1;
  bool plus = false, zero = false, left = false, space = false;
  while (i < fmt.size() && std::strchr("+0- #", fmt[i])) {
    plus |= fmt[i] == '+';
    zero |= fmt[i] == '0';
    left |= fmt[i] == '-';
    space |= fmt[i] == ' ';
    ++i;
  }
  int width = 0;
  while (i < fmt.size() && std::isdigit(static_cast<unsigned char>(fmt[i]))) width = width * 10 + (fmt[i++] - '0');
  // Precision defaults to 6; a lone "." gives 0, as in "%.f".
  int prec = 6;
  if (i < fmt.size() && fmt[i] == '.') {
    ++i;
    prec = 0;
    while (i < fmt.size() && std::isdigit(static_cast<unsigned char>(fmt[i]))) prec = prec * 10 + (fmt[i++] - '0');
  }
  if (i >= fmt.size()) throw std::invalid_argument("format without conversion");
  char conv = fmt[i++];
  std::string suffix(fmt.substr(i));
  std::string body;
  // An upper-case conversion also upper-cases the exponent letter and "INF" or "NAN".
  bool upper = std::isupper(static_cast<unsigned char>(conv));
  if (!std::isfinite(v)) {
    body = nonFinite(v, upper);
  } else {
    char buf[512];
    std::to_chars_result r;
    switch (std::tolower(static_cast<unsigned char>(conv))) {
      case 'f':
        r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, prec);
        break;
      case 'e':
        r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, prec);
        break;
      case 'g':
        r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, prec == 0 ? 1 : prec);
        break;
      case 'd':
      case 'i':
        // The fraction is dropped toward zero: -2.7 prints "-2".
        r = std::to_chars(buf, buf + sizeof buf, std::trunc(v), std::chars_format::fixed, 0);
        break;
      default:
        throw std::invalid_argument("unsupported conversion");
    }
    if (r.ec != std::errc()) throw std::invalid_argument("number too long for format");
    body.assign(buf, r.ptr);
    if (upper)
      for (auto& c : body) c = static_cast<char>(std::toupper(c));
  }
  // The sign is split off so that zero padding goes between the sign and the digits: "%06.1f" of
  // -2.5 gives "-002.5".
  bool neg = !body.empty() && body[0] == '-';
  std::string sign = neg ? "-" : (plus ? "+" : (space ? " " : ""));
  if (neg) body.erase(0, 1);
  std::string padded = sign + body;
  if (static_cast<int>(padded.size()) < width) {
    size_t n = width - padded.size();
    // Left alignment wins over "0", and infinities and NaN are padded with blanks.
    if (left)
      padded += std::string(n, ' ');
    else if (zero && std::isfinite(v))
      padded = sign + std::string(n, '0') + body;
    else
      padded = std::string(n, ' ') + padded;
  }
  return prefix + padded + suffix;
}

QString qpyFormat(std::string_view fmt, double v) { return QString::fromStdString(pyFormat(fmt, v)); }

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Only a is folded to lower case, so b must already be in lower case.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
  return true;
}

// Copies a run of digits with single "_" between digits; false on a misplaced "_".
bool digitRun(std::string_view s, size_t& i, std::string& out, int& count) {
  count = 0;
  while (i < s.size()) {
    char c = s[i];
    if (std::isdigit(static_cast<unsigned char>(c))) {
      out += c;
      ++count;
      ++i;
    } else if (c == '_') {
      // An "_" needs a digit of this run before it and a digit right after it, so "_1", "1_",
      // "1__0" and "1_.5" all fail.
      if (count == 0 || i + 1 >= s.size() || !std::isdigit(static_cast<unsigned char>(s[i + 1]))) return false;
      ++i;
    } else {
      break;
    }
  }
  return true;
}

}  // namespace

std::optional<double> pyFloat(std::string_view text) {
  std::string_view s = trimmed(text);
  if (s.empty()) return std::nullopt;
  size_t i = 0;
  bool neg = false;
  if (s[0] == '+' || s[0] == '-') {
    neg = s[0] == '-';
    i = 1;
  }
  std::string_view rest = s.substr(i);
  if (iequals(rest, "inf") || iequals(rest, "infinity")) return neg ? -INFINITY : INFINITY;
  if (iequals(rest, "nan")) return neg ? -NAN : NAN;
  // clean holds the text without "_" and without a "+".
  std::string clean = neg ? "-" : "";
  int nInt = 0, nFrac = 0, nExp = 0;
  if (!digitRun(s, i, clean, nInt)) return std::nullopt;
  if (i < s.size() && s[i] == '.') {
    clean += '.';
    ++i;
    if (!digitRun(s, i, clean, nFrac)) return std::nullopt;
  }
  // At least one mantissa digit is needed: "1." and ".5" pass, while "." and "e5" do not.
  if (nInt + nFrac == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    clean += 'e';
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) clean += s[i++];
    if (!digitRun(s, i, clean, nExp) || nExp == 0) return std::nullopt;
  }
  // Any other character left over, such as an inner blank, rejects the text.
  if (i != s.size()) return std::nullopt;
  double v = 0;
  auto r = fast_float::from_chars(clean.data(), clean.data() + clean.size(), v);
  if (r.ptr != clean.data() + clean.size()) return std::nullopt;
  return v;  // out-of-range magnitudes come back as inf or 0, as in Python
}

std::optional<double> pyFloat(const QString& text) { return pyFloat(std::string_view(text.toStdString())); }

std::optional<long long> pyInt(std::string_view text) {
  std::string_view s = trimmed(text);
  if (s.empty()) return std::nullopt;
  size_t i = 0;
  std::string clean;
  if (s[0] == '+' || s[0] == '-') {
    if (s[0] == '-') clean += '-';
    i = 1;
  }
  int n = 0;
  if (!digitRun(s, i, clean, n) || n == 0 || i != s.size()) return std::nullopt;
  long long v = 0;
  // A value out of long long's range makes from_chars report an error, so the result is nullopt.
  auto r = std::from_chars(clean.data(), clean.data() + clean.size(), v);
  if (r.ec != std::errc() || r.ptr != clean.data() + clean.size()) return std::nullopt;
  return v;
}

std::optional<long long> pyInt(const QString& text) { return pyInt(std::string_view(text.toStdString())); }

namespace {

std::string expText(double v, int decimals) { return pyFormat("%." + std::to_string(decimals) + "e", v); }

// Text that does not parse reads as NaN.
double valueOf(const std::string& text) { return pyFloat(std::string_view(text)).value_or(NAN); }

// The step of the last written digit of an exponent text.
double lastDigitStep(const std::string& text, int decimals) {
  const auto e = text.find('e');
  // Example "1.3e+00" with 1 decimal: stoi reads "+00" as 0, so the step is 10^-1.
  return std::pow(10.0, std::stoi(text.substr(e + 1)) - decimals);
}

std::string roundedText(double v, int decimals, bool up) {
  if (!std::isfinite(v)) return expText(v, decimals);
  std::string t = expText(v, decimals);
  for (int guard = 0; guard < 4; ++guard) {
    const double shown = valueOf(t);
    if (up ? shown >= v : shown <= v) return t;
    const double step = lastDigitStep(t, decimals);
    // Example: rounding 1.26 down at 1 decimal first prints "1.3e+00", then floor(12.6) * 0.1
    // gives "1.2e+00". Because the product is itself rounded, the loop checks again; after four
    // tries the last text is returned unchecked.
    t = expText(up ? std::ceil(v / step) * step : std::floor(v / step) * step, decimals);
  }
  return t;
}

}  // namespace

std::pair<std::string, std::string> outwardRangeText(double lo, double hi, int decimals) {
  // A reversed pair flips both directions, so each end still rounds away from the other. With a
  // NaN the comparison fails: lo rounds down when hi is NaN, and hi rounds up when lo is NaN.
  return {roundedText(lo, decimals, lo <= hi || std::isnan(hi) ? false : true),
          roundedText(hi, decimals, lo <= hi || std::isnan(lo) ? true : false)};
}

std::pair<std::string, std::string> distinctRangeText(double lo, double hi, int minDecimals) {
  int d = minDecimals;
  std::pair<std::string, std::string> out{expText(lo, d), expText(hi, d)};
  // Example: 1.001 and 1.002 both print "1.00e+00" at 2 decimals, so a third decimal is added. A
  // NaN end stops the loop at once, because NaN never compares equal.
  while (lo != hi && d < 16 && valueOf(out.first) == valueOf(out.second)) {
    ++d;
    out = {expText(lo, d), expText(hi, d)};
  }
  return out;
}

bool parseCell(const char* first, const char* last, double& out) {
  if (first == last) return false;
  const char* p = first;
  bool neg = false;
  if (*p == '+' || *p == '-') {
    neg = *p == '-';
    ++p;
    // Without this check, "+-1" would reach fast_float as "-1".
    if (p != last && (*p == '+' || *p == '-')) return false;
  }
  // After the sign, a text starting with a letter goes to pyFloat, which reads "inf", "infinity"
  // and "nan" in any case.
  if (p != last && (*p == 'i' || *p == 'I' || *p == 'n' || *p == 'N')) {
    auto v = pyFloat(std::string_view(first, last - first));
    if (!v) return false;
    out = *v;
    return true;
  }
  // fast_float refuses a leading '+', Python accepts it.
  auto r = fast_float::from_chars(p, last, out);
  if (r.ec != std::errc() || r.ptr != last) {
    // Only a text containing "_" gets a second try by pyFloat's rules, so "1_000" is still read.
    if (std::memchr(first, '_', last - first)) {
      auto v = pyFloat(std::string_view(first, last - first));
      if (!v) return false;
      out = *v;
      return true;
    }
    return false;
  }
  // The sign was skipped before parsing and is applied here; the pyFloat paths above were given
  // the whole text, sign included.
  if (neg) out = -out;
  return true;
}

std::string significantText(double x, int p) {
  if (!std::isfinite(x)) throw std::invalid_argument("Cannot format " + pyRepr(x));
  std::string out;
  if (x == 0) return out.append("0.").append(size_t(std::max(0, p - 1)), '0');
  if (x < 0) return out.append(1, '-').append(significantText(-x, p));

  // n: the p leading digits of x, e: the exponent of the first of them.
  int e = int(std::floor(std::log10(x)));
  double tens = std::pow(10.0, e - p + 1);
  double n = std::floor(x / tens);
  // Near a power of ten, log10 can be one off; n must have exactly p digits, so e is moved by one
  // when it does not.
  if (n < std::pow(10.0, p - 1)) {
    --e;
    tens = std::pow(10.0, e - p + 1);
    n = std::floor(x / tens);
  } else if (n >= std::pow(10.0, p)) {
    ++e;
    tens = std::pow(10.0, e - p + 1);
    n = std::floor(x / tens);
  }
  // Ties go up, which for a positive x is away from zero.
  if (std::abs((n + 1) * tens - x) <= std::abs(n * tens - x)) n += 1;
  // Example 9.9996 at p = 4: n rounds to 10000, which becomes 1000 with e = 1 and is printed as
  // "10.00".
  if (n >= std::pow(10.0, p)) {
    n = std::floor(n / 10);
    ++e;
  }
  const std::string d = pyFormat("%.0f", n);

  // Example 0.005 at p = 4: e = -3 gives "5.000e-3", with the "-" supplied by to_string.
  if (e < -2 || e >= p) {
    out.append(d, 0, 1);
    if (p > 1) out.append(1, '.').append(d, 1);
    return out.append(1, 'e').append(e > 0 ? "+" : "").append(std::to_string(e));
  }
  // Example 1234.5 at p = 4 rounds to "1235", with no point.
  if (e == p - 1) return d;
  if (e >= 0) return out.append(d, 0, size_t(e + 1)).append(1, '.').append(d, size_t(e + 1));
  // Example 0.025 at p = 4: e = -2 and d = "2500" give "0.02500".
  return out.append("0.").append(size_t(-e - 1), '0').append(d);
}

}  // namespace kv
