// Builders shared by the export tests.
#pragma once

#include "domain/canvas_measurement.h"

#include <QColor>
#include <QPointF>
#include <QString>

#include <vector>

namespace tavrin::test {

inline CanvasMeasurement exportMeasurement(const QString &uid, CanvasMeasurmentType type,
                                           const QString &label = {}) {
  CanvasMeasurement m;
  m.uid = uid;
  m.label = label;
  m.measurementType = type;
  m.points = {{0, 0}, {10, 0}, {10, 10}};
  m.pointCount = 3;
  return m;
}

inline std::vector<CanvasMeasurement> linearMeasurements(int count) {
  std::vector<CanvasMeasurement> list;
  for (int i = 0; i < count; ++i)
    list.push_back(
        exportMeasurement(QStringLiteral("m%1").arg(i), CanvasMeasurmentType::linearMeasurement));
  return list;
}

} // namespace tavrin::test
