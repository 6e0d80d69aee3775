/*
 * Recomputes the cached area, length and part metrics of measurements from their points and a page
 * scale, and reports how many moved. recomputeMeasurementTotals picks the calculation by type, and
 * the list functions pass their own recompute step to refreshWith, which decides record by record
 * whether the new totals replace the old. followScale takes one measurement in map form down the
 * same path, as a list of one, and writes back only the totals. Standard exceptions from reading a
 * map end here as "no scale" or "no change".
 */
#include "geometry/measurement_totals.h"

#include "geometry/linear_polyline.h"
#include "geometry/measurement_segment_geometry.h"
#include "support/map_read.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace tavrin {

namespace {

CanvasMeasurement recomputeAreaTotals(const CanvasMeasurement &measurement,
                                      const std::optional<Scale> &scale) {
  // Without parts the measurement's own outline gives the area; with parts only their outlines
  // count and the own points are not read.
  if (measurement.parts.empty())
    return measurement.copyWith({.area = MeasurementSegmentGeometry::calculateAreaSqFt(
                                     measurement.points, scale, measurement.segments)});
  std::vector<MeasurementPart> parts;
  parts.reserve(measurement.parts.size());
  double area = 0;
  for (const MeasurementPart &part : measurement.parts) {
    const double metric =
        MeasurementSegmentGeometry::calculateAreaSqFt(part.points, scale, part.segments);
    // The metric is stored without the relation's sign, which is applied to the sum only: parts of
    // 100 and a subtracted 20 keep metrics 100 and 20 and total 80.
    area += part.relation == MeasurementRelation::subtract ? -metric : metric;
    parts.push_back(part.copyWith({.metric = metric}));
  }
  return measurement.copyWith({.parts = std::move(parts), .area = area});
}

// The bound scales with the old value only.
bool sameTotal(const std::optional<double> &before, const std::optional<double> &after) {
  // A missing total counts as 0, so none and 0 are the same. An old value of 5000 allows a drift
  // of 5e-6, one of 0.2 allows 1e-9.
  const double old = before.value_or(0);
  return std::fabs(old - after.value_or(0)) <= 1e-9 * std::max(std::fabs(old), 1.0);
}

// The result has one record per input, in the same order. A recompute that returns none keeps the
// record without any comparison.
template <typename Recompute>
MeasurementTotalsRefresh refreshWith(const std::vector<CanvasMeasurement> &measurements,
                                     Recompute recompute) {
  MeasurementTotalsRefresh result;
  result.measurements.reserve(measurements.size());
  for (const CanvasMeasurement &measurement : measurements) {
    std::optional<CanvasMeasurement> fresh = recompute(measurement);
    if (!fresh || (sameTotal(measurement.area, fresh->area) &&
                   sameTotal(measurement.linearDistance, fresh->linearDistance))) {
      result.measurements.push_back(measurement);
      continue;
    }
    result.measurements.push_back(std::move(*fresh));
    ++result.changed;
  }
  return result;
}

} // namespace

CanvasMeasurement recomputeMeasurementTotals(const CanvasMeasurement &measurement,
                                             const std::optional<Scale> &scale) {
  switch (measurement.measurementType) {
  case CanvasMeasurmentType::linearMeasurement:
    return recomputeLinearParts(measurement, scale);
  case CanvasMeasurmentType::areaMeasurement:
    return recomputeAreaTotals(measurement, scale);
  default:
    return measurement;
  }
}

MeasurementTotalsRefresh
refreshMeasurementTotals(const std::vector<CanvasMeasurement> &measurements,
                         const std::optional<Scale> &scale) {
  return refreshWith(measurements, [&](const CanvasMeasurement &measurement) {
    return std::optional(recomputeMeasurementTotals(measurement, scale));
  });
}

MeasurementTotalsRefresh healLinearRunTotals(const std::vector<CanvasMeasurement> &measurements,
                                             const std::optional<Scale> &scale) {
  return refreshWith(measurements,
                     [&](const CanvasMeasurement &measurement) -> std::optional<CanvasMeasurement> {
                       // A linear measurement with a single run is passed over, so its stored
                       // length stays even when it differs from what its points give.
                       if (measurement.measurementType != CanvasMeasurmentType::linearMeasurement ||
                           !hasExtraLinearParts(measurement))
                         return std::nullopt;
                       return recomputeLinearParts(measurement, scale);
                     });
}

bool sameScaleFactors(const std::optional<Scale> &a, const std::optional<Scale> &b) {
  // An absent scale maps to three empty factors and therefore equals a present scale that has none
  // set. The comparison has no tolerance.
  const auto factors = [](const std::optional<Scale> &scale) {
    using Factor = std::optional<double>;
    if (!scale)
      return std::tuple<Factor, Factor, Factor>{};
    return std::tuple{scale->uniformFactor, scale->horizontalFactor, scale->verticalFactor};
  };
  return factors(a) == factors(b);
}

std::optional<Scale> pageScale(const Map &page) {
  const Map *scale = valueAt(page, "scale");
  if (!scale || !scale->is_object())
    return std::nullopt;
  try {
    return Scale::fromMap(*scale);
  } catch (const std::exception &) {
    return std::nullopt;
  }
}

bool followScale(Map &measurement, const std::optional<Scale> &scale) {
  if (!scale || !measurement.is_object())
    return false;
  MeasurementTotalsRefresh refreshed;
  try {
    refreshed = refreshMeasurementTotals({CanvasMeasurement::fromMap(measurement)}, scale);
  } catch (const std::exception &) {
    return false;
  }
  // Leaving here keeps the map untouched, so a drift within the bound causes no write.
  if (refreshed.changed == 0)
    return false;
  const Map fresh = refreshed.measurements.front().toMap();
  // Only the totals are copied, so whatever else the document holds stays as it was. area and
  // linearDistance are written even when the map lacked them; parts is replaced only where the key
  // exists, so a measurement without parts does not gain one.
  for (const char *key : {"area", "linearDistance", "parts"})
    if (std::string_view(key) != "parts" || measurement.contains(key))
      measurement[key] = fresh[key];
  return true;
}

} // namespace tavrin
