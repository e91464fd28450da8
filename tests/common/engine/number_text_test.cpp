/*
 * Checks the program's number-to-text and text-to-number routines against Python's rules. pyRepr
 * and the buffer writer pyReprTo are compared with fixed rows, with a reference built in this file
 * from std::to_chars shortest digits, and with a live python3 process fed exact hex floats. The
 * two writers must agree with each other, and their text must read back to the same bits. Further
 * tests pin printf-style formatting, float, int and cell parsing with Python's underscores and
 * spellings, note numbers without negative zero, and range texts that round outward or gain digits
 * until they differ.
 */
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QProcess>

#include "common/number_text.h"

using kv::pyFloat;
using kv::pyFormat;
using kv::pyRepr;

// Each row pins one switch of layout: 1e15 stays fixed with a trailing .0 but 1e16 takes the
// exponent form, 0.0001 stays fixed while 1e-05 does not, and exponents keep at least two digits
// while 1e-300 shows three.
TEST(NumberText, ReprMatchesPython) {
  struct Row {
    double v;
    const char* text;
  } rows[] = {
      {0.5, "0.5"},   {2.0, "2.0"},   {1e-05, "1e-05"}, {2.5e16, "2.5e+16"}, {1e16, "1e+16"},
      {1e15, "1000000000000000.0"}, {0.0001, "0.0001"}, {-0.0, "-0.0"}, {NAN, "nan"}, {INFINITY, "inf"},
      {-INFINITY, "-inf"}, {0.1 + 0.2, "0.30000000000000004"}, {123456.789, "123456.789"}, {1e-300, "1e-300"},
      {1.5e300, "1.5e+300"}, {400.0, "400.0"}, {0.000123, "0.000123"}, {12345678901234567.0, "1.2345678901234568e+16"},
  };
  for (const auto& r : rows) EXPECT_EQ(pyRepr(r.v), r.text) << r.text;
}

// Notes show a zero without its sign; every other number as pyRepr writes it.
TEST(NumberText, NoteNumbersHaveNoNegativeZero) {
  EXPECT_EQ(kv::noteNumber(-0.0), "0.0");
  for (double v : {0.0, -2.0, 1e-05, -2.5e16, double(NAN), -double(INFINITY)}) EXPECT_EQ(kv::noteNumber(v), pyRepr(v));
}

// Python's repr laid out from the standard library's shortest round-trip digits: an
// independent reference for the program's own digit generation.
std::string referenceRepr(double v) {
  // NaN and the infinities have no digits for to_chars to split, so they are written first; the
  // sign of a NaN is dropped, as Python's repr drops it.
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  char buf[64];
  // Scientific to_chars without a precision gives the shortest digits that read back to v; for
  // example 0.000123 comes out as 1.23e-04.
  const char* end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific).ptr;
  std::string s(buf, size_t(end - buf)), out;
  if (s[0] == '-') out = "-", s.erase(0, 1);
  const size_t epos = s.find('e');
  std::string digits;
  for (char c : s.substr(0, epos))
    if (c != '.') digits += c;
  const int decpt = std::stoi(s.substr(epos + 1)) + 1;  // digits mean 0.d1d2... * 10^decpt
  const int nd = int(digits.size());
  // Fixed notation holds while the decimal exponent decpt-1 lies in [-4, 16): 0.000123 gives
  // digits 123 and decpt -3 and is written 0.000123, while 1e-05 has decpt -4 and takes the
  // exponent branch.
  if (decpt > -4 && decpt <= 16) {
    if (decpt <= 0) return out + "0." + std::string(size_t(-decpt), '0') + digits;
    // Whole numbers pad with zeros and end in .0: 400.0 has digits 4 and decpt 3, so two zeros are
    // added, giving 400.0.
    if (decpt >= nd) return out + digits + std::string(size_t(decpt - nd), '0') + ".0";
    // The point falls inside the digits: 123456.789 has digits 123456789 and decpt 6, giving
    // 123456 then .789.
    return out + digits.substr(0, size_t(decpt)) + "." + digits.substr(size_t(decpt));
  }
  out += digits.substr(0, 1);
  if (nd > 1) out += "." + digits.substr(1);
  char e[16];
  // The exponent is decpt-1 with an explicit sign and at least two digits, so 2.5e16 (digits 25,
  // decpt 17) becomes 2.5e+16.
  std::snprintf(e, sizeof e, "e%c%02d", decpt - 1 < 0 ? '-' : '+', std::abs(decpt - 1));
  return out + e;
}

