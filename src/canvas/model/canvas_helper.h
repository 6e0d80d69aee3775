// Rules shared by the canvas notifier, painter, tool panels and measurement list: the new
// measurement made from what is being drawn, a random colour, a selection's index in a merged
// list, and the caption shown while an extra run is drawn.
#pragma once

#include "canvas/model/canvas_state.h"
#include "domain/canvas_measurement.h"
#include "domain/point_selection.h"
#include "support/clock.h"

#include <QColor>
#include <QString>

#include <optional>
#include <vector>

namespace tavrin {

class CanvasHelper {
public:
  CanvasHelper() = delete;

  // Outline width of new measurements, canvas units.
  static constexpr double kDefaultOutlineWidth = 2;

  // "Area <n>" from the area being drawn, its ring closed; uid and page id are filled in when
  // it is saved.
  static CanvasMeasurement defaultAreaMeasurement(const CanvasState &state);
  // "Linear <n>" from the run being drawn, as an open chain.
  static CanvasMeasurement defaultLinearMeasurement(const CanvasState &state);
  // An opaque colour with random red, green and blue.
  static QColor getRandomColor(RandomSource &random);
  // The position in `measurements` of the selection's shape, counted among measurements of the
  // selection's type; -1 when there is none.
  static int findMergedIndex(const PointSelection &selection,
                             const std::vector<CanvasMeasurement> &measurements);
  // "Drawing a run to add to <name>." (or "remove from") while an extra run is drawn.
  static std::optional<QString> extraLinearRunCaption(const CanvasState &state);
};

} // namespace tavrin
