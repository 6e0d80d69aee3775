// Canvas distances and polygon areas in feet and square feet under a page scale, and the
// display texts of lengths and areas.
#pragma once

#include "domain/measurement_enums.h"
#include "domain/scale.h"

#include <QPointF>
#include <QString>

#include <optional>
#include <vector>

namespace tavrin {

// The factors of a scale that count (present and above 0): the uniform factor first, else
// both axis factors, else none and every length and area is 0.
class ScaleFactors {
public:
  static ScaleFactors of(const std::optional<Scale> &scale);

  bool isCalibrated() const { return m_kind != Kind::uncalibrated; }
  // The uniform factor counts: every direction has the same feet per canvas unit.
  bool isUniform() const { return m_kind == Kind::uniform; }
  // Feet between two canvas points.
  double distance(QPointF a, QPointF b) const;
  // Feet of a canvas displacement (dx, dy).
  double length(double dx, double dy) const;
  // Square feet per square canvas unit.
  double areaFactor() const;

private:
  enum class Kind { uncalibrated, uniform, axes };
  Kind m_kind = Kind::uncalibrated;
  double m_horizontal = 0;
  double m_vertical = 0;
};

class MeasurementUtils {
public:
  MeasurementUtils() = delete;

  // Metric values exist only for display.
  static constexpr double kMetresPerFoot = 0.3048;
  static constexpr double kSquareMetresPerSquareFoot = 0.092903;

  // Feet between two canvas points; 0 without a calibrated scale.
  static double calculateDistanceInFeet(QPointF a, QPointF b, const std::optional<Scale> &scale);
  // Square feet of a polygon (implicitly closed); 0 for fewer than 3 points or no calibrated
  // scale.
  static double calculatePolygonAreaSqFt(const std::vector<QPointF> &polygon,
                                         const std::optional<Scale> &scale);
  // Imperial: whole feet and inches ("10’6’’"); metric: "3.05 m" from one metre, else "15.2 cm".
  static QString formatDistance(MeasurementSystem system, double feet);
  // "12.50 ft²" or, metric, "1.16 m²".
  static QString formatArea(MeasurementSystem system, double squareFeet);
};

// `value` with two decimals ("12.50"), as the plan labels, the calculator and its CSV print it;
// anything that rounds to zero reads "0.00", never "-0.00".
QString twoDecimals(double value);

} // namespace tavrin
