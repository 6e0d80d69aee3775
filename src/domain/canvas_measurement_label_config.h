// How a measurement's label is shown: visibility, placement, size, colours and whether the
// perimeter is left out of its text.
#pragma once

#include "support/json_map.h"

#include <QColor>
#include <QPointF>

#include <optional>

namespace tavrin {

struct CanvasMeasurementLabelConfig {
  bool show = false;
  // Where the user placed the label; none: placed by the layout rules.
  std::optional<QPointF> position;
  // Size factor, above 0.
  double scale = 1.0;
  std::optional<double> fontSize;
  std::optional<QColor> textColor;
  std::optional<QColor> backgroundColor;
  std::optional<QColor> borderColor;
  std::optional<double> backgroundOpacity;
  bool hidePerimeter = false;

  static CanvasMeasurementLabelConfig fromMap(const Map &map);
  // The measurement map's "labelConfig", or its older flat "label..." keys when it has none.
  static CanvasMeasurementLabelConfig fromMeasurementMap(const Map &measurement);
  Map toMap() const;

  struct Changes {
    std::optional<bool> show;
    // An inner empty value clears the position.
    std::optional<std::optional<QPointF>> position;
    std::optional<double> scale;
    std::optional<double> fontSize;
    std::optional<QColor> textColor;
    std::optional<QColor> backgroundColor;
    std::optional<QColor> borderColor;
    std::optional<double> backgroundOpacity;
    std::optional<bool> hidePerimeter;
  };
  CanvasMeasurementLabelConfig copyWith(const Changes &changes = {}) const;

  bool operator==(const CanvasMeasurementLabelConfig &) const = default;
};

} // namespace tavrin
