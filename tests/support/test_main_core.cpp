/*
 * Runs the registered tests, calling installProcessHome before gtest parses its arguments.
 */
#include <gtest/gtest.h>

#include "tests/support/fresh_home.h"
#include "tests/support/sanitizer_options.h"

int main(int argc, char** argv) {
  kvtest::installProcessHome();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
