/*
 * Checks how a measured quantity, a material and its depth and width become a volume, a weight and
 * the texts shown for them. Small builders make an item and its row; the tests then calculate one
 * result, format it, or sum a list of items with rows looked up by id. Areas need a depth, runs
 * need a width as well, and count markers have no volume. Rows with gaps are part of the contract:
 * they give a prompt in the table and add nothing to the totals.
 */
#include "geometry/volume_calculator.h"

#include <gtest/gtest.h>

using namespace tavrin;

namespace {

constexpr auto imperial = MeasurementSystem::imperial;
constexpr auto metric = MeasurementSystem::metric;

// The id goes into both the item and its measurement, so the two cannot disagree.
VolumeCalculatorItem item(CanvasMeasurmentType type, MeasurementSystem system, double qty,
                          const char *id = "m1") {
  VolumeCalculatorItem result;
  result.id = id;
  result.measurement.uid = id;
  result.measurement.measurementType = type;
  result.system = system;
  result.qty = qty;
  return result;
}

VolumeCalculatorItem area(MeasurementSystem system, double qty, const char *id = "m1") {
  return item(CanvasMeasurmentType::areaMeasurement, system, qty, id);
}

VolumeCalculatorItem run(MeasurementSystem system, double qty, const char *id = "m1") {
  return item(CanvasMeasurmentType::linearMeasurement, system, qty, id);
}

// Width comes last and may be left out, since an area needs only a depth. An empty unit stands for
// the default of the item's system.
VolumeCalculatorRow row(VolumeMaterialType material, std::optional<double> depth,
                        std::optional<VolumeInputUnit> depthUnit, std::optional<double> width = {},
                        std::optional<VolumeInputUnit> widthUnit = {}) {
  return {material, depth, depthUnit, width, widthUnit};
}

QString text(const char *utf8) { return QString::fromUtf8(utf8); }

} // namespace

TEST(VolumeCalculator, ImperialConcreteSlab) {
  const auto result = calculateVolumeResult(
      area(imperial, 100), row(VolumeMaterialType::concrete, 4, VolumeInputUnit::inches));
  ASSERT_TRUE(result);
  // 100 ft² × 4/12 ft is 33.33 ft³, or 1.2346 yd³, which is 0.9439 m³.
  EXPECT_NEAR(result->cubicMeters, 0.9438948864, 1e-12);
  EXPECT_NEAR(result->cubicYards, 1.2345679, 1e-7);
  // Tons and kilograms are worked out apart, each from its own density: 1.2346 yd³ × 2.025 gives
  // 2.5 tons, and 0.9439 m³ × 2400 gives 2265.35 kg. Converting 2.5 short tons would give about
  // 2268 kg and fail the next check.
  EXPECT_NEAR(result->weightTons, 2.5, 1e-12);
  EXPECT_NEAR(result->weightKg, 2265.3477, 1e-4);
  const auto shown = formatVolumeResult(imperial, *result);
  EXPECT_EQ(shown.volumeText, text("1.23 yd³"));
  EXPECT_EQ(shown.weightText, "2.50 tons");
}

TEST(VolumeCalculator, TableTexts) {
  const auto concrete = VolumeMaterialType::concrete;
  // The first rows are plain products, such as 10 m² × 0.10 m = 1 m³ and 2400 kg, or 54 ft × 1 ft
  // × 12 in = 54 ft³ = 2 yd³. 0.3 m³ of concrete weighs 720 kg, below a tonne, and so is shown in
  // kilograms. The later rows fix which prompt wins: a missing material comes first, then the
  // missing dimensions, and a zero quantity last. Zero and negative dimensions count as missing.
  const struct {
    VolumeCalculatorItem item;
    VolumeCalculatorRow row;
    const char *volume;
    const char *weight;
  } cases[] = {
      {area(metric, 10), row(VolumeMaterialType::concrete, 10, VolumeInputUnit::centimeters),
       "1.00 m³", "2.40 t"},
      {area(metric, 10), row(VolumeMaterialType::asphalt, 10, VolumeInputUnit::centimeters),
       "1.00 m³", "2.32 t"},
      {area(metric, 3), row(VolumeMaterialType::concrete, 10, VolumeInputUnit::centimeters),
       "0.30 m³", "720.0 kg"},
      {run(metric, 10),
       row(VolumeMaterialType::concrete, 0.5, VolumeInputUnit::meters, 20,
           VolumeInputUnit::centimeters),
       "1.00 m³", "2.40 t"},
      {run(imperial, 54),
       row(VolumeMaterialType::concrete, 1, VolumeInputUnit::feet, 12, VolumeInputUnit::inches),
       "2.00 yd³", "4.05 tons"},
      // Stored in centimetres on an imperial page: computed in inches (10 cm = 3.937 in).
      {area(imperial, 100), row(VolumeMaterialType::concrete, 10, VolumeInputUnit::centimeters),
       "1.22 yd³", "2.46 tons"},

      {item(CanvasMeasurmentType::countMarker, imperial, 5), row(concrete, 4, {}), "—",
       "Count item"},
      {area(imperial, 100), {}, "Select material", ""},
      {area(imperial, 100), row(concrete, {}, {}), "Add depth", ""},
      {area(imperial, 100), row(concrete, 0, {}), "Add depth", ""},
      {area(imperial, 100), row(concrete, -4, {}), "Add depth", ""},
      {run(imperial, 10), row(concrete, {}, {}), "Add width and depth", ""},
      {run(imperial, 10), row(concrete, 4, {}), "Add width", ""},
      {run(imperial, 10), row(concrete, 0, {}, 2, {}), "Add depth", ""},
      {area(imperial, 0), row(concrete, 4, {}), "Add values", ""},
  };
  for (const auto &c : cases) {
    const auto shown = resolveVolumeDisplay(c.item, c.row);
    EXPECT_EQ(shown.volumeText, text(c.volume)) << c.volume << " " << c.weight;
    EXPECT_EQ(shown.weightText, text(c.weight)) << c.volume << " " << c.weight;
  }
  // A depth of 0 yields no result at all rather than a volume of 0, so callers can tell a gap from
  // an amount.
  EXPECT_FALSE(calculateVolumeResult(area(imperial, 100), row(concrete, 0, {})));
  EXPECT_EQ(formatVolumeResult(metric, {}).volumeText, "Add inputs");
}

