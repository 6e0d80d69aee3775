/*
 * Decides whether an exported page shows the live canvas or its stored takeoffs. The live finished
 * measurements are gathered first, then notes are added, everything is turned back to the stored
 * frame if the picture is turned, and a changed copy of the page is returned.
 */
#include "export/model/export_takeoffs.h"

#include "canvas/model/page_frame.h"

#include <algorithm>
#include <iterator>

namespace tavrin {

std::vector<CanvasMeasurement> finalizedTakeoffMeasurementsForExport(const CanvasState &state) {
  std::vector<CanvasMeasurement> measurements;
  measurements.reserve(state.allLinearLines.size() + state.allAreaLines.size() +
                       state.allCounterMarkers.size());
  for (const auto *list : {&state.allLinearLines, &state.allAreaLines, &state.allCounterMarkers})
    measurements.insert(measurements.end(), list->begin(), list->end());
  return measurements;
}

ProjectPage preferLiveTakeoffsForExport(const std::optional<ProjectPage> &livePage,
                                        const CanvasState &liveState, const PageOrientation &shown,
                                        const ProjectPage &page) {
  std::vector<CanvasMeasurement> measurements = finalizedTakeoffMeasurementsForExport(liveState);
  // Tested before the notes are added, so a canvas holding notes alone still returns the stored
  // page.
  if (!livePage || livePage->uid != page.uid || livePage->projectUID != page.projectUID ||
      measurements.empty())
    return page;
  // The page's stored measurements hold its notes too; without them the open page would lose
  // the notes an unopened page shows.
  std::copy_if(liveState.allNotes.begin(), liveState.allNotes.end(),
               std::back_inserter(measurements),
               [](const CanvasMeasurement &note) { return !note.uid.isEmpty(); });
  // The live page's scale is the fallback and is not transformed, unlike the canvas's scale, which
  // is measured on the turned picture.
  std::optional<Scale> scale = livePage->scale;
  if (!shown.isIdentity()) {
    const QTransform toStored = shown.storedToShown.inverted();
    measurements = transformedMeasurements(measurements, toStored);
    if (liveState.scale)
      scale = transformedScale(*liveState.scale, toStored, shown.axesSwapped);
  } else if (liveState.scale) {
    scale = liveState.scale;
  }
  // Counted here because the list is moved away below before the count field is set.
  const auto count = static_cast<int64_t>(measurements.size());
  return page.copyWith({.scale = scale,
                        .clearCanvasScale = !scale,
                        .measurements = std::move(measurements),
                        .measurementsCount = count,
                        .measurementSystem = liveState.measurementSystem});
}

} // namespace tavrin
