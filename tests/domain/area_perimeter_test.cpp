/*
 * Checks the text shown for a perimeter: a length with two decimals and a unit when it is ready,
 * otherwise a message.
 */
#include "domain/area_perimeter.h"

#include <gtest/gtest.h>

using namespace tavrin;

TEST(AreaPerimeter, DisplayText) {
  const struct {
    AreaPerimeter perimeter;
    MeasurementSystem system;
    const char *text;
  } cases[] = {
      {AreaPerimeter::ready(10), MeasurementSystem::imperial, "10.00 ft"},
      {AreaPerimeter::ready(10), MeasurementSystem::metric, "3.05 m"},
      {AreaPerimeter::zero(), MeasurementSystem::imperial, "0.00 ft"},
      {AreaPerimeter::needsCalibration(), MeasurementSystem::metric, "Needs scale calibration"},
      {AreaPerimeter::needsReview(), MeasurementSystem::imperial, "Perimeter needs review"},
      {AreaPerimeter{AreaPerimeterStatus::ready, std::nullopt}, MeasurementSystem::metric, ""},
  };
  // Lengths are held in feet: 10 x 0.3048 = 3.048, shown as 3.05 m. Ready without a value gives
  // empty text.
  for (const auto &c : cases)
    EXPECT_EQ(c.perimeter.display(c.system), c.text) << c.text;
}
