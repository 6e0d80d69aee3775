/*
 * Turns a perimeter into display text. A value takes precedence over the status, which is
 * consulted just to explain a missing one.
 */
#include "domain/area_perimeter.h"

#include "support/number_format.h"

namespace tavrin {

QString AreaPerimeter::display(MeasurementSystem system) const {
  if (!value) {
    switch (status) {
    case AreaPerimeterStatus::needsCalibration:
      return QStringLiteral("Needs scale calibration");
    case AreaPerimeterStatus::needsReview:
      return QStringLiteral("Perimeter needs review");
    case AreaPerimeterStatus::ready:
      break;
    }
    return {};
  }
  const bool metric = system == MeasurementSystem::metric;
  // The value is kept in feet, so just metric output needs converting.
  const double length = metric ? *value * kMetersPerFoot : *value;
  return QString::fromStdString(toStringAsFixed(length, 2)) +
         (metric ? QStringLiteral(" m") : QStringLiteral(" ft"));
}

} // namespace tavrin
