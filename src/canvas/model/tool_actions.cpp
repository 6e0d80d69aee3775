/*
 * Hands a finished shape to the save editor, or cancels the active tool's work and sets the canvas
 * to idle.
 */
#include "canvas/model/tool_actions.h"

#include "canvas/model/canvas_local_notifier.h"
#include "canvas/model/canvas_log.h"
#include "canvas/model/canvas_session.h"
#include "canvas/model/file_measurements_local_notifier.h"

namespace tavrin {

void finishShapeIntoEditor(CanvasSession &session) {
  try {
    const CanvasMeasurement draft = session.canvas().finalizeCurrentShapeAsDraft();
    // The draft is set before the mode switches, so it is there once editing begins. If finalizing
    // throws, neither changes.
    session.providers().editingMeasurement.set(draft);
    session.pageMeasurements().setMeasurementSheetMode(MeasurementSheetMode::editing);
  } catch (const std::exception &error) {
    qCWarning(lcCanvas).noquote() << "[Canvas] Done failed: " + QString::fromUtf8(error.what());
  }
}

void leaveTool(CanvasNotifierMobile &canvas) {
  // The mode must be read before setMode replaces it.
  if (canvas.state().mode == CanvasMeasurmentType::setScale)
    canvas.cancelScaleDraft();
  else
    canvas.cancelCurrentDrawing();
  canvas.setMode(CanvasMeasurmentType::idle, {}, true);
}

} // namespace tavrin
