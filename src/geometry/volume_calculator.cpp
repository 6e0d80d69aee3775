/*
 * Computes volume and weight from a measured quantity and the user's row of material, depth and
 * width, and turns them into table texts. A row is first normalised to units of the item's
 * measurement system, then everything is calculated in metres and converted to yards and tons at
 * the end. Results carry metric and imperial values side by side, so totals can be summed without
 * regard to system and the formatters merely pick a pair. A missing input yields no result, and
 * the display function then works out which prompt to show.
 */
#include "geometry/volume_calculator.h"

#include "support/number_format.h"

#include <cmath>

namespace tavrin {

namespace {

constexpr double kSquareMetresPerSquareFoot = 0.09290304;
constexpr double kMetresPerFoot = 0.3048;
constexpr double kCubicFeetPerCubicMetre = 35.31466672148859;

// Metres in one unit, the common step for conversions between any two units. The return after the
// switch covers values outside the enum.
double metresPer(VolumeInputUnit unit) {
  switch (unit) {
  case VolumeInputUnit::inches:
    return 0.0254;
  case VolumeInputUnit::feet:
    return 0.3048;
  case VolumeInputUnit::centimeters:
    return 0.01;
  case VolumeInputUnit::meters:
    return 1;
  }
  return 1;
}

bool isMetric(MeasurementSystem system) { return system == MeasurementSystem::metric; }

bool isVolumeMeasurement(const CanvasMeasurement &measurement) {
  return measurement.measurementType == CanvasMeasurmentType::areaMeasurement ||
         measurement.measurementType == CanvasMeasurmentType::linearMeasurement;
}

bool isPositive(const std::optional<double> &value) { return value && *value > 0; }

// A value entered in `from` expressed in `to`; unchanged without a unit or a value.
std::optional<double> convertValue(std::optional<double> value, std::optional<VolumeInputUnit> from,
                                   VolumeInputUnit to) {
  // Without a source unit the number is kept and read as being in `to`. Otherwise it passes
  // through metres: 6 inches to centimetres is 6 × 0.0254 / 0.01 = 15.24.
  if (!value || !from || *from == to)
    return value;
  return *value * metresPer(*from) / metresPer(to);
}

// Fixed decimals with the integer digits grouped in threes by ",".
QString formatDecimal(double value, int decimals) {
  const QString fixed = QString::fromStdString(toStringAsFixed(value, decimals));
  // The range from `start` to `end` covers just the integer digits, leaving out a minus sign and
  // the decimals.
  const qsizetype start = fixed.startsWith('-') ? 1 : 0;
  qsizetype end = fixed.indexOf('.');
  if (end < 0)
    end = fixed.size();
  for (qsizetype i = start; i < end; ++i)
    if (!fixed[i].isDigit())
      return fixed; // "NaN", "Infinity" or an exponent form
  QString grouped = fixed.left(start);
  for (qsizetype i = start; i < end; ++i) {
    // A comma goes in where the digits left before the point are a multiple of three. For
    // "-12345.68", start is 1 and end is 6, so it falls at index 3: "-12,345.68". The `i > start`
    // test prevents a leading comma, as in ",123".
    if (i > start && (end - i) % 3 == 0)
      grouped += ',';
    grouped += fixed[i];
  }
  return grouped + fixed.mid(end);
}

} // namespace

VolumeMaterialProfile volumeMaterialProfile(VolumeMaterialType material) {
  return material == VolumeMaterialType::concrete ? VolumeMaterialProfile{150, 2400}
                                                  : VolumeMaterialProfile{145, 2322.7};
}

bool isVolumeUnitSupportedForSystem(VolumeInputUnit unit, MeasurementSystem system) {
  const bool metricUnit = unit == VolumeInputUnit::centimeters || unit == VolumeInputUnit::meters;
  // Supported when both sides agree: a metric unit in the metric system, or an imperial unit in
  // the imperial one.
  return metricUnit == isMetric(system);
}

VolumeInputUnit resolveDepthUnitForSystem(MeasurementSystem system,
                                          std::optional<VolumeInputUnit> unit) {
  if (unit && isVolumeUnitSupportedForSystem(*unit, system))
    return *unit;
  return isMetric(system) ? VolumeInputUnit::centimeters : VolumeInputUnit::inches;
}

VolumeInputUnit resolveWidthUnitForSystem(MeasurementSystem system,
                                          std::optional<VolumeInputUnit> unit) {
  if (unit && isVolumeUnitSupportedForSystem(*unit, system))
    return *unit;
  return isMetric(system) ? VolumeInputUnit::centimeters : VolumeInputUnit::feet;
}

VolumeCalculatorRow normalizeVolumeRowForSystem(MeasurementSystem system,
                                                const VolumeCalculatorRow &row) {
  // Units are resolved first because the conversion needs both the entered unit and its
  // replacement. Afterwards both units are set, even if the row had none, which lets the
  // calculation dereference the depth unit.
  const VolumeInputUnit depthUnit = resolveDepthUnitForSystem(system, row.depthUnit);
  const VolumeInputUnit widthUnit = resolveWidthUnitForSystem(system, row.widthUnit);
  return {row.materialType, convertValue(row.depthValue, row.depthUnit, depthUnit), depthUnit,
          convertValue(row.widthValue, row.widthUnit, widthUnit), widthUnit};
}

std::optional<VolumeCalculatorResult> calculateVolumeResult(const VolumeCalculatorItem &item,
                                                            const VolumeCalculatorRow &row) {
  if (!isVolumeMeasurement(item.measurement))
    return std::nullopt;
  const VolumeCalculatorRow normalized = normalizeVolumeRowForSystem(item.system, row);
  if (!normalized.materialType || !isPositive(normalized.depthValue))
    return std::nullopt;
  const double depth = *normalized.depthValue * metresPer(*normalized.depthUnit);

  double volume = 0;
  if (item.measurement.measurementType == CanvasMeasurmentType::areaMeasurement) {
    // `qty` is read in the item's own system: square metres or square feet here, metres or feet
    // for a run. It is not tested for being positive, so a zero quantity gives an all-zero result
    // rather than none.
    const double area = isMetric(item.system) ? item.qty : item.qty * kSquareMetresPerSquareFoot;
    volume = area * depth;
  } else {
    if (!isPositive(normalized.widthValue) || !normalized.widthUnit)
      return std::nullopt;
    const double width = *normalized.widthValue * metresPer(*normalized.widthUnit);
    const double length = isMetric(item.system) ? item.qty : item.qty * kMetresPerFoot;
    volume = length * width * depth;
  }
  const VolumeMaterialProfile profile = volumeMaterialProfile(*normalized.materialType);
  const double cubicFeet = volume * kCubicFeetPerCubicMetre;
  // A cubic yard is 27 cubic feet. Kilograms and tons come from separate density figures, so they
  // are not exact conversions of each other and neither should be derived from the other.
  return VolumeCalculatorResult{volume, cubicFeet / 27, profile.kgPerCubicMeter * volume,
                                cubicFeet * profile.lbPerCubicFoot / 2000};
}

VolumeCalculatorDisplayResult resolveVolumeDisplay(const VolumeCalculatorItem &item,
                                                   const VolumeCalculatorRow &row) {
  if (!isVolumeMeasurement(item.measurement))
    return {QStringLiteral("\u2014"), QStringLiteral("Count item")};
  const auto result = calculateVolumeResult(item, row);
  // No result and an all-zero result both fall through to the prompts.
  if (result && !result->isZero())
    return formatVolumeResult(item.system, *result);

  // The prompts follow a fixed order: material, then width for runs, then depth. The checks repeat
  // those of calculateVolumeResult on the same normalised row, so a new required input has to be
  // added in both places. "Add values" remains for a row whose inputs are complete but whose
  // result is zero, such as an item with quantity 0.
  const VolumeCalculatorRow normalized = normalizeVolumeRowForSystem(item.system, row);
  const bool hasDepth = isPositive(normalized.depthValue);
  if (!normalized.materialType)
    return {QStringLiteral("Select material"), {}};
  if (item.measurement.measurementType == CanvasMeasurmentType::linearMeasurement &&
      !isPositive(normalized.widthValue))
    return {hasDepth ? QStringLiteral("Add width") : QStringLiteral("Add width and depth"), {}};
  if (!hasDepth)
    return {QStringLiteral("Add depth"), {}};
  return {QStringLiteral("Add values"), {}};
}

VolumeCalculatorDisplayResult formatVolumeResult(MeasurementSystem system,
                                                 const VolumeCalculatorResult &result) {
  // The zero check lives here and not in formatVolumeTotals, which prints zero amounts for an
  // empty sum.
  if (result.isZero())
    return {QStringLiteral("Add inputs"), {}};
  return formatVolumeTotals(system, result);
}

QString formatVolumeAmountForSystem(MeasurementSystem system, double cubicMeters,
                                    double cubicYards) {
  if (isMetric(system))
    return formatDecimal(cubicMeters, 2) + QStringLiteral(" m\u00B3");
  return formatDecimal(cubicYards, 2) + QStringLiteral(" yd\u00B3");
}

QString formatWeightAmountForSystem(MeasurementSystem system, double kilograms, double tons) {
  if (!isMetric(system))
    return formatDecimal(tons, 2) + QStringLiteral(" tons");
  // The unit is chosen before rounding, on the unrounded kilograms: 2400 reads "2.40 t" and 720
  // reads "720.0 kg".
  if (kilograms >= 1000)
    return formatDecimal(kilograms / 1000, 2) + QStringLiteral(" t");
  return formatDecimal(kilograms, 1) + QStringLiteral(" kg");
}

MeasurementSystem resolveVolumeTotalsSystem(const std::vector<VolumeCalculatorItem> &items) {
  // Count items are passed over, so one at the head of the list does not decide the system.
  for (const auto &item : items)
    if (isVolumeMeasurement(item.measurement))
      return item.system;
  return MeasurementSystem::imperial;
}

VolumeCalculatorTotals calculateVolumeTotals(const std::vector<VolumeCalculatorItem> &items,
                                             const OrderedMap<VolumeCalculatorRow> *rows) {
  VolumeCalculatorTotals totals;
  if (!rows)
    return totals;
  for (const auto &item : items) {
    const VolumeCalculatorRow *row = rows->find(item.id);
    if (!row)
      continue;
    // Each item is calculated in its own system, so a list may mix metric and imperial items.
    // Those without a row or a usable result add nothing.
    const auto result = calculateVolumeResult(item, *row);
    if (!result || result->isZero())
      continue;
    totals.cubicMeters += result->cubicMeters;
    totals.cubicYards += result->cubicYards;
    totals.weightKg += result->weightKg;
    totals.weightTons += result->weightTons;
  }
  return totals;
}

VolumeCalculatorDisplayResult formatVolumeTotals(MeasurementSystem system,
                                                 const VolumeCalculatorTotals &totals) {
  return {formatVolumeAmountForSystem(system, totals.cubicMeters, totals.cubicYards),
          formatWeightAmountForSystem(system, totals.weightKg, totals.weightTons)};
}

QString formatVolumeInputValue(std::optional<double> value) {
  if (!value)
    return {};
  // Equality with the truncated value detects whole numbers: 3 reads "3" and 2.5 reads "2.50". A
  // value just below a whole number keeps its decimals, so 2.999 reads "3.00".
  if (*value == std::trunc(*value))
    return QString::number(*value, 'f', 0);
  return QString::number(*value, 'f', 2);
}

QString volumeInputUnitShortName(VolumeInputUnit unit) {
  switch (unit) {
  case VolumeInputUnit::inches:
    return QStringLiteral("in");
  case VolumeInputUnit::feet:
    return QStringLiteral("ft");
  case VolumeInputUnit::centimeters:
    return QStringLiteral("cm");
  case VolumeInputUnit::meters:
    return QStringLiteral("m");
  }
  return {};
}

QString volumeMaterialLabel(VolumeMaterialType material) {
  return material == VolumeMaterialType::asphalt ? QStringLiteral("Asphalt")
                                                 : QStringLiteral("Concrete");
}

} // namespace tavrin
