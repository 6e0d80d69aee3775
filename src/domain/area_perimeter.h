// The perimeter of an area, of one of its parts or of a run, in feet, with the reason when no
// length can be given.
#pragma once

#include "domain/measurement_enums.h"

#include <QString>

#include <optional>

namespace tavrin {

enum class AreaPerimeterStatus {
  ready,
  // The page has no usable scale.
  needsCalibration,
  // The geometry is not reliable enough to measure.
  needsReview,
};

struct AreaPerimeter {
  AreaPerimeterStatus status = AreaPerimeterStatus::ready;
  // Feet; present when ready.
  std::optional<double> value;

  static constexpr AreaPerimeter ready(double feet) { return {AreaPerimeterStatus::ready, feet}; }
  static constexpr AreaPerimeter zero() { return ready(0.0); }
  static constexpr AreaPerimeter needsCalibration() {
    return {AreaPerimeterStatus::needsCalibration, std::nullopt};
  }
  static constexpr AreaPerimeter needsReview() {
    return {AreaPerimeterStatus::needsReview, std::nullopt};
  }

  // "12.50 ft" or "3.81 m"; without a value the reason ("" when ready).
  QString display(MeasurementSystem system) const;

  bool operator==(const AreaPerimeter &) const = default;
};

} // namespace tavrin
