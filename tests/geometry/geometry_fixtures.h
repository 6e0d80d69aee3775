// Small builders of measurements and scales shared by the geometry tests.
#pragma once

#include "domain/canvas_measurement.h"
#include "domain/scale.h"

#include <QPointF>
#include <QString>

#include <vector>

namespace tavrin::test {

// Corners of an axis-aligned rectangle, clockwise on screen from the top-left.
inline std::vector<QPointF> rectPoints(double x, double y, double width, double height) {
  return {{x, y}, {x + width, y}, {x + width, y + height}, {x, y + height}};
}

inline Scale uniformScale(double feetPerUnit) {
  Scale scale;
  scale.uniformFactor = feetPerUnit;
  return scale;
}

inline Scale axisScale(double horizontal, double vertical) {
  Scale scale;
  scale.horizontalFactor = horizontal;
  scale.verticalFactor = vertical;
  return scale;
}

inline MeasurementPart part(MeasurementRelation relation, std::vector<QPointF> points,
                            const QString &id = QStringLiteral("p"), double metric = 0) {
  return MeasurementPart::create(
      {.points = std::move(points), .relation = relation, .metric = metric, .id = id});
}

// An area of one outline and no parts.
inline CanvasMeasurement plainArea(std::vector<QPointF> points,
                                   std::vector<CanvasMeasurementSegment> segments = {}) {
  const int count = static_cast<int>(points.size());
  return {.uid = QStringLiteral("m1"),
          .measurementType = CanvasMeasurmentType::areaMeasurement,
          .points = std::move(points),
          .segments = std::move(segments),
          .pointCount = count};
}

// An area made of parts; its points are theirs concatenated.
inline CanvasMeasurement areaOfParts(std::vector<MeasurementPart> parts) {
  std::vector<QPointF> points;
  for (const MeasurementPart &p : parts)
    points.insert(points.end(), p.points.begin(), p.points.end());
  CanvasMeasurement area = plainArea(std::move(points));
  area.parts = std::move(parts);
  return area;
}

inline CanvasMeasurement linearRun(std::vector<QPointF> points,
                                   std::vector<MeasurementPart> parts = {}) {
  const int count = static_cast<int>(points.size());
  return {.uid = QStringLiteral("l1"),
          .parts = std::move(parts),
          .measurementType = CanvasMeasurmentType::linearMeasurement,
          .points = std::move(points),
          .pointCount = count};
}

} // namespace tavrin::test
