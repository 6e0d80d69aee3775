/*
 * Turns a canvas hit into a map, JSON text, diagnostic text and a hash. The JSON text is the
 * encoded form of the same map, so a field added there reaches both. The map carries the mode as a
 * number, while the diagnostic text spells out its name.
 */
#include "domain/point_selection.h"

#include "domain/diagnostic_text.h"

namespace tavrin {

namespace {

size_t boolHash(bool value) { return value ? 1231 : 1237; }
size_t intHash(int value) { return static_cast<size_t>(value); }

} // namespace

Map PointSelection::toMap() const {
  Map map = Map::object();
  map["shapeIndex"] = shapeIndex;
  map["partIndex"] = partIndex;
  map["pointIndex"] = pointIndex;
  map["isArea"] = isArea;
  map["isLabel"] = isLabel;
  map["isLabelResize"] = isLabelResize;
  map["isArcControl"] = isArcControl;
  map["isNote"] = isNote;
  map["isNoteResize"] = isNoteResize;
  map["segmentIndex"] = segmentIndex;
  map["mode"] = static_cast<int>(mode);
  return map;
}

QString PointSelection::toJson() const { return QString::fromStdString(encodeMap(toMap())); }

QString PointSelection::toString() const {
  return DiagnosticText("PointSelection")
      .field("shapeIndex", shapeIndex)
      .field("partIndex", partIndex)
      .field("pointIndex", pointIndex)
      .field("isArea", isArea)
      .field("isLabel", isLabel)
      .field("isLabelResize", isLabelResize)
      .field("isArcControl", isArcControl)
      .field("isNote", isNote)
      .field("isNoteResize", isNoteResize)
      .field("segmentIndex", segmentIndex)
      .field("mode", canvasMeasurmentTypeName(mode))
      .text();
}

// Equality compares every field, so a field may join or leave this mix without breaking the rule
// that equal selections hash alike. Exclusive or ignores order and cancels pairs: partIndex and
// pointIndex both at -1 contribute 0 together, and parts 1 and 2 swapped with points 2 and 1 hash
// the same.
size_t PointSelection::hashCode() const {
  return intHash(shapeIndex) ^ intHash(partIndex) ^ intHash(pointIndex) ^ boolHash(isArea) ^
         boolHash(isLabel) ^ boolHash(isLabelResize) ^ boolHash(isArcControl) ^ boolHash(isNote) ^
         boolHash(isNoteResize) ^ intHash(segmentIndex) ^ intHash(static_cast<int>(mode));
}

} // namespace tavrin
