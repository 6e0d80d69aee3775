/*
 * Computes the outer perimeter, in feet, of an area measurement, or a status that says why there
 * is none. calculate packs the inputs into a binary key, asks the shared memo, and on a miss runs
 * compute: check the outlines, flatten arcs, scale the rings to a common size, unite the additive
 * ones, subtract the others and sum the contours that bound the area from outside. Doubtful
 * geometry is thrown as ReviewNeeded and becomes a needsReview result, so callers of calculate see
 * no exception. writeKey must cover each input that compute reads, or the memo would return the
 * perimeter of another shape.
 */
#include "geometry/area_perimeter_geometry.h"

#include "geometry/measurement_segment_geometry.h"
#include "support/json_map.h"
#include "support/map_read.h"
#include "support/number_format.h"

#include <QHashFunctions>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <list>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tavrin {

namespace {

using Segments = std::vector<CanvasMeasurementSegment>;
using Geometry = MeasurementSegmentGeometry;

constexpr double kNormalisedSide = 100000;
// Places along a contour, as fractions of its length, where its nesting is sampled. They avoid
// halves and quarters, where a square traced from a corner has its corners, and kConsensus of the
// five samples must agree.
constexpr std::array<double, 5> kSampleFractions{0.137, 0.319, 0.547, 0.733, 0.911};
constexpr int kConsensus = 4;
// Bounds the pair test, which is quadratic at worst: 2000 points make about two million pairs.
constexpr size_t kMaxCrossingTestPoints = 2000;
// Arcs are flattened for the region engine in steps of this many radians: a chord is then
// shorter than its arc by less than 3e-7 of the arc's length.
constexpr double kRegionArcStep = 0.0025;

// Any geometry the perimeter cannot be trusted for.
struct ReviewNeeded : std::runtime_error {
  using std::runtime_error::runtime_error;
};

bool isFinite(QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

bool samePoint(QPointF a, QPointF b) {
  return std::hypot(b.x() - a.x(), b.y() - a.y()) < Geometry::kTolerance;
}

bool names(const std::vector<QPointF> &points, int index) {
  return index >= 0 && static_cast<size_t>(index) < points.size();
}

// Fails when two points coincide, except the last point closing on the first.
void requireDistinctPoints(const std::vector<QPointF> &points) {
  const size_t n = points.size();
  std::vector<size_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  // Sorted by x, so each point is compared just with those less than the tolerance to its right.
  // NaN would break the ordering, so the caller checks for finite points first.
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return points[a].x() < points[b].x(); });
  for (size_t i = 0; i < n; ++i) {
    const QPointF p = points[order[i]];
    for (size_t j = i + 1; j < n && points[order[j]].x() - p.x() < Geometry::kTolerance; ++j) {
      const size_t a = std::min(order[i], order[j]);
      const size_t b = std::max(order[i], order[j]);
      // a and b are positions in the outline, not in the sorted order: of five points, 0 and 4 may
      // coincide as the closing repeat, but 0 and 3 may not.
      if (samePoint(p, points[order[j]]) && !(a == 0 && b == n - 1))
        throw ReviewNeeded("repeated vertex");
    }
  }
}

bool closesOnFirst(const std::vector<QPointF> &points) {
  return points.size() > 1 && samePoint(points.front(), points.back());
}

void appendArcForRegion(std::vector<QPointF> &ring, const ResolvedArc &arc) {
  // A quarter circle sweeps 1.5708 radians, which gives ceil(628.3) = 629 steps, unless the
  // minimum is higher. The loop starts at 1 because the ring already holds the arc's start.
  const int steps = std::max(Geometry::kMinArcSteps,
                             static_cast<int>(std::ceil(std::fabs(arc.sweep) / kRegionArcStep)));
  for (int i = 1; i <= steps; ++i)
    ring.push_back(arc.pointAt(static_cast<double>(i) / steps));
}

