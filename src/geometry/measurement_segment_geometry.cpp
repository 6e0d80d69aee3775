/*
 * Turns an outline, held as a point list plus segments that index into it, into sampled rings,
 * lengths, areas, drawable paths and edited outlines. Stored segments win; an empty list stands
 * for straight segments chained through the points. An arc is given by three points, so resolveArc
 * first recovers its circle, and sampling, length, drawing and splitting all work from that
 * result; an arc that does not resolve counts as a straight line. Area and length use the same
 * step count per arc, so both describe the same chords. Stored indices are checked before points
 * are read through them.
 */
#include "geometry/measurement_segment_geometry.h"

#include "geometry/measurement_utils.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tavrin {

namespace {

using Segments = std::vector<CanvasMeasurementSegment>;
using Geometry = MeasurementSegmentGeometry;

constexpr double kTwoPi = 2 * std::numbers::pi;

double squaredNorm(QPointF p) { return p.x() * p.x() + p.y() * p.y(); }

double distance(QPointF a, QPointF b) { return std::hypot(b.x() - a.x(), b.y() - a.y()); }

// The remainder of division by 2π, in [0, 2π).
double positiveAngle(double angle) {
  // fmod keeps the sign of its dividend, so a negative remainder is lifted by one turn: -1.57
  // becomes 4.71.
  const double r = std::fmod(angle, kTwoPi);
  return r < 0 ? r + kTwoPi : r;
}

// The sign is tested before the cast, because -1 cast to size_t would turn into a huge index.
bool names(const std::vector<QPointF> &points, int index) {
  return index >= 0 && static_cast<size_t>(index) < points.size();
}

bool namesBoth(const std::vector<QPointF> &points, const CanvasMeasurementSegment &segment) {
  return names(points, segment.startIndex) && names(points, segment.endIndex);
}

// The arc a segment draws: an arc segment with a control point whose circle resolves.
std::optional<ResolvedArc> arcOf(const std::vector<QPointF> &points,
                                 const CanvasMeasurementSegment &segment) {
  // Both indices must already name points, since they are used below without a check.
  if (segment.type != CanvasMeasurementSegmentType::arc || !segment.controlPoint)
    return std::nullopt;
  return Geometry::resolveArc(points[segment.startIndex], *segment.controlPoint,
                              points[segment.endIndex]);
}

// The count is rounded up so that no step turns further than kSampleStep, then clamped: a sweep of
// 2.0 gives 15.3, so 16 steps, while 0.5 gives 4 and is raised to 8. The sign of the sweep only
// sets the direction, hence fabs.
int arcSteps(const ResolvedArc &arc) {
  const int steps = static_cast<int>(std::ceil(std::fabs(arc.sweep) / Geometry::kSampleStep));
  return std::clamp(steps, Geometry::kMinArcSteps, Geometry::kMaxArcSteps);
}

// Feet along the chords between consecutive samples of an arc. Every chord has the same canvas
// length and runs along the tangent at its middle angle, so the samples need not be computed:
// the directions turn by one step each, by rotation.
double chordsLength(const ResolvedArc &arc, int steps, const ScaleFactors &factors) {
  const double step = arc.sweep / steps;
  // The chord under an angle a is 2r·sin(a/2): radius 10 and a step of 0.1 give 0.9996.
  const double chord = 2 * arc.radius * std::sin(std::fabs(step) / 2);
  // With one factor for both axes the direction of a chord does not matter, so a single length
  // times the count is enough.
  if (factors.isUniform())
    return steps * factors.length(chord, 0);
  const double stepCos = std::cos(step), stepSin = std::sin(step);
  double cosMiddle = std::cos(arc.startAngle + step / 2);
  double sinMiddle = std::sin(arc.startAngle + step / 2);
  double total = 0;
  for (int i = 0; i < steps; ++i) {
    // The tangent at angle θ is (-sin θ, cos θ). The minus is dropped, which relies on the length
    // not depending on the sign of a component.
    total += factors.length(chord * sinMiddle, chord * cosMiddle);
    // Held apart because the next line still needs the cosine from before the turn.
    const double turnedCos = cosMiddle * stepCos - sinMiddle * stepSin;
    sinMiddle = sinMiddle * stepCos + cosMiddle * stepSin;
    cosMiddle = turnedCos;
  }
  return total;
}

// Walks the effective segments without copying stored ones.
template <typename Visit>
void forEachEffectiveSegment(bool closed, const std::vector<QPointF> &points,
                             const Segments &segments, Visit visit) {
  if (!segments.empty()) {
    for (const CanvasMeasurementSegment &segment : segments)
      visit(segment);
    return;
  }
  for (const CanvasMeasurementSegment &segment :
       CanvasMeasurementSegment::chain(points.size(), closed))
    visit(segment);
}

// The fallback when no segment can be split: all segments are chained anew, so arcs in the old
// list are lost. The position is clamped, so with 3 points index 7 appends and index -2 inserts at
// the front.
SegmentedPoints straightRebuild(bool closed, int index, QPointF point,
                                const std::vector<QPointF> &points) {
  std::vector<QPointF> newPoints = points;
  const auto at = std::clamp<std::ptrdiff_t>(index, 0, static_cast<std::ptrdiff_t>(points.size()));
  newPoints.insert(newPoints.begin() + at, point);
  Segments newSegments = CanvasMeasurementSegment::chain(newPoints.size(), closed);
  return {std::move(newPoints), std::move(newSegments)};
}

} // namespace

