/*
 * Carries measurements and scales from one page frame to another by mapping their coordinates
 * through a QTransform. Each function returns a changed copy, and the larger ones are built from
 * the point and segment helpers. Only positions are mapped: sizes, texts and stored values are
 * copied as they are.
 */
#include "canvas/model/page_frame.h"

#include <utility>

namespace tavrin {

std::vector<QPointF> transformedPoints(const std::vector<QPointF> &points,
                                       const QTransform &transform) {
  std::vector<QPointF> moved;
  moved.reserve(points.size());
  for (const QPointF &point : points)
    moved.push_back(transform.map(point));
  return moved;
}

std::vector<CanvasMeasurementSegment>
transformedSegments(const std::vector<CanvasMeasurementSegment> &segments,
                    const QTransform &transform) {
  // Segments refer to their end points by index, and transformedPoints keeps the order, so only an
  // arc's control point needs mapping.
  std::vector<CanvasMeasurementSegment> moved = segments;
  for (auto &segment : moved)
    if (segment.controlPoint)
      segment.controlPoint = transform.map(*segment.controlPoint);
  return moved;
}

CanvasMeasurement transformedMeasurement(const CanvasMeasurement &measurement,
                                         const QTransform &transform) {
  CanvasMeasurement moved = measurement;
  moved.points = transformedPoints(measurement.points, transform);
  moved.segments = transformedSegments(measurement.segments, transform);
  // Parts hold points and segments of their own and must move together with the main outline, or
  // the shape would come apart.
  for (auto &part : moved.parts) {
    part.points = transformedPoints(part.points, transform);
    part.segments = transformedSegments(part.segments, transform);
  }
  // An unset position stays unset, so the label keeps using its default place, worked out from the
  // moved measurement.
  if (moved.labelConfig.position)
    moved.labelConfig.position = transform.map(*moved.labelConfig.position);
  if (moved.noteConfig.position)
    moved.noteConfig.position = transform.map(*moved.noteConfig.position);
  return moved;
}

std::vector<CanvasMeasurement> transformedMeasurements(
    const std::vector<CanvasMeasurement> &measurements, const QTransform &transform) {
  std::vector<CanvasMeasurement> moved;
  moved.reserve(measurements.size());
  for (const auto &measurement : measurements)
    moved.push_back(transformedMeasurement(measurement, transform));
  return moved;
}

Scale transformedScale(const Scale &scale, const QTransform &transform, bool swapAxes) {
  Scale moved = scale;
  moved.points = transformedPoints(scale.points, transform);
  // The swap is the caller's choice and is not derived from `transform`. A quarter turn exchanges
  // the page's axes, so factors 2 and 3 become 3 and 2; without a swap they stay on their axes.
  if (swapAxes)
    std::swap(moved.horizontalFactor, moved.verticalFactor);
  return moved;
}

} // namespace tavrin
