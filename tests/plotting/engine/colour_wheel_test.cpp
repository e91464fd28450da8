/*
 * Checks the hue-to-colour functions against fixed values. Hues repeat every whole turn, a NaN hue
 * gives black, and the complementary form returns an RGBA colour whose alpha lies just under one.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "plotting/colour_wheel.h"

TEST(ColourWheel, WorkspaceWheelValues) {
  struct Row {
    double h, r, g, b;
  } rows[] = {{0, 1, 2.0 / 15, 0}, {1, 1, 2.0 / 15, 0}, {2, 1, 2.0 / 15, 0}, {1.0 / 3, 0, 11.0 / 15, 0},
              {0.5, 0, 8.0 / 15, 2.0 / 3}, {2.0 / 3, 0, 2.0 / 15, 1}};
  for (const auto& r : rows) {
    const kv::Rgb c = kv::h2rgb(r.h);
    EXPECT_NEAR(c[0], r.r, 1e-12) << r.h;
    EXPECT_NEAR(c[1], r.g, 1e-12) << r.h;
    EXPECT_NEAR(c[2], r.b, 1e-12) << r.h;
  }
  // -0.25 and 0.75 are a whole turn apart, so they must give the same colour.
  const kv::Rgb neg = kv::h2rgb(-0.25), pos = kv::h2rgb(0.75);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(neg[i], pos[i], 1e-12);
  const kv::Rgb pure = kv::h2rgb(1.0 / 3, 1.0);
  EXPECT_NEAR(pure[1], 1.0, 1e-12);
  const kv::Rgb black = kv::h2rgb(NAN);
  EXPECT_EQ(black, (kv::Rgb{0, 0, 0}));
}

TEST(ColourWheel, ComplementaryFormIsNearlyOpaque) {
  const kv::Rgba c = kv::h2rgbCmy(0);  // red: its complement, cyan
  EXPECT_NEAR(c[0], 0.0, 1e-12);
  EXPECT_NEAR(c[1], 1 - (2.0 / 15), 1e-12);
  EXPECT_NEAR(c[2], 1.0, 1e-12);
  EXPECT_GT(c[3], 0.996);
  EXPECT_LT(c[3], 0.998);
}
