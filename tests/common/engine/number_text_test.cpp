#include <cmath>

#include <gtest/gtest.h>

#include "common/number_text.h"

using kv::pyFloat;
using kv::pyFormat;
using kv::pyRepr;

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
    if (r.ok) EXPECT_EQ(*v, r.v) << r.text;
  }
  auto n = pyFloat(std::string_view("NaN"));
  ASSERT_TRUE(n);
  EXPECT_TRUE(std::isnan(*n));
}

TEST(NumberText, IntParsing) {
  EXPECT_EQ(kv::pyInt(std::string_view(" 12 ")).value_or(-1), 12);
  EXPECT_EQ(kv::pyInt(std::string_view("-1_0")).value_or(0), -10);
  EXPECT_FALSE(kv::pyInt(std::string_view("1.0")));
  EXPECT_FALSE(kv::pyInt(std::string_view("")));
}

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
  EXPECT_EQ(kv::outwardRangeText(400, 1049, 1), (P{"4.0e+02", "1.1e+03"}));
  EXPECT_EQ(kv::outwardRangeText(400, 1000, 1), (P{"4.0e+02", "1.0e+03"}));
  EXPECT_EQ(kv::outwardRangeText(295.1, 299.8, 1), (P{"2.9e+02", "3.0e+02"}));
  EXPECT_EQ(kv::outwardRangeText(-1.234, 9.961, 2), (P{"-1.24e+00", "9.97e+00"}));
  EXPECT_EQ(kv::outwardRangeText(NAN, 1, 1).first, "nan");
  // A descending range keeps its order and still widens.
  EXPECT_EQ(kv::outwardRangeText(1049, 400, 1), (P{"1.1e+03", "4.0e+02"}));
  EXPECT_EQ(kv::distinctRangeText(2, 8), (P{"2.00e+00", "8.00e+00"}));
  const P narrow = kv::distinctRangeText(800.12, 800.45);
  EXPECT_NE(narrow.first, narrow.second);
  EXPECT_EQ(narrow.first, "8.001e+02");
}
