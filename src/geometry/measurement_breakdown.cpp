/*
 * Splits a linear or area measurement into numbered components and turns components, signed values
 * and whole measurements into display text. The breakdown is built in one pass: parts are ordered,
 * each gets its magnitude and, for an area, its own perimeter, and a running sum is compared with
 * the stored total. Component magnitudes carry no sign; the kind decides it, once for the sum and
 * again for the text.
 */
#include "geometry/measurement_breakdown.h"

#include "geometry/area_perimeter_geometry.h"
#include "geometry/linear_polyline.h"
#include "geometry/measurement_segment_geometry.h"
#include "geometry/measurement_utils.h"
#include "support/number_format.h"

#include <algorithm>
#include <cmath>

namespace tavrin {

namespace {

MeasurementComponentKind kindOf(MeasurementRelation relation) {
  switch (relation) {
  case MeasurementRelation::main:
    return MeasurementComponentKind::original;
  case MeasurementRelation::add:
    return MeasurementComponentKind::addition;
  case MeasurementRelation::subtract:
    return MeasurementComponentKind::deduction;
  case MeasurementRelation::none:
    break;
  }
  return MeasurementComponentKind::other;
}

// Length in feet of one part. The polyline that linearPolylineAt resolves takes precedence; the
// part's own points and segments serve only when it yields none. `position` is an unchecked index
// into measurement.parts, not a component number.
double runLength(const CanvasMeasurement &measurement, size_t position,
                 const std::optional<Scale> &scale) {
  const MeasurementPart &part = measurement.parts[position];
  const std::optional<LinearPolyline> run =
      linearPolylineAt(measurement, static_cast<int>(position));
  const auto &points = run ? run->points : part.points;
  const auto &segments = run ? run->segments : part.segments;
  return MeasurementSegmentGeometry::calculateDistanceInFeet(false, points, scale, segments);
}

// Relabels the part as main in a measurement of its own, so the calculator gets its ring as the
// outline; under its own relation, a deduction would arrive as a subtraction with nothing to
// subtract from.
AreaPerimeter partPerimeter(const CanvasMeasurement &measurement, const MeasurementPart &part,
                            const std::optional<Scale> &scale) {
  // An area with parts is measured from its type and parts alone: the measurement's other
  // fields and parts are left out rather than copied.
  const CanvasMeasurement single{
      .parts = {part.copyWith({.relation = MeasurementRelation::main})},
      .measurementType = measurement.measurementType,
      .pointCount = static_cast<int>(part.points.size())};
  return AreaPerimeterGeometry::calculate(single, scale);
}

bool isArea(CanvasMeasurmentType type) { return type == CanvasMeasurmentType::areaMeasurement; }

QString quantityText(CanvasMeasurmentType type, MeasurementSystem system, double magnitude) {
  return isArea(type) ? measurementAreaText(system, magnitude)
                      : MeasurementUtils::formatDistance(system, magnitude);
}

} // namespace

std::optional<MeasurementBreakdown> measurementBreakdownFor(const CanvasMeasurement &measurement,
                                                            const std::optional<Scale> &scale) {
  const CanvasMeasurmentType type = measurement.measurementType;
  const std::vector<MeasurementPart> &parts = measurement.parts;
  if ((type != CanvasMeasurmentType::linearMeasurement && !isArea(type)) || parts.size() < 2)
    return std::nullopt;
  const auto isMain = [](const MeasurementPart &part) {
    return part.relation == MeasurementRelation::main;
  };
  if (std::count_if(parts.begin(), parts.end(), isMain) != 1)
    return std::nullopt;
  // One empty or repeated id makes picking a part by id unreliable for the whole measurement, so
  // the flag is worked out once and given to each component.
  const bool idsStable =
      !hasAmbiguousPartIds(parts) &&
      std::none_of(parts.begin(), parts.end(), [](const auto &part) { return part.id.isEmpty(); });

  std::vector<size_t> order(parts.size());
  for (size_t i = 0; i < order.size(); ++i)
    order[i] = i;
  // Reorders positions, not parts, because runLength needs the index in the measurement's own
  // list. With relations add, main, subtract the order becomes 1, 0, 2: the main part is numbered
  // 1, the addition 2 and the deduction 3.
  std::stable_partition(order.begin(), order.end(), [&](size_t i) { return isMain(parts[i]); });

  MeasurementBreakdown breakdown;
  double running = 0;
  for (const size_t position : order) {
    const MeasurementPart &part = parts[position];
    MeasurementComponent component{
        .partId = part.id,
        .kind = kindOf(part.relation),
        .number = static_cast<int>(breakdown.components.size()) + 1,
        .magnitude = isArea(type) ? part.metric : runLength(measurement, position, scale),
        .name = part.name,
        .perimeter =
            isArea(type) ? std::optional(partPerimeter(measurement, part, scale)) : std::nullopt,
        .idsStable = idsStable,
    };
    // Only a deduction lowers the sum; `other` raises it like an addition. An original of 100, an
    // addition of 20 and a deduction of 15 give 105.
    running += component.kind == MeasurementComponentKind::deduction ? -component.magnitude
                                                                     : component.magnitude;
    breakdown.components.push_back(std::move(component));
  }
  // Without a stored total the sum is compared with itself, so the breakdown counts as consistent.
  // The tolerance is 0.01 up to a total of 10000 and grows beyond it: a total of 50000 may differ
  // by 0.05.
  const double stored =
      (isArea(type) ? measurement.area : measurement.linearDistance).value_or(running);
  breakdown.consistent = std::fabs(running - stored) <= std::max(0.01, 1e-6 * std::fabs(stored));
  return breakdown;
}

QString measurementComponentLabel(const MeasurementComponent &component,
                                  CanvasMeasurmentType type) {
  return component.name ? *component.name : measurementComponentDefaultLabel(component, type);
}

QString measurementComponentDefaultLabel(const MeasurementComponent &component,
                                         CanvasMeasurmentType type) {
  return (isArea(type) ? QStringLiteral("Area") : QStringLiteral("Linear")) + QLatin1Char('-') +
         QString::number(component.number);
}

QString measurementComponentValue(const MeasurementComponent &component, CanvasMeasurmentType type,
                                  MeasurementSystem system) {
  // The original is the base amount that the others modify, so it shows no sign. Negating a
  // deduction below lets measurementSignedQuantity choose the sign from the value alone.
  if (component.kind == MeasurementComponentKind::original)
    return quantityText(type, system, component.magnitude);
  const bool deduction = component.kind == MeasurementComponentKind::deduction;
  return measurementSignedQuantity(type, system,
                                   deduction ? -component.magnitude : component.magnitude);
}

QString measurementSignedQuantity(CanvasMeasurmentType type, MeasurementSystem system,
                                  double value) {
  // The sign is written separately and the quantity formatted from the absolute value, so number
  // formatting cannot add a second minus. Zero takes "+".
  return (value < 0 ? QStringLiteral("\u2212") : QStringLiteral("+")) +
         quantityText(type, system, std::fabs(value));
}

QString measurementAreaText(MeasurementSystem system, double squareFeet) {
  if (system == MeasurementSystem::metric)
    return MeasurementUtils::formatArea(system, squareFeet);
  return QString::fromStdString(toStringAsFixed(squareFeet, 2)) + QStringLiteral(" sq ft");
}

// Reads stored totals only: a missing one shows as zero and is not computed from the points.
QString measurementQuantityText(const CanvasMeasurement &measurement, MeasurementSystem system) {
  switch (measurement.measurementType) {
  case CanvasMeasurmentType::setScale:
  case CanvasMeasurmentType::linearMeasurement:
    return MeasurementUtils::formatDistance(system, measurement.linearDistance.value_or(0));
  case CanvasMeasurmentType::areaMeasurement:
    return measurementAreaText(system, measurement.area.value_or(0));
  case CanvasMeasurmentType::countMarker:
    return QString::number(measurement.points.size()) + QStringLiteral(" dots");
  default:
    return {};
  }
}

QString measurementPartsCountLabel(const MeasurementBreakdown &breakdown) {
  const size_t count = breakdown.components.size();
  return count == 1 ? QStringLiteral("1 part") : QString::number(count) + QStringLiteral(" parts");
}

} // namespace tavrin
