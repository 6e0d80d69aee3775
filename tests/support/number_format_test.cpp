/*
 * Compares two ways of printing a double with exact expected text: with a fixed number of
 * decimals, and with the shortest digits that read back as the same value. Both switch to exponent
 * form at 1e21 and spell out NaN and Infinity.
 */
#include "support/number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tavrin;

TEST(NumberFormat, FixedDecimalCases) {
  struct Case {
    double value;
    int digits;
    const char *expected;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Rounding looks at the exact binary value, not at the decimal written in the source. 0.125 is a
  // true tie and goes up to 0.13, while 100.05 is stored slightly below the tie and gives 100.0.
  // The sign survives even when the digits round to zero, as in -0.001.
  const Case cases[] = {
      {0.125, 2, "0.13"},      // exact binary tie rounds away from zero
      {-0.125, 2, "-0.13"},    {2.5, 0, "3"}, {-2.5, 0, "-3"}, {0.5, 0, "1"},
      {1.005, 2, "1.00"},      // 1.005 is just below the tie in binary
      {2.675, 2, "2.67"},      {1.0, 1, "1.0"}, {123.456, 0, "123"}, {99.995, 2, "100.00"},
      {9.5, 0, "10"},          {0.0, 2, "0.00"}, {-0.0, 2, "-0.00"}, {-0.001, 2, "-0.00"},
      {1e20, 2, "100000000000000000000.00"}, {1e21, 2, "1e+21"}, {-1.5e22, 1, "-1.5e+22"},
      {nan, 2, "NaN"},         {inf, 2, "Infinity"}, {-inf, 0, "-Infinity"},
      {0.1, 20, "0.10000000000000000555"}, {3.2806, 1, "3.3"}, {100.05, 1, "100.0"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(toStringAsFixed(c.value, c.digits), c.expected) << c.value << " @" << c.digits;
  // 20 decimals are accepted in the table above; 21 are refused.
  EXPECT_THROW(toStringAsFixed(1.0, 21), std::invalid_argument);
}

TEST(NumberFormat, ShortestRoundTripCases) {
  struct Case {
    double value;
    const char *expected;
  };
  // Whole numbers keep a ".0". Small values stay in plain notation down to 1e-6 and take an
  // exponent at 1e-7.
  const Case cases[] = {
      {0.0, "0.0"},       {-0.0, "-0.0"},     {1.0, "1.0"},         {100.0, "100.0"},
      {3.0, "3.0"},       {0.1, "0.1"},       {-2.5, "-2.5"},       {1.0 / 3, "0.3333333333333333"},
      {1e20, "100000000000000000000.0"},      {1e21, "1e+21"},      {1.5e21, "1.5e+21"},
      {1e-6, "0.000001"}, {1e-7, "1e-7"},     {1.25e-7, "1.25e-7"}, {123456.789, "123456.789"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {-std::numeric_limits<double>::infinity(), "-Infinity"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(doubleToString(c.value), c.expected) << c.value;
}
