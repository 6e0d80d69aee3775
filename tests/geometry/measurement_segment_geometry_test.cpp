/*
 * Checks the geometry behind outlines and runs whose segments are straight lines or arcs given by
 * a control point. Arcs are resolved to a circle and sampled into chords, and those chords are
 * what lengths are added up from, while drawing uses real curves in a QPainterPath. Segments refer
 * to points by index, so inserting a vertex must renumber them or rebuild them. The last case
 * covers how distances and areas are written out. An arc that fits no circle is treated as a
 * straight line throughout.
 */
#include "geometry/measurement_segment_geometry.h"
#include "geometry/measurement_utils.h"
#include "measurement_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace tavrin;
using namespace tavrin::test;
using Geometry = MeasurementSegmentGeometry;
using Segments = std::vector<CanvasMeasurementSegment>;

namespace {

CanvasMeasurementSegment line(int start, int end) { return {.startIndex = start, .endIndex = end}; }

// A point on a circle around the origin, with the angle in radians.
QPointF onCircle(double radius, double angle) {
  return {radius * std::cos(angle), radius * std::sin(angle)};
}

} // namespace

TEST(SegmentGeometry, ResolvesArcsThroughTheirControlPoint) {
  // The end lies at 100 degrees on a circle of radius 100 around the origin. The coordinates are
  // rounded to four decimals, hence the loose tolerances below.
  const QPointF start(100, 0), end(-17.3648, 98.4808);
  const auto shortWay = Geometry::resolveArc(start, {64.2788, 76.6044}, end);
  ASSERT_TRUE(shortWay);
  EXPECT_NEAR(shortWay->center.x(), 0, 1e-4);
  EXPECT_NEAR(shortWay->center.y(), 0, 1e-4);
  EXPECT_NEAR(shortWay->radius, 100, 1e-4);
  EXPECT_NEAR(shortWay->startAngle, 0, 1e-6);
  // The control point sits at 50 degrees, so the arc turns +100 degrees, which is 1.7453 radians.
  EXPECT_NEAR(shortWay->sweep, 1.7453, 1e-4);

  const auto longWay = Geometry::resolveArc(start, {-64.2788, -76.6044}, end);
  ASSERT_TRUE(longWay);
  // Same ends, but the control point is at 230 degrees. The arc has to reach it the other way
  // round, which makes the sweep 100 - 360 = -260 degrees.
  EXPECT_NEAR(longWay->sweep, -4.5379, 1e-4);

  EXPECT_FALSE(Geometry::resolveArc({0, 0}, {5, 5}, {10, 10})) << "collinear";
  EXPECT_FALSE(Geometry::resolveArc({0, 0}, {10, 0}, {10, 0})) << "control on the end point";
}

TEST(SegmentGeometry, ArcSamplingStepsFollowTheTurn) {
  struct Case {
    QPointF control;
    QPointF end;
    size_t points;
  };
  // The counts fit one step for each started 7.5 degrees: 100 / 7.5 = 13.3 gives 14 steps, 260 /
  // 7.5 = 34.7 gives 35, and 5 radians, about 286.5 degrees, gives 39. A sample list holds one
  // point more than its steps.
  const Case cases[] = {
      {{64.2788, 76.6044}, {-17.3648, 98.4808}, 15},   // +100 degrees: 14 steps
      {{-64.2788, -76.6044}, {-17.3648, 98.4808}, 36}, // -260 degrees: 35 steps
      {onCircle(100, 0.05), onCircle(100, 0.1), 9},    // at least 8 steps
      {onCircle(100, 2.5), onCircle(100, 5), 40},      // 5 radians: 39 steps
      {{50, 0}, {200, 0}, 2},                          // no arc: the two ends
  };
  for (const Case &c : cases) {
    const auto samples = Geometry::sampleArc({100, 0}, c.control, c.end);
    ASSERT_EQ(samples.size(), c.points) << c.end.x() << "," << c.end.y();
    // The samples must meet the given ends closely, or neighbouring segments would no longer join.
    EXPECT_NEAR(samples.front().x(), 100, 1e-9);
    EXPECT_NEAR(samples.back().x(), c.end.x(), 1e-9);
    EXPECT_NEAR(samples.back().y(), c.end.y(), 1e-9);
  }
}