// Over the cases where the layout changes (exponent limits, subnormals, integers, signs), every
// binary exponent, decimals, neighbours of powers of ten and random bit patterns: the text
// matches the reference and reads back to the same double.
TEST(NumberText, ReprMatchesTheShortestRoundTripText) {
  std::vector<double> values = {0.0, -0.0, NAN, -NAN, INFINITY, -INFINITY, 1.0, -1.0, 2.0, 10.0, 400.0,
                                1e15, 1e16, 1e17, 9007199254740993.0, 9007199254740992.0, 1234567890123456.0,
                                12345678901234567.0, 0.0001, 0.00001, 0.000123, 0.1 + 0.2, 1e-5, 1e-4 * 0.999, 1e22,
                                1e23, 1e100, 1e-100, 1.7976931348623157e308, 2.2250738585072014e-308, 4.9e-324,
                                1e-310, -3e-320, 123456.789, 0.001 * 999, 5e-324 * 3};
  std::mt19937_64 bits(12345);
  // Every biased exponent from 0 to 2046 is paired with the smallest, next-smallest, largest and
  // two random 52-bit mantissas, which reaches zeros, subnormals and each binade of finite
  // doubles.
  for (uint64_t e = 0; e < 2047; ++e)
    for (uint64_t m : {uint64_t(0), uint64_t(1), (uint64_t(1) << 52) - 1, bits() >> 12, bits() >> 12}) {
      const uint64_t b = (e << 52) | m;
      double v;
      std::memcpy(&v, &b, sizeof v);
      values.push_back(v);
    }
  // Powers of ten and the doubles on either side of them, across the whole decimal range, are
  // where a wrong shortest-digit choice would show.
  for (int e = -325; e <= 308; ++e)
    for (double m : {1.0, 1.5, 9.999999999999999, -2.0000000000000004}) {
      const double p = m * std::pow(10.0, e);
      values.insert(values.end(), {p, std::nextafter(p, 0.0), std::nextafter(p, INFINITY)});
    }
  for (long long k = -20000; k <= 20000; k += 7) values.insert(values.end(), {double(k) * 0.001, double(k) * 1e-7, double(k)});
  // Raw random 64-bit patterns also yield NaNs and infinities; the read-back check below treats
  // NaN apart.
  for (int i = 0; i < 300000; ++i) {
    const uint64_t b = bits();
    double v;
    std::memcpy(&v, &b, sizeof v);
    values.push_back(v);
  }
  std::mt19937_64 gen(7);
  std::uniform_real_distribution<double> unit(-1, 1);
  for (int i = 0; i < 100000; ++i) values.push_back(unit(gen) * std::pow(10.0, (i % 40) - 20));
  // pyReprTo returns the count of characters it wrote into buf, and that count bounds the string
  // built from it.
  char buf[kv::kPyReprMax];
  size_t differ = 0;
  for (double v : values) {
    const std::string got(buf, kv::pyReprTo(buf, v));
    double back = 0;
    const bool reads = std::from_chars(got.data(), got.data() + got.size(), back).ec == std::errc();
    // A NaN never equals itself and may read back with other payload bits, so only NaN-ness is
    // checked; every other value must match bit for bit, which also tells -0.0 from 0.0.
    const bool same = std::isnan(v) ? std::isnan(back) : std::memcmp(&back, &v, sizeof v) == 0;
    // differ counts every mismatch but only the first ten are reported, so the output stays short
    // while the final EXPECT_EQ still fails on any.
    if ((got != referenceRepr(v) || !reads || !same) && differ++ < 10)
      ADD_FAILURE() << referenceRepr(v) << " written as " << got;
    if (pyRepr(v) != got && differ++ < 10) ADD_FAILURE() << "pyRepr and pyReprTo differ on " << got;
  }
  EXPECT_EQ(differ, 0u);
}

