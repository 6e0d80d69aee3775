/*
 * Checks how the CalculatorItem factories turn a measurement, one of its parts or a row added by
 * hand into a calculator row with quantity, unit, id, name, rates and depth. Lengths and areas go
 * in as feet and square feet and are converted when the system is metric; wall heights stay in
 * feet. The helpers fix the input numbers, so each expected quantity can be worked out by hand.
 * Rows that lack a usable length keep quantity 0 and say why through unavailableMessage.
 */
#include "geometry/calculator_item.h"
#include "measurement_fixtures.h"

#include <gtest/gtest.h>

using namespace tavrin;

namespace {

constexpr auto imperial = MeasurementSystem::imperial;
constexpr auto metric = MeasurementSystem::metric;

// Fills length, area and point count whatever the type is, each with a different number, so the
// quantity of a row shows which of them its type reads.
CanvasMeasurement typed(CanvasMeasurmentType type) {
  CanvasMeasurement m;
  m.uid = "m1";
  m.label = "Kitchen";
  m.measurementType = type;
  m.linearDistance = 10;
  m.area = 100;
  m.pointCount = 7;
  return m;
}

// The # in the part id is there on purpose: row ids must carry it percent-encoded, as %23. The
// number 2 ends up in the name Area-2.
MeasurementComponent component(MeasurementComponentKind kind, double magnitude,
                               std::optional<AreaPerimeter> perimeter = {}) {
  return {.partId = "m1#p1",
          .kind = kind,
          .number = 2,
          .magnitude = magnitude,
          .perimeter = perimeter,
          .idsStable = true};
}

std::string text(const QString &value) { return value.toStdString(); }

} // namespace

TEST(CalculatorItem, MeasurementRowsTakeQuantityAndUnitFromTheMeasurement) {
  // Metric length is 10 x 0.3048 and metric area 100 x 0.092903. A count is the same in both
  // systems. An added area and a note get quantity 0 although the helper filled in all three
  // numbers, and the note has no unit either.
  const struct {
    CanvasMeasurmentType type;
    MeasurementSystem system;
    double qty;
    const char *unit;
  } cases[] = {
      {CanvasMeasurmentType::linearMeasurement, imperial, 10, "FT"},
      {CanvasMeasurmentType::linearMeasurement, metric, 3.048, "M"},
      {CanvasMeasurmentType::areaMeasurement, imperial, 100, "sq ft"},
      {CanvasMeasurmentType::areaMeasurement, metric, 9.2903, "m²"},
      {CanvasMeasurmentType::addAreaMeasurement, metric, 0, "m²"},
      {CanvasMeasurmentType::countMarker, metric, 7, "EA"},
      {CanvasMeasurmentType::note, imperial, 0, ""},
  };
  const CalculatorRow rate{.cost = 2, .markup = 0.5};
  for (const auto &c : cases) {
    const auto item =
        CalculatorItem::fromMeasurement(typed(c.type), &rate, "p1", "Page 1", c.system);
    EXPECT_DOUBLE_EQ(item.qty, c.qty) << c.unit;
    EXPECT_EQ(item.unit, QString::fromUtf8(c.unit));
    EXPECT_EQ(item.id, "m1");
    EXPECT_EQ(item.name, "Kitchen");
    EXPECT_EQ(item.cost, 2);
    EXPECT_EQ(item.depth(), 0);
    EXPECT_FALSE(item.parentAreaId());
  }
  // Without a stored rate the row still exists, with its quantity, and cost and markup fall back
  // to 0.
  const auto unpriced = CalculatorItem::fromMeasurement(typed(CanvasMeasurmentType::countMarker),
                                                        nullptr, "p1", "Page 1", imperial);
  EXPECT_EQ(unpriced.cost, 0);
  EXPECT_EQ(text(unpriced.toString()), "CalculatorItem(id=m1 name=Kitchen cost=0.0 markup=0.0 "
                                       "qty=7.0 unit=EA pt=0.0 manual=false hidden=false)");
}

TEST(CalculatorItem, ManualRowNames) {
  // A name that is empty or just spaces is shown as New Input; any other name keeps its outer
  // spaces.
  const struct {
    const char *stored;
    const char *shown;
  } cases[] = {{"   ", "New Input"}, {"", "New Input"}, {" Skip bin ", " Skip bin "}};
  for (const auto &c : cases) {
    const CalculatorRow row{
        .cost = 1, .isManual = true, .name = c.stored, .qty = 3, .unit = "Loads", .hidden = true};
    const auto item = CalculatorItem::fromManual("manual_1", row, "p1", "Page 1", imperial);
    EXPECT_EQ(item.name, c.shown);
    EXPECT_TRUE(item.isManual);
    EXPECT_TRUE(item.isHidden);
    EXPECT_EQ(item.qty, 3);
    EXPECT_EQ(item.unit, "Loads");
  }
}

