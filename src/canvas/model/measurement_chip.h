// The live values shown in the chip near the crosshair, in the tool panels and in the save
// editor: the segment being drawn or dragged and the running total or preview area.
#pragma once

#include "canvas/model/canvas_state.h"

#include <QString>

#include <optional>

namespace tavrin {

struct MeasurementChipData {
  bool visible = false;
  QString text;                         // the segment, or the only value
  std::optional<QString> secondaryText; // the total or the preview area

  static MeasurementChipData empty() { return {}; }
  bool operator==(const MeasurementChipData &) const = default;
};

class MeasurementChipCalculator {
public:
  MeasurementChipCalculator() = delete;

  // While a shape is drawn in Linear, Area or Set Scale, with a scale and a crosshair.
  static MeasurementChipData fromInProgressDrawing(const CanvasState &state,
                                                   MeasurementSystem system);
  // In the save editor: the dragged vertex's distance to its neighbour and the measurement's
  // total. `editingUid` may be empty.
  static MeasurementChipData
  fromEditingContext(const CanvasState &state,
                     const std::optional<CanvasMeasurement> &editingMeasurement,
                     const std::optional<CanvasMeasurement> &initialMeasurement,
                     const QString &editingUid, MeasurementSystem system,
                     CanvasMeasurmentType type);
};

} // namespace tavrin