// The closed ring of a strictly valid outline, arcs finely flattened, in canvas units.
std::vector<QPointF> strictOutlineRing(const std::vector<QPointF> &points,
                                       const Segments &segments) {
  const size_t n = points.size();
  if (n < 2 || !std::all_of(points.begin(), points.end(), isFinite))
    throw ReviewNeeded("too few or non-finite points");
  requireDistinctPoints(points);
  Segments walk = Geometry::effectiveSegments(true, points, segments);
  if (walk.empty())
    throw ReviewNeeded("no segments");

  // The walk must be one unbroken chain: each segment starts where the last one ended, and no
  // point starts two. The first segment may start at a point other than 0. The index checks come
  // before the look-up in `started`, which they protect.
  std::vector<bool> started(n, false);
  size_t startedCount = 0;
  bool hasArc = false;
  const int walkStart = walk.front().startIndex;
  int expected = walkStart;
  for (const CanvasMeasurementSegment &segment : walk) {
    if (!names(points, segment.startIndex) || !names(points, segment.endIndex) ||
        segment.startIndex != expected || started[segment.startIndex])
      throw ReviewNeeded("broken segment chain");
    started[segment.startIndex] = true;
    ++startedCount;
    if (segment.type == CanvasMeasurementSegmentType::arc) {
      if (!segment.controlPoint || !isFinite(*segment.controlPoint))
        throw ReviewNeeded("arc without control point");
      hasArc = true;
    }
    expected = segment.endIndex;
  }
  // With four points, 0-1, 1-2, 2-3, 3-0 returns to 0 after four starts, so it is closed. Without
  // 3-0 it ends on 3 after three starts and gets that edge added. A chain 0-1, 1-2, 2-1 also has
  // three starts, but ends on a point already used and fails.
  if (expected == walkStart) {
    if (startedCount != n)
      throw ReviewNeeded("points left out of the outline");
  } else {
    if (startedCount != n - 1 || started[expected])
      throw ReviewNeeded("open outline does not end on its last point");
    walk.push_back({.startIndex = expected, .endIndex = walkStart});
  }
  // A closing repeat isn't a corner of its own. Two points are enough when an arc joins them, as
  // in a half disc.
  const size_t distinct = closesOnFirst(points) ? n - 1 : n;
  if (distinct < 3 && !hasArc)
    throw ReviewNeeded("fewer than three points");

  std::vector<QPointF> ring{points[walkStart]};
  for (const CanvasMeasurementSegment &segment : walk) {
    const QPointF start = points[segment.startIndex];
    const QPointF end = points[segment.endIndex];
    std::optional<ResolvedArc> arc;
    if (segment.type == CanvasMeasurementSegmentType::arc)
      arc = Geometry::resolveArc(start, *segment.controlPoint, end);
    // Adjoining segments share a point, so the start is added just when the ring ended somewhere
    // else, as an arc's computed end may. When resolveArc yields nothing, the straight chord is
    // used.
    if (!samePoint(ring.back(), start))
      ring.push_back(start);
    if (arc)
      appendArcForRegion(ring, *arc);
    else
      ring.push_back(end);
  }
  return ring;
}

double cross(QPointF a, QPointF b) { return a.x() * b.y() - a.y() * b.x(); }