QPointF ResolvedArc::pointAt(double t) const {
  const double angle = startAngle + sweep * t;
  return {center.x() + radius * std::cos(angle), center.y() + radius * std::sin(angle)};
}

// steps must be at least 1, as it is the divisor. The last point is computed from the angle, so it
// can differ from the stored end by rounding; code that joins samples compares with kTolerance.
std::vector<QPointF> ResolvedArc::sample(int steps) const {
  std::vector<QPointF> result;
  result.reserve(static_cast<size_t>(steps) + 1);
  for (int i = 0; i <= steps; ++i)
    result.push_back(pointAt(static_cast<double>(i) / steps));
  return result;
}

Segments Geometry::effectiveSegments(bool closed, const std::vector<QPointF> &points,
                                     const Segments &segments) {
  if (!segments.empty())
    return segments;
  return CanvasMeasurementSegment::chain(points.size(), closed);
}

std::optional<ResolvedArc> Geometry::resolveArc(QPointF s, QPointF c, QPointF e) {
  // Four times the signed area of the triangle s, c, e, so it vanishes when the points are
  // collinear or two coincide. It also divides the centre formula below, so the test must come
  // first. For (10,0), (0,10), (-10,0) it is 400 and the centre comes out at (0,0).
  const double d =
      2 * (s.x() * (c.y() - e.y()) + c.x() * (e.y() - s.y()) + e.x() * (s.y() - c.y()));
  if (std::fabs(d) < kTolerance)
    return std::nullopt;
  const double s2 = squaredNorm(s);
  const double c2 = squaredNorm(c);
  const double e2 = squaredNorm(e);
  const QPointF center((s2 * (c.y() - e.y()) + c2 * (e.y() - s.y()) + e2 * (s.y() - c.y())) / d,
                       (s2 * (e.x() - c.x()) + c2 * (s.x() - e.x()) + e2 * (c.x() - s.x())) / d);
  const double radius = distance(center, s);
  if (!std::isfinite(radius) || radius < kTolerance)
    return std::nullopt;
  const double a0 = std::atan2(s.y() - center.y(), s.x() - center.x());
  const double aC = std::atan2(c.y() - center.y(), c.x() - center.x());
  const double aE = std::atan2(e.y() - center.y(), e.x() - center.x());
  // Both angles are measured forward from the start, which makes them comparable. If the control
  // point is met before the end, the arc runs forward; otherwise it runs the other way round. From
  // (10,0) to (-10,0) through (0,10), dC is 1.57 and dE 3.14, so the sweep is 3.14; through
  // (0,-10), dC is 4.71 and the sweep becomes 3.14 - 6.28 = -3.14.
  const double dE = positiveAngle(aE - a0);
  const double dC = positiveAngle(aC - a0);
  const double sweep = dC <= dE ? dE : dE - kTwoPi;
  if (std::fabs(sweep) < kTolerance)
    return std::nullopt;
  return ResolvedArc{center, radius, a0, sweep};
}