TEST(SegmentGeometry, ArcLengthIsMeasuredChordByChord) {
  const std::vector<QPointF> points{{100, 0}, {-17.3648, 98.4808}};
  const Segments arc{CanvasMeasurementSegment::arc(0, 1, {64.2788, 76.6044})};
  // The true arc is 174.53 long. Its 14 chords give 2 × 100 × 14 × sin(100° / 28) = 174.42, and
  // the tolerance is tight enough to tell the two apart.
  EXPECT_NEAR(Geometry::calculateDistanceInFeet(false, points, uniformScale(1), arc), 174.42,
              0.005);

  // Under axis factors every chord is scaled on its own.
  for (const QPointF control : {QPointF(64.2788, 76.6044), QPointF(-64.2788, -76.6044)}) {
    const auto samples = Geometry::sampleArc(points[0], control, points[1]);
    double chords = 0;
    for (size_t i = 1; i < samples.size(); ++i)
      chords +=
          MeasurementUtils::calculateDistanceInFeet(samples[i - 1], samples[i], axisScale(2, 3));
    EXPECT_NEAR(Geometry::calculateDistanceInFeet(false, points, axisScale(2, 3),
                                                  {CanvasMeasurementSegment::arc(0, 1, control)}),
                chords, 1e-9);
  }

  const Segments collinear{CanvasMeasurementSegment::arc(0, 1, {50, 0})};
  const std::vector<QPointF> straight{{0, 0}, {100, 0}};
  EXPECT_DOUBLE_EQ(Geometry::calculateDistanceInFeet(false, straight, uniformScale(1), collinear),
                   100);
  // An arc without control point is a line everywhere.
  const Segments bare{{.type = CanvasMeasurementSegmentType::arc, .startIndex = 0, .endIndex = 1}};
  EXPECT_DOUBLE_EQ(Geometry::calculateDistanceInFeet(false, points, uniformScale(1), bare),
                   std::hypot(117.3648, 98.4808));
}

TEST(SegmentGeometry, EffectiveSegmentsSynthesiseStraightChains) {
  const auto square = rectPoints(0, 0, 10, 10);
  // A closed outline gets a last segment back to point 0, and the open run below it does not.
  EXPECT_EQ(Geometry::effectiveSegments(true, square, {}),
            (Segments{line(0, 1), line(1, 2), line(2, 3), line(3, 0)}));
  EXPECT_EQ(Geometry::effectiveSegments(false, square, {}),
            (Segments{line(0, 1), line(1, 2), line(2, 3)}));
  EXPECT_TRUE(Geometry::effectiveSegments(true, {{1, 1}}, {}).empty());
  // Stored segments are returned untouched, even when they do not form a full chain.
  const Segments stored{line(2, 0)};
  EXPECT_EQ(Geometry::effectiveSegments(true, square, stored), stored);
}

TEST(SegmentGeometry, LengthsAndAreasUnderScales) {
  const auto square = rectPoints(0, 0, 10, 10);
  EXPECT_DOUBLE_EQ(Geometry::calculateDistanceInFeet(true, square, uniformScale(1), {}), 40);
  EXPECT_DOUBLE_EQ(Geometry::calculateDistanceInFeet(false, square, uniformScale(1), {}), 30);
  // Each axis uses its own factor: (10 × 2) × (10 × 3) = 600.
  EXPECT_DOUBLE_EQ(Geometry::calculateAreaSqFt(square, axisScale(2, 3), {}), 600);

  // A scale that cannot be used gives 0 rather than an error. That covers a zero factor, no scale
  // at all, and a single axis factor without the other.
  Scale zeroUniform = uniformScale(0);
  EXPECT_EQ(Geometry::calculateDistanceInFeet(true, square, zeroUniform, {}), 0);
  EXPECT_EQ(Geometry::calculateAreaSqFt(square, zeroUniform, {}), 0);
  EXPECT_EQ(Geometry::calculateAreaSqFt(square, std::nullopt, {}), 0);
  Scale onlyHorizontal;
  onlyHorizontal.horizontalFactor = 2;
  EXPECT_EQ(Geometry::calculateDistanceInFeet(true, square, onlyHorizontal, {}), 0);

  Scale both = axisScale(2, 3);
  both.uniformFactor = 0.5;
  // The uniform factor applies to both directions, so 100 square units become 100 × 0.5 × 0.5 =
  // 25. The axis factors would give 600.
  EXPECT_DOUBLE_EQ(Geometry::calculateAreaSqFt(square, both, {}), 25) << "uniform wins";
  // A horizontal distance uses the horizontal factor only, and is compared exactly rather than
  // within a tolerance.
  EXPECT_EQ(MeasurementUtils::calculateDistanceInFeet({0.1, 7}, {3.3, 7}, axisScale(2, 3)),
            2 * (3.3 - 0.1));
  // The factors are applied before the root is taken: 3 × 2 = 6 and 4 × 3 = 12.
  EXPECT_DOUBLE_EQ(MeasurementUtils::calculateDistanceInFeet({0, 0}, {3, 4}, axisScale(2, 3)),
                   std::sqrt(36.0 + 144.0));
  // Two points enclose nothing.
  EXPECT_EQ(MeasurementUtils::calculatePolygonAreaSqFt({{0, 0}, {5, 5}}, uniformScale(1)), 0);
}

