/*
 * Checks the arrow pad that moves the view under the crosshair. A click starts a press, a timer
 * from the injected factory ends it, and the pan happens then. Timers follow a virtual clock that
 * moves only when a test advances it, while the arrow's animation runs in real time.
 */
#include "canvas/ui/directional_pad.h"
#include "canvas_fakes.h"
#include "measurement_fixtures.h"
#include "test_support.h"

#include <QToolButton>

#include <cmath>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

TEST(DirectionalPad, AStepMovesTheViewAfterThePressByACentimetreOrAFractionOfAUnit) {
  const struct {
    std::optional<Scale> scale;
    double expected; // canvas units at zoom 1
  } cases[] = {{std::nullopt, 0.3}, {uniformScale(0.05), 0.656168}};
  // With a scale of 0.05 the step is one centimetre, 0.0328084 ft, divided by 0.05: 0.656168
  // canvas units. The tolerance of 1e-9 holds the result to that rounded conversion factor.
  // Without a scale the step is 0.3. The left arrow gives a positive dx, because the plan moves
  // right for the crosshair to go left.
  for (const auto &c : cases) {
    CanvasRig rig;
    VirtualClock clock;
    VirtualTimerFactory timers(clock);
    if (c.scale)
      rig.canvas.applyProjectMeasurements({}, c.scale, MeasurementSystem::imperial);
    rig.canvas.setMode(CanvasMeasurmentType::linearMeasurement);
    DirectionalPad pad(rig.canvas, timers);
    pad.button(DpadDirection::left)->click();
    EXPECT_EQ(rig.canvas.transformationController().value().dx(), 0); // still pressed
    clock.advance(DirectionalPad::kPressDuration);
    EXPECT_NEAR(rig.canvas.transformationController().value().dx(), c.expected, 1e-9);
  }
}

// The press shrinks the arrow to 0.8 and the release grows it back, each by an animation rather
// than a jump; the pan waits for the press.
TEST(DirectionalPad, APressAnimatesTheArrowDownAndBack) {
  CanvasRig rig;
  VirtualClock clock;
  VirtualTimerFactory timers(clock);
  rig.canvas.setMode(CanvasMeasurmentType::linearMeasurement);
  DirectionalPad pad(rig.canvas, timers);
  DirectionButton *up = pad.button(DpadDirection::up);
  up->click();
  EXPECT_EQ(up->pressScale(), 1.0);
  EXPECT_EQ(up->targetScale(), 0.8);
  const auto drawnAt = [&](double scale) { return std::abs(up->pressScale() - scale) < 1e-9; };
  // Waiting here lets real time pass but not virtual time, so the arrow finishes shrinking while
  // the press timer is still pending and nothing pans.
  EXPECT_TRUE(waitUntil([&] { return drawnAt(0.8); }));
  EXPECT_EQ(rig.canvas.transformationController().value().dy(), 0);
  clock.advance(DirectionalPad::kPressDuration);
  EXPECT_NE(rig.canvas.transformationController().value().dy(), 0);
  EXPECT_TRUE(drawnAt(0.8));
  EXPECT_EQ(up->targetScale(), 1.0);
  EXPECT_TRUE(waitUntil([&] { return drawnAt(1.0); }));
}

TEST(DirectionalPad, TheCentreBoxStraightensTheLastSegment) {
  CanvasRig rig;
  VirtualClock clock;
  VirtualTimerFactory timers(clock);
  rig.useViewport();
  rig.canvas.setMode(CanvasMeasurmentType::linearMeasurement);
  rig.canvas.addPointAt({400, 300});
  // The segment runs 100 across and 10 down, so it is closer to horizontal and straightening
  // brings y from 310 back to 300. No clock advance is needed, as the box acts on the click
  // itself.
  rig.canvas.updateCrosshairPositionFromLocal({500, 310});
  DirectionalPad pad(rig.canvas, timers);
  // Not an empty box: it shows an icon and names its action.
  EXPECT_FALSE(pad.snapBox()->icon().isNull());
  EXPECT_EQ(pad.snapBox()->toolTip(), "Straighten to a right angle");
  pad.snapBox()->click();
  EXPECT_NEAR(rig.canvas.state().crosshairCanvasPosition->y(), 300, 1e-6);
}
