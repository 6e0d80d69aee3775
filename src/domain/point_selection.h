// What a pointer hit on the canvas: a measurement and which of its parts, points, segments,
// label, arc handle or note.
#pragma once

#include "domain/measurement_enums.h"
#include "support/json_map.h"

#include <QString>

#include <cstddef>
#include <functional>

namespace tavrin {

struct PointSelection {
  int shapeIndex = 0;  // index of the hit measurement in the page's list
  int partIndex = -1;  // -1 when no part is meant
  int pointIndex = -1; // -1 when no point is meant
  bool isArea = false;
  bool isLabel = false;
  bool isLabelResize = false;
  bool isArcControl = false;
  bool isNote = false;
  bool isNoteResize = false;
  int segmentIndex = -1;                                  // -1 when no segment is meant
  CanvasMeasurmentType mode = CanvasMeasurmentType::idle; // the mode the hit is handled in

  // "mode" is written as the enum's index. Nothing reads these maps back.
  Map toMap() const;
  QString toJson() const;
  // Diagnostic text "PointSelection(shapeIndex: ..., ...)".
  QString toString() const;
  // Exclusive or of the fields' hashes; equal selections hash alike.
  size_t hashCode() const;

  bool operator==(const PointSelection &) const = default;
};

} // namespace tavrin

template <> struct std::hash<tavrin::PointSelection> {
  size_t operator()(const tavrin::PointSelection &selection) const noexcept {
    return selection.hashCode();
  }
};
