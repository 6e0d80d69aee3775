// The perimeter of an area measurement: the outer boundary of its main and added parts less its
// removed parts (island outlines count, hole outlines do not), validated strictly and reported
// with a status instead of a wrong number. Results are memoised per geometry and scale.
#pragma once

#include "domain/area_perimeter.h"
#include "domain/canvas_measurement.h"
#include "domain/scale.h"
#include "geometry/polygon_region.h"
#include "support/key_writer.h"

#include <QString>

#include <optional>
#include <vector>

namespace tavrin {

class AreaPerimeterGeometry {
public:
  AreaPerimeterGeometry() = delete;

  // Least recently used results beyond this many are dropped.
  static constexpr size_t kMemoCapacity = 256;

  // Ready with feet; needsCalibration without a usable scale; needsReview for anything else
  // that is not a valid area (never throws). Memoised per process.
  static AreaPerimeter calculate(const CanvasMeasurement &measurement,
                                 const std::optional<Scale> &scale);
  // JSON text of the inputs the perimeter depends on (not the measurement's id, names or
  // areas). Throws std::domain_error when a segment's control point is not finite.
  static QString fingerprint(const CanvasMeasurement &measurement,
                             const std::optional<Scale> &scale);
  // The fingerprint's inputs as raw bytes, appended to `key` (never throws): equal exactly when
  // the fingerprints are, where they exist, and far cheaper to write. The memo's key.
  static void writeKey(KeyWriter &key, const CanvasMeasurement &measurement,
                       const std::optional<Scale> &scale);
  // The union of the regions, combined pairwise in list order.
  static PolygonRegion unite(const std::vector<PolygonRegion> &regions);
};

} // namespace tavrin