std::vector<QPointF> Geometry::sampleArc(QPointF start, QPointF control, QPointF end) {
  const std::optional<ResolvedArc> arc = resolveArc(start, control, end);
  if (!arc)
    return {start, end};
  return arc->sample(arcSteps(*arc));
}

std::vector<QPointF> Geometry::sampleBoundaryPoints(const std::vector<QPointF> &points,
                                                    const Segments &segments) {
  // Fewer than two points chain to no segments, so the walk below would lose a lone point.
  if (segments.empty() && points.size() < 2)
    return points;
  std::vector<QPointF> ring;
  ring.reserve(points.size() + 1);
  forEachEffectiveSegment(true, points, segments, [&](const CanvasMeasurementSegment &segment) {
    if (!namesBoth(points, segment))
      return;
    const QPointF start = points[segment.startIndex];
    const QPointF end = points[segment.endIndex];
    // Adjoining segments share a point, which must enter the ring once; a start away from the last
    // point is added and so bridges the gap with a straight edge. A plain square gives p0, p1, p2,
    // p3, p0.
    if (ring.empty() || distance(ring.back(), start) > kTolerance)
      ring.push_back(start);
    if (segment.type == CanvasMeasurementSegmentType::arc && segment.controlPoint) {
      const std::vector<QPointF> samples = sampleArc(start, *segment.controlPoint, end);
      // The first sample is the start, which the ring already ends with.
      ring.insert(ring.end(), samples.begin() + 1, samples.end());
    } else {
      ring.push_back(end);
    }
  });
  return ring;
}

double Geometry::calculateAreaSqFt(const std::vector<QPointF> &points,
                                   const std::optional<Scale> &scale, const Segments &segments) {
  if (!ScaleFactors::of(scale).isCalibrated())
    return 0;
  return MeasurementUtils::calculatePolygonAreaSqFt(sampleBoundaryPoints(points, segments), scale);
}

// closed matters only while no segments are stored; a stored list has to contain its own closing
// segment for that stretch to count.
double Geometry::calculateDistanceInFeet(bool closed, const std::vector<QPointF> &points,
                                         const std::optional<Scale> &scale,
                                         const Segments &segments) {
  const ScaleFactors factors = ScaleFactors::of(scale);
  if (!factors.isCalibrated())
    return 0;
  double total = 0;
  forEachEffectiveSegment(closed, points, segments, [&](const CanvasMeasurementSegment &segment) {
    if (!namesBoth(points, segment))
      return;
    const QPointF start = points[segment.startIndex];
    const QPointF end = points[segment.endIndex];
    const std::optional<ResolvedArc> arc = arcOf(points, segment);
    if (!arc) {
      total += factors.distance(start, end);
      return;
    }
    total += chordsLength(*arc, arcSteps(*arc), factors);
  });
  return total;
}

