// The state of the open page's canvas, replaced whole on every change.
#pragma once

#include "domain/canvas_measurement.h"
#include "domain/measurement_enums.h"

#include <QPointF>
#include <QString>

#include <optional>
#include <vector>

namespace tavrin {

// Points are in canvas units.
struct CanvasState {
  std::vector<QPointF> currentLinePoints;                    // the linear run being drawn
  std::vector<CanvasMeasurementSegment> currentLineSegments; // its segments so far
  std::vector<CanvasMeasurement> allLinearLines;             // the page's finished linear runs
  std::vector<QPointF> currentAreaPoints;                    // the area being drawn
  std::vector<CanvasMeasurementSegment> currentAreaSegments; // its segments so far
  std::vector<CanvasMeasurement> allAreaLines;               // the page's finished areas
  CanvasMeasurmentType mode = CanvasMeasurmentType::idle;    // the active tool
  std::optional<QString> extraLinearParentUid;            // measurement an extra run is drawn for
  std::optional<MeasurementRelation> extraLinearRelation; // subtract removes, otherwise adds

  bool operator==(const CanvasState &) const = default;
};

} // namespace tavrin
