/*
 * Builds measurements, converts them to and from maps, and makes changed copies. Reading goes
 * through create, which fills in missing segments and parts, while copyWith builds its result
 * directly and derives nothing. Label overrides pass through to the label configuration's own
 * copyWith. Reading tolerates an absent or unknown type, unit or relation kind by falling back, so
 * such a measurement can still be loaded.
 */
#include "domain/canvas_measurement.h"
#include "support/map_list.h"

#include "domain/map_values.h"
#include "support/map_read.h"

namespace tavrin {

namespace {

// An absent key, a value that is not a string and an unknown name all end as a linear measurement.
CanvasMeasurmentType typeAt(const Map &map) {
  const Map *type = valueAt(map, "measurementType");
  if (!type || !type->is_string())
    return CanvasMeasurmentType::linearMeasurement;
  return canvasMeasurmentTypeByName(textValue(*type))
      .value_or(CanvasMeasurmentType::linearMeasurement);
}

// Follows the same steps as typeAt but falls back to none, so a measurement without a known unit
// stays without one.
std::optional<MeasurementUnit> unitAt(const Map &map) {
  const Map *unit = valueAt(map, "unit");
  if (!unit || !unit->is_string())
    return std::nullopt;
  return measurementUnitByName(textValue(*unit));
}

// The result is a list and not an optional, so a measurement read from a map never gets the
// default part of create, even when the list is empty.
std::vector<MeasurementPart> partsAt(const Map &map, const QString &ownerId) {
  return partsWithStableIds(readMapList(map, "parts", &MeasurementPart::fromMap), ownerId);
}

} // namespace

CanvasMeasurement CanvasMeasurement::create(Init init) {
  // Segments are settled before parts because the default part copies them. Both steps need
  // init.points intact, so the points are moved out only in the final return.
  std::vector<CanvasMeasurementSegment> segments =
      init.segments ? std::move(*init.segments)
                    : defaultSegments(init.measurementType, init.points.size());
  // The default part follows the measurement's own outline, arcs included, so that its area
  // and perimeter match the shape drawn.
  std::vector<MeasurementPart> parts =
      init.parts ? std::move(*init.parts)
                 : std::vector{MeasurementPart::create({.points = init.points,
                                                        .relation = MeasurementRelation::main,
                                                        .segments = segments,
                                                        .metric = 0})};
  // The point count is stored as given and not compared with the points: three points with
  // pointCount left at 0 give a measurement that says 0.
  return {
      .uid = std::move(init.uid),
      .fileId = std::move(init.fileId),
      .label = std::move(init.label),
      .parentUid = std::move(init.parentUid),
      .relation = init.relation,
      .parts = std::move(parts),
      .outlineColor = init.outlineColor,
      .fillColor = init.fillColor,
      .fillColorOpacity = init.fillColorOpacity,
      .outlineWidth = init.outlineWidth,
      .measurementType = init.measurementType,
      .unit = init.unit,
      .points = std::move(init.points),
      .segments = std::move(segments),
      .pointCount = init.pointCount,
      .area = init.area,
      .linearDistance = init.linearDistance,
      .precision = init.precision,
      .counterDotRadius = init.counterDotRadius,
      .labelConfig = std::move(init.labelConfig),
      .noteConfig = std::move(init.noteConfig),
      .version = init.version,
      .lastServerEditedAt = init.lastServerEditedAt,
  };
}

// Only an area closes its outline. Four points give an area four segments, the last leading back
// to the first, and any other type three.
std::vector<CanvasMeasurementSegment> CanvasMeasurement::defaultSegments(CanvasMeasurmentType type,
                                                                         std::size_t pointCount) {
  return CanvasMeasurementSegment::chain(pointCount, type == CanvasMeasurmentType::areaMeasurement);
}

CanvasMeasurement CanvasMeasurement::fromMap(const Map &map) {
  // Read ahead of the rest because it is also the owner id for the parts.
  const QString uid = readText(map, "uid");
  // Kept in a local because its size stands in for a missing "pointCount": five points without the
  // key give 5. The initialisers run in order, so the count must stay ahead of the move of the
  // points. A stored count wins even if it differs.
  std::vector<QPointF> points = pointsFromValue(valueAt(map, "points"));
  // Anything but a string reads as the main relation; a string is left to parseRelation.
  const Map *relation = valueAt(map, "relation");
  // Only an absent value leads to the default segments. A list that is present is used as read, so
  // the outline is not rebuilt from the points.
  const Map *segments = valueAt(map, "segments");
  const Map *version = valueAt(map, "version");
  const auto pointCount = readOptionalInt(map, "pointCount");
  return create({
      .uid = uid,
      .fileId = readText(map, "fileId"),
      .label = readText(map, "label"),
      .measurementType = typeAt(map),
      .pointCount = static_cast<int>(pointCount.value_or(static_cast<int64_t>(points.size()))),
      .points = std::move(points),
      .parentUid = readOptionalText(map, "parentUid"),
      .relation = relation && relation->is_string() ? parseRelation(textValue(*relation))
                                                    : MeasurementRelation::main,
      .parts = partsAt(map, uid),
      .outlineColor = colorFromInteger(valueAt(map, "outlineColor"), "outlineColor"),
      .fillColor = colorFromInteger(valueAt(map, "fillColor"), "fillColor"),
      .fillColorOpacity = readOptionalDouble(map, "fillColorOpacity"),
      .outlineWidth = readOptionalDouble(map, "outlineWidth"),
      .unit = unitAt(map),
      .segments =
          segments ? std::optional(CanvasMeasurementSegment::fromMaps(*segments)) : std::nullopt,
      .area = readOptionalDouble(map, "area"),
      .linearDistance = readOptionalDouble(map, "linearDistance"),
      .precision = readOptionalDouble(map, "precision"),
      .counterDotRadius = readOptionalDouble(map, "counterDotRadius"),
      .labelConfig = CanvasMeasurementLabelConfig::fromMeasurementMap(map),
      .noteConfig = CanvasMeasurementNoteConfig::fromMeasurementMap(map),
      .version = version ? std::optional(truncatedIntegerValue(*version, "version")) : std::nullopt,
      .lastServerEditedAt = readTimestamp(map, "lastServerEditedAt"),
  });
}

Map CanvasMeasurement::toMap() const {
  // Starts as an array so that a measurement without parts is written as [] and not as null.
  Map partMaps = Map::array();
  for (const MeasurementPart &part : parts)
    partMaps.push_back(part.toMap());
  // Optional fields without a value keep their key and are written as null, which Map() stands for
  // in parentUid and unit.
  Map map = {{"uid", toStd(uid)},
             {"fileId", toStd(fileId)},
             {"label", toStd(label)},
             {"parentUid", parentUid ? Map(toStd(*parentUid)) : Map()},
             {"relation", toStd(measurementRelationName(relation))},
             {"parts", std::move(partMaps)},
             {"outlineColor", optionalColorToMap(outlineColor)},
             {"fillColor", optionalColorToMap(fillColor)},
             {"fillColorOpacity", optionalNumberToMap(fillColorOpacity)},
             {"outlineWidth", optionalNumberToMap(outlineWidth)},
             {"measurementType", toStd(canvasMeasurmentTypeName(measurementType))},
             {"unit", unit ? Map(toStd(measurementUnitName(*unit))) : Map()},
             {"points", pointsToMap(points)},
             {"segments", CanvasMeasurementSegment::toMaps(segments)},
             {"pointCount", pointCount},
             {"area", optionalNumberToMap(area)},
             {"linearDistance", optionalNumberToMap(linearDistance)},
             {"precision", optionalNumberToMap(precision)},
             {"counterDotRadius", optionalNumberToMap(counterDotRadius)},
             {"labelConfig", labelConfig.toMap()},
             {"noteConfig", noteConfig.toMap()}};
  // The version and the server edit time differ from the other optional fields: when absent, their
  // keys are left out altogether.
  if (version)
    map["version"] = *version;
  if (lastServerEditedAt)
    map["lastServerEditedAt"] = timestampValue(*lastServerEditedAt);
  return map;
}

// Parent, relation, unit, precision and server edit time have no field in Changes and are carried
// over. An optional field can be replaced but not emptied, since none means "keep".
CanvasMeasurement CanvasMeasurement::copyWith(const Changes &changes) const {
  // The caller says "show" and the label configuration stores "hide", so the value is flipped:
  // false becomes true. None stays none, which leaves the current setting alone.
  const std::optional<bool> hidePerimeter =
      changes.showLabelPerimeter ? std::optional(!*changes.showLabelPerimeter) : std::nullopt;
  // Values that depend on the points are not recalculated. A caller that goes from four points to
  // five also passes pointCount 5, or the copy keeps 4; the cached area and length likewise keep
  // their old values unless given.
  return {
      .uid = changes.uid.value_or(uid),
      .fileId = changes.fileId.value_or(fileId),
      .label = changes.label.value_or(label),
      .parentUid = parentUid,
      .relation = relation,
      .parts = changes.parts.value_or(parts),
      .outlineColor = changes.outlineColor ? changes.outlineColor : outlineColor,
      .fillColor = changes.fillColor ? changes.fillColor : fillColor,
      .fillColorOpacity = changes.fillColorOpacity ? changes.fillColorOpacity : fillColorOpacity,
      .outlineWidth = changes.outlineWidth ? changes.outlineWidth : outlineWidth,
      .measurementType = changes.measurementType.value_or(measurementType),
      .unit = unit,
      .points = changes.points.value_or(points),
      .segments = changes.segments.value_or(segments),
      .pointCount = changes.pointCount.value_or(pointCount),
      .area = changes.area ? changes.area : area,
      .linearDistance = changes.linearDistance ? changes.linearDistance : linearDistance,
      .precision = precision,
      .counterDotRadius = changes.counterDotRadius ? changes.counterDotRadius : counterDotRadius,
      .labelConfig = labelConfig.copyWith({
          .show = changes.showLabel,
          .position = changes.labelPosition,
          .scale = changes.labelScale,
          .fontSize = changes.labelFontSize,
          .textColor = changes.labelTextColor,
          .backgroundColor = changes.labelBackgroundColor,
          .borderColor = changes.labelBorderColor,
          .backgroundOpacity = changes.labelBackgroundOpacity,
          .hidePerimeter = hidePerimeter,
      }),
      .noteConfig = changes.noteConfig.value_or(noteConfig),
      .version = changes.version ? changes.version : version,
      .lastServerEditedAt = lastServerEditedAt,
  };
}

} // namespace tavrin
