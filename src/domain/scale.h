// The drawing scale of a page: what the user entered to calibrate and the factors derived from it.
#pragma once

#include "domain/measurement_enums.h"
#include "support/json_map.h"

#include <QPointF>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace tavrin {

struct Scale {
  int64_t feet = 0;                    // entered whole feet
  int64_t inch = 0;                    // entered whole inches
  QString fraction;                    // entered inch fraction as shown; empty when none
  std::optional<double> fractionValue; // that fraction in inches; absent counts as 0
  // Feet per canvas unit: the uniform factor wins when present and positive, else both axes.
  std::optional<double> uniformFactor;
  std::optional<double> horizontalFactor;
  std::optional<double> verticalFactor;
  std::vector<QPointF> points;                  // calibration points, canvas units
  MeasurementUnit unit = MeasurementUnit::feet; // unit of the entered distance

  // A factor left empty is kept; one holding an empty optional is cleared.
  struct Changes {
    std::optional<std::optional<double>> uniformFactor;
    std::optional<std::optional<double>> horizontalFactor;
    std::optional<std::optional<double>> verticalFactor;
    std::optional<std::vector<QPointF>> points;
  };
  Scale copyWith(const Changes &changes = {}) const;

  // Throws TypeError when "unit" is not text or a point lacks a numeric "dx" or "dy".
  static Scale fromMap(const Map &map);
  Map toMap() const;
  // Diagnostic text "Scale(feet: ..., ...)".
  QString toString() const;

  bool operator==(const Scale &) const = default;
};

} // namespace tavrin
