#include <limits>
#include <stdexcept>

#include <gtest/gtest.h>

#include "common/number_text.h"

// Texts worked out by hand from the rule: the nearest number of that many significant digits,
// ties away from zero where the step is a whole number; fixed notation from 0.01 up to below 10^digits, else one digit, the rest
// after the point and a bare exponent.
TEST(SignificantText, FourDigitsAndTheEdgesOfEachNotation) {
  struct Row {
    double v;
    int digits;
    const char* text;
  } rows[] = {
      {25, 4, "25.00"},         {0.025, 4, "0.02500"},   {0.01, 4, "0.01000"},      {0.005, 4, "5.000e-3"},
      {0.0099996, 4, "0.01000"},  // rounds up across the edge into fixed notation
      {1000, 4, "1000"},        {999.96, 4, "1000"},     {9999.5, 4, "1.000e+4"},   {123456, 4, "1.235e+5"},
      {1e-10, 4, "1.000e-10"},  {0, 4, "0.000"},         {-1.5, 4, "-1.500"},       {-0.005, 4, "-5.000e-3"},
      {22.5, 2, "23"},  // a tie goes away from zero (printf's %.2g gives 22)
      {2.5, 1, "3"},            {7, 1, "7"},             {0.5, 1, "0.5"},           {3.14159, 2, "3.1"},
      {-2.5, 1, "-3"},          {45, 1, "5e+1"},
  };
  for (const Row& r : rows) EXPECT_EQ(kv::significantText(r.v, r.digits), r.text) << r.v << " in " << r.digits;
}

TEST(SignificantText, RefusesWhatHasNoDigits) {
  for (double v : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                   -std::numeric_limits<double>::infinity()})
    EXPECT_THROW(kv::significantText(v, 4), std::invalid_argument) << v;
}
