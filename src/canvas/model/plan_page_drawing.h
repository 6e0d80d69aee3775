// A plan page as values: its picture, its measurements and scale as stored, and how the picture is
// shown. The live canvas takes a page's measurements in through the same function the plan export
// uses to draw a page, so both paint it with the one canvas painter, neither borrowing the other.
#pragma once

#include "canvas/model/canvas_state.h"
#include "canvas/model/file_processing_notifier.h"
#include "domain/canvas_measurement.h"
#include "domain/image_background.h"
#include "domain/scale.h"

#include <optional>
#include <vector>

namespace tavrin {

struct PlanPageDrawing {
  ImageBackground picture;                     // as shown, turns included
  std::vector<CanvasMeasurement> measurements; // in the page's stored frame
  std::optional<Scale> scale;                  // in the page's stored frame
  MeasurementSystem measurementSystem = MeasurementSystem::imperial;
  PageOrientation orientation; // how `picture` lies against the stored page; identity when unturned
};

// `state` with its finished linear runs, areas, count markers and notes replaced by
// `measurements` (stored frame) as shown under `orientation`, its scale by `scale` when given, and
// its measurement system by `system`. A count marker without a radius gets the default one.
CanvasState withPageMeasurements(CanvasState state,
                                 const std::vector<CanvasMeasurement> &measurements,
                                 const std::optional<Scale> &scale, MeasurementSystem system,
                                 const PageOrientation &orientation);

// The canvas state that shows `page` at rest: nothing drawn, selected or dragged.
CanvasState planPageState(const PlanPageDrawing &page);

} // namespace tavrin