// Fails on a proper crossing of two non-adjacent boundary edges; touching and collinear overlap
// pass. Only edge pairs whose boxes overlap can cross, so candidates come from a sweep along x.
void requireNoSelfCrossing(const std::vector<QPointF> &points, const Segments &segments) {
  // This uses the sampling of MeasurementSegmentGeometry, not the region ring, whose fine arc
  // steps would pass the limit with four quarter circles: 4 x 629 = 2516 points.
  std::vector<QPointF> ring = Geometry::sampleBoundaryPoints(points, segments);
  if (!ring.empty() && ring.back() != ring.front())
    ring.push_back(ring.front());
  if (ring.size() > kMaxCrossingTestPoints)
    throw ReviewNeeded("outline too detailed to test for crossings");
  if (ring.size() < 4)
    return;
  const size_t edges = ring.size() - 1;
  std::vector<size_t> order;
  order.reserve(edges);
  for (size_t i = 0; i < edges; ++i) {
    // Edges of no length can't cross anything. The rest keep their ring index, which the neighbour
    // test below relies on.
    if (ring[i] != ring[i + 1])
      order.push_back(i);
  }
  const auto minX = [&](size_t e) { return std::min(ring[e].x(), ring[e + 1].x()); };
  const auto maxX = [&](size_t e) { return std::max(ring[e].x(), ring[e + 1].x()); };
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return minX(a) < minX(b); });
  for (size_t a = 0; a < order.size(); ++a) {
    const size_t e = order[a];
    const QPointF p1 = ring[e], p2 = ring[e + 1];
    const double top = std::min(p1.y(), p2.y()), bottom = std::max(p1.y(), p2.y());
    for (size_t b = a + 1; b < order.size() && minX(order[b]) <= maxX(e); ++b) {
      const size_t i = std::min(e, order[b]);
      const size_t j = std::max(e, order[b]);
      // Neighbours share a point and can't properly cross. The first and last edge are neighbours
      // too, through the closing point.
      if (j < i + 2 || (i == 0 && j == edges - 1))
        continue;
      const QPointF p3 = ring[order[b]], p4 = ring[order[b] + 1];
      if (std::max(p3.y(), p4.y()) < top || std::min(p3.y(), p4.y()) > bottom)
        continue;
      const QPointF q1 = ring[i], q2 = ring[i + 1], q3 = ring[j], q4 = ring[j + 1];
      const double d1 = cross(q2 - q1, q3 - q1);
      const double d2 = cross(q2 - q1, q4 - q1);
      const double d3 = cross(q4 - q3, q1 - q3);
      const double d4 = cross(q4 - q3, q2 - q3);
      // Each product is negative when the ends of one edge lie on opposite sides of the other's
      // line. For (0,0)-(2,2) and (0,2)-(2,0), d1 to d4 are 4, -4, -4 and 4, so they cross. An end
      // exactly on the line gives 0 and passes.
      if (d1 * d2 < 0 && d3 * d4 < 0)
        throw ReviewNeeded("outline crosses itself");
    }
  }
}

struct OutlineSets {
  std::vector<std::vector<QPointF>> additive;
  std::vector<std::vector<QPointF>> subtractive;
};

OutlineSets outlineSets(const CanvasMeasurement &measurement) {
  OutlineSets sets;
  // Without parts the measurement is its own single outline. It must then be a main one with no
  // parent, and pointCount must match the points present, so an incomplete list isn't measured as
  // if it were whole.
  if (measurement.parts.empty()) {
    if (measurement.parentUid || measurement.relation != MeasurementRelation::main ||
        measurement.pointCount != static_cast<int>(measurement.points.size()))
      throw ReviewNeeded("incomplete area geometry");
    std::vector<QPointF> ring = strictOutlineRing(measurement.points, measurement.segments);
    requireNoSelfCrossing(measurement.points, measurement.segments);
    sets.additive.push_back(std::move(ring));
    return sets;
  }
  const auto mains = std::count_if(
      measurement.parts.begin(), measurement.parts.end(),
      [](const MeasurementPart &part) { return part.relation == MeasurementRelation::main; });
  size_t total = 0;
  size_t closingRepeats = 0;
  for (const MeasurementPart &part : measurement.parts) {
    total += part.points.size();
    if (closesOnFirst(part.points))
      ++closingRepeats;
  }
  // pointCount may count the closing repeats of the parts or leave them all out. Two squares
  // stored with five points each pass with 10 or 8, but not with 9.
  const auto count = static_cast<size_t>(std::max(measurement.pointCount, 0));
  if (mains != 1 || measurement.pointCount < 0 ||
      (count != total && count != total - closingRepeats))
    throw ReviewNeeded("Incomplete component geometry");
  for (const MeasurementPart &part : measurement.parts) {
    std::vector<QPointF> ring = strictOutlineRing(part.points, part.segments);
    (part.relation == MeasurementRelation::subtract ? sets.subtractive : sets.additive)
        .push_back(std::move(ring));
  }
  return sets;
}

// Regions of rings mapped into feet × s with the larger side of the additive rings at 100000,
// so the engine's grid has the same precision whatever the drawing's size and scale.
struct NormalisedRegions {
  std::vector<PolygonRegion> additive;
  std::vector<PolygonRegion> subtractive;
  double s = 1; // normalised units per foot
};

