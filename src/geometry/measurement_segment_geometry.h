// Geometry of outlines made of straight and three-point-arc segments: segment synthesis, arc
// resolution and sampling, lengths and areas under a page scale, drawable paths, vertex insertion.
// Canvas units, y down; angles are atan2 angles in these coordinates (clockwise on screen).
#pragma once

#include "domain/canvas_measurement_segment.h"
#include "domain/scale.h"

#include <QPainterPath>
#include <QPointF>

#include <optional>
#include <vector>

namespace tavrin {

// The circle of a three-point arc.
struct ResolvedArc {
  QPointF center;
  double radius = 0;     // canvas units
  double startAngle = 0; // angle of the start point seen from the centre
  double sweep = 0; // signed angle from start through the control point to the end; > 0 clockwise

  // The point at parameter t (0 = start, 1 = end).
  QPointF pointAt(double t) const;
  // steps + 1 points evenly spaced in angle from start to end.
  std::vector<QPointF> sample(int steps) const;

  bool operator==(const ResolvedArc &) const = default;
};

// A point list with its segments, as vertex insertion returns them.
struct SegmentedPoints {
  std::vector<QPointF> points;
  std::vector<CanvasMeasurementSegment> segments;

  bool operator==(const SegmentedPoints &) const = default;
};

class MeasurementSegmentGeometry {
public:
  MeasurementSegmentGeometry() = delete;

  // Canvas units for distances and radii; also the angle and arc-determinant tolerance.
  static constexpr double kTolerance = 1e-6;
  // Largest turn between two arc samples, radians.
  static constexpr double kSampleStep = 0.1308996938995747;
  static constexpr int kMinArcSteps = 8;
  static constexpr int kMaxArcSteps = 96;

  // The given segments when there are any; else straight segments joining consecutive points
  // (closing back to the first when `closed`); none for fewer than 2 points.
  static std::vector<CanvasMeasurementSegment>
  effectiveSegments(bool closed, const std::vector<QPointF> &points,
                    const std::vector<CanvasMeasurementSegment> &segments);
  // None when the three points are collinear or two coincide.
  static std::optional<ResolvedArc> resolveArc(QPointF start, QPointF control, QPointF end);
  // 9 to 49 points from start to end along the arc; just [start, end] when it does not resolve.
  static std::vector<QPointF> sampleArc(QPointF start, QPointF control, QPointF end);
  // The outline as a closed ring with arcs sampled; a closed outline repeats its first point.
  static std::vector<QPointF>
  sampleBoundaryPoints(const std::vector<QPointF> &points,
                       const std::vector<CanvasMeasurementSegment> &segments);
  // Square feet enclosed by the sampled boundary.
  static double calculateAreaSqFt(const std::vector<QPointF> &points,
                                  const std::optional<Scale> &scale,
                                  const std::vector<CanvasMeasurementSegment> &segments);
  // Feet along the outline, arcs chord by chord; a closed outline includes its closing segment.
  static double calculateDistanceInFeet(bool closed, const std::vector<QPointF> &points,
                                        const std::optional<Scale> &scale,
                                        const std::vector<CanvasMeasurementSegment> &segments);
  static QPainterPath buildPath(bool closed, const std::vector<QPointF> &points,
                                const std::vector<CanvasMeasurementSegment> &segments);
  // `point` inserted at `index`, splitting the segment that joins its neighbours (an arc is
  // split at its midpoint, which replaces `point`). Without such a segment every segment is
  // rebuilt as a straight line.
  static SegmentedPoints insertVertex(bool closed, int index, QPointF point,
                                      const std::vector<QPointF> &points,
                                      const std::vector<CanvasMeasurementSegment> &segments);
};

} // namespace tavrin
