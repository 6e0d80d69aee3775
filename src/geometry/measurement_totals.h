// Cached totals of measurements (area, length, part metrics) kept consistent with their points
// and the page scale, and the comparison of two scales' factors.
#pragma once

#include "domain/canvas_measurement.h"
#include "domain/scale.h"
#include "support/json_map.h"

#include <optional>
#include <vector>

namespace tavrin {

// A list of measurements after a refresh, with how many of them changed their totals.
struct MeasurementTotalsRefresh {
  int changed = 0;
  // Unchanged measurements are the input records themselves.
  std::vector<CanvasMeasurement> measurements;
};

// Linear: runs and length recomputed; area: part metrics and area; any other type unchanged.
CanvasMeasurement recomputeMeasurementTotals(const CanvasMeasurement &measurement,
                                             const std::optional<Scale> &scale);
// Every measurement recomputed; one whose area and length stay within 1e-9 × max(|old|, 1)
// keeps its input record (part metrics that moved alone are not taken over).
MeasurementTotalsRefresh
refreshMeasurementTotals(const std::vector<CanvasMeasurement> &measurements,
                         const std::optional<Scale> &scale);
// As refreshMeasurementTotals, but only linear measurements with extra runs are recomputed.
MeasurementTotalsRefresh healLinearRunTotals(const std::vector<CanvasMeasurement> &measurements,
                                             const std::optional<Scale> &scale);
// The scale a page document holds; none when it holds none or one that cannot be read.
std::optional<Scale> pageScale(const Map &page);
// A page document's measurement brought to `scale`: its totals (area, length, part metrics)
// follow from its points, as the cloud keeps them in every write to a page with a scale. On a
// page without one, and for a measurement that cannot be read, they stay. True when it changed.
bool followScale(Map &measurement, const std::optional<Scale> &scale);
// Exactly equal uniform, horizontal and vertical factors; an absent scale has none of them.
bool sameScaleFactors(const std::optional<Scale> &a, const std::optional<Scale> &b);

} // namespace tavrin