NormalisedRegions normalise(const OutlineSets &sets, double horizontal, double vertical) {
  // The additive rings alone set the frame, since the result can't reach beyond them. Subtractive
  // rings may map outside it.
  double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
  for (const auto &ring : sets.additive) {
    for (const QPointF &p : ring) {
      left = std::min(left, p.x());
      right = std::max(right, p.x());
      top = std::min(top, p.y());
      bottom = std::max(bottom, p.y());
    }
  }
  const double largerSide = std::max((right - left) * horizontal, (bottom - top) * vertical);
  if (!std::isfinite(largerSide) || !(largerSide > 0))
    throw ReviewNeeded("empty region");
  NormalisedRegions regions;
  // An outline of 400 x 200 canvas units at 0.1 feet a unit is 40 x 20 feet. s is then 100000 / 40
  // = 2500 and sx is 250, so it maps to 100000 x 50000, and its perimeter of 300000 divided by s
  // is 120 feet.
  regions.s = kNormalisedSide / largerSide;
  const double sx = horizontal * regions.s;
  const double sy = vertical * regions.s;
  // Arcs are already flattened here, as unequal horizontal and vertical factors would turn a
  // circle into an ellipse.
  const auto map = [&](const std::vector<QPointF> &ring) {
    std::vector<QPointF> mapped;
    mapped.reserve(ring.size());
    for (const QPointF &p : ring)
      mapped.emplace_back((p.x() - left) * sx, (p.y() - top) * sy);
    return PolygonRegion::fromRing(mapped);
  };
  for (const auto &ring : sets.additive)
    regions.additive.push_back(map(ring));
  for (const auto &ring : sets.subtractive)
    regions.subtractive.push_back(map(ring));
  return regions;
}

// Feet of the contours whose nesting depth is even (outer boundaries and islands in holes).
double outerBoundaryLength(const PolygonRegion &region, double s) {
  const std::vector<Contour> contours = region.contours();
  std::vector<QRectF> boxes;
  boxes.reserve(contours.size());
  for (const Contour &contour : contours) {
    double l = INFINITY, t = INFINITY, r = -INFINITY, b = -INFINITY;
    for (const QPointF &p : contour) {
      l = std::min(l, p.x()), r = std::max(r, p.x()), t = std::min(t, p.y()),
      b = std::max(b, p.y());
    }
    boxes.emplace_back(QPointF(l, t), QPointF(r, b));
  }
  double sum = 0;
  for (size_t i = 0; i < contours.size(); ++i) {
    const double length = contourLength(contours[i]);
    if (!std::isfinite(length) || !(length > 0))
      throw ReviewNeeded("contour without length");
    // For each sample, counts the other contours that contain it. A sample close to a touching
    // contour may be counted wrongly, so one outlier is tolerated: 0,0,0,0,1 gives depth 0, while
    // 0,0,0,1,1 has just three in agreement and fails.
    std::array<int, kSampleFractions.size()> depths{};
    for (size_t k = 0; k < kSampleFractions.size(); ++k) {
      const std::optional<QPointF> point =
          contourPointAt(contours[i], kSampleFractions[k] * length);
      if (!point)
        throw ReviewNeeded("no point along contour");
      for (size_t j = 0; j < contours.size(); ++j) {
        const QRectF &box = boxes[j];
        if (j != i && point->x() >= box.left() && point->x() <= box.right() &&
            point->y() >= box.top() && point->y() <= box.bottom() &&
            contourContains(contours[j], *point))
          ++depths[k];
      }
    }
    std::sort(depths.begin(), depths.end());
    const int median = depths[depths.size() / 2];
    if (std::count(depths.begin(), depths.end(), median) < kConsensus)
      throw ReviewNeeded("contour nesting is ambiguous");
    // For a building round a courtyard with a pavilion in it, the outer wall has depth 0 and
    // counts, the courtyard edge has 1 and doesn't, and the pavilion has 2 and counts.
    if (median % 2 == 0)
      sum += length / s;
  }
  if (!std::isfinite(sum))
    throw ReviewNeeded("perimeter not finite");
  return sum;
}

bool usableFactor(const std::optional<double> &factor) {
  return factor && std::isfinite(*factor) && *factor > 0;
}