TEST(SegmentGeometry, SegmentsNamingMissingPointsAreSkipped) {
  const auto square = rectPoints(0, 0, 10, 10);
  // line(2, 9) names a tenth point in an outline of four. Skipping it leaves the four real sides,
  // so the length, area and path match those of the plain square.
  const Segments withBad{line(0, 1), line(1, 2), line(2, 9), line(2, 3), line(3, 0)};
  EXPECT_DOUBLE_EQ(Geometry::calculateDistanceInFeet(true, square, uniformScale(1), withBad), 40);
  EXPECT_DOUBLE_EQ(Geometry::calculateAreaSqFt(square, uniformScale(1), withBad), 100);
  const QPainterPath path = Geometry::buildPath(true, square, withBad);
  EXPECT_EQ(path.boundingRect(), QRectF(0, 0, 10, 10));
  EXPECT_DOUBLE_EQ(path.length(), 40);
}

TEST(SegmentGeometry, BoundaryRingClosesOnItsFirstPoint) {
  const auto square = rectPoints(0, 0, 10, 10);
  const auto ring = Geometry::sampleBoundaryPoints(square, {});
  // Four corners plus the first one repeated. A single point is returned alone and not doubled.
  ASSERT_EQ(ring.size(), 5u);
  EXPECT_EQ(ring.front(), ring.back());
  const std::vector<QPointF> single{{3, 4}};
  EXPECT_EQ(Geometry::sampleBoundaryPoints(single, {}), single);
}

TEST(SegmentGeometry, PathArcsRunTheSameWayAsTheirSamples) {
  const std::vector<QPointF> points{{100, 0}, {-17.3648, 98.4808}};
  const Segments arc{CanvasMeasurementSegment::arc(0, 1, {64.2788, 76.6044})};
  const QPainterPath path = Geometry::buildPath(false, points, arc);
  // Half of the length falls at 50 degrees, where the control point is. A path running the other
  // way round would pass far from it.
  const QPointF middle = path.pointAtPercent(0.5);
  // The path engine draws arcs as curves; its midpoint by length sits near the arc's own.
  EXPECT_NEAR(middle.x(), 64.2788, 0.5);
  EXPECT_NEAR(middle.y(), 76.6044, 0.5);
  // Close to the true arc of 174.53, since the path is a curve and not the chords used for
  // lengths.
  EXPECT_NEAR(path.length(), 174.53, 0.2);

  const QPainterPath longWay = Geometry::buildPath(
      false, points, {CanvasMeasurementSegment::arc(0, 1, {-64.2788, -76.6044})});
  const QPointF far = longWay.pointAtPercent(0.5);
  EXPECT_NEAR(far.x(), -64.2788, 0.5);
  EXPECT_NEAR(far.y(), -76.6044, 0.5);

  const QPainterPath straight = Geometry::buildPath(false, {{0, 0}, {100, 0}},
                                                    {CanvasMeasurementSegment::arc(0, 1, {50, 0})});
  EXPECT_DOUBLE_EQ(straight.length(), 100);
  // No points give an empty path, while a single point still sets the current position.
  EXPECT_EQ(Geometry::buildPath(true, {}, {}).elementCount(), 0);
  EXPECT_EQ(Geometry::buildPath(true, {{2, 3}}, {}).currentPosition(), QPointF(2, 3));
}

TEST(SegmentGeometry, InsertingAVertexSplitsTheJoiningSegment) {
  const auto square = rectPoints(0, 0, 10, 10);

  // A line between two points is split at the given point.
  const auto split = Geometry::insertVertex(true, 1, {5, -1}, square, {});
  EXPECT_EQ(split.points[1], QPointF(5, -1));
  EXPECT_EQ(split.segments, (Segments{line(0, 1), line(1, 2), line(2, 3), line(3, 4), line(4, 0)}));

  // The closing segment of a closed outline takes the new last point.
  const auto closing = Geometry::insertVertex(true, 4, {-1, 5}, square, {});
  EXPECT_EQ(closing.points.back(), QPointF(-1, 5));
  EXPECT_EQ(closing.segments.back(), line(4, 0));

  // Index 0 of an open run, and points no segment joins, rebuild every segment as a line.
  const Segments arcs{CanvasMeasurementSegment::arc(0, 1, {5, -3}), line(1, 2)};
  const std::vector<QPointF> run{{0, 0}, {10, 0}, {10, 10}};
  // Nothing leads into the first point of an open run, so there is no segment to split. The
  // rebuild also turns the stored arc into a line.
  const auto atStart = Geometry::insertVertex(false, 0, {-5, 0}, run, arcs);
  EXPECT_EQ(atStart.points.front(), QPointF(-5, 0));
  EXPECT_EQ(atStart.segments, (Segments{line(0, 1), line(1, 2), line(2, 3)}));
  // Inserting at the end finds no segment either, because an open run has none from its last point
  // back to the first.
  const auto unjoined = Geometry::insertVertex(false, 3, {20, 20}, run, arcs);
  EXPECT_EQ(unjoined.segments, (Segments{line(0, 1), line(1, 2), line(2, 3)}));
}

