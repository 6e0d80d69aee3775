/*
 * Builds the wall rows for one area or linear measurement from its pricing document. The effective
 * pricing mode picks the path: one wall on the whole perimeter or line, or a walk over the
 * measurement's parts that yields a row for each active wall. Both paths pair a base length with a
 * height, and the wall area is derived from these on request.
 */
#include "geometry/sidebar_walls.h"

#include "geometry/area_perimeter_geometry.h"
#include "geometry/calculator_item.h"
#include "geometry/calculator_rows.h"
#include "geometry/measurement_breakdown.h"

namespace tavrin {

std::optional<double> SidebarWall::areaSqFt() const {
  if (!perimeter.value)
    return std::nullopt;
  // A 40 ft base line with an 8 ft wall gives 320 square feet.
  return *perimeter.value * heightFt;
}

std::vector<SidebarWall> sidebarWallsFor(const PerimeterPricingDoc &doc,
                                         const CanvasMeasurement &measurement,
                                         const std::optional<Scale> &scale) {
  const bool isArea = measurement.measurementType == CanvasMeasurmentType::areaMeasurement;
  if (!isArea && measurement.measurementType != CanvasMeasurmentType::linearMeasurement)
    return {};

  if (effectivePricingMode(doc, nullptr, measurement, scale) == PricingMode::whole) {
    // Whole-mode walls are looked up by the measurement's uid, part walls by part id within that
    // measurement's pricing.
    const auto wall = doc.activeWall(measurement.uid);
    if (!wall)
      return {};
    const AreaPerimeter perimeter = isArea ? AreaPerimeterGeometry::calculate(measurement, scale)
                                           : CalculatorItem::lineLength(measurement.linearDistance);
    return {{QStringLiteral("Wall area"), perimeter, wall->heightFt}};
  }

  const auto breakdown = measurementBreakdownFor(measurement, scale);
  if (!breakdown)
    return {};
  const MeasurementPartsPricing *pricing = doc.parts.find(measurement.uid);
  std::vector<SidebarWall> walls;
  for (const MeasurementComponent &component : breakdown->components) {
    const PartPricing *part = pricing ? pricing->rows.find(component.partId) : nullptr;
    const auto wall = part ? part->activeWall() : std::nullopt;
    if (!wall)
      continue;
    // An area part without a perimeter still gets its row, marked as needing review instead of
    // being dropped.
    const AreaPerimeter perimeter = isArea
                                        ? component.perimeter.value_or(AreaPerimeter::needsReview())
                                        : CalculatorItem::runLength(component);
    walls.push_back({measurementComponentLabel(component, measurement.measurementType) + " wall",
                     perimeter, wall->heightFt});
  }
  return walls;
}

} // namespace tavrin
