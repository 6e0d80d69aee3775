/*
 * Supplies the unit label and the quantity of a volume table row. Both depend on the measurement
 * system, so a row must pass the same one to each, or its number will not match its label.
 */
#include "domain/volume_calculator_item.h"

#include "domain/measurement_quantity.h"

namespace tavrin {

QString VolumeCalculatorItem::resolveUnit(const CanvasMeasurement &measurement,
                                          MeasurementSystem system) {
  const bool metric = system == MeasurementSystem::metric;
  switch (measurement.measurementType) {
  case CanvasMeasurmentType::linearMeasurement:
    return metric ? QStringLiteral("M") : QStringLiteral("FT");
  case CanvasMeasurmentType::areaMeasurement:
  case CanvasMeasurmentType::addAreaMeasurement:
  case CanvasMeasurmentType::removeAreaMeasurement:
    return metric ? QStringLiteral("SQ M") : QStringLiteral("SQ FT");
  case CanvasMeasurmentType::countMarker:
    return QStringLiteral("EA");
  // Other measurement types have no label; the row then shows an empty unit.
  default:
    return {};
  }
}

double VolumeCalculatorItem::resolveQty(const CanvasMeasurement &measurement,
                                        MeasurementSystem system) {
  return measurementQuantity(measurement, system);
}

} // namespace tavrin
