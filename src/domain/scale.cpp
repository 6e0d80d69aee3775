/*
 * Carries a page's calibration between the struct and its stored map, and makes changed copies.
 * Reading goes key by key, and its strictness differs: odd entries in the point list are skipped,
 * while a half-filled point or a missing unit fails the whole read. Writing sets all nine keys,
 * and the optional numbers share one helper for their absent form.
 */
#include "domain/scale.h"

#include "domain/diagnostic_text.h"
#include "domain/map_values.h"
#include "support/map_read.h"

namespace tavrin {

namespace {

// Calibration points are strict: a point without numeric "dx" and "dy" fails the read.
QPointF calibrationPoint(const Map &map) {
  const auto coordinate = [&map](std::string_view key) {
    const Map *value = valueAt(map, key);
    // Tested before the dereference below, so a missing coordinate raises an error that names its
    // key.
    if (!value)
      throw TypeError(std::string(key) + ": expected number, got null");
    return numberValue(*value, key);
  };
  return {coordinate("dx"), coordinate("dy")};
}

} // namespace

Scale Scale::copyWith(const Changes &changes) const {
  Scale copy = *this;
  // The outer optional decides: empty keeps this object's factor, while one holding an empty inner
  // optional makes value_or return that inner one, which clears the factor.
  copy.uniformFactor = changes.uniformFactor.value_or(uniformFactor);
  copy.horizontalFactor = changes.horizontalFactor.value_or(horizontalFactor);
  copy.verticalFactor = changes.verticalFactor.value_or(verticalFactor);
  copy.points = changes.points.value_or(points);
  return copy;
}

Scale Scale::fromMap(const Map &map) {
  Scale scale;
  scale.feet = readTruncatedInt(map, "feet");
  scale.inch = readTruncatedInt(map, "inch");
  scale.fraction = readText(map, "fraction");
  scale.fractionValue = readDouble(map, "fractionValue");
  scale.uniformFactor = readOptionalDouble(map, "uniformFactor");
  scale.horizontalFactor = readOptionalDouble(map, "horizontalFactor");
  scale.verticalFactor = readOptionalDouble(map, "verticalFactor");
  // Anything but an array leaves the list empty. Elements that are not objects are dropped, so the
  // list may end up shorter than the stored one.
  if (const Map *points = valueAt(map, "points"); points && points->is_array()) {
    for (const Map &point : *points) {
      if (point.is_object())
        scale.points.push_back(calibrationPoint(point));
    }
  }
  // No default stands in here, unlike the struct's initial feet: a scale without a unit is refused
  // rather than read as feet.
  scale.unit = measurementUnitFromString(readRequiredText(map, "unit"));
  return scale;
}

Map Scale::toMap() const {
  Map map = Map::object();
  map["feet"] = feet;
  map["inch"] = inch;
  map["fraction"] = toStd(fraction);
  map["fractionValue"] = optionalNumberToMap(fractionValue);
  map["uniformFactor"] = optionalNumberToMap(uniformFactor);
  map["horizontalFactor"] = optionalNumberToMap(horizontalFactor);
  map["verticalFactor"] = optionalNumberToMap(verticalFactor);
  map["points"] = pointsToMap(points);
  map["unit"] = toStd(measurementUnitName(unit));
  return map;
}

QString Scale::toString() const {
  return DiagnosticText("Scale")
      .field("feet", feet)
      .field("inch", inch)
      .field("fraction", fraction)
      .field("fractionValue", fractionValue)
      .field("uniformFactor", uniformFactor)
      .field("horizontalFactor", horizontalFactor)
      .field("verticalFactor", verticalFactor)
      .field("points", points)
      .field("unit", measurementUnitName(unit))
      .text();
}

} // namespace tavrin
