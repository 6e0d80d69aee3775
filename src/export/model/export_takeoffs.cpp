#include "export/model/export_takeoffs.h"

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
                                        const CanvasState &liveState, const ProjectPage &page) {
  std::vector<CanvasMeasurement> measurements = finalizedTakeoffMeasurementsForExport(liveState);
  if (!livePage || livePage->uid != page.uid || livePage->projectUID != page.projectUID ||
      measurements.empty())
    return page;
  // The page's stored measurements hold its notes too; without them the open page would lose
  // the notes an unopened page shows.
  std::copy_if(liveState.allNotes.begin(), liveState.allNotes.end(),
               std::back_inserter(measurements),
               [](const CanvasMeasurement &note) { return !note.uid.isEmpty(); });
  const std::optional<Scale> scale = liveState.scale ? liveState.scale : livePage->scale;
  const auto count = static_cast<int64_t>(measurements.size());
  return page.copyWith({.scale = scale,
                        .clearCanvasScale = !scale,
                        .measurements = std::move(measurements),
                        .measurementsCount = count,
                        .measurementSystem = liveState.measurementSystem});
}

} // namespace tavrin
