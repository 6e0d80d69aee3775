// Measurements the panel and list tests show.
#pragma once

#include "domain/canvas_measurement.h"

namespace tavrin::test {

// A 200 × 100 room of 240 sq ft, blue outline on green fill.
inline CanvasMeasurement sampleRoom(const QString &uid, const QString &label) {
  return CanvasMeasurement::create({.uid = uid,
                                    .label = label,
                                    .measurementType = CanvasMeasurmentType::areaMeasurement,
                                    .pointCount = 4,
                                    .points = {{0, 0}, {200, 0}, {200, 100}, {0, 100}},
                                    .outlineColor = QColor(0x0F83FF),
                                    .fillColor = QColor(0x96E637),
                                    .area = 240});
}

} // namespace tavrin::test
