/*
 * Builds, copies and serialises measurement parts, repairs missing part ids and words the result
 * of a part change for the user. Parts read from a map go through create, which fills in segments
 * and cleans the name; a part stored without an id keeps an empty one until partsWithStableIds
 * derives it from the owner's id. hasAmbiguousPartIds then tells whether ids can single out a
 * part.
 */
#include "domain/measurement_part.h"

#include "domain/map_values.h"
#include "support/map_read.h"
#include "support/uuid.h"

#include <QSet>

#include <algorithm>

namespace tavrin {

namespace {

// Keeps the rule that a present name is never empty: "  Roof " becomes "Roof", and "   " becomes
// no name.
std::optional<QString> cleanName(const std::optional<QString> &name) {
  if (!name)
    return std::nullopt;
  const QString trimmed = name->trimmed();
  return trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
}

} // namespace

MeasurementPart MeasurementPart::create(Init init) {
  // The count is taken before the points are moved out. The fields below are initialised in order,
  // so asking init.points for its size at the segments would come after the move.
  const std::size_t pointCount = init.points.size();
  return {
      .id = init.id ? *init.id : uuidV4(),
      .relation = init.relation,
      .points = std::move(init.points),
      .segments = init.segments ? std::move(*init.segments) : defaultSegments(pointCount),
      .metric = init.metric,
      .name = cleanName(init.name),
  };
}

std::vector<CanvasMeasurementSegment> MeasurementPart::defaultSegments(std::size_t pointCount) {
  // The second argument closes the chain from three points on; two points stay an open line.
  return CanvasMeasurementSegment::chain(pointCount, pointCount > 2);
}

// The id is passed on even when it is empty, so create never makes a random UUID here. A random id
// would differ at each reading of the same data.
MeasurementPart MeasurementPart::fromMap(const Map &map) {
  const Map *relation = valueAt(map, "relation");
  const Map *segments = valueAt(map, "segments");
  // A relation that is absent or not text becomes main instead of raising an error. Absent
  // segments are left out so that create derives them from the points.
  return create({
      .points = pointsFromValue(valueAt(map, "points")),
      .relation = relation && relation->is_string() ? parseRelation(textValue(*relation))
                                                    : MeasurementRelation::main,
      .segments =
          segments ? std::optional(CanvasMeasurementSegment::fromMaps(*segments)) : std::nullopt,
      .metric = readDouble(map, "area"),
      .id = readText(map, "id").trimmed(),
      .name = readOptionalText(map, "name"),
  });
}

Map MeasurementPart::toMap() const {
  Map map = {{"id", toStd(id)},
             {"relation", toStd(measurementRelationName(relation))},
             {"points", pointsToMap(points)},
             {"segments", CanvasMeasurementSegment::toMaps(segments)},
             {"area", metric}};
  // The key is left out when there is no name, so a map without "name" reads back as unnamed.
  if (name)
    map["name"] = toStd(*name);
  return map;
}

MeasurementPart MeasurementPart::copyWith(const Changes &changes) const {
  // Builds the part directly, without create, so a given id is stored as it is. An empty list of
  // points or segments counts as a change and replaces the old one.
  return {
      .id = changes.id.value_or(id),
      .relation = changes.relation.value_or(relation),
      .points = changes.points.value_or(points),
      .segments = changes.segments.value_or(segments),
      .metric = changes.metric.value_or(metric),
      .name = name,
  };
}

MeasurementPart MeasurementPart::withName(const std::optional<QString> &newName) const {
  MeasurementPart named = *this;
  named.name = cleanName(newName);
  return named;
}

QString MeasurementPartRef::toString() const {
  return QStringLiteral("MeasurementPartRef(%1, %2)").arg(measurementUid, partId);
}

std::vector<MeasurementPart> partsWithStableIds(const std::vector<MeasurementPart> &parts,
                                                const QString &ownerId) {
  const auto hasId = [](const MeasurementPart &part) { return !part.id.isEmpty(); };
  if (std::all_of(parts.begin(), parts.end(), hasId))
    return parts;
  // Existing ids are collected before any new one is made, so a generated id cannot take one that
  // appears later in the list.
  QSet<QString> used;
  for (const MeasurementPart &part : parts) {
    if (hasId(part))
      used.insert(part.id);
  }
  std::vector<MeasurementPart> stable = parts;
  for (std::size_t i = 0; i < stable.size(); ++i) {
    if (hasId(stable[i]))
      continue;
    const QString base = ownerId + QStringLiteral("#p") + QString::number(i);
    QString candidate = base;
    // With owner "m1" and the ids "" and "m1#p0", the first part's base "m1#p0" is taken, so it
    // becomes "m1#p0~1".
    for (int suffix = 1; used.contains(candidate); ++suffix)
      candidate = base + QLatin1Char('~') + QString::number(suffix);
    used.insert(candidate);
    stable[i].id = candidate;
  }
  return stable;
}

bool hasAmbiguousPartIds(const std::vector<MeasurementPart> &parts) {
  QSet<QString> seen;
  for (const MeasurementPart &part : parts) {
    if (seen.contains(part.id))
      return true;
    seen.insert(part.id);
  }
  return false;
}

std::optional<QString> PartChangeOutcome::message() const {
  switch (status) {
  case PartChangeStatus::applied:
    return std::nullopt;
  case PartChangeStatus::queuedOffline:
    return QStringLiteral("Saved on this device. It will sync when you are back online.");
  case PartChangeStatus::conflictRefreshed:
    return QStringLiteral(
        "This page changed on another device. Latest data is loaded — please try again.");
  case PartChangeStatus::failed:
    return QStringLiteral("Could not save that change. Please retry.");
  case PartChangeStatus::refused:
    break;
  }
  // Reached for the refused status. A refusal without a recorded reason gets the text for
  // unsupported.
  switch (refusal.value_or(PartChangeRefusal::unsupported)) {
  case PartChangeRefusal::parentMissing:
    return QStringLiteral("That measurement is no longer on this page.");
  case PartChangeRefusal::noParts:
    return QStringLiteral("This measurement was saved before it kept its parts, so they cannot "
                          "be edited separately.");
  case PartChangeRefusal::partMissing:
    return QStringLiteral("That part has already been removed.");
  case PartChangeRefusal::partIsOriginal:
    return QStringLiteral("The original cannot be removed on its own.");
  case PartChangeRefusal::wouldOrphanOriginal:
    return QStringLiteral("This measurement needs its original.");
  case PartChangeRefusal::ambiguousIds:
    return QStringLiteral(
        "This measurement has parts that cannot be told apart, so none can be removed.");
  case PartChangeRefusal::unsupported:
    return QStringLiteral("Only areas and linear measurements have parts.");
  }
  return std::nullopt;
}

} // namespace tavrin
