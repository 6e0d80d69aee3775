/*
 * Turns a page's stored measurements and scale into canvas state. Each measurement is moved into
 * the shown frame, then sorted by type into the list the canvas keeps for it. The scale follows
 * the same orientation, so lengths and shapes stay in one frame.
 */
#include "canvas/model/plan_page_drawing.h"

#include "canvas/model/page_frame.h"

namespace tavrin {

namespace {

// Count markers saved before they kept a radius draw at this one.
constexpr double kDefaultCounterRadius = 32.0;

} // namespace

CanvasState withPageMeasurements(CanvasState state,
                                 const std::vector<CanvasMeasurement> &measurements,
                                 const std::optional<Scale> &scale, MeasurementSystem system,
                                 const PageOrientation &orientation) {
  // Emptied first, since the incoming state may already hold a page's measurements and these would
  // otherwise appear twice.
  state.allLinearLines.clear();
  state.allAreaLines.clear();
  state.allCounterMarkers.clear();
  state.allNotes.clear();
  for (const auto &stored : measurements) {
    const CanvasMeasurement measurement =
        orientation.isIdentity() ? stored
                                 : transformedMeasurement(stored, orientation.storedToShown);
    switch (measurement.measurementType) {
    case CanvasMeasurmentType::linearMeasurement:
      state.allLinearLines.push_back(measurement);
      break;
    case CanvasMeasurmentType::areaMeasurement:
      state.allAreaLines.push_back(measurement);
      break;
    case CanvasMeasurmentType::countMarker: {
      CanvasMeasurement counter = measurement;
      if (!counter.counterDotRadius)
        counter.counterDotRadius = kDefaultCounterRadius;
      state.allCounterMarkers.push_back(std::move(counter));
      break;
    }
    case CanvasMeasurmentType::note:
      state.allNotes.push_back(measurement);
      break;
    // Other types have no finished list here and are left out.
    default:
      break;
    }
  }
  // Without a page scale the one already in `state` stays, so a caller switching pages must reset
  // it beforehand.
  if (scale)
    state.scale = orientation.isIdentity() ? *scale
                                           : transformedScale(*scale, orientation.storedToShown,
                                                              orientation.axesSwapped);
  state.measurementSystem = system;
  return state;
}

// Starting from a fresh state means that nothing from another page can carry over.
CanvasState planPageState(const PlanPageDrawing &page) {
  return withPageMeasurements(CanvasState(), page.measurements, page.scale, page.measurementSystem,
                              page.orientation);
}

} // namespace tavrin
