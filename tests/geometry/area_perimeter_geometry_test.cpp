/*
 * Checks the outline length in feet that AreaPerimeterGeometry works out for an area measurement,
 * the status it gives when there is no length to give, and the key it builds from a measurement
 * and a scale. Fixtures build plain outlines or areas made of parts in canvas coordinates, and the
 * scale turns those into feet. Expected lengths are worked out by hand from the coordinates, so
 * changing a shape means changing its number too.
 */
#include "geometry/area_perimeter_geometry.h"
#include "measurement_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

using namespace tavrin;
using namespace tavrin::test;
using Relation = MeasurementRelation;

namespace {

// At 0.1 feet per canvas unit a side of 100 units is 10 feet, so the 100 by 100 square used
// throughout measures 40.
const Scale kTenthFoot = uniformScale(0.1);

MeasurementPart rectPart(Relation relation, double x, double y, double w, double h,
                         const QString &id) {
  return part(relation, rectPoints(x, y, w, h), id);
}

// Expects a ready perimeter of `feet`.
void expectReady(const AreaPerimeter &perimeter, double feet, const char *what) {
  // ASSERT leaves this helper at once on a wrong status, so an absent value is not dereferenced
  // below; the calling test still goes on.
  ASSERT_EQ(perimeter.status, AreaPerimeterStatus::ready) << what;
  EXPECT_NEAR(*perimeter.value, feet, 1e-6) << what;
}

} // namespace

// Added parts join the main one, subtracted parts cut into the result, and what counts is the
// outside edge of each separate piece that is left. The edge of a hole adds nothing, but an island
// standing in a hole does.
TEST(AreaPerimeter, OuterBoundaryOfTheCombinedRegion) {
  const MeasurementPart main = rectPart(Relation::main, 0, 0, 100, 100, "main");
  struct Case {
    const char *what;
    std::vector<MeasurementPart> parts;
    double feet;
  };
  // The added square makes a 200 by 100 block: 600 units, 60 feet, with the shared edge not
  // counted. The notch reaches 20 units into the square, and its two sides add 2 x 20 units, so 40
  // becomes 44. The frame is 300 by 300 outside, 120 feet, and its 40 by 40 island adds 16.
  // Removing everything is still a ready result, of length 0.
  const Case cases[] = {
      {"square", {main}, 40},
      {"added square sharing an edge", {main, rectPart(Relation::add, 100, 0, 100, 100, "a")}, 60},
      {"hole inside", {main, rectPart(Relation::subtract, 40, 40, 20, 20, "s")}, 40},
      {"notch in one side", {main, rectPart(Relation::subtract, 40, -10, 20, 30, "s")}, 44},
      {"everything removed", {main, rectPart(Relation::subtract, -10, -10, 120, 120, "s")}, 0},
      {"added inside a removed region vanishes",
       {main, rectPart(Relation::subtract, 20, 20, 60, 60, "s"),
        rectPart(Relation::add, 40, 40, 20, 20, "a")},
       40},
      {"frame with an island in its hole",
       {rectPart(Relation::main, 0, 0, 300, 100, "top"),
        rectPart(Relation::add, 0, 200, 300, 100, "bottom"),
        rectPart(Relation::add, 0, 100, 100, 100, "left"),
        rectPart(Relation::add, 200, 100, 100, 100, "right"),
        rectPart(Relation::add, 130, 130, 40, 40, "island")},
       120 + 16},
  };
  for (const Case &c : cases)
    expectReady(AreaPerimeterGeometry::calculate(areaOfParts(c.parts), kTenthFoot), c.feet, c.what);
}