// Both writers against Python's own repr, over the cases where the layout changes (exponent
// limits, subnormals, integers, signs) and a spread of random bit patterns.
TEST(NumberText, ReprOfManyValuesMatchesPythonsRepr) {
  // NaN is left out here and the random patterns are filtered to finite values; the infinities
  // stay.
  std::vector<double> values = {0.0, -0.0, INFINITY, -INFINITY, 1.0, -1.0, 2.0, 10.0, 400.0,
                                1e15, 1e16, 1e17, 9007199254740993.0, 1234567890123456.0, 12345678901234567.0,
                                0.0001, 0.00001, 0.000123, 0.1 + 0.2, 1e-5, 1e-4 * 0.999, 1e22, 1e100, 1e-100,
                                1.7976931348623157e308, 2.2250738585072014e-308, 4.9e-324, 1e-310, -3e-320,
                                123456.789, 0.001 * 999, 5e-324 * 3};
  for (int e = -330; e <= 310; ++e)
    for (double m : {1.0, 1.5, 9.999999999999999, -2.0000000000000004}) values.push_back(m * std::pow(10.0, e));
  for (long long k = -2000; k <= 2000; k += 7) values.push_back(double(k) * 0.001);
  std::mt19937_64 bits(12345);
  for (int i = 0; i < 100000; ++i) {
    const uint64_t b = bits();
    double v;
    std::memcpy(&v, &b, sizeof v);
    if (std::isfinite(v)) values.push_back(v);
  }
  std::mt19937_64 gen(7);
  std::uniform_real_distribution<double> unit(-1, 1);
  for (int i = 0; i < 50000; ++i) values.push_back(unit(gen) * std::pow(10.0, (i % 40) - 20));

  // Python reads the exact bits as hex floats and writes repr() of each, one per line.
  QByteArray hex;
  for (double v : values) {
    char line[64];
    // %a writes each double as an exact hexadecimal float, so float.fromhex in Python rebuilds the
    // same bits with no decimal rounding in between.
    hex.append(line, std::snprintf(line, sizeof line, "%a\n", v));
  }
  QProcess py;
  py.start("/usr/bin/python3",
           {"-c", "import sys\nfor l in sys.stdin: sys.stdout.write(repr(float.fromhex(l)) + '\\n')"});
  ASSERT_TRUE(py.waitForStarted());
  py.write(hex);
  // Closing the write channel ends Python's stdin loop; without it the process would wait for more
  // input and waitForFinished would time out.
  py.closeWriteChannel();
  ASSERT_TRUE(py.waitForFinished(60000));
  const QList<QByteArray> expected = py.readAllStandardOutput().split('\n');
  // split leaves an empty piece after the final newline, so the list can hold one more element
  // than values, which ASSERT_GE allows.
  ASSERT_GE(expected.size(), qsizetype(values.size()));

  char buf[kv::kPyReprMax];
  size_t differ = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    const std::string want = expected[qsizetype(i)].toStdString();
    const std::string got(buf, kv::pyReprTo(buf, values[i]));
    if ((got != want || pyRepr(values[i]) != want) && differ++ < 10) ADD_FAILURE() << want << " written as " << got;
  }
  EXPECT_EQ(differ, 0u);
}

// pyFormat follows Python's % operator: %.3g turns 1234567 into exponent form, NaN prints as nan
// even under %.2e, and 2.25 is exact in binary, so its tie rounds to even and %5.1f pads 2.2 to
// width 5; a format without a percent sign throws invalid_argument.
TEST(NumberText, PrintfFormats) {
  EXPECT_EQ(pyFormat("%.1e", 400), "4.0e+02");
  EXPECT_EQ(pyFormat("%.2e", 0.001234), "1.23e-03");
  EXPECT_EQ(pyFormat("%1.4f", 3.14159265), "3.1416");
  EXPECT_EQ(pyFormat("x=%1.4f", -2), "x=-2.0000");
  EXPECT_EQ(pyFormat("%.3g", 1234567), "1.23e+06");
  EXPECT_EQ(pyFormat("%.2e", NAN), "nan");
  EXPECT_EQ(pyFormat("%5.1f", 2.25), "  2.2");
  EXPECT_THROW(pyFormat("no percent", 1), std::invalid_argument);
}

