/*
 * Checks what a tap lands on: vertices, midpoints, arc controls and interiors for editing, then
 * labels and notes, and when two taps make a double click. Edit hits take a screen point together
 * with the view transform, while the label and note cases pass a point and no transform. The
 * tracker remembers earlier taps, so its calls only make sense in the order they are written.
 */
#include "canvas/model/canvas_hit_tester.h"
#include "measurement_fixtures.h"
#include "support/virtual_time.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

using Kind = EditHit::Kind;

// A line from (100, 100) to (300, 100) and a 200 × 200 area at (400, 100) with a 40 × 40 hole.
CanvasState scene() {
  CanvasState state;
  state.allLinearLines = {linearRun({{100, 100}, {300, 100}})};
  state.allAreaLines = {
      areaOfParts({part(MeasurementRelation::main, rectPoints(400, 100, 200, 200), "a"),
                   part(MeasurementRelation::subtract, rectPoints(480, 180, 40, 40), "b")})};
  return state;
}

} // namespace

TEST(CanvasHitTester, EditHitsReachTheSameScreenDistanceAtEveryZoom) {
  // Offsets are screen pixels. An area vertex is still hit at 14 and missed at 15, while a line's
  // end is hit at 7 and missed at 10. The corner (400, 300) is point 3, so the closing edge back
  // to point 0 has its midpoint at (400, 200), and a point inserted there gets index 4, after the
  // last one.
  const struct {
    const char *what;
    QPointF canvasPoint;
    QPointF screenOffset;
    std::optional<Kind> kind;
    int measurement, part, point;
  } cases[] = {
      {"10 px from an area vertex", {400, 300}, {-10, 0}, Kind::areaVertex, 0, 0, 3},
      {"14 px from an area vertex", {400, 300}, {-14, 0}, Kind::areaVertex, 0, 0, 3},
      {"15 px from an area vertex", {400, 300}, {-15, 0}, std::nullopt, 0, 0, 0},
      {"10 px from a line's end", {100, 100}, {-10, 0}, std::nullopt, 0, 0, 0},
      {"7 px from a line's end", {100, 100}, {-7, 0}, Kind::linearVertex, 0, 0, 0},
      {"on a line's midpoint", {200, 100}, {0, 6}, Kind::linearMidpoint, 0, 0, 1},
      {"on an area's closing edge", {400, 200}, {-3, 0}, Kind::areaMidpoint, 0, 0, 4},
      {"inside the area", {430, 130}, {0, 0}, Kind::areaInside, 0, 0, 0},
      {"inside the hole", {500, 200}, {0, 0}, std::nullopt, 0, 0, 0},
  };
  for (const double zoom : {1.0, 8.0}) {
    const QTransform view(zoom, 0, 0, zoom, 50, 30);
    for (const auto &c : cases) {
      const auto hit =
          CanvasHitTester::hitTestForEdit(scene(), view, view.map(c.canvasPoint) + c.screenOffset);
      const std::string label = std::string(c.what) + " at zoom " + std::to_string(zoom);
      ASSERT_EQ(hit.has_value(), c.kind.has_value()) << label;
      if (!hit)
        continue;
      EXPECT_EQ(hit->kind, *c.kind) << label;
      EXPECT_EQ(hit->measurementIndex, c.measurement) << label;
      EXPECT_EQ(hit->partIndex, c.part) << label;
      // A hit inside an area belongs to no point, so the table's 0 is only a filler there.
      if (hit->kind != Kind::areaInside)
        EXPECT_EQ(hit->pointIndex, c.point) << label;
    }
  }
}

TEST(CanvasHitTester, OfTwoVerticesAtEqualDistanceTheFirstFoundWins) {
  CanvasState state;
  state.allLinearLines = {linearRun({{100, 100}, {300, 100}}), linearRun({{110, 100}, {300, 300}})};
  // The tap is 5 away from both (100, 100) and (110, 100), so only the order of the lines can
  // decide.
  const auto hit = CanvasHitTester::hitTestForEdit(state, QTransform(), QPointF(105, 100));
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->kind, Kind::linearVertex);
  EXPECT_EQ(hit->measurementIndex, 0);
}

TEST(CanvasHitTester, AMidpointHitInsertsAtTheStraightMidpointOfAnArc) {
  CanvasState state;
  auto line = linearRun({{100, 100}, {300, 100}});
  // The control point bends the segment away from its chord, so the chord's midpoint (200, 100)
  // does not lie on the drawn curve.
  line.segments = {CanvasMeasurementSegment::arc(0, 1, {200, 180})};
  state.allLinearLines = {line};
  const auto hit = CanvasHitTester::hitTestForEdit(state, QTransform(), QPointF(200, 103));
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->kind, Kind::linearMidpoint);
  EXPECT_EQ(hit->point, QPointF(200, 100));
  EXPECT_EQ(hit->pointIndex, 1);
  // This tap is 4 away from the control point and far from the chord's midpoint, so it takes hold
  // of the arc control.
  const auto arc = CanvasHitTester::hitTestForEdit(state, QTransform(), QPointF(200, 176));
  ASSERT_TRUE(arc);
  EXPECT_EQ(arc->kind, Kind::linearArcControl);
  EXPECT_TRUE(arc->selection()->isArcControl);
}

TEST(CanvasHitTester, LabelsAndNotesAreHitTopmostFirst) {
  CanvasState state = scene();
  state.allAreaLines[0].labelConfig.show = true;
  state.allAreaLines[0].labelConfig.position = QPointF(500, 150);
  const auto label = CanvasHitTester::hitTestMeasurementLabel(state, std::nullopt, {500, 150});
  ASSERT_TRUE(label);
  EXPECT_TRUE(label->isLabel && label->isArea);

  CanvasMeasurement note;
  note.uid = "n1";
  note.measurementType = CanvasMeasurmentType::note;
  // The position is the note's centre: 100 × 80 around (100, 100) covers x from 50 to 150 and y
  // from 60 to 140. The top left corner belongs to the note, the bottom right one does not.
  note.noteConfig.position = QPointF(100, 100);
  note.noteConfig.size = QSizeF(100, 80);
  state.allNotes = {note};
  EXPECT_TRUE(CanvasHitTester::hitTestNote(state, std::nullopt, {50, 60})->isNote);
  EXPECT_FALSE(CanvasHitTester::hitTestNote(state, std::nullopt, {150, 140})); // half-open
  // The same corner that missed above becomes the resize handle once the note is passed as the
  // second argument.
  EXPECT_TRUE(CanvasHitTester::hitTestNote(state, note, {150, 140})->isNoteResize);
}

TEST(LabelDoubleClickTracker, ASecondTapLateOrFarIsANewSingleTap) {
  VirtualClock clock;
  LabelDoubleClickTracker tracker(clock);
  PointSelection label;
  label.isLabel = true;
  EXPECT_FALSE(tracker.consume(label, {0, 0}));
  clock.advance(std::chrono::milliseconds(300));
  // Both limits are still met here: 300 ms later and 12 away.
  EXPECT_TRUE(tracker.consume(label, {12, 0}));
  // A double click uses up both taps. This one follows at once and only 12 away, yet it starts a
  // new pair.
  EXPECT_FALSE(tracker.consume(label, {0, 0}));
  clock.advance(std::chrono::milliseconds(400));
  // 400 ms is too late, but the tap is kept as the first of a new pair, so the next one fails on
  // its distance of 13 alone.
  EXPECT_FALSE(tracker.consume(label, {0, 0}));
  EXPECT_FALSE(tracker.consume(label, {13, 0}));
}