TEST(SegmentGeometry, SplittingAnArcInsertsItsMidpoint) {
  // The arc is a half circle from (100, 0) over (0, 100) to (-100, 0).
  const std::vector<QPointF> run{{100, 0}, {-100, 0}, {-100, -50}};
  const Segments segments{CanvasMeasurementSegment::arc(0, 1, {0, 100}), line(1, 2)};
  // The point (3, 3) is ignored: a vertex off the curve would change the arc's shape, so the
  // middle of the sweep is used instead.
  const auto split = Geometry::insertVertex(false, 1, {3, 3}, run, segments);
  ASSERT_EQ(split.points.size(), 4u);
  EXPECT_NEAR(split.points[1].x(), 0, 1e-9);
  EXPECT_NEAR(split.points[1].y(), 100, 1e-9);
  ASSERT_EQ(split.segments.size(), 3u);
  EXPECT_EQ(split.segments[0].type, CanvasMeasurementSegmentType::arc);
  EXPECT_EQ(split.segments[0].startIndex, 0);
  EXPECT_EQ(split.segments[0].endIndex, 1);
  // Each half needs a control point of its own in the middle of its sweep, at 45 degrees for the
  // first and 135 for the second.
  EXPECT_NEAR(split.segments[0].controlPoint->x(), 100 * std::cos(std::numbers::pi / 4), 1e-9);
  EXPECT_NEAR(split.segments[0].controlPoint->y(), 100 * std::sin(std::numbers::pi / 4), 1e-9);
  EXPECT_EQ(split.segments[1].startIndex, 1);
  EXPECT_EQ(split.segments[1].endIndex, 2);
  EXPECT_NEAR(split.segments[1].controlPoint->x(), -100 * std::cos(std::numbers::pi / 4), 1e-9);
  // The line after the arc moves up by one index.
  EXPECT_EQ(split.segments[2], line(2, 3));
  // The two halves keep the arc's length (up to their chords).
  EXPECT_NEAR(Geometry::calculateDistanceInFeet(false, split.points, uniformScale(1),
                                                {split.segments[0], split.segments[1]}),
              100 * std::numbers::pi, 0.3);
}

TEST(MeasurementText, DistanceAndAreaTexts) {
  struct Case {
    MeasurementSystem system;
    double feet;
    const char *text;
  };
  // Imperial lengths round to whole inches, and 12 inches carry into a foot: 11.96 feet is 11 feet
  // and 11.52 inches, shown as 12 feet. Metric lengths switch from centimetres at one metre,
  // tested before rounding: 3.2806 feet is 0.99993 m, so it stays in centimetres and reads 100.0.
  const Case distances[] = {
      {MeasurementSystem::imperial, 0, "0’0’’"},
      {MeasurementSystem::imperial, 0.99, "1’0’’"}, // 11.88 inches round to 12
      {MeasurementSystem::imperial, 2.5, "2’6’’"},
      {MeasurementSystem::imperial, 10.5, "10’6’’"},
      {MeasurementSystem::imperial, 11.96, "12’0’’"},
      {MeasurementSystem::imperial, 1.0 / 24, "0’1’’"}, // half an inch rounds away from zero
      {MeasurementSystem::metric, 0.5, "15.2 cm"},
      {MeasurementSystem::metric, 10, "3.05 m"},
      {MeasurementSystem::metric, 3.2806, "100.0 cm"}, // the metre threshold comes first
  };
  for (const Case &c : distances)
    EXPECT_EQ(MeasurementUtils::formatDistance(c.system, c.feet), QString::fromUtf8(c.text))
        << c.feet;
  EXPECT_EQ(MeasurementUtils::formatArea(MeasurementSystem::metric, 100),
            QString::fromUtf8("9.29 m²"));
  // This formatter writes ft², whereas the quantity texts of the breakdown write sq ft.
  EXPECT_EQ(MeasurementUtils::formatArea(MeasurementSystem::imperial, 12.5),
            QString::fromUtf8("12.50 ft²"));
}