TEST(VolumeCalculator, GroupedAmounts) {
  EXPECT_EQ(formatVolumeAmountForSystem(metric, 12345.678, 0), text("12,345.68 m³"));
  EXPECT_EQ(formatVolumeAmountForSystem(imperial, 0, 1234567.891), text("1,234,567.89 yd³"));
  EXPECT_EQ(formatVolumeAmountForSystem(metric, 123.456, 0), text("123.46 m³"));
  EXPECT_EQ(formatVolumeAmountForSystem(metric, -1234.5, 0), text("-1,234.50 m³"));
  EXPECT_EQ(formatWeightAmountForSystem(metric, 999.94, 0), "999.9 kg");
  EXPECT_EQ(formatWeightAmountForSystem(metric, 1234567, 0), "1,234.57 t");
  EXPECT_EQ(formatWeightAmountForSystem(imperial, 0, 1000), "1,000.00 tons");
}

TEST(VolumeCalculator, UnitsFollowTheSystem) {
  // Values are converted along with their units, small unit to small and large to large: 10 cm /
  // 2.54 is 3.937 in, and 2 m / 0.3048 is 6.562 ft.
  const auto normalized = normalizeVolumeRowForSystem(imperial, row(VolumeMaterialType::asphalt, 10,
                                                                    VolumeInputUnit::centimeters, 2,
                                                                    VolumeInputUnit::meters));
  EXPECT_EQ(normalized.depthUnit, VolumeInputUnit::inches);
  EXPECT_DOUBLE_EQ(*normalized.depthValue, 3.9370078740157486);
  EXPECT_EQ(normalized.widthUnit, VolumeInputUnit::feet);
  EXPECT_DOUBLE_EQ(*normalized.widthValue, 6.561679790026246);
  EXPECT_EQ(normalized.materialType, VolumeMaterialType::asphalt);

  // A value without a unit is not converted: 4 stays 4 and is read as centimetres. The width gets
  // a unit too, although it has no value.
  const auto defaults =
      normalizeVolumeRowForSystem(metric, row(VolumeMaterialType::concrete, 4, {}));
  EXPECT_EQ(defaults.depthValue, 4.0);
  EXPECT_EQ(defaults.depthUnit, VolumeInputUnit::centimeters);
  EXPECT_EQ(defaults.widthUnit, VolumeInputUnit::centimeters);
  EXPECT_EQ(resolveWidthUnitForSystem(imperial, VolumeInputUnit::inches), VolumeInputUnit::inches);
  EXPECT_FALSE(isVolumeUnitSupportedForSystem(VolumeInputUnit::feet, metric));
}

TEST(VolumeCalculator, Totals) {
  const std::vector<VolumeCalculatorItem> items = {
      item(CanvasMeasurmentType::countMarker, imperial, 4, "c1"),
      area(metric, 10, "a1"),
      area(metric, 10, "a2"),
      run(metric, 10, "r1"),
      area(metric, 10, "a3"),
  };
  // Three of the five items add nothing: c1 is a count marker, r1 has no width, and a3 has no row.
  OrderedMap<VolumeCalculatorRow> rows;
  rows.set("c1", row(VolumeMaterialType::concrete, 4, {}));
  rows.set("a1", row(VolumeMaterialType::concrete, 10, VolumeInputUnit::centimeters));
  rows.set("a2", row(VolumeMaterialType::asphalt, 0.1, VolumeInputUnit::meters));
  rows.set("r1", row(VolumeMaterialType::concrete, 10, VolumeInputUnit::centimeters)); // no width
  // The count marker comes first and is imperial, yet the answer is metric, so markers have no say
  // in the system.
  EXPECT_EQ(resolveVolumeTotalsSystem(items), metric);
  const auto totals = calculateVolumeTotals(items, &rows);
  // a1 and a2 are each 10 m² × 0.1 m = 1 m³, one of concrete at 2400 kg and one of asphalt at
  // 2322.7 kg. The sum, 4722.7 kg, prints as 4.72 t.
  EXPECT_DOUBLE_EQ(totals.cubicMeters, 2);
  EXPECT_DOUBLE_EQ(totals.weightKg, 2400 + 2322.7);
  const auto shown = formatVolumeTotals(metric, totals);
  EXPECT_EQ(shown.volumeText, text("2.00 m³"));
  EXPECT_EQ(shown.weightText, "4.72 t");

  EXPECT_EQ(calculateVolumeTotals(items, nullptr), VolumeCalculatorTotals{});
  // Empty totals print as zero amounts, not as a prompt like a single row does.
  EXPECT_EQ(formatVolumeTotals(imperial, {}),
            (VolumeCalculatorDisplayResult{text("0.00 yd³"), "0.00 tons"}));
  // With nothing but markers the system falls back to imperial, even though this marker is metric.
  EXPECT_EQ(resolveVolumeTotalsSystem({item(CanvasMeasurmentType::countMarker, metric, 1)}),
            imperial);
}
