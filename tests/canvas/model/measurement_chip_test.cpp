/*
 * Checks the small readout that shows the current segment and a running total, both while drawing
 * and while a saved shape is edited. During drawing the crosshair stands in for the next point; in
 * the editor the dragged point decides which segment is shown. Expected texts go through the same
 * formatter as the app, so these tests pin the lengths and areas, not the wording of the units.
 */
#include "canvas/model/measurement_chip.h"
#include "geometry/measurement_utils.h"
#include "measurement_fixtures.h"

#include <gtest/gtest.h>

#include <numbers>

using namespace tavrin;
using namespace tavrin::test;

namespace {

QString feet(double value) {
  return MeasurementUtils::formatDistance(MeasurementSystem::imperial, value);
}
QString squareFeet(double value) {
  return MeasurementUtils::formatArea(MeasurementSystem::imperial, value);
}

// The conditional picks one of two vectors as the target of the assignment: area points for the
// area tool, line points for every other mode, including scale and count.
CanvasState drawing(CanvasMeasurmentType mode, std::vector<QPointF> points, QPointF cross) {
  CanvasState state;
  state.mode = mode;
  state.scale = uniformScale(1.0); // one foot a canvas unit
  state.crosshairCanvasPosition = cross;
  (mode == CanvasMeasurmentType::areaMeasurement ? state.currentAreaPoints
                                                 : state.currentLinePoints) = std::move(points);
  return state;
}

} // namespace

TEST(MeasurementChip, WhileDrawing) {
  using M = CanvasMeasurmentType;
  // The next two states are valid drawings with one thing taken away, so the empty chip can be put
  // down to the missing scale or crosshair.
  CanvasState noScale = drawing(M::linearMeasurement, {{0, 0}}, {3, 4});
  noScale.scale.reset();
  CanvasState noCross = drawing(M::linearMeasurement, {{0, 0}}, {3, 4});
  noCross.crosshairCanvasPosition.reset();
  CanvasState arc = drawing(M::linearMeasurement, {{0, 0}}, {10, 0});
  // The arc runs from (0, 0) through (5, 5) to the crosshair at (10, 0). That is half a circle of
  // radius 5, so its length is 5π rather than the straight 10.
  arc.arcDraft = {ArcDrawingStage::awaitingEndPoint, QPointF(5, 5)};
  // In the linear row the preview from (10, 0) to (10, 5) adds 5 to the 10 already drawn, giving
  // 15. The area row closes (0, 0), (10, 0), (10, 10) into a triangle of 50. With a single area
  // point, or in scale mode, there is no total.
  const struct {
    const char *what;
    CanvasState state;
    MeasurementChipData chip;
  } cases[] = {
      {"no scale", noScale, {}},
      {"no crosshair", noCross, {}},
      {"count tool", drawing(M::countMarker, {{0, 0}}, {3, 4}), {}},
      {"nothing placed", drawing(M::linearMeasurement, {}, {3, 4}), {}},
      {"linear", drawing(M::linearMeasurement, {{0, 0}, {10, 0}}, {10, 5}),
       {true, feet(5), feet(15)}},
      {"arc waiting for its end", arc, {true, feet(5 * std::numbers::pi), feet(5 * std::numbers::pi)}},
      {"first area point", drawing(M::areaMeasurement, {{0, 0}}, {3, 4}), {true, feet(5), {}}},
      {"area preview", drawing(M::areaMeasurement, {{0, 0}, {10, 0}}, {10, 10}),
       {true, feet(10), squareFeet(50)}},
      {"scale", drawing(M::setScale, {{0, 0}}, {3, 4}), {true, feet(5), {}}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(MeasurementChipCalculator::fromInProgressDrawing(c.state,
                                                               MeasurementSystem::imperial),
              c.chip)
        << c.what;
}

TEST(MeasurementChip, InTheSaveEditor) {
  CanvasState state;
  state.scale = uniformScale(1.0);
  // The two segments are 5 and 6 long, different on purpose so that the chip shows which one was
  // picked. The cached distance matches their sum of 11.
  auto line = linearRun({{0, 0}, {3, 4}, {3, 10}});
  line.uid = "l1";
  line.linearDistance = 11;
  state.allLinearLines = {line};
  // Writes the selection into the shared state, so each call replaces the previous drag.
  const auto chip = [&](std::optional<PointSelection> drag) {
    state.draggingPoint = drag;
    return MeasurementChipCalculator::fromEditingContext(state, std::nullopt, std::nullopt, "l1",
                                                         MeasurementSystem::imperial,
                                                         CanvasMeasurmentType::linearMeasurement);
  };
  PointSelection first{.shapeIndex = 0, .partIndex = 0, .pointIndex = 0};
  PointSelection last{.shapeIndex = 0, .partIndex = 0, .pointIndex = 2};
  PointSelection label{.shapeIndex = 0, .isLabel = true};
  // An end point touches one segment, and that segment comes first with the whole run after it.
  EXPECT_EQ(chip(first), (MeasurementChipData{true, feet(5), feet(11)}));
  EXPECT_EQ(chip(last), (MeasurementChipData{true, feet(6), feet(11)}));
  // Dragging the label changes no segment, so the total moves into the first place and the second
  // stays empty.
  EXPECT_EQ(chip(label), (MeasurementChipData{true, feet(11), {}}));
  // The state still holds the label drag from the call above. With an empty uid and the note type
  // it yields a default chip all the same.
  EXPECT_EQ(MeasurementChipCalculator::fromEditingContext(state, std::nullopt, std::nullopt, "",
                                                          MeasurementSystem::imperial,
                                                          CanvasMeasurmentType::note),
            MeasurementChipData{});
}
