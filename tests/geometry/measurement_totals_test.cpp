/*
 * Checks measurement totals, page orientation and the rotated-page repair against values worked
 * out by hand. The totals tests build shapes with the fixtures, run them through a recompute, a
 * refresh or a heal, and compare the stored numbers with the fresh ones. The orientation tests
 * feed raster and page sizes in and end with the repair plan, which brings oriented size, scale
 * and totals together. Most expected values follow from small rectangles and straight runs, so a
 * change in a rule shows up as plain arithmetic.
 */
#include "geometry/measurement_totals.h"
#include "geometry/page_orientation.h"
#include "measurement_fixtures.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;
using Relation = MeasurementRelation;

TEST(MeasurementTotals, RecomputeByType) {
  CanvasMeasurement note = plainArea(rectPoints(0, 0, 10, 10));
  note.measurementType = CanvasMeasurmentType::note;
  EXPECT_EQ(recomputeMeasurementTotals(note, uniformScale(1)), note);

  // 100 units at 0.1 a unit make a side of 10, so the area is 10 × 10 = 100; the tolerance is
  // there because 0.1 has no exact binary form.
  EXPECT_NEAR(
      *recomputeMeasurementTotals(plainArea(rectPoints(0, 0, 100, 100)), uniformScale(0.1)).area,
      100, 1e-9);
  // Removed parts count negative even where they reach outside the main part.
  const CanvasMeasurement parts =
      areaOfParts({part(Relation::main, rectPoints(0, 0, 10, 10), "m"),
                   part(Relation::subtract, rectPoints(8, 0, 6, 5), "s")});
  // The main part gives 10 × 10 = 100 and the removed one 6 × 5 = 30, so the total is 70. Only 2 ×
  // 5 of the removed part overlaps the main one; clipping it first would give 90.
  const CanvasMeasurement fresh = recomputeMeasurementTotals(parts, uniformScale(1));
  EXPECT_EQ(fresh.area, 70.0);
  // The part keeps a positive metric; its relation alone decides the sign in the total.
  EXPECT_EQ(fresh.parts[1].metric, 30);
  // Without a scale the area is a present 0, not an empty value.
  EXPECT_EQ(recomputeMeasurementTotals(parts, std::nullopt).area, 0.0);

  const CanvasMeasurement run = linearRun({{0, 0}, {3, 4}});
  EXPECT_EQ(recomputeMeasurementTotals(run, uniformScale(1)).linearDistance, 5.0);
}

TEST(MeasurementTotals, RefreshCountsOnlyChangedTotals) {
  struct Case {
    double stored;
    double computed;
    bool changed;
  };
  // The allowed drift grows with the value: 5e-7 is ignored at 1000, while 2e-9 already counts at
  // 0.5. No single absolute tolerance would pass all four rows.
  const Case cases[] = {
      {1000, 1000 + 5e-7, false},
      {1000, 1000 + 2e-6, true},
      {0.5, 0.5 + 2e-9, true},
      {0.5, 0.5 + 5e-10, false},
  };
  for (const Case &c : cases) {
    // A 1 × computed rectangle under uniform factor 1 has area `computed`.
    CanvasMeasurement area = plainArea(rectPoints(0, 0, 1, c.computed));
    area.area = c.stored;
    const auto refresh = refreshMeasurementTotals({area}, uniformScale(1));
    EXPECT_EQ(refresh.changed, c.changed ? 1 : 0) << c.stored << " -> " << c.computed;
    // Below the tolerance the stored number stays exactly as it was, so repeated refreshes cannot
    // make it creep.
    EXPECT_EQ(refresh.measurements.front().area == area.area, !c.changed);
  }
  // Part metrics that moved alone are not taken over.
  CanvasMeasurement stale = areaOfParts({part(Relation::main, rectPoints(0, 0, 10, 10), "m", 1)});
  stale.area = 100;
  const auto refresh = refreshMeasurementTotals({stale}, uniformScale(1));
  EXPECT_EQ(refresh.changed, 0);
  EXPECT_EQ(refresh.measurements.front(), stale);
}

// Both runs store a wrong 3. The plain one keeps it although its points measure 10, and the one
// with an added run becomes 10 + 5 = 15. Its main part has no points, so the 10 comes from the
// measurement's own.
TEST(MeasurementTotals, HealTouchesOnlyRunsWithExtraRuns) {
  CanvasMeasurement plain = linearRun({{0, 0}, {10, 0}});
  plain.linearDistance = 3;
  CanvasMeasurement extra =
      linearRun({{0, 0}, {10, 0}},
                {part(Relation::main, {}, "m"), part(Relation::add, {{0, 0}, {5, 0}}, "a")});
  extra.linearDistance = 3;
  const auto healed = healLinearRunTotals({plain, extra}, uniformScale(1));
  EXPECT_EQ(healed.changed, 1);
  EXPECT_EQ(healed.measurements[0], plain);
  EXPECT_EQ(healed.measurements[1].linearDistance, 15.0);
}

