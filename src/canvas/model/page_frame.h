// Moving shapes and scales between the page's stored frame and the frame of the turned picture.
#pragma once

#include "domain/canvas_measurement.h"
#include "domain/scale.h"

#include <QTransform>

namespace tavrin {

// Every point of the measurement: vertices, parts, arc controls, label and note positions.
CanvasMeasurement transformedMeasurement(const CanvasMeasurement &measurement,
                                         const QTransform &transform);
std::vector<CanvasMeasurement> transformedMeasurements(
    const std::vector<CanvasMeasurement> &measurements, const QTransform &transform);
std::vector<CanvasMeasurementSegment>
transformedSegments(const std::vector<CanvasMeasurementSegment> &segments,
                    const QTransform &transform);
std::vector<QPointF> transformedPoints(const std::vector<QPointF> &points,
                                       const QTransform &transform);
// The calibration points moved; the axis factors exchanged when `swapAxes`.
Scale transformedScale(const Scale &scale, const QTransform &transform, bool swapAxes);

} // namespace tavrin
