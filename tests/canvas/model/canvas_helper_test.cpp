/*
 * Checks how CanvasHelper turns drawn points into area and linear measurements, finds a
 * selection's place in a merged list and words the caption for an extra run, and which wall rows
 * sidebarWallsFor lists for a pricing document. The measurement cases fill a plain CanvasState and
 * read the result, so no notifier or store takes part. The wall cases fold JSON operations into
 * one document, so their order counts: a wallClear comes after the wallCreate it undoes.
 */
#include "canvas/model/canvas_helper.h"
#include "domain/perimeter_pricing_operations.h"
#include "geometry/sidebar_walls.h"
#include "measurement_fixtures.h"
#include "support/virtual_time.h"

#include <gtest/gtest.h>

using namespace tavrin;

namespace {

using Segments = std::vector<CanvasMeasurementSegment>;

// Sets only the two end indices of each segment and keeps the given order, which matters because
// the tests compare whole lists.
Segments lines(std::initializer_list<std::pair<int, int>> ends) {
  Segments segments;
  for (const auto &[start, end] : ends)
    segments.push_back({.startIndex = start, .endIndex = end});
  return segments;
}

// Zigzags so that no three neighbouring points lie on one line: points(3) is (0, 0), (10, 10),
// (20, 0).
std::vector<QPointF> points(int count) {
  std::vector<QPointF> result;
  for (int i = 0; i < count; ++i)
    result.emplace_back(i * 10, (i % 2) * 10);
  return result;
}

CanvasMeasurement ofType(CanvasMeasurmentType type) {
  CanvasMeasurement m;
  m.measurementType = type;
  return m;
}

// Folds from left to right: each operation is applied to the document the one before it returned,
// starting from an empty one.
PerimeterPricingDoc applied(std::initializer_list<const char *> operations) {
  PerimeterPricingDoc doc;
  for (const char *operation : operations)
    doc = applyPerimeterPricingOperation(doc, parseMap(operation));
  return doc;
}

} // namespace

TEST(CanvasHelper, NewAreaClosesItsRing) {
  // With nothing drawn, the whole ring is made up, even the pair 0-1, 1-0 for two points. With 0-1
  // and 1-2 drawn, only the closing 2-0 is added. A list that already holds 2-0 is kept as it is,
  // and its gap from 1 to 2 is not filled. Two points joined by a drawn 0-1 get no second segment
  // back, and a single point has no segment at all.
  const struct {
    int points;
    Segments drawn;
    Segments expected;
  } cases[] = {
      {3, {}, lines({{0, 1}, {1, 2}, {2, 0}})},
      {3, lines({{0, 1}, {1, 2}}), lines({{0, 1}, {1, 2}, {2, 0}})},
      {3, lines({{2, 0}, {0, 1}}), lines({{2, 0}, {0, 1}})},
      {2, {}, lines({{0, 1}, {1, 0}})},
      {2, lines({{0, 1}}), lines({{0, 1}})},
      {1, {}, {}},
  };
  for (const auto &c : cases) {
    CanvasState state;
    state.currentAreaPoints = points(c.points);
    state.currentAreaSegments = c.drawn;
    EXPECT_EQ(CanvasHelper::defaultAreaMeasurement(state).segments, c.expected) << c.points;
  }

  CanvasState state;
  state.currentAreaPoints = points(4);
  // The label number is the count of finished areas plus one: two here give "Area 3", and the
  // empty state at the end gives "Area 1".
  state.allAreaLines = {ofType(CanvasMeasurmentType::areaMeasurement),
                        ofType(CanvasMeasurmentType::areaMeasurement)};
  const auto area = CanvasHelper::defaultAreaMeasurement(state);
  EXPECT_EQ(area.label, "Area 3");
  EXPECT_EQ(area.measurementType, CanvasMeasurmentType::areaMeasurement);
  EXPECT_EQ(area.pointCount, 4);
  EXPECT_EQ(area.points, state.currentAreaPoints);
  EXPECT_EQ(area.fillColorOpacity, 0.25);
  EXPECT_EQ(area.outlineWidth, 2);
  EXPECT_EQ(area.unit, MeasurementUnit::feet);
  // A new area has no identity or measured values yet; the uid comes later, when the measurement
  // is added to the page's list.
  EXPECT_TRUE(area.uid.isEmpty());
  EXPECT_FALSE(area.area || area.linearDistance || area.precision);
  EXPECT_EQ(CanvasHelper::defaultAreaMeasurement({}).label, "Area 1");
}

