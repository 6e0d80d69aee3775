// One piece of a measurement's outline: a straight line or an arc between two of its points.
#pragma once

#include "domain/measurement_enums.h"
#include "support/json_map.h"

#include <QPointF>

#include <cstddef>
#include <optional>
#include <vector>

namespace tavrin {

struct CanvasMeasurementSegment {
  CanvasMeasurementSegmentType type = CanvasMeasurementSegmentType::line;
  // Indexes into the owner's point list.
  int startIndex = 0;
  int endIndex = 0;
  // For an arc: a point on the arc between its two ends.
  std::optional<QPointF> controlPoint;

  static CanvasMeasurementSegment arc(int startIndex, int endIndex, QPointF controlPoint);
  // Straight segments through `pointCount` points in order; `closed` adds the segment from the
  // last point back to the first. Fewer than 2 points give none.
  static std::vector<CanvasMeasurementSegment> chain(std::size_t pointCount, bool closed);

  static CanvasMeasurementSegment fromMap(const Map &map);
  // One segment per map element of a list; other elements are skipped, a non-list gives none.
  static std::vector<CanvasMeasurementSegment> fromMaps(const Map &value);
  Map toMap() const;
  static Map toMaps(const std::vector<CanvasMeasurementSegment> &segments);

  struct Changes {
    std::optional<int> startIndex;
    std::optional<int> endIndex;
    // An inner empty value clears the control point.
    std::optional<std::optional<QPointF>> controlPoint;
  };
  CanvasMeasurementSegment copyWith(const Changes &changes = {}) const;

  bool operator==(const CanvasMeasurementSegment &) const = default;
};

} // namespace tavrin