TEST(CalculatorItem, PerimeterRowFollowsTheScale) {
  // A 10 by 10 square at one foot per unit has an outline of 40 feet, 12.192 m in the metric row
  // below.
  const auto area = test::plainArea(test::rectPoints(0, 0, 10, 10));
  const CalculatorRow rate{.cost = 3};
  const WallEntry wall{"w1", WallState::active, 8, {}, {}};
  const auto row = CalculatorItem::fromPerimeter(area, &rate, "p1", "Page 1", test::uniformScale(1),
                                                 metric, wall);
  EXPECT_EQ(row.id, "perimeter:p1:m1");
  EXPECT_EQ(row.name, "Total perimeter");
  EXPECT_NEAR(row.qty, 40 * 0.3048, 1e-9);
  EXPECT_EQ(row.unit, "m");
  EXPECT_EQ(row.cost, 3);
  EXPECT_TRUE(row.showsWallHeight);
  // The height stays 8 feet although the row itself is metric.
  EXPECT_EQ(row.wallHeightFt, 8);
  EXPECT_EQ(row.derived->wallId, "w1");
  EXPECT_EQ(row.parentAreaId(), "m1");
  EXPECT_EQ(row.depth(), 1);
  // A perimeter row's name and quantity come from the measurement, so copyWith ignores both and
  // takes over the cost. The tolerance of 0 in the quantity check asks for exactly the same
  // number.
  EXPECT_EQ(row.copyWith({.cost = 4, .name = "Renamed", .qty = 1}).name, "Total perimeter");
  EXPECT_EQ(row.copyWith({.cost = 4, .qty = 1}).cost, 4);
  EXPECT_NEAR(row.copyWith({.qty = 1}).qty, row.qty, 0);

  // Without a scale the row is still made, so the user sees the reason instead of a missing line.
  const auto uncalibrated =
      CalculatorItem::fromPerimeter(area, &rate, "p1", "Page 1", std::nullopt, imperial, {});
  EXPECT_EQ(uncalibrated.qty, 0);
  EXPECT_EQ(uncalibrated.unavailableMessage(), "Needs scale calibration");
  EXPECT_FALSE(uncalibrated.wallHeightFt);
}

TEST(CalculatorItem, WallRows) {
  const auto area = typed(CanvasMeasurmentType::areaMeasurement);
  const CalculatorRow rate{.cost = 2, .markup = 1};
  const auto forty = AreaPerimeter::ready(40);
  const auto imperialWall =
      CalculatorItem::fromWall(area, forty, &rate, "p1", "P", {}, 8, "w1", imperial, {});
  // 40 feet of outline times a height of 8 feet.
  EXPECT_EQ(imperialWall.qty, 320);
  EXPECT_EQ(imperialWall.unit, "sq ft");
  EXPECT_EQ(imperialWall.id, "wall:p1:m1");
  EXPECT_EQ(imperialWall.cost, 2);
  EXPECT_TRUE(imperialWall.isPriceable());
  const auto metricWall =
      CalculatorItem::fromWall(area, forty, &rate, "p1", "P", "m1#p1", 8, "w1", metric, {});
  // Walls convert with 0.3048 squared, 320 x 0.09290304, while measured areas use the rounded
  // 0.092903. The comparison is tight enough to tell the two apart, so the factors can't be
  // swapped.
  EXPECT_DOUBLE_EQ(metricWall.qty, 29.7289728);
  EXPECT_EQ(metricWall.unit, QString::fromUtf8("m²"));
  // A part id changes the prefix to partWall, is added to the id in encoded form and puts the row
  // one level deeper than a perimeter row.
  EXPECT_EQ(metricWall.id, "partWall:p1:m1:m1%23p1");
  EXPECT_EQ(metricWall.depth(), 2);

  // No wall id means the wall has not been created yet: the row shows a quantity, but the given
  // rates are dropped and it can't be priced.
  const auto preview =
      CalculatorItem::fromWall(area, forty, &rate, "p1", "P", {}, 8, std::nullopt, imperial, {});
  EXPECT_EQ(preview.cost, 0);
  EXPECT_EQ(preview.markup, 0);
  EXPECT_TRUE(preview.isWallPreview());
  EXPECT_FALSE(preview.isPriceable());

  // A run's wall stands on its cached length; without one it needs calibration.
  auto run = typed(CanvasMeasurmentType::linearMeasurement);
  // The length is the run's own 10 feet, so 10 x 8 = 80 with no perimeter passed in.
  const auto runWall =
      CalculatorItem::fromWall(run, std::nullopt, &rate, "p1", "P", {}, 8, "w1", imperial, {});
  EXPECT_EQ(runWall.qty, 80);
  run.linearDistance.reset();
  EXPECT_EQ(CalculatorItem::fromWall(run, std::nullopt, &rate, "p1", "P", {}, 8, "w1", imperial, {})
                .unavailableMessage(),
            "Needs scale calibration");
}