AreaPerimeter compute(const CanvasMeasurement &measurement, const std::optional<Scale> &scale) {
  if (measurement.measurementType != CanvasMeasurmentType::areaMeasurement)
    return AreaPerimeter::needsReview();
  std::optional<double> horizontal, vertical;
  // A usable uniform factor wins over the factors per axis. Otherwise both axis factors are
  // needed, and a missing, zero, negative or non-finite one asks for calibration.
  if (scale && usableFactor(scale->uniformFactor)) {
    horizontal = vertical = scale->uniformFactor;
  } else if (scale) {
    horizontal = scale->horizontalFactor;
    vertical = scale->verticalFactor;
  }
  if (!usableFactor(horizontal) || !usableFactor(vertical))
    return AreaPerimeter::needsCalibration();
  try {
    const NormalisedRegions regions = normalise(outlineSets(measurement), *horizontal, *vertical);
    const PolygonRegion united = AreaPerimeterGeometry::unite(regions.additive);
    // Nothing left of the additive parts means bad input, whereas nothing left after the
    // subtraction is a real result of zero.
    if (united.isEmpty())
      return AreaPerimeter::needsReview();
    const PolygonRegion region =
        regions.subtractive.empty()
            ? united
            : united.subtracted(AreaPerimeterGeometry::unite(regions.subtractive));
    if (region.isEmpty())
      return AreaPerimeter::zero();
    return AreaPerimeter::ready(outerBoundaryLength(region, regions.s));
  } catch (...) {
    // compute returns normally here, so calculate memoises a review result like the others, and
    // the same bad outline isn't analysed again while it stays in the memo.
    return AreaPerimeter::needsReview();
  }
}

void putSegments(KeyWriter &key, const Segments &segments) {
  // Packed by hand, without padding bytes, and written in one go: outlines run to hundreds of
  // segments.
  constexpr size_t kSegmentBytes =
      sizeof(CanvasMeasurementSegmentType) + 2 * sizeof(int) + sizeof(bool) + 2 * sizeof(double);
  // The count goes first, so that what follows can't be taken for part of this list. The fields
  // written per segment must add up to kSegmentBytes, or the writes would run past the space that
  // grow made or leave a gap.
  key.put(segments.size());
  char *at = key.grow(segments.size() * kSegmentBytes);
  const auto add = [&at](const auto &field) {
    std::memcpy(at, &field, sizeof(field));
    at += sizeof(field);
  };
  for (const CanvasMeasurementSegment &segment : segments) {
    const QPointF control = segment.controlPoint.value_or(QPointF());
    add(segment.type);
    add(segment.startIndex);
    add(segment.endIndex);
    // Tells a missing control point from one at (0, 0), which has the same coordinates here.
    add(segment.controlPoint.has_value());
    add(control.x());
    add(control.y());
  }
}

// Least recently used first; the map's keys view the strings held by the list's entries.
// Guarded by a mutex: the UI thread is the caller by design, but a label drawn by a worker
// (an export, say) must not corrupt it.
class PerimeterMemo {
public:
  std::optional<AreaPerimeter> find(std::string_view key) {
    const std::lock_guard lock(m_mutex);
    const auto found = m_index.find(key);
    if (found == m_index.end())
      return std::nullopt;
    // Moves the entry to the recently used end without copying it. A splice leaves iterators and
    // the string in place, so the index stays valid.
    m_entries.splice(m_entries.end(), m_entries, found->second);
    return found->second->second;
  }
  void insert(std::string_view key, AreaPerimeter value) {
    const std::lock_guard lock(m_mutex);
    // The lock isn't held during compute, so two threads can miss the same key and both arrive
    // here; the second result is dropped.
    if (m_index.contains(key))
      return;
    m_entries.emplace_back(std::string(key), value);
    // Indexed by the string in the list, not by the caller's key, whose buffer is reused. List
    // nodes don't move, so the view holds.
    m_index.emplace(m_entries.back().first, std::prev(m_entries.end()));
    if (m_entries.size() > AreaPerimeterGeometry::kMemoCapacity) {
      // The index entry goes first, as its key views the string that pop_front destroys.
      m_index.erase(m_entries.front().first);
      m_entries.pop_front();
    }
  }

private:
  // Keys run to tens of kilobytes; Qt's hash of a seeded byte run uses the CPU's AES
  // instructions where present, several times faster than the standard one.
  struct KeyHash {
    size_t operator()(std::string_view key) const {
      return qHashBits(key.data(), key.size(), 0x9E3779B97F4A7C15u);
    }
  };
  using Entries = std::list<std::pair<std::string, AreaPerimeter>>;
  std::mutex m_mutex;
  Entries m_entries;
  std::unordered_map<std::string_view, Entries::iterator, KeyHash> m_index;
};

