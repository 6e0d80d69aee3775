/*
 * Compares the row metrics computed from three flags, at the scale of a default layout, with fixed
 * numbers.
 */
#include "shared/ui/measurement_row_layout.h"

#include <gtest/gtest.h>

using namespace tavrin;

namespace {

TEST(MeasurementRows, MetricsFollowDesktopHandleAndActions) {
  const ScreenScale unscaled{LayoutSpec{}};
  struct Case {
    bool desktop, handle, actions;
    MeasurementRowMetrics expected;
  };
  // On the desktop, dropping the handle takes the first number from 39 to 7; dropping the actions
  // then takes the fourth from 73 to 49 and the last from 19 to 16.
  const Case cases[] = {
      {true, true, true, {39, 22, 8, 73, 12, 19}},
      {true, false, true, {7, 22, 8, 73, 12, 19}},
      {true, false, false, {7, 22, 8, 49, 12, 16}},
      // Off the desktop the swatch and the menu are 44-pixel touch targets.
      {false, false, true, {1, 22, 12, 89, 12, 23}},
      {false, false, false, {1, 22, 12, 57, 12, 23}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.desktop << c.handle << c.actions);
    EXPECT_EQ(MeasurementRowMetrics::compute(c.desktop, c.handle, c.actions, unscaled), c.expected);
  }
}

} // namespace
