/*
 * Checks how a measurement with several parts is broken down into numbered components, and how
 * their quantities are worded. The breakdown puts the main part first, takes each magnitude as a
 * positive number with the kind carrying its sign, and compares the signed sum with the stored
 * total. It also decides which components may be deleted, which depends on the ids of all the
 * parts. The text helpers then turn components, or whole measurements, into labels and amounts in
 * either measurement system.
 */
#include "geometry/measurement_breakdown.h"
#include "measurement_fixtures.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;
using Relation = MeasurementRelation;
using Kind = MeasurementComponentKind;

namespace {

// Parts add A (20 sq ft), main M (100), subtract S (30), stored in that order.
CanvasMeasurement areaOfThree(double storedArea) {
  // The metrics deliberately do not follow from the outlines. At the factor of 0.1 used below, A
  // measures 2 × 1 = 2 square feet but stores 20, so a magnitude worked out from the points would
  // be noticed.
  CanvasMeasurement area =
      areaOfParts({part(Relation::add, rectPoints(100, 0, 20, 10), "A", 20),
                   part(Relation::main, rectPoints(0, 0, 100, 100), "M", 100),
                   part(Relation::subtract, rectPoints(10, 10, 10, 10), "S", 30)});
  area.area = storedArea;
  return area;
}

QString text(const char *utf8) { return QString::fromUtf8(utf8); }

} // namespace

TEST(MeasurementBreakdown, OrdersMainFirstAndChecksTheTotal) {
  // The parts are stored as A, M, S and come out as M, A, S. Their signed sum is 100 + 20 - 30 =
  // 90, equal to the stored total.
  const auto breakdown = measurementBreakdownFor(areaOfThree(90), uniformScale(0.1));
  ASSERT_TRUE(breakdown);
  ASSERT_EQ(breakdown->components.size(), 3u);
  const MeasurementComponent &main = breakdown->components[0];
  EXPECT_EQ(main.partId, QStringLiteral("M"));
  EXPECT_EQ(main.kind, Kind::original);
  EXPECT_EQ(main.number, 1);
  EXPECT_EQ(main.magnitude, 100);
  // Unlike the magnitude, the perimeter is measured from the part's points: 4 sides of 100 units ×
  // 0.1 = 40 feet.
  EXPECT_EQ(main.perimeter, AreaPerimeter::ready(40)) << "the part alone";
  EXPECT_EQ(breakdown->components[1].kind, Kind::addition);
  EXPECT_EQ(breakdown->components[2].kind, Kind::deduction);
  EXPECT_EQ(breakdown->components[2].perimeter, AreaPerimeter::ready(4));
  EXPECT_TRUE(breakdown->consistent);
  // Labels count in the order shown, so the main part is Area-1 although it was stored second.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(measurementComponentDefaultLabel(breakdown->components[i],
                                               CanvasMeasurmentType::areaMeasurement),
              QStringLiteral("Area-%1").arg(i + 1));

  struct Case {
    double stored;
    bool consistent;
  };
  // For a total near 90, a gap of 0.009 passes and one of 0.02 does not. The last case is far
  // outside even the wider tolerance allowed at 50000.
  for (const Case c : {Case{90.02, false}, Case{90.009, true}, Case{50000, false}}) {
    EXPECT_EQ(measurementBreakdownFor(areaOfThree(c.stored), std::nullopt)->consistent,
              c.consistent)
        << c.stored;
  }
  // The tolerance grows with the stored total: 0.05 at 50000.
  CanvasMeasurement big = areaOfThree(50000);
  // The parts now sum to 50009.96 + 20 - 30 = 49999.96. That gap of 0.04 would fail at 90 but lies
  // within 0.05.
  big.parts[1].metric = 50010 - 0.04;
  EXPECT_TRUE(measurementBreakdownFor(big, std::nullopt)->consistent);
  // With no stored total there is nothing to contradict, so the breakdown counts as consistent.
  big.area.reset();
  EXPECT_TRUE(measurementBreakdownFor(big, std::nullopt)->consistent) << "no stored total";
}

TEST(MeasurementBreakdown, LinearRunsAndClampedTotals) {
  // Main 30, add 5, subtract 50: the stored length is clamped to 0, the runs sum to -15.
  CanvasMeasurement runs = linearRun(
      {{0, 0}, {30, 0}}, {part(Relation::main, {}, "m"), part(Relation::add, {{0, 0}, {5, 0}}, "a"),
                          part(Relation::subtract, {{0, 0}, {50, 0}}, "s")});
  runs.linearDistance = 0;
  const auto breakdown = measurementBreakdownFor(runs, uniformScale(1));
  ASSERT_TRUE(breakdown);
  EXPECT_EQ(breakdown->components[0].magnitude, 30) << "run 0 is the measurement's own points";
  EXPECT_EQ(breakdown->components[2].magnitude, 50);
  EXPECT_FALSE(breakdown->components[0].perimeter);
  // A clamped total counts as a mismatch: the signed sum of -15 is compared with 0 as it stands.
  EXPECT_FALSE(breakdown->consistent);
  EXPECT_EQ(measurementComponentDefaultLabel(breakdown->components[1],
                                             CanvasMeasurmentType::linearMeasurement),
            QStringLiteral("Linear-2"));
}