TEST(AreaPerimeter, PlainOutlines) {
  const auto square = rectPoints(0, 0, 100, 100);
  expectReady(AreaPerimeterGeometry::calculate(plainArea(square), kTenthFoot), 40, "square");
  // Each axis has its own factor: two horizontal sides give 2 x 100 x 0.1 = 20 and two vertical
  // ones 2 x 100 x 0.2 = 40.
  expectReady(AreaPerimeterGeometry::calculate(plainArea(square), axisScale(0.1, 0.2)), 60,
              "axis factors");
  expectReady(AreaPerimeterGeometry::calculate(plainArea(square), uniformScale(0.05)), 20,
              "uniform factor alone");

  // Repeating the first point adds an edge of no length; it must not be taken for the repeated
  // vertex that needs review in the status test.
  std::vector<QPointF> closedOnFirst = square;
  closedOnFirst.push_back(square.front());
  expectReady(AreaPerimeterGeometry::calculate(plainArea(closedOnFirst), kTenthFoot), 40,
              "last point repeats the first");

  // These segments join points 0 to 3 but leave out the edge from 3 back to 0. Without the added
  // closing line the result would be 30.
  const std::vector<CanvasMeasurementSegment> openChain{{.startIndex = 0, .endIndex = 1},
                                                        {.startIndex = 1, .endIndex = 2},
                                                        {.startIndex = 2, .endIndex = 3}};
  expectReady(AreaPerimeterGeometry::calculate(plainArea(square, openChain), kTenthFoot), 40,
              "open chain gets its closing line");

  // Half a disc: two points joined by an arc and a line.
  const std::vector<QPointF> ends{{0, 0}, {100, 0}};
  // The arc runs from (0, 0) to (100, 0) through its control point (50, 50), a half circle of
  // radius 50.
  const std::vector<CanvasMeasurementSegment> halfDisc{
      CanvasMeasurementSegment::arc(0, 1, {50, 50}), {.startIndex = 1, .endIndex = 0}};
  const AreaPerimeter half =
      AreaPerimeterGeometry::calculate(plainArea(ends, halfDisc), kTenthFoot);
  ASSERT_EQ(half.status, AreaPerimeterStatus::ready);
  EXPECT_NEAR(*half.value, (50 * std::numbers::pi + 100) * 0.1, 1e-5);
  // A full circle of two arcs measures its true circumference, not a coarse chord polygon.
  const std::vector<CanvasMeasurementSegment> circle{CanvasMeasurementSegment::arc(0, 1, {50, -50}),
                                                     CanvasMeasurementSegment::arc(1, 0, {50, 50})};
  // The two arcs bulge to opposite sides of the same diameter of 100, so the length is 100 pi
  // units, about 31.416 feet.
  const AreaPerimeter round = AreaPerimeterGeometry::calculate(plainArea(ends, circle), kTenthFoot);
  ASSERT_EQ(round.status, AreaPerimeterStatus::ready);
  EXPECT_NEAR(*round.value, 10 * std::numbers::pi, 1e-4);
}

