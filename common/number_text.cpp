#include "common/number_text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include <fast_float/fast_float.h>

namespace kv {

QString qpyRepr(double v) { return QString::fromStdString(pyRepr(v)); }

namespace {

// Copies n <= 24 characters as one fixed-size move: short copies are the writers' inner loop,
// and a call into memmove per cell costs more than the move. Both sides have the room.
inline char* shortCopy(char* out, const char* from, int n) {
  char tmp[24];
  std::memcpy(tmp, from, sizeof tmp);
  std::memcpy(out, tmp, sizeof tmp);
  return out + n;
}

}  // namespace

char* pyReprTo(char* out, double v) {
  if (std::isnan(v)) return std::copy_n("nan", 3, out);
  if (std::isinf(v)) return v > 0 ? std::copy_n("inf", 3, out) : std::copy_n("-inf", 4, out);
  char buf[kPyReprMax];
  const char* end = std::to_chars(buf, buf + 32, v, std::chars_format::scientific).ptr;
  const char* p = buf;
  if (*p == '-') {
    *out++ = '-';
    ++p;
  }
  // p holds "d", or "d.ddd", then "e", a sign and two or three digits.
  const char* e = end - 4;
  if (*e != 'e') --e;
  int exp10 = 0;
  for (const char* q = e + 2; q < end; ++q) exp10 = exp10 * 10 + (*q - '0');
  if (e[1] == '-') exp10 = -exp10;
  const char* frac = p + 2;                       // digits after the first
  const int nf = e > p + 1 ? int(e - frac) : 0;  // how many
  const int decpt = exp10 + 1;                    // the digits mean 0.d1d2... * 10^decpt
  if (decpt > -4 && decpt <= 16) {
    if (decpt <= 0) {
      std::memcpy(out, "0.000000", 8);
      out += 2 - decpt;
      *out++ = p[0];
      return shortCopy(out, frac, nf);
    }
    *out++ = p[0];
    if (decpt - 1 >= nf) {
      out = shortCopy(out, frac, nf);
      out = std::fill_n(out, decpt - 1 - nf, '0');
      *out++ = '.';
      *out++ = '0';
      return out;
    }
    out = shortCopy(out, frac, decpt - 1);
    *out++ = '.';
    return shortCopy(out, frac + decpt - 1, nf - (decpt - 1));
  }
  *out++ = p[0];
  if (nf > 0) {
    *out++ = '.';
    out = shortCopy(out, frac, nf);
  }
  // Python writes at least two exponent digits.
  const int x = std::abs(decpt - 1);
  *out++ = 'e';
  *out++ = decpt - 1 < 0 ? '-' : '+';
  if (x >= 100) *out++ = char('0' + x / 100);
  *out++ = char('0' + x / 10 % 10);
  *out++ = char('0' + x % 10);
  return out;
}

std::string pyRepr(double v) {
  char out[kPyReprMax];
  return std::string(out, pyReprTo(out, v));
}

namespace {

std::string nonFinite(double v, bool upper) {
  std::string s = std::isnan(v) ? "nan" : "inf";
  if (upper)
    for (auto& c : s) c = static_cast<char>(std::toupper(c));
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
  bool neg = !body.empty() && body[0] == '-';
  std::string sign = neg ? "-" : (plus ? "+" : (space ? " " : ""));
  if (neg) body.erase(0, 1);
  std::string padded = sign + body;
  if (static_cast<int>(padded.size()) < width) {
    size_t n = width - padded.size();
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
  std::string clean = neg ? "-" : "";
  int nInt = 0, nFrac = 0, nExp = 0;
  if (!digitRun(s, i, clean, nInt)) return std::nullopt;
  if (i < s.size() && s[i] == '.') {
    clean += '.';
    ++i;
    if (!digitRun(s, i, clean, nFrac)) return std::nullopt;
  }
  if (nInt + nFrac == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    clean += 'e';
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) clean += s[i++];
    if (!digitRun(s, i, clean, nExp) || nExp == 0) return std::nullopt;
  }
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
  auto r = std::from_chars(clean.data(), clean.data() + clean.size(), v);
  if (r.ec != std::errc() || r.ptr != clean.data() + clean.size()) return std::nullopt;
  return v;
}

std::optional<long long> pyInt(const QString& text) { return pyInt(std::string_view(text.toStdString())); }

namespace {

std::string expText(double v, int decimals) { return pyFormat("%." + std::to_string(decimals) + "e", v); }

double valueOf(const std::string& text) { return pyFloat(std::string_view(text)).value_or(NAN); }

// The step of the last written digit of an exponent text.
double lastDigitStep(const std::string& text, int decimals) {
  const auto e = text.find('e');
  return std::pow(10.0, std::stoi(text.substr(e + 1)) - decimals);
}

std::string roundedText(double v, int decimals, bool up) {
  if (!std::isfinite(v)) return expText(v, decimals);
  std::string t = expText(v, decimals);
  for (int guard = 0; guard < 4; ++guard) {
    const double shown = valueOf(t);
    if (up ? shown >= v : shown <= v) return t;
    const double step = lastDigitStep(t, decimals);
    t = expText(up ? std::ceil(v / step) * step : std::floor(v / step) * step, decimals);
  }
  return t;
}

}  // namespace

std::pair<std::string, std::string> outwardRangeText(double lo, double hi, int decimals) {
  return {roundedText(lo, decimals, lo <= hi || std::isnan(hi) ? false : true),
          roundedText(hi, decimals, lo <= hi || std::isnan(lo) ? true : false)};
}

std::pair<std::string, std::string> distinctRangeText(double lo, double hi, int minDecimals) {
  int d = minDecimals;
  std::pair<std::string, std::string> out{expText(lo, d), expText(hi, d)};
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
    if (p != last && (*p == '+' || *p == '-')) return false;
  }
  if (p != last && (*p == 'i' || *p == 'I' || *p == 'n' || *p == 'N')) {
    auto v = pyFloat(std::string_view(first, last - first));
    if (!v) return false;
    out = *v;
    return true;
  }
  // fast_float refuses a leading '+', Python accepts it.
  auto r = fast_float::from_chars(p, last, out);
  if (r.ec != std::errc() || r.ptr != last) {
    if (std::memchr(first, '_', last - first)) {
      auto v = pyFloat(std::string_view(first, last - first));
      if (!v) return false;
      out = *v;
      return true;
    }
    return false;
  }
  if (neg) out = -out;
  return true;
}

}  // namespace kv