TEST(CanvasHelper, NewRunIsAnOpenChain) {
  // Unlike an area, a run gets no segment from its last point to its first, so four points give
  // three segments. A drawn list is taken whole: 0-2 over three points is not replaced by 0-1 and
  // 1-2.
  const struct {
    int points;
    Segments drawn;
    Segments expected;
  } cases[] = {
      {1, {}, {}},
      {4, {}, lines({{0, 1}, {1, 2}, {2, 3}})},
      {3, lines({{0, 2}}), lines({{0, 2}})},
  };
  for (const auto &c : cases) {
    CanvasState state;
    state.currentLinePoints = points(c.points);
    state.currentLineSegments = c.drawn;
    state.allLinearLines = {ofType(CanvasMeasurmentType::linearMeasurement)};
    const auto run = CanvasHelper::defaultLinearMeasurement(state);
    EXPECT_EQ(run.segments, c.expected) << c.points;
    EXPECT_EQ(run.label, "Linear 2");
    // This is a valid colour with alpha 0, which QColor does not treat as equal to a default,
    // invalid QColor. The fill is invisible through its alpha, although the opacity below is 1.
    EXPECT_EQ(run.fillColor, QColor::fromRgba(0));
    EXPECT_EQ(run.fillColorOpacity, 1);
    EXPECT_EQ(run.outlineWidth, 2);
  }
  SeededRandomSource random(7);
  EXPECT_EQ(CanvasHelper::getRandomColor(random).alpha(), 255);
}

TEST(CanvasHelper, MergedIndexCountsWithinTheSelectedType) {
  // Lines sit at 0 and 2, areas at 1 and 3. Shape 1 in area mode is the second area, so it maps to
  // 3. Shape 2 runs past the two areas and a count marker is not in the list, so both give -1.
  const std::vector<CanvasMeasurement> merged = {ofType(CanvasMeasurmentType::linearMeasurement),
                                                 ofType(CanvasMeasurmentType::areaMeasurement),
                                                 ofType(CanvasMeasurmentType::linearMeasurement),
                                                 ofType(CanvasMeasurmentType::areaMeasurement)};
  const struct {
    CanvasMeasurmentType mode;
    int shapeIndex;
    int expected;
  } cases[] = {{CanvasMeasurmentType::areaMeasurement, 1, 3},
               {CanvasMeasurmentType::areaMeasurement, 0, 1},
               {CanvasMeasurmentType::linearMeasurement, 1, 2},
               {CanvasMeasurmentType::areaMeasurement, 2, -1},
               {CanvasMeasurmentType::countMarker, 0, -1}};
  for (const auto &c : cases)
    EXPECT_EQ(CanvasHelper::findMergedIndex({.shapeIndex = c.shapeIndex, .mode = c.mode}, merged),
              c.expected);
}

TEST(CanvasHelper, ExtraRunCaption) {
  CanvasState state;
  state.mode = CanvasMeasurmentType::linearMeasurement;
  auto named = ofType(CanvasMeasurmentType::linearMeasurement);
  named.uid = "r1";
  named.label = " Fence ";
  auto unnamed = named;
  unnamed.uid = "r2";
  // A label of blanks counts as no name, while " Fence " is trimmed before it goes into the
  // sentence.
  unnamed.label = "  ";
  state.allLinearLines = {named, unnamed};

  // Linear mode alone gives no caption; a parent uid has to be set as well.
  EXPECT_FALSE(CanvasHelper::extraLinearRunCaption(state));
  state.extraLinearParentUid = "r1";
  EXPECT_EQ(CanvasHelper::extraLinearRunCaption(state), "Drawing a run to add to Fence.");
  state.extraLinearRelation = MeasurementRelation::subtract;
  EXPECT_EQ(CanvasHelper::extraLinearRunCaption(state), "Drawing a run to remove from Fence.");
  state.extraLinearParentUid = "r2";
  state.extraLinearRelation = MeasurementRelation::add;
  EXPECT_EQ(CanvasHelper::extraLinearRunCaption(state),
            "Drawing a run to add to this measurement.");
  // A parent that is not among the lines still gets a caption, with the same neutral wording as an
  // unnamed one.
  state.extraLinearParentUid = "gone";
  EXPECT_EQ(CanvasHelper::extraLinearRunCaption(state),
            "Drawing a run to add to this measurement.");
  // The parent uid is still set here, so it is the mode that takes the caption away.
  state.mode = CanvasMeasurmentType::areaMeasurement;
  EXPECT_FALSE(CanvasHelper::extraLinearRunCaption(state));
}