// Two refusals are told apart: needsCalibration when the shape is fine but the scale can't give
// lengths, needsReview when the measurement itself can't be used. Each measurement below is a good
// square with one thing changed, so a failing case points at one rule.
TEST(AreaPerimeter, StatusWhenNoLengthCanBeGiven) {
  const auto square = rectPoints(0, 0, 100, 100);
  // With no vertical or uniform factor, the upright sides can't be turned into feet.
  Scale onlyHorizontal;
  onlyHorizontal.horizontalFactor = 0.1;
  const double nan = std::numeric_limits<double>::quiet_NaN();

  CanvasMeasurement linear = plainArea(square);
  linear.measurementType = CanvasMeasurmentType::linearMeasurement;
  CanvasMeasurement counter = plainArea(square);
  counter.measurementType = CanvasMeasurmentType::countMarker;
  // The square has four points, so a stored count of 5 contradicts them.
  CanvasMeasurement wrongCount = plainArea(square);
  wrongCount.pointCount = 5;
  CanvasMeasurement notMain = plainArea(square);
  notMain.relation = Relation::add;
  CanvasMeasurement withParent = plainArea(square);
  withParent.parentUid = QStringLiteral("other");
  CanvasMeasurement twoMains = areaOfParts({rectPart(Relation::main, 0, 0, 100, 100, "a"),
                                            rectPart(Relation::main, 100, 0, 100, 100, "b")});
  CanvasMeasurement partsCountOff = areaOfParts({rectPart(Relation::main, 0, 0, 100, 100, "a"),
                                                 rectPart(Relation::add, 100, 0, 100, 100, "b")});
  // The two rectangles hold eight points between them, so 7 doesn't match the total.
  partsCountOff.pointCount = 7;
  // The chain 0-1-2-3-0 is complete here, which leaves the missing control point as the sole
  // reason for review.
  const std::vector<CanvasMeasurementSegment> bareArc{
      {.type = CanvasMeasurementSegmentType::arc, .startIndex = 0, .endIndex = 1},
      {.startIndex = 1, .endIndex = 2},
      {.startIndex = 2, .endIndex = 3},
      {.startIndex = 3, .endIndex = 0}};
  // The gap lies between points 1 and 2, in the middle of the chain. Unlike a missing closing
  // line, it is not filled in.
  const std::vector<CanvasMeasurementSegment> brokenChain{{.startIndex = 0, .endIndex = 1},
                                                          {.startIndex = 2, .endIndex = 3},
                                                          {.startIndex = 3, .endIndex = 0}};

  struct Case {
    const char *what;
    CanvasMeasurement measurement;
    std::optional<Scale> scale;
    AreaPerimeterStatus status;
  };
  // The bow tie's edges cross at (50, 50). In the oversized triangle each coordinate is finite,
  // but its width of 3e308 is more than a double can hold. The last case gives the same bow tie as
  // a part and expects ready, since crossing edges are checked for plain outlines and not inside
  // parts.
  const Case cases[] = {
      {"linear", linear, kTenthFoot, AreaPerimeterStatus::needsReview},
      {"count marker", counter, kTenthFoot, AreaPerimeterStatus::needsReview},
      {"no scale", plainArea(square), std::nullopt, AreaPerimeterStatus::needsCalibration},
      {"only a horizontal factor", plainArea(square), onlyHorizontal,
       AreaPerimeterStatus::needsCalibration},
      {"uniform factor 0", plainArea(square), uniformScale(0),
       AreaPerimeterStatus::needsCalibration},
      {"point count differs", wrongCount, kTenthFoot, AreaPerimeterStatus::needsReview},
      {"relation not main", notMain, kTenthFoot, AreaPerimeterStatus::needsReview},
      {"has a parent", withParent, kTenthFoot, AreaPerimeterStatus::needsReview},
      {"two main parts", twoMains, kTenthFoot, AreaPerimeterStatus::needsReview},
      {"parts point count off", partsCountOff, kTenthFoot, AreaPerimeterStatus::needsReview},
      {"bow tie", plainArea({{0, 0}, {100, 100}, {100, 0}, {0, 100}}), kTenthFoot,
       AreaPerimeterStatus::needsReview},
      {"repeated vertex", plainArea({{0, 0}, {100, 0}, {100, 100}, {100, 0}, {0, 100}}), kTenthFoot,
       AreaPerimeterStatus::needsReview},
      {"two points without arc", plainArea({{0, 0}, {100, 0}}), kTenthFoot,
       AreaPerimeterStatus::needsReview},
      {"arc without control point", plainArea(square, bareArc), kTenthFoot,
       AreaPerimeterStatus::needsReview},
      {"broken segment chain", plainArea(square, brokenChain), kTenthFoot,
       AreaPerimeterStatus::needsReview},
      {"point not finite", plainArea({{0, 0}, {nan, 0}, {100, 100}}), kTenthFoot,
       AreaPerimeterStatus::needsReview},
      {"size beyond the range of numbers", plainArea({{-1.5e308, 0}, {1.5e308, 0}, {0, 100}}),
       kTenthFoot, AreaPerimeterStatus::needsReview},
      {"bow tie inside a part is not tested",
       areaOfParts({part(Relation::main, {{0, 0}, {100, 100}, {100, 0}, {0, 100}}, "a")}),
       kTenthFoot, AreaPerimeterStatus::ready},
  };
  for (const Case &c : cases)
    EXPECT_EQ(AreaPerimeterGeometry::calculate(c.measurement, c.scale).status, c.status) << c.what;
}