TEST(CalculatorItem, ComponentAndPartPerimeterRows) {
  const auto area = typed(CanvasMeasurmentType::areaMeasurement);
  // The magnitude is given as a positive 12; the deduction kind is what makes the row's quantity
  // negative.
  const auto deduction = component(MeasurementComponentKind::deduction, 12);
  const auto reference = CalculatorItem::fromComponent(area, deduction, "p1", "P", imperial);
  EXPECT_EQ(reference.qty, -12);
  EXPECT_EQ(reference.unit, "sq ft");
  EXPECT_EQ(reference.id, "component:p1:m1:m1%23p1");
  EXPECT_EQ(reference.name, "Area-2");
  EXPECT_TRUE(reference.isReferenceOnly());
  EXPECT_FALSE(reference.isPriceable());
  EXPECT_EQ(reference.depth(), 1);

  const CalculatorRow entry{.cost = 5};
  const WallEntry wall{"w1", WallState::active, 9, {}, {}};
  // With an entry and the priced flag the same part takes rates and is no longer for reference.
  const auto priced = CalculatorItem::fromComponent(area, deduction, "p1", "P", metric,
                                                    {.entry = entry, .priced = true, .wall = wall});
  EXPECT_DOUBLE_EQ(priced.qty, -12 * 0.092903);
  EXPECT_EQ(priced.cost, 5);
  // An area part carries the wall's height but doesn't show it; the run below shows the field even
  // with no wall to fill it.
  EXPECT_FALSE(priced.showsWallHeight);
  EXPECT_EQ(priced.wallHeightFt, 9);
  EXPECT_TRUE(priced.isPriceable());
  const auto run =
      CalculatorItem::fromComponent(typed(CanvasMeasurmentType::linearMeasurement),
                                    component(MeasurementComponentKind::addition, 10), "p1", "P",
                                    metric, {.entry = entry, .priced = true});
  EXPECT_DOUBLE_EQ(run.qty, 3.048);
  EXPECT_TRUE(run.showsWallHeight);
  EXPECT_FALSE(run.wallHeightFt);

  // A part with no perimeter at all asks for review, not for calibration.
  const auto noPerimeter = CalculatorItem::fromPartPerimeter(
      area, component(MeasurementComponentKind::addition, 12), &entry, "p1", "P", imperial, {});
  EXPECT_EQ(noPerimeter.qty, 0);
  EXPECT_EQ(noPerimeter.unavailableMessage(), "Perimeter needs review");
  EXPECT_EQ(noPerimeter.id, "partPerimeter:p1:m1:m1%23p1");
  EXPECT_EQ(noPerimeter.depth(), 2);
  const auto withPerimeter = CalculatorItem::fromPartPerimeter(
      area, component(MeasurementComponentKind::addition, 12, AreaPerimeter::ready(14)), &entry,
      "p1", "P", imperial, wall);
  EXPECT_EQ(withPerimeter.qty, 14);
  EXPECT_EQ(withPerimeter.unit, "ft");
  EXPECT_EQ(withPerimeter.wallHeightFt, 9);
  EXPECT_EQ(withPerimeter.derived->wallId, "w1");

  // A run has no outline, so its magnitude stands in as a ready length; a missing line length
  // means the scale isn't known.
  EXPECT_EQ(CalculatorItem::runLength(component(MeasurementComponentKind::addition, 6)),
            AreaPerimeter::ready(6));
  EXPECT_EQ(CalculatorItem::lineLength(std::nullopt), AreaPerimeter::needsCalibration());
  EXPECT_TRUE(priced.copy({.isPricedByParts = true}).isPricedByParts);
  // Once its parts carry the prices, the row itself must not be priced as well.
  EXPECT_FALSE(priced.copy({.isPricedByParts = true}).isPriceable());
}
