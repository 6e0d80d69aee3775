/*
 * Builds the segments of a measurement's outline and converts them to and from maps. Segments
 * refer to points by index and never see the point list itself, so nothing here checks that an
 * index exists in it. Whoever adds, removes or reorders points must update the indexes to match.
 */
#include "domain/canvas_measurement_segment.h"
#include "support/map_list.h"

#include "domain/map_values.h"
#include "support/map_read.h"

#include <algorithm>
#include <limits>

namespace tavrin {

namespace {

// Any number, truncated; anything else 0.
int indexAt(const Map &map, std::string_view key) {
  const Map *value = valueAt(map, key);
  if (!value || !value->is_number())
    return 0;
  // Clamping comes before the cast because converting a double outside the int range is undefined
  // behaviour. Both limits are exact as doubles: 2.9 gives 2, and 1e12 gives 2147483647.
  constexpr double lowest = std::numeric_limits<int>::min();
  constexpr double highest = std::numeric_limits<int>::max();
  return static_cast<int>(std::clamp(value->get<double>(), lowest, highest));
}

} // namespace

CanvasMeasurementSegment CanvasMeasurementSegment::arc(int startIndex, int endIndex,
                                                       QPointF controlPoint) {
  // Filled by position, so the order must follow the field order in the struct.
  return {CanvasMeasurementSegmentType::arc, startIndex, endIndex, controlPoint};
}

std::vector<CanvasMeasurementSegment> CanvasMeasurementSegment::chain(std::size_t pointCount,
                                                                      bool closed) {
  std::vector<CanvasMeasurementSegment> segments;
  // Also guards the count below: 0 points would wrap the unsigned subtraction, and 1 closed point
  // would give a segment from 0 to 0.
  if (pointCount < 2)
    return segments;
  const std::size_t count = closed ? pointCount : pointCount - 1;
  for (std::size_t i = 0; i < count; ++i) {
    // The modulo only matters for the closing segment: 4 closed points give 0-1, 1-2, 2-3 and 3-0,
    // while open ones stop at 2-3.
    segments.push_back(
        {.startIndex = static_cast<int>(i), .endIndex = static_cast<int>((i + 1) % pointCount)});
  }
  return segments;
}

// A missing or non-text type reads as a line, and unusable indexes become 0.
CanvasMeasurementSegment CanvasMeasurementSegment::fromMap(const Map &map) {
  const Map *type = valueAt(map, "type");
  return {
      .type = type && type->is_string() ? canvasMeasurementSegmentTypeFromString(textValue(*type))
                                        : CanvasMeasurementSegmentType::line,
      .startIndex = indexAt(map, "startIndex"),
      .endIndex = indexAt(map, "endIndex"),
      .controlPoint = pointFromValue(valueAt(map, "controlPoint")),
  };
}

std::vector<CanvasMeasurementSegment> CanvasMeasurementSegment::fromMaps(const Map &value) {
  return readMapElements(value, &CanvasMeasurementSegment::fromMap);
}

Map CanvasMeasurementSegment::toMap() const {
  return Map{{"type", toStd(canvasMeasurementSegmentTypeName(type))},
             {"startIndex", startIndex},
             {"endIndex", endIndex},
             {"controlPoint", optionalPointToMap(controlPoint)}};
}

Map CanvasMeasurementSegment::toMaps(const std::vector<CanvasMeasurementSegment> &segments) {
  Map list = Map::array();
  for (const CanvasMeasurementSegment &segment : segments)
    list.push_back(segment.toMap());
  return list;
}

// The type cannot be changed: clearing the control point of an arc leaves it an arc.
CanvasMeasurementSegment CanvasMeasurementSegment::copyWith(const Changes &changes) const {
  return {type, changes.startIndex.value_or(startIndex), changes.endIndex.value_or(endIndex),
          changes.controlPoint.value_or(controlPoint)};
}

} // namespace tavrin
