// Small views of records that make expectations about measurements easy to read.
#pragma once

#include "domain/canvas_measurement_segment.h"
#include "support/json_map.h"

#include <string>
#include <utility>
#include <vector>

namespace tavrin::test {

// Start and end index of every segment.
using Ring = std::vector<std::pair<int, int>>;

inline Ring ringOf(const std::vector<CanvasMeasurementSegment> &segments) {
  Ring ring;
  for (const auto &segment : segments)
    ring.emplace_back(segment.startIndex, segment.endIndex);
  return ring;
}

// The keys of a map in their order.
inline std::vector<std::string> keysOf(const Map &map) {
  std::vector<std::string> keys;
  for (const auto &item : map.items())
    keys.push_back(item.key());
  return keys;
}

} // namespace tavrin::test
