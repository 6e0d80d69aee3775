// Which measurements a plan export shows for a page: the live canvas's for the page that is open,
// the stored ones for every other page.
#pragma once

#include "canvas/model/canvas_state.h"
#include "canvas/model/file_processing_notifier.h"
#include "domain/canvas_measurement.h"
#include "domain/project_page.h"

#include <optional>
#include <vector>

namespace tavrin {

// The canvas's finished linear runs, areas and count markers, in that order; no notes.
std::vector<CanvasMeasurement> finalizedTakeoffMeasurementsForExport(const CanvasState &state);

// `page` with the live canvas's measurements when it is the open page (same uid and project) and
// the canvas holds finished takeoffs: those takeoffs followed by the canvas's saved notes (those
// with a uid), the canvas's scale (else the live page's) and its measurement system. The canvas
// holds them as shown on the turned picture (`shown`); they come back in the page's stored frame.
// Otherwise `page` unchanged.
ProjectPage preferLiveTakeoffsForExport(const std::optional<ProjectPage> &livePage,
                                        const CanvasState &liveState, const PageOrientation &shown,
                                        const ProjectPage &page);

} // namespace tavrin