PerimeterMemo &memo() {
  static PerimeterMemo instance;
  return instance;
}

Map pointsFingerprint(const std::vector<QPointF> &points) {
  Map list = Map::array();
  for (const QPointF &p : points)
    list.push_back(Map::array({doubleToString(p.x()), doubleToString(p.y())}));
  return list;
}

// The member pointer picks the factor to write. A missing scale and a scale without that factor
// both give null.
Map factorFingerprint(const std::optional<Scale> &scale, std::optional<double> Scale::*factor) {
  if (!scale || !((*scale).*factor))
    return nullptr;
  return doubleToString(*((*scale).*factor));
}

} // namespace

AreaPerimeter AreaPerimeterGeometry::calculate(const CanvasMeasurement &measurement,
                                               const std::optional<Scale> &scale) {
  try {
    // Each thread reuses its buffer's capacity from call to call. The key must stay unchanged
    // until insert, which copies it.
    thread_local std::string key;
    key.clear();
    KeyWriter writer(key);
    writeKey(writer, measurement, scale);
    if (std::optional<AreaPerimeter> known = memo().find(key))
      return *known;
    const AreaPerimeter result = compute(measurement, scale);
    memo().insert(key, result);
    return result;
  } catch (...) {
    return AreaPerimeter::needsReview();
  }
}

// Doubles compare by their bits, as the shortest decimal text of a double is unique to it, -0.0
// included; only NaNs of different bits, which fail anyway, differ where the texts would not.
void AreaPerimeterGeometry::writeKey(KeyWriter &key, const CanvasMeasurement &m,
                                     const std::optional<Scale> &scale) {
  size_t points = m.points.size();
  for (const MeasurementPart &part : m.parts)
    points += part.points.size();
  key.reserve(points * sizeof(QPointF) + 256);
  key.put(m.measurementType);
  // Tells no parent from a parent with empty text.
  key.put(m.parentUid.has_value());
  key.putText(m.parentUid.value_or(QString()));
  key.put(m.relation);
  key.put(m.pointCount);
  key.putPoints(m.points);
  putSegments(key, m.segments);
  key.put(m.parts.size());
  for (const MeasurementPart &part : m.parts) {
    key.put(part.relation);
    key.putPoints(part.points);
    putSegments(key, part.segments);
  }
  key.put(scale.has_value());
  if (scale) {
    key.putOptional(scale->uniformFactor);
    key.putOptional(scale->horizontalFactor);
    key.putOptional(scale->verticalFactor);
  }
}

QString AreaPerimeterGeometry::fingerprint(const CanvasMeasurement &measurement,
                                           const std::optional<Scale> &scale) {
  // Covers the inputs of writeKey as encoded text, with coordinates and factors as decimal
  // strings; calculate looks up the binary key instead. An input added to one belongs in the other
  // too.
  Map parts = Map::array();
  for (const MeasurementPart &part : measurement.parts) {
    parts.push_back(Map{{"relation", toStd(measurementRelationName(part.relation))},
                        {"points", pointsFingerprint(part.points)},
                        {"segments", CanvasMeasurementSegment::toMaps(part.segments)}});
  }
  const Map key{
      {"type", toStd(canvasOperationModeName(measurement.measurementType))},
      {"parent", measurement.parentUid ? Map(toStd(*measurement.parentUid)) : Map(nullptr)},
      {"relation", toStd(measurementRelationName(measurement.relation))},
      {"count", measurement.pointCount},
      {"points", pointsFingerprint(measurement.points)},
      {"segments", CanvasMeasurementSegment::toMaps(measurement.segments)},
      {"parts", std::move(parts)},
      {"scale", Map::array({factorFingerprint(scale, &Scale::uniformFactor),
                            factorFingerprint(scale, &Scale::horizontalFactor),
                            factorFingerprint(scale, &Scale::verticalFactor)})},
  };
  return QString::fromStdString(encodeMap(key));
}

PolygonRegion AreaPerimeterGeometry::unite(const std::vector<PolygonRegion> &regions) {
  // No regions give an empty region, and a single one is returned as it is.
  if (regions.empty())
    return {};
  PolygonRegion result = regions.front();
  for (size_t i = 1; i < regions.size(); ++i)
    result = result.united(regions[i]);
  return result;
}

} // namespace tavrin