TEST(AreaPerimeter, RepeatedCallsAgreeWithTheFirst) {
  // Two measurements of identical geometry share one memo entry; later distinct geometries push
  // it out, and it is computed again to the same value.
  CanvasMeasurement first = plainArea(rectPoints(0, 0, 100, 100));
  CanvasMeasurement twin = first;
  // A different uid must not change the answer, because the key is made from geometry and scale.
  twin.uid = QStringLiteral("other");
  expectReady(AreaPerimeterGeometry::calculate(first, kTenthFoot), 40, "first");
  expectReady(AreaPerimeterGeometry::calculate(twin, kTenthFoot), 40, "twin");
  // Starts at 1 because a width of 100 would be the first geometry again. Each width of 100 + i
  // adds 2i units to the outline, so 0.2i feet: for i = 5 the result is 41.
  for (int i = 1; i <= static_cast<int>(AreaPerimeterGeometry::kMemoCapacity); ++i)
    expectReady(
        AreaPerimeterGeometry::calculate(plainArea(rectPoints(0, 0, 100 + i, 100)), kTenthFoot),
        40 + 0.2 * i, "distinct");
  expectReady(AreaPerimeterGeometry::calculate(first, kTenthFoot), 40, "after eviction");
}

TEST(AreaPerimeter, FingerprintCarriesGeometryAndScaleOnly) {
  CanvasMeasurement triangle = plainArea({{0, 0}, {1.5, 0}, {0, 2}});
  triangle.segments = {CanvasMeasurementSegment::arc(0, 1, {0.5, -1})};
  // The part's id and the 99 are given so that the expected key below can show that neither gets
  // into it.
  triangle.parts = {part(Relation::main, {{0, 0}, {1.5, 0}, {0, 2}}, "id-not-in-key", 99)};
  triangle.parts.front().segments = {};
  // The text is compared character for character. Point coordinates and scale factors are written
  // as quoted strings, while the arc's control point has bare numbers; whole numbers keep their .0
  // in both. Changing the order of fields or the number format breaks this test.
  EXPECT_EQ(
      AreaPerimeterGeometry::fingerprint(triangle, kTenthFoot),
      R"({"type":"Area","parent":null,"relation":"main","count":3,)"
      R"("points":[["0.0","0.0"],["1.5","0.0"],["0.0","2.0"]],)"
      R"("segments":[{"type":"arc","startIndex":0,"endIndex":1,"controlPoint":{"dx":0.5,"dy":-1.0}}],)"
      R"("parts":[{"relation":"main","points":[["0.0","0.0"],["1.5","0.0"],["0.0","2.0"]],"segments":[]}],)"
      R"("scale":["0.1",null,null]})");
  // Uid, label and stored area may change without changing the key.
  CanvasMeasurement renamed = triangle;
  renamed.uid = QStringLiteral("x");
  renamed.label = QStringLiteral("Kitchen");
  renamed.area = 12;
  EXPECT_EQ(AreaPerimeterGeometry::fingerprint(renamed, std::nullopt),
            AreaPerimeterGeometry::fingerprint(triangle, std::nullopt));
  // A missing scale still fills its three slots with null, so the key keeps its shape.
  EXPECT_TRUE(AreaPerimeterGeometry::fingerprint(triangle, std::nullopt)
                  .endsWith(R"("scale":[null,null,null]})"));
}