// Unlike the refresh, this comparison has no tolerance: a difference of 1e-12 makes two scales
// differ.
TEST(MeasurementTotals, ScaleFactorsCompareExactly) {
  EXPECT_TRUE(sameScaleFactors(std::nullopt, std::nullopt));
  EXPECT_TRUE(sameScaleFactors(uniformScale(0.1), uniformScale(0.1)));
  EXPECT_FALSE(sameScaleFactors(uniformScale(0.1), uniformScale(0.1 + 1e-12)));
  EXPECT_FALSE(sameScaleFactors(uniformScale(0.1), std::nullopt));
  EXPECT_TRUE(sameScaleFactors(Scale{}, std::nullopt)) << "an absent scale has no factors";
  Scale moved = uniformScale(0.1);
  moved.points = {{1, 1}};
  EXPECT_TRUE(sameScaleFactors(uniformScale(0.1), moved)) << "only the factors count";
}

TEST(PageOrientation, OrientsThePageToItsRaster) {
  struct Case {
    const char *what;
    int rasterHeight, rasterWidth;
    double pageHeight, pageWidth;
    OrientedPagePts expected;
  };
  // Inputs run height before width, but the expected size runs width before height, followed by
  // whether the page was turned. A page is turned only where the swapped sides fit the raster:
  // 2200 / 1700 and 792 / 612 are both about 1.294. A square, a ratio of 3 or a zero side leaves
  // the page as given.
  const Case cases[] = {
      {"landscape raster of a portrait page", 1700, 2200, 792, 612, {792, 612, true}},
      {"portrait raster", 2200, 1700, 792, 612, {612, 792, false}},
      {"square page and raster", 1000, 1000, 500, 500, {500, 500, false}},
      {"fits neither", 1000, 3000, 792, 612, {612, 792, false}},
      {"raster width 0", 1700, 0, 792, 612, {612, 792, false}},
      {"page height 0", 1700, 2200, 0, 612, {612, 0, false}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(orientPagePts(c.rasterHeight, c.rasterWidth, c.pageHeight, c.pageWidth), c.expected)
        << c.what;
}

TEST(PageOrientation, DrawingRatios) {
  // A quarter inch is 0.25 × 72 = 18 points, and at one canvas unit a point a foot spans 18 units,
  // hence 1/18.
  EXPECT_NEAR(directRatioFeetPerUnit(0.25, 1, 1700, 2200, 792, 612, 2200.0 / 792), 1 / 18.0, 1e-12);
  // With 0 pixels per point the result is the same as at one canvas unit a point.
  EXPECT_NEAR(directRatioFeetPerUnit(0.25, 1, 1700, 2200, 792, 612, 0), 1 / 18.0, 1e-12);
  // A raster half the width the pixels per point imply: half a canvas unit per point.
  EXPECT_NEAR(directRatioFeetPerUnit(0.25, 1, 850, 1100, 792, 612, 2200.0 / 792), 1 / 9.0, 1e-12);

  EXPECT_TRUE(isDirectRatioScale(uniformScale(0.05)));
  Scale calibrated = uniformScale(0.05);
  calibrated.points = {{0, 0}, {10, 0}};
  Scale entered = uniformScale(0.05);
  entered.feet = 10;
  Scale withFraction = uniformScale(0.05);
  withFraction.fractionValue = 0.5;
  // Each of these breaks one condition: calibration points, an entered length, a fraction,
  // separate axis factors even when equal, and no factor at all.
  for (const Scale &scale : {calibrated, entered, withFraction, axisScale(1, 1), Scale{}})
    EXPECT_FALSE(isDirectRatioScale(scale)) << scale.toString().toStdString();
  EXPECT_FALSE(isDirectRatioScale(std::nullopt));
}

TEST(PageOrientation, RepairPlans) {
  ProjectPage page;
  page.pdfPageWidthPts = 612;
  page.pdfPageHeightPts = 792;
  page.scale = uniformScale(0.05);
  page.measurements = {plainArea(rectPoints(0, 0, 100, 100))};

  // The raster is wider than high while the page is stored upright, so the plan swaps the sides.
  // The factor grows by 792 / 612 to about 0.0647, and the area is computed anew from it: 10000 ×
  // 0.0647² is about 41.9.
  const auto plan = planRotatedPageRepair(page, 1700, 2200);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->width, 792);
  EXPECT_EQ(plan->height, 612);
  ASSERT_TRUE(plan->scale);
  EXPECT_NEAR(*plan->scale->uniformFactor, 0.05 * 792 / 612, 1e-12);
  ASSERT_TRUE(plan->measurements);
  EXPECT_NEAR(*plan->measurements->front().area, 10000 * 0.0647 * 0.0647, 0.5);

  // Calibration points mean the scale no longer counts as a direct ratio, so the plan corrects the
  // sheet size and leaves scale and measurements alone.
  page.scale->points = {{0, 0}, {10, 0}};
  const auto sheetOnly = planRotatedPageRepair(page, 1700, 2200);
  ASSERT_TRUE(sheetOnly);
  EXPECT_EQ(sheetOnly->width, 792);
  EXPECT_FALSE(sheetOnly->scale);
  EXPECT_FALSE(sheetOnly->measurements);

  EXPECT_FALSE(planRotatedPageRepair(page, 2200, 1700)) << "not rotated";
  // With one stored side missing there is no size to turn, so no plan is made.
  page.pdfPageWidthPts.reset();
  EXPECT_FALSE(planRotatedPageRepair(page, 1700, 2200));
}
