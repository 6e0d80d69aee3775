// The quantity a calculator row takes from its measurement, in display units.
#pragma once

#include "domain/canvas_measurement.h"
#include "domain/measurement_enums.h"

namespace tavrin {

// Feet per metre and square metres per square foot as calculator quantities use them.
inline constexpr double kMetresPerFoot = 0.3048;
inline constexpr double kSquareMetresPerSquareFoot = 0.092903;

// A run's length (feet or metres), an area's size (square feet or square metres), a count
// marker's point count; 0 for added and removed areas, for any other type and for a missing
// cached value.
double measurementQuantity(const CanvasMeasurement &measurement, MeasurementSystem system);

} // namespace tavrin
