/*
 * Picks the stored length, area or point count by measurement type and converts the first two for
 * metric, so 10 feet give 3.048 and 100 square feet give 9.2903.
 */
#include "domain/measurement_quantity.h"

namespace tavrin {

double measurementQuantity(const CanvasMeasurement &measurement, MeasurementSystem system) {
  const bool metric = system == MeasurementSystem::metric;
  switch (measurement.measurementType) {
  case CanvasMeasurmentType::linearMeasurement:
    return measurement.linearDistance.value_or(0) * (metric ? kMetresPerFoot : 1);
  case CanvasMeasurmentType::areaMeasurement:
    return measurement.area.value_or(0) * (metric ? kSquareMetresPerSquareFoot : 1);
  case CanvasMeasurmentType::countMarker:
    return measurement.pointCount;
  default:
    return 0;
  }
}

} // namespace tavrin