TEST(MeasurementBreakdown, NoBreakdownWithoutOneMainAndTwoParts) {
  CanvasMeasurement counter = areaOfThree(90);
  counter.measurementType = CanvasMeasurmentType::countMarker;
  CanvasMeasurement single = areaOfThree(90);
  // Leaves only the added part A, so this one lacks a main part as well as a second part.
  single.parts.resize(1);
  CanvasMeasurement twoMains = areaOfThree(90);
  twoMains.parts[0].relation = Relation::main;
  CanvasMeasurement noMain = areaOfThree(90);
  noMain.parts[1].relation = Relation::add;
  for (const CanvasMeasurement &m : {counter, single, twoMains, noMain})
    EXPECT_FALSE(measurementBreakdownFor(m, uniformScale(1)));
}

TEST(MeasurementBreakdown, DeletionNeedsStableIds) {
  const auto stable = measurementBreakdownFor(areaOfThree(90), std::nullopt);
  EXPECT_FALSE(stable->components[0].canDelete()) << "the original never";
  EXPECT_TRUE(stable->components[1].canDelete());

  CanvasMeasurement shared = areaOfThree(90);
  // S now shares the id of A. One clash makes every component unstable, including the main part
  // whose own id is still unique.
  shared.parts[2].id = QStringLiteral("A");
  const auto sharedBreakdown = measurementBreakdownFor(shared, std::nullopt);
  for (const auto &component : sharedBreakdown->components) {
    EXPECT_FALSE(component.idsStable);
    EXPECT_FALSE(component.canDelete());
  }
  CanvasMeasurement unnamed = areaOfThree(90);
  // An empty id is as unusable as a shared one. Component 1 is this same part, since the main part
  // moves ahead of it.
  unnamed.parts[0].id.clear();
  EXPECT_FALSE(measurementBreakdownFor(unnamed, std::nullopt)->components[1].idsStable);
}

TEST(MeasurementBreakdown, Texts) {
  const auto area = CanvasMeasurmentType::areaMeasurement;
  const auto linear = CanvasMeasurmentType::linearMeasurement;
  const auto imperial = MeasurementSystem::imperial;
  // The sign is a real minus character (U+2212), not a hyphen, and an amount of zero takes a plus.
  EXPECT_EQ(measurementSignedQuantity(area, imperial, -12.5), text("−12.50 sq ft"));
  EXPECT_EQ(measurementSignedQuantity(linear, imperial, 2.5), text("+2’6’’"));
  EXPECT_EQ(measurementSignedQuantity(linear, imperial, 0), text("+0’0’’"));
  EXPECT_EQ(measurementAreaText(MeasurementSystem::metric, 100), text("9.29 m²"));

  const auto breakdown = measurementBreakdownFor(areaOfThree(90), std::nullopt);
  EXPECT_EQ(measurementComponentValue(breakdown->components[0], area, imperial),
            text("100.00 sq ft"));
  // The magnitude is stored as 30, and the minus comes from the component being a deduction. The
  // main part above is printed without a plus.
  EXPECT_EQ(measurementComponentValue(breakdown->components[2], area, imperial),
            text("−30.00 sq ft"));
  MeasurementComponent named = breakdown->components[1];
  // The number was fixed when the breakdown was built, so a component copied out of it is still
  // Area-2 until it has a name.
  EXPECT_EQ(measurementComponentLabel(named, area), QStringLiteral("Area-2"));
  named.name = QStringLiteral("Porch");
  EXPECT_EQ(measurementComponentLabel(named, area), QStringLiteral("Porch"));
  EXPECT_EQ(measurementPartsCountLabel(*breakdown), QStringLiteral("3 parts"));
  EXPECT_EQ(measurementPartsCountLabel({{named}, true}), QStringLiteral("1 part"));
  EXPECT_EQ(measurementPartsCountLabel({}), QStringLiteral("0 parts"));

  // A count marker's quantity is its number of points, so their positions do not matter here.
  CanvasMeasurement counter = plainArea(std::vector<QPointF>(7));
  counter.measurementType = CanvasMeasurmentType::countMarker;
  EXPECT_EQ(measurementQuantityText(counter, imperial), QStringLiteral("7 dots"));
  counter.measurementType = CanvasMeasurmentType::note;
  // A note has no quantity, which gives an empty text rather than a zero.
  EXPECT_EQ(measurementQuantityText(counter, imperial), QString());
  CanvasMeasurement run = linearRun({{0, 0}, {1, 0}});
  // The text relies on the stored length alone: the two points lie one unit apart, yet it reads
  // zero.
  EXPECT_EQ(measurementQuantityText(run, imperial), text("0’0’’")) << "no length stored";
  run.linearDistance = 10;
  EXPECT_EQ(measurementQuantityText(run, MeasurementSystem::metric), QStringLiteral("3.05 m"));
  EXPECT_EQ(measurementQuantityText(areaOfThree(90), imperial), QStringLiteral("90.00 sq ft"));
}