// As Python's float(), this accepts surrounding whitespace, single underscores between digits, a
// leading or trailing point and any case of Infinity. It refuses empty text, a lone point,
// doubled, leading or trailing underscores, hex, commas, a bare e and inner spaces.
TEST(NumberText, FloatParsingFollowsPython) {
  struct Row {
    const char* text;
    bool ok;
    double v;
  } rows[] = {
      {" 1.5 ", true, 1.5}, {"1_000", true, 1000}, {".5", true, 0.5}, {"1.", true, 1}, {"-inf", true, -INFINITY},
      {"+1e3", true, 1000}, {"1E-2", true, 0.01}, {"Infinity", true, INFINITY}, {"\t-2\n", true, -2},
      {"", false, 0}, {".", false, 0}, {"1__0", false, 0}, {"_1", false, 0}, {"0x10", false, 0}, {"1,5", false, 0},
      {"1_", false, 0}, {"1e", false, 0}, {"e5", false, 0}, {"- 1", false, 0}, {"1.5.2", false, 0}, {"nanx", false, 0},
  };
  for (const auto& r : rows) {
    auto v = pyFloat(std::string_view(r.text));
    ASSERT_EQ(v.has_value(), r.ok) << '"' << r.text << '"';
    if (r.ok) {
      EXPECT_EQ(*v, r.v) << r.text;
    }
  }
  // NaN is checked apart, since a NaN row could never compare equal.
  auto n = pyFloat(std::string_view("NaN"));
  ASSERT_TRUE(n);
  EXPECT_TRUE(std::isnan(*n));
}

TEST(NumberText, IntParsing) {
  // value_or is given a fallback unequal to the expected value, so a refused parse fails the
  // comparison instead of passing by chance.
  EXPECT_EQ(kv::pyInt(std::string_view(" 12 ")).value_or(-1), 12);
  EXPECT_EQ(kv::pyInt(std::string_view("-1_0")).value_or(0), -10);
  EXPECT_FALSE(kv::pyInt(std::string_view("1.0")));
  EXPECT_FALSE(kv::pyInt(std::string_view("")));
}

// parseCell takes a begin and end pointer pair and reports success as a bool, accepting nan, inf
// and underscores while refusing commas and a doubled sign.
TEST(NumberText, CellParsingAcceptsWhatPythonDoes) {
  double v = 0;
  for (const char* s : {"1.5", "-2", "+3", ".5", "1.", "1e3", "nan", "-inf", "1_0"}) {
    std::string_view t(s);
    EXPECT_TRUE(kv::parseCell(t.data(), t.data() + t.size(), v)) << s;
  }
  for (const char* s : {"", "a", "1,5", "1e", "--1"}) {
    std::string_view t(s);
    EXPECT_FALSE(kv::parseCell(t.data(), t.data() + t.size(), v)) << s;
  }
}

TEST(NumberText, RangeTextsRoundOutwardAndStayDistinct) {
  using P = std::pair<std::string, std::string>;
  // The lower bound rounds down and the upper rounds up at the given decimals: 1049 becomes
  // 1.1e+03 while an exact 1000 stays 1.0e+03, and -1.234 goes away from zero to -1.24.
  EXPECT_EQ(kv::outwardRangeText(400, 1049, 1), (P{"4.0e+02", "1.1e+03"}));
  EXPECT_EQ(kv::outwardRangeText(400, 1000, 1), (P{"4.0e+02", "1.0e+03"}));
  EXPECT_EQ(kv::outwardRangeText(295.1, 299.8, 1), (P{"2.9e+02", "3.0e+02"}));
  EXPECT_EQ(kv::outwardRangeText(-1.234, 9.961, 2), (P{"-1.24e+00", "9.97e+00"}));
  EXPECT_EQ(kv::outwardRangeText(NAN, 1, 1).first, "nan");
  // A descending range keeps its order and still widens.
  EXPECT_EQ(kv::outwardRangeText(1049, 400, 1), (P{"1.1e+03", "4.0e+02"}));
  // distinctRangeText starts at two decimals and adds digits only while the texts match: 2 and 8
  // already differ, but 800.12 and 800.45 both read 8.00e+02 and split at three decimals.
  EXPECT_EQ(kv::distinctRangeText(2, 8), (P{"2.00e+00", "8.00e+00"}));
  const P narrow = kv::distinctRangeText(800.12, 800.45);
  EXPECT_NE(narrow.first, narrow.second);
  EXPECT_EQ(narrow.first, "8.001e+02");
}