QPainterPath Geometry::buildPath(bool closed, const std::vector<QPointF> &points,
                                 const Segments &segments) {
  QPainterPath path;
  if (points.empty())
    return path;
  const Segments effective = effectiveSegments(closed, points, segments);
  if (effective.empty()) {
    path.moveTo(points.front());
    return path;
  }
  // The path begins where the first segment does, which need not be point 0; a start index that
  // names no point falls back to the first point.
  const int first = effective.front().startIndex;
  QPointF current = names(points, first) ? points[first] : points.front();
  path.moveTo(current);
  for (const CanvasMeasurementSegment &segment : effective) {
    if (!namesBoth(points, segment))
      continue;
    const QPointF start = points[segment.startIndex];
    const QPointF end = points[segment.endIndex];
    // Gaps are drawn as lines instead of moves, so the outline stays one subpath and closeSubpath
    // closes the whole of it.
    if (distance(current, start) > kTolerance)
      path.lineTo(start);
    if (const std::optional<ResolvedArc> arc = arcOf(points, segment)) {
      // arcTo wants the bounding square of the full circle and angles in degrees, so a sweep of +π
      // is passed as -180.
      const QRectF box(arc->center.x() - arc->radius, arc->center.y() - arc->radius,
                       2 * arc->radius, 2 * arc->radius);
      // The path engine counts degrees counter-clockwise on screen; ours run clockwise.
      path.arcTo(box, -arc->startAngle * 180 / std::numbers::pi,
                 -arc->sweep * 180 / std::numbers::pi);
    } else {
      path.lineTo(end);
    }
    current = end;
  }
  if (closed)
    path.closeSubpath();
  return path;
}

SegmentedPoints Geometry::insertVertex(bool closed, int index, QPointF point,
                                       const std::vector<QPointF> &points,
                                       const Segments &segments) {
  const int count = static_cast<int>(points.size());
  const int prev = index - 1;
  // Inserting at the end of a closed outline splits the closing segment: for a square, index 4
  // lies between points 3 and 0.
  const int next = closed && index == count ? 0 : index;
  // Index 0 has no predecessor here, even in a closed outline, so it takes the rebuild too.
  if (prev < 0 || index > count)
    return straightRebuild(closed, index, point, points);
  const Segments effective = effectiveSegments(closed, points, segments);
  const auto found = std::find_if(effective.begin(), effective.end(), [&](const auto &segment) {
    return segment.startIndex == prev && segment.endIndex == next;
  });
  if (found == effective.end())
    return straightRebuild(closed, index, point, points);

  // Indices from the insertion place on move up by one. In a square with index 2, segment 1-2 is
  // split into 1-2 and 2-3, 2-3 becomes 3-4 and 3-0 becomes 4-0.
  const auto shifted = [index](int j) { return j >= index ? j + 1 : j; };
  // prev names a point here; next names none only when an open outline gets a point appended
  // after a stored segment with a bad end index, which is then split as a straight line.
  std::optional<ResolvedArc> arc;
  if (next < count)
    arc = arcOf(points, *found);
  Segments replacement;
  QPointF inserted = point;
  if (arc) {
    // Each half gets the middle of its own stretch as control point, so both resolve to the
    // original circle and the drawn curve keeps its shape.
    inserted = arc->pointAt(0.5);
    replacement = {CanvasMeasurementSegment::arc(prev, index, arc->pointAt(0.25)),
                   CanvasMeasurementSegment::arc(index, shifted(next), arc->pointAt(0.75))};
  } else {
    replacement = {CanvasMeasurementSegment{.startIndex = prev, .endIndex = index},
                   CanvasMeasurementSegment{.startIndex = index, .endIndex = shifted(next)}};
  }
  Segments newSegments;
  newSegments.reserve(effective.size() + 1);
  // The two halves take the place of the split segment, which keeps the list in drawing order.
  for (auto it = effective.begin(); it != effective.end(); ++it) {
    if (it == found) {
      newSegments.insert(newSegments.end(), replacement.begin(), replacement.end());
      continue;
    }
    newSegments.push_back(
        it->copyWith({.startIndex = shifted(it->startIndex), .endIndex = shifted(it->endIndex)}));
  }
  std::vector<QPointF> newPoints = points;
  newPoints.insert(newPoints.begin() + index, inserted);
  return {std::move(newPoints), std::move(newSegments)};
}

} // namespace tavrin
