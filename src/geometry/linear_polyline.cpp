/*
 * Edits the runs of linear measurements and the parts of area measurements, returning new records
 * and leaving the inputs untouched. A linear measurement keeps its main run in its own points and
 * segments, and recomputeLinearParts copies that geometry into the main part, measures each run
 * again and refreshes the total. Area parts are not measured here: rebuildAreaParent sums the
 * metrics they already hold. Composing and removing find the parent by uid, change its part list,
 * pass it through one of these two rebuilds and put the result back at the same list position.
 * Composing throws when the parent is missing, while removing reports a refusal.
 */
#include "geometry/linear_polyline.h"

#include "geometry/measurement_segment_geometry.h"

#include <algorithm>
#include <stdexcept>

namespace tavrin {

namespace {

using Measurements = std::vector<CanvasMeasurement>;
using Segments = std::vector<CanvasMeasurementSegment>;

// False for main parts and for parts with relation none, so neither is treated as a run of its
// own.
bool isExtraRun(const MeasurementPart &part) {
  return part.relation == MeasurementRelation::add ||
         part.relation == MeasurementRelation::subtract;
}

// Passes the same false flag as runLength, so segments and length are worked out for the same kind
// of path.
Segments openSegments(const std::vector<QPointF> &points, const Segments &segments) {
  return MeasurementSegmentGeometry::effectiveSegments(false, points, segments);
}

double runLength(const std::vector<QPointF> &points, const Segments &segments,
                 const std::optional<Scale> &scale) {
  return MeasurementSegmentGeometry::calculateDistanceInFeet(false, points, scale, segments);
}

// Gives the first match, or end() when there is none. If two measurements shared a uid, only the
// first would be edited.
Measurements::const_iterator findByUid(const Measurements &measurements, const QString &uid) {
  return std::find_if(measurements.begin(), measurements.end(),
                      [&](const CanvasMeasurement &m) { return m.uid == uid; });
}

// `at` must come from this same list and not be end(), because its offset is used as the index
// into the copy.
Measurements replacedAt(const Measurements &measurements, Measurements::const_iterator at,
                        const CanvasMeasurement &replacement) {
  Measurements result = measurements;
  result[static_cast<size_t>(at - measurements.begin())] = replacement;
  return result;
}

MeasurementPartRemoval refused(const Measurements &measurements, PartChangeRefusal refusal) {
  return {std::nullopt, measurements, refusal};
}

MeasurementPartRemoval removed(const Measurements &measurements, Measurements::const_iterator at,
                               const CanvasMeasurement &parent) {
  return {parent, replacedAt(measurements, at, parent), std::nullopt};
}

// The parts without the one at `position`.
std::vector<MeasurementPart> withoutPart(const std::vector<MeasurementPart> &parts,
                                         std::vector<MeasurementPart>::const_iterator position) {
  // Compares positions rather than ids, so exactly one part is dropped. `position` must be an
  // iterator into `parts` itself.
  std::vector<MeasurementPart> result;
  result.reserve(parts.size());
  for (auto it = parts.begin(); it != parts.end(); ++it) {
    if (it != position)
      result.push_back(*it);
  }
  return result;
}

// The parent and the part a removal names, or why neither can be used; the refusals come in
// the order callers report them.
struct PartLookup {
  // Both iterators point into the list given to locatePart and hold only while that list lives
  // unchanged. `part` may be dereferenced only when `refusal` is empty: until the search it is a
  // default iterator, and after a failed search it is end().
  Measurements::const_iterator parent;
  std::vector<MeasurementPart>::const_iterator part;
  std::optional<PartChangeRefusal> refusal;
};

// Checks run from the parent to its parts to the single part, and the first failure is the one
// reported. The caller chooses the refusal for a parent without parts, as linear and area removal
// name that case differently.
PartLookup locatePart(const Measurements &measurements, const QString &parentUid,
                      const QString &partId, PartChangeRefusal whenNoParts) {
  PartLookup found{findByUid(measurements, parentUid), {}, std::nullopt};
  if (found.parent == measurements.end()) {
    found.refusal = PartChangeRefusal::parentMissing;
    return found;
  }
  const std::vector<MeasurementPart> &parts = found.parent->parts;
  if (parts.empty()) {
    found.refusal = whenNoParts;
    return found;
  }
  // Comes before the search, since find_if would otherwise settle on the first part with a shared
  // id.
  if (hasAmbiguousPartIds(parts)) {
    found.refusal = PartChangeRefusal::ambiguousIds;
    return found;
  }
  found.part = std::find_if(parts.begin(), parts.end(),
                            [&](const MeasurementPart &part) { return part.id == partId; });
  if (found.part == parts.end())
    found.refusal = PartChangeRefusal::partMissing;
  return found;
}

} // namespace

std::optional<LinearPolyline> linearPolylineAt(const CanvasMeasurement &measurement, int runIndex) {
  if (runIndex <= 0) {
    std::optional<QString> firstId;
    if (!measurement.parts.empty())
      firstId = measurement.parts.front().id;
    // The shape comes from the measurement itself, not from its first part, whose copy can lag
    // behind until recomputeLinearParts runs.
    return LinearPolyline{0, firstId, MeasurementRelation::main, measurement.points,
                          measurement.segments};
  }
  // The index is above 0 here, so the cast to an unsigned type cannot wrap.
  if (static_cast<size_t>(runIndex) >= measurement.parts.size())
    return std::nullopt;
  const MeasurementPart &part = measurement.parts[static_cast<size_t>(runIndex)];
  if (!isExtraRun(part))
    return std::nullopt;
  return LinearPolyline{runIndex, part.id, part.relation, part.points, part.segments};
}

std::vector<LinearPolyline> linearPolylines(const CanvasMeasurement &measurement) {
  std::vector<LinearPolyline> runs;
  // The `i == 0` test lets the main run through even when there are no parts. Positions that are
  // not extra runs are skipped, so a run's `index` can differ from its place in the result: parts
  // [main, none, add] give runs with index 0 and 2.
  for (int i = 0; i == 0 || static_cast<size_t>(i) < measurement.parts.size(); ++i) {
    if (std::optional<LinearPolyline> run = linearPolylineAt(measurement, i))
      runs.push_back(std::move(*run));
  }
  return runs;
}

// The start is capped at the number of parts, because stepping one past begin() of an empty list
// would be undefined.
bool hasExtraLinearParts(const CanvasMeasurement &measurement) {
  return std::any_of(measurement.parts.begin() + std::min<size_t>(1, measurement.parts.size()),
                     measurement.parts.end(), isExtraRun);
}

// With a main run of 10, an added run of 4 and a subtracted run of 3, the distance becomes 11;
// with a subtracted run of 20 the sum is -6 and the distance is 0.
CanvasMeasurement recomputeLinearParts(const CanvasMeasurement &measurement,
                                       const std::optional<Scale> &scale) {
  // Looks for the first main part at any position, so that it can be updated through copyWith
  // instead of being replaced by a new one. A part is created only when there is none.
  const auto mainPart = std::find_if(
      measurement.parts.begin(), measurement.parts.end(),
      [](const MeasurementPart &part) { return part.relation == MeasurementRelation::main; });
  // The measurement's own points and segments are the source for the main run; whatever geometry
  // the main part held is overwritten.
  const Segments mainSegments = openSegments(measurement.points, measurement.segments);
  const double mainLength = runLength(measurement.points, mainSegments, scale);
  MeasurementPart mainRun =
      mainPart != measurement.parts.end()
          ? mainPart->copyWith(
                {.points = measurement.points, .segments = mainSegments, .metric = mainLength})
          : MeasurementPart::create({.points = measurement.points,
                                     .relation = MeasurementRelation::main,
                                     .segments = mainSegments,
                                     .metric = mainLength});

  std::vector<MeasurementPart> parts{std::move(mainRun)};
  double total = mainLength;
  // Goes over all parts, including position 0: an extra run stored there is kept and moves behind
  // the main run.
  for (const MeasurementPart &part : measurement.parts) {
    if (!isExtraRun(part))
      continue;
    const Segments segments = openSegments(part.points, part.segments);
    const double length = runLength(part.points, segments, scale);
    // The sign goes into the total only; the part's metric stays the plain length, with its
    // relation telling how it counts.
    total += part.relation == MeasurementRelation::add ? length : -length;
    parts.push_back(part.copyWith({.segments = segments, .metric = length}));
  }
  // The floor at zero applies to the total alone, so a subtracted run longer than the rest still
  // keeps its full length in its part.
  return measurement.copyWith({.parts = std::move(parts), .linearDistance = std::max(0.0, total)});
}

ExtraLinearDraftComposeResult
composeExtraLinearDraft(const Measurements &measurements, const QString &parentUid,
                        const std::vector<QPointF> &draftPoints, MeasurementRelation relation,
                        const std::optional<Scale> &scale, const Segments &draftSegments) {
  const auto parent = findByUid(measurements, parentUid);
  if (parent == measurements.end())
    throw std::logic_error("Parent linear measurement not found for uid=" +
                           parentUid.toStdString());
  std::vector<MeasurementPart> parts = parent->parts;
  // The metric of 0 is a placeholder that recomputeLinearParts replaces just below. The relation
  // has to be add or subtract: with any other, the drawn points would not survive that recompute.
  parts.push_back(MeasurementPart::create({.points = draftPoints,
                                           .relation = relation,
                                           .segments = openSegments(draftPoints, draftSegments),
                                           .metric = 0}));
  // Measures every run again, not just the new one, so all part lengths and the total follow the
  // same `scale`.
  const CanvasMeasurement updated =
      recomputeLinearParts(parent->copyWith({.parts = std::move(parts)}), scale);
  return {updated, replacedAt(measurements, parent, updated)};
}

CanvasMeasurement replaceLinearPolyline(const CanvasMeasurement &measurement, int runIndex,
                                        const std::vector<QPointF> &points,
                                        const Segments &segments) {
  // Changes the measurement's own geometry and leaves the main part as it was;
  // recomputeLinearParts brings that part into line. The point count covers the main run only.
  if (runIndex <= 0)
    return measurement.copyWith(
        {.pointCount = static_cast<int>(points.size()), .points = points, .segments = segments});
  // Returns the input for an index past the end or a part that is no extra run, which also guards
  // the direct indexing below.
  if (!linearPolylineAt(measurement, runIndex))
    return measurement;
  std::vector<MeasurementPart> parts = measurement.parts;
  MeasurementPart &part = parts[static_cast<size_t>(runIndex)];
  part = part.copyWith({.points = points, .segments = segments});
  return measurement.copyWith({.parts = std::move(parts)});
}

MeasurementPartRemoval removeLinearPart(const Measurements &measurements, const QString &parentUid,
                                        const QString &partId, const std::optional<Scale> &scale) {
  // A parent without parts is reported as a missing part here, where removeAreaPart answers
  // noParts.
  const PartLookup found =
      locatePart(measurements, parentUid, partId, PartChangeRefusal::partMissing);
  if (found.refusal)
    return refused(measurements, *found.refusal);
  const std::vector<MeasurementPart> &parts = found.parent->parts;
  // Position 0 is refused whatever its relation, because linearPolylineAt gives that part's id to
  // the main run.
  if (found.part == parts.begin() || !isExtraRun(*found.part))
    return refused(measurements, PartChangeRefusal::partIsOriginal);
  // Dropping the part alone would leave the old total in place, so the remaining runs are measured
  // and summed again.
  const CanvasMeasurement updated = recomputeLinearParts(
      found.parent->copyWith({.parts = withoutPart(parts, found.part)}), scale);
  return removed(measurements, found.parent, updated);
}

// Parts with metrics 100 (main), 20 (subtract) and 5 (add) give an area of 85. Every relation
// other than subtract adds, so metrics are expected as plain sizes without a sign.
CanvasMeasurement rebuildAreaParent(const CanvasMeasurement &parent,
                                    std::vector<MeasurementPart> parts) {
  std::vector<QPointF> points;
  double area = 0;
  for (const MeasurementPart &part : parts) {
    points.insert(points.end(), part.points.begin(), part.points.end());
    area += part.relation == MeasurementRelation::subtract ? -part.metric : part.metric;
  }
  // Counted before `points` is moved into the copy, and covers the points of all parts, unlike the
  // linear count.
  const int count = static_cast<int>(points.size());
  return parent.copyWith(
      {.pointCount = count, .points = std::move(points), .parts = std::move(parts), .area = area});
}

ExtraAreaDraftComposeResult composeExtraAreaDraft(const Measurements &measurements,
                                                  const QString &parentUid,
                                                  const std::vector<QPointF> &draftPoints,
                                                  MeasurementRelation relation,
                                                  const Segments &draftSegments, double areaSqFt) {
  const auto parent = findByUid(measurements, parentUid);
  if (parent == measurements.end())
    throw std::logic_error("Parent area measurement not found for uid=" + parentUid.toStdString());
  std::vector<MeasurementPart> parts = parent->parts;
  // Without this step the rebuild would see the drafted part alone: a parent of area 100 with 30
  // subtracted would come out as -30 instead of 70.
  if (parts.empty()) {
    // A parent stored before parts existed keeps its own outline as its main part.
    parts.push_back(MeasurementPart::create({.points = parent->points,
                                             .relation = MeasurementRelation::main,
                                             .segments = parent->segments,
                                             .metric = parent->area.value_or(0)}));
  }
  // Segments and area are stored as given. The area must already be right, since rebuildAreaParent
  // sums metrics without measuring the points.
  parts.push_back(MeasurementPart::create({.points = draftPoints,
                                           .relation = relation,
                                           .segments = draftSegments,
                                           .metric = areaSqFt}));
  const CanvasMeasurement updated = rebuildAreaParent(*parent, std::move(parts));
  return {updated, replacedAt(measurements, parent, updated)};
}

MeasurementPartRemoval removeAreaPart(const Measurements &measurements, const QString &parentUid,
                                      const QString &partId) {
  const PartLookup found = locatePart(measurements, parentUid, partId, PartChangeRefusal::noParts);
  if (found.refusal)
    return refused(measurements, *found.refusal);
  // Tested by relation rather than position, so a main part is protected wherever it stands in the
  // list.
  if (found.part->relation == MeasurementRelation::main)
    return refused(measurements, PartChangeRefusal::partIsOriginal);
  std::vector<MeasurementPart> remaining = withoutPart(found.parent->parts, found.part);
  // The part taken out is not a main one, so this count equals the parent's own. Anything but
  // exactly one main part, none or several, is refused, and the list goes back unchanged.
  const auto mains = std::count_if(remaining.begin(), remaining.end(), [](const auto &p) {
    return p.relation == MeasurementRelation::main;
  });
  if (mains != 1)
    return refused(measurements, PartChangeRefusal::wouldOrphanOriginal);
  // The parent's points, point count and area are all derived from its parts, so they are rebuilt
  // from the remaining ones before the parent goes back into the list.
  return removed(measurements, found.parent,
                 rebuildAreaParent(*found.parent, std::move(remaining)));
}

} // namespace tavrin
