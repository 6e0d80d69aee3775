/*
 * Checks the rules between pointer input and the canvas: when Done is offered, when a drag pans,
 * where the done menu goes, which counter dot a click removes and how far a d-pad step moves.
 * These are functions of their arguments, so they need no canvas. The HomeNotifier case does need
 * a CanvasRig, because an accepted tool shows up as the canvas's mode.
 */
#include "canvas/model/canvas_input_rules.h"
#include "canvas/model/home_notifier.h"
#include "canvas_fakes.h"
#include "measurement_fixtures.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

TEST(CanvasInputRules, DoneIsOfferedOnceTheShapeCanBeFinished) {
  // A line needs two points, an area three and a count one dot. Points that are present in another
  // mode do not bring up Done, as the setScale, idle and note rows show.
  const struct {
    CanvasMeasurmentType mode;
    int linePoints, areaPoints, countDots;
    bool done;
  } cases[] = {
      {CanvasMeasurmentType::setScale, 2, 0, 0, false},
      {CanvasMeasurmentType::idle, 2, 0, 0, false},
      {CanvasMeasurmentType::note, 2, 0, 0, false},
      {CanvasMeasurmentType::linearMeasurement, 1, 0, 0, false},
      {CanvasMeasurmentType::linearMeasurement, 2, 0, 0, true},
      {CanvasMeasurmentType::areaMeasurement, 0, 2, 0, false},
      {CanvasMeasurmentType::areaMeasurement, 0, 3, 0, true},
      {CanvasMeasurmentType::addAreaMeasurement, 0, 3, 0, false},
      {CanvasMeasurmentType::countMarker, 0, 0, 0, false},
      {CanvasMeasurmentType::countMarker, 0, 0, 1, true},
  };
  for (const auto &c : cases) {
    CanvasState state;
    state.mode = c.mode;
    state.currentLinePoints.resize(std::size_t(c.linePoints));
    state.currentAreaPoints.resize(std::size_t(c.areaPoints));
    // With no dots the in-progress count stays unset, so the zero row tests a missing count and
    // not an empty one.
    if (c.countDots > 0) {
      CanvasMeasurement count;
      count.points.resize(std::size_t(c.countDots));
      state.inProgressCounterMeasurement = count;
    }
    EXPECT_EQ(canShowDone(state), c.done)
        << int(c.mode) << " " << c.linePoints << " " << c.areaPoints << " " << c.countDots;
  }
}

TEST(CanvasInputRules, PrimaryButtonDrawsInDrawingToolsAndPansElsewhere) {
  using M = CanvasMeasurmentType;
  EXPECT_TRUE(canvasPanEnabled(M::idle, {}));
  EXPECT_TRUE(canvasPanEnabled(M::addAreaMeasurement, {}));
  // An open menu stops panning even in a mode that otherwise pans.
  EXPECT_FALSE(canvasPanEnabled(M::idle, {.menuOpen = true}));
  for (const M tool :
       {M::setScale, M::linearMeasurement, M::areaMeasurement, M::countMarker, M::note}) {
    // With a drawing tool a single pointer draws; a second pointer, or the secondary or middle
    // button, pans instead.
    EXPECT_FALSE(canvasPanEnabled(tool, {.pointersDown = 1}));
    EXPECT_TRUE(canvasPanEnabled(tool, {.pointersDown = 2}));
    EXPECT_TRUE(canvasPanEnabled(tool, {.secondaryDown = true}));
    EXPECT_TRUE(canvasPanEnabled(tool, {.middleDown = true}));
  }
}

TEST(CanvasInputRules, MenuStaysEightInsideTheCanvas) {
  // The menu goes 8 right of and below the point. Near the far corner it is pushed back to 800 -
  // 168 = 632 and 600 - 120 = 480, and a point at -20 would give -12, which is raised to 8.
  EXPECT_EQ(doneMenuRect({100, 50}, {800, 600}), QRectF(108, 58, 168, 120));
  EXPECT_EQ(doneMenuRect({790, 590}, {800, 600}), QRectF(632, 480, 168, 120));
  EXPECT_EQ(doneMenuRect({-20, -20}, {800, 600}), QRectF(8, 8, 168, 120));
}

TEST(CanvasInputRules, AClickRemovesTheFirstDotWithinItsReachOnScreen) {
  const std::vector<QPointF> dots{{10, 10}, {12, 10}, {100, 100}};
  // On screen the dots lie at (40, 40), (48, 40) and (400, 400).
  const QTransform view(4, 0, 0, 4, 0, 0);
  // The click is 32 from the first dot and only 24 from the second, yet the first wins: list order
  // decides, not nearness. A distance of 32 still hits, and 33 misses.
  EXPECT_EQ(counterDotAt(dots, view, {40 + 32, 40}), 0);
  EXPECT_EQ(counterDotAt(dots, view, {48 + 32, 40}), 1);
  EXPECT_EQ(counterDotAt(dots, view, {48 + 33, 40}), std::nullopt);
  EXPECT_EQ(counterDotAt(dots, view, {400, 400}), 2);
}

TEST(HomeNotifier, MeasuringToolsWaitForAScale) {
  CanvasRig fixture;
  HomeNotifier home(fixture.canvas);
  int refused = 0;
  int published = 0;
  QObject::connect(&home, &HomeNotifier::scaleNotSet, [&] { ++refused; });
  QObject::connect(&home, &HomeNotifier::stateChanged, [&] { ++published; });
  home.setCanvasScale(CanvasMeasurmentType::linearMeasurement, false);
  EXPECT_EQ(refused, 1);
  EXPECT_EQ(fixture.canvas.state().mode, CanvasMeasurmentType::idle);
  // Counting needs no distances, so the count marker starts without a scale.
  home.setCanvasScale(CanvasMeasurmentType::countMarker, false);
  EXPECT_EQ(fixture.canvas.state().mode, CanvasMeasurmentType::countMarker);
  home.setCanvasScale(CanvasMeasurmentType::areaMeasurement, true);
  EXPECT_EQ(fixture.canvas.state().mode, CanvasMeasurmentType::areaMeasurement);
  EXPECT_EQ(refused, 1);
  // Counts the publications of all three calls together, the refused one included.
  EXPECT_EQ(published, 6);
}

TEST(CanvasInputRules, DpadStepIsACentimetreWithAScaleElseAFractionOfAUnit) {
  EXPECT_EQ(dpadStep(std::nullopt), (DpadStep{0.3, true}));
  // 0.0328084 ft is one centimetre, and the step is the same for a uniform and a two-axis scale.
  EXPECT_EQ(dpadStep(uniformScale(0.05)), (DpadStep{0.0328084, false}));
  EXPECT_EQ(dpadStep(axisScale(0.05, 0.1)), (DpadStep{0.0328084, false}));
  // A scale with only one axis set is handled as if there were none.
  Scale oneAxis;
  oneAxis.horizontalFactor = 0.05;
  EXPECT_EQ(dpadStep(oneAxis), (DpadStep{0.3, true}));
}