TEST(SidebarWalls, WholeMeasurementWall) {
  const auto scale = test::uniformScale(1);
  const auto area = test::plainArea(test::rectPoints(0, 0, 25, 25));
  EXPECT_TRUE(sidebarWallsFor({}, area, scale).empty());
  // The operation names its measurement by areaId "m1", so a measurement needs that uid for the
  // wall to be found.
  const auto wall = applied({R"({"kind":"wallCreate","areaId":"m1","wallId":"w","heightFt":8})"});
  const auto rows = sidebarWallsFor(wall, area, scale);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].label, "Wall area");
  // A 25 × 25 square has a perimeter of 100, and 100 × 8 ft of height gives 800.
  EXPECT_NEAR(*rows[0].areaSqFt(), 800, 1e-9);
  // Without a scale the row is still listed, but its area is empty, so callers must test the value
  // before using it.
  EXPECT_FALSE(sidebarWallsFor(wall, area, std::nullopt)[0].areaSqFt());

  auto run = test::linearRun(points(2));
  run.uid = "m1";
  // The stored distance is what counts: 12 × 8 = 96, although the two points lie about 14.1 apart.
  run.linearDistance = 12;
  EXPECT_EQ(sidebarWallsFor(wall, run, scale)[0].areaSqFt(), 96);
  auto count = area;
  // The uid and points still match the wall, so only the type keeps the row out.
  count.measurementType = CanvasMeasurmentType::countMarker;
  EXPECT_TRUE(sidebarWallsFor(wall, count, scale).empty());
  const auto cleared =
      applied({R"({"kind":"wallCreate","areaId":"m1","wallId":"w","heightFt":8})",
               R"({"kind":"wallClear","areaId":"m1","wallId":"w","clearId":"c"})"});
  EXPECT_TRUE(sidebarWallsFor(cleared, area, scale).empty());
}

TEST(SidebarWalls, PartWallsListOnlyActiveOnes) {
  using test::part;
  auto named = MeasurementPart::create({.points = test::rectPoints(10, 0, 5, 5),
                                        .relation = MeasurementRelation::add,
                                        .id = QStringLiteral("m1#p1"),
                                        .name = QStringLiteral("Bay")});
  // Both added parts touch the main one along an edge, which lets the area check below show
  // whether a shared edge is deducted.
  const auto area = test::areaOfParts(
      {part(MeasurementRelation::main, test::rectPoints(0, 0, 10, 10), "m1#p0"), named,
       part(MeasurementRelation::add, test::rectPoints(0, 10, 2, 2), "m1#p2")});
  const auto doc = applied({
      R"({"kind":"wallCreate","areaId":"m1","partId":"m1#p0","wallId":"w0","heightFt":10})",
      R"({"kind":"wallCreate","areaId":"m1","partId":"m1#p1","wallId":"w1","heightFt":8})",
      R"({"kind":"wallCreate","areaId":"m1","partId":"m1#p2","wallId":"w2","heightFt":8})",
      R"({"kind":"wallClear","areaId":"m1","partId":"m1#p2","wallId":"w2","clearId":"c"})",
  });
  const auto rows = sidebarWallsFor(doc, area, test::uniformScale(1));
  // Three walls were created, but w2 was cleared again, so only w0 and w1 are left, in the order
  // of their parts.
  ASSERT_EQ(rows.size(), 2u);
  // A part without a name gets a numbered label, a named one its own name.
  EXPECT_EQ(rows[0].label, "Area-1 wall");
  EXPECT_EQ(rows[1].label, "Bay wall");
  EXPECT_EQ(rows[1].heightFt, 8);
  EXPECT_EQ(rows[1].perimeter.status, AreaPerimeterStatus::ready);
  // The main part's full outline counts, shared edges included: 4 × 10 = 40, times 10 ft of height
  // is 400.
  EXPECT_NEAR(*rows[0].areaSqFt(), 400, 1e-9);
}
