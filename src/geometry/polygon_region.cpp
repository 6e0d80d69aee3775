/*
 * Performs boolean operations on filled polygons by snapping floating-point coordinates to an
 * integer grid, running Clipper there and converting back. A region starts from a ring that is
 * cleaned and normalised by a union; further unions and differences work directly on the stored
 * grid paths, so chained operations do not snap again. The free functions work on plain
 * floating-point contours, treat the edge from last point to first as implied, and need no region.
 */
#include "geometry/polygon_region.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace tavrin {

namespace {

// Well inside the engine's widest range, so products of coordinates cannot overflow.
constexpr double kMaxGridCoordinate = 1e15;

// Rounds to the nearest grid cell, so 12.3456 becomes 12346. The check precedes the cast because
// converting NaN, infinity or a value too large for the integer type is undefined.
ClipperLib::cInt toGrid(double value) {
  const double scaled = std::round(value * PolygonRegion::kGridPerUnit);
  if (!std::isfinite(scaled) || std::fabs(scaled) > kMaxGridCoordinate)
    throw std::invalid_argument("polygon coordinate out of range");
  return static_cast<ClipperLib::cInt>(scaled);
}

double fromGrid(ClipperLib::cInt value) {
  return static_cast<double>(value) / PolygonRegion::kGridPerUnit;
}

double cross(QPointF a, QPointF b) { return a.x() * b.y() - a.y() * b.x(); }

} // namespace

PolygonRegion PolygonRegion::fromRing(const Contour &ring) {
  ClipperLib::Path path;
  path.reserve(ring.size());
  for (const QPointF &p : ring) {
    const ClipperLib::IntPoint gridPoint(toGrid(p.x()), toGrid(p.y()));
    // Compared after snapping, so points that differ by less than the grid can resolve also
    // collapse.
    if (path.empty() || !(path.back() == gridPoint))
      path.push_back(gridPoint);
  }
  // The closing edge is implied, so a repeated first point is dropped. One removal is enough
  // because neighbouring duplicates are already gone.
  if (path.size() > 1 && path.front() == path.back())
    path.pop_back();
  if (path.size() < 3)
    return {};
  // A union of the ring with nothing else resolves self-crossings. Under the non-zero rule both
  // lobes of a figure eight stay filled, whichever way they wind.
  ClipperLib::Clipper clipper;
  clipper.AddPath(path, ClipperLib::ptSubject, true);
  ClipperLib::Paths result;
  clipper.Execute(ClipperLib::ctUnion, result, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  return PolygonRegion(std::move(result));
}

// This region is the subject and `other` the clip, an order that matters for the difference.
PolygonRegion PolygonRegion::combined(const PolygonRegion &other, ClipperLib::ClipType type) const {
  ClipperLib::Clipper clipper;
  clipper.AddPaths(m_paths, ClipperLib::ptSubject, true);
  clipper.AddPaths(other.m_paths, ClipperLib::ptClip, true);
  ClipperLib::Paths result;
  clipper.Execute(type, result, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  return PolygonRegion(std::move(result));
}

PolygonRegion PolygonRegion::united(const PolygonRegion &other) const {
  return combined(other, ClipperLib::ctUnion);
}

PolygonRegion PolygonRegion::subtracted(const PolygonRegion &other) const {
  return combined(other, ClipperLib::ctDifference);
}

std::vector<Contour> PolygonRegion::contours() const {
  std::vector<Contour> result;
  result.reserve(m_paths.size());
  for (const ClipperLib::Path &path : m_paths) {
    Contour contour;
    contour.reserve(path.size());
    for (const ClipperLib::IntPoint &p : path)
      contour.emplace_back(fromGrid(p.X), fromGrid(p.Y));
    result.push_back(std::move(contour));
  }
  return result;
}

double contourLength(const Contour &contour) {
  double length = 0;
  const size_t n = contour.size();
  for (size_t i = 0; i < n; ++i) {
    const QPointF d = contour[(i + 1) % n] - contour[i];
    length += std::hypot(d.x(), d.y());
  }
  return length;
}

std::optional<QPointF> contourPointAt(const Contour &contour, double distance) {
  // Written as a negation so that NaN is refused along with negative distances.
  if (!(distance >= 0))
    return std::nullopt;
  const size_t n = contour.size();
  double walked = 0;
  for (size_t i = 0; i < n; ++i) {
    const QPointF a = contour[i];
    const QPointF b = contour[(i + 1) % n];
    const double edge = std::hypot(b.x() - a.x(), b.y() - a.y());
    // Skipping zero-length edges avoids dividing by zero. On a 10 × 5 rectangle starting with a
    // long side, distance 12 lies on the second edge at t = (12 - 10) / 5 = 0.4.
    if (edge > 0 && distance <= walked + edge) {
      const double t = (distance - walked) / edge;
      return a + (b - a) * t;
    }
    walked += edge;
  }
  return std::nullopt;
}

bool contourContains(const Contour &contour, QPointF point) {
  // Winding number: upward crossings left of the point count +1, downward ones -1.
  int winding = 0;
  const size_t n = contour.size();
  for (size_t i = 0; i < n; ++i) {
    const QPointF a = contour[i];
    const QPointF b = contour[(i + 1) % n];
    // Each edge includes its lower end and excludes its upper one, so a vertex shared by two
    // rising edges counts once and horizontal edges never count.
    if (a.y() <= point.y()) {
      if (b.y() > point.y() && cross(b - a, point - a) > 0)
        ++winding;
    } else if (b.y() <= point.y() && cross(b - a, point - a) < 0) {
      --winding;
    }
  }
  return winding != 0;
}

} // namespace tavrin
