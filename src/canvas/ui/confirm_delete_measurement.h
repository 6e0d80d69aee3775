// The confirmation before a measurement of the open page is removed.
#pragma once

#include "domain/canvas_measurement.h"

class QWidget;

namespace tavrin {

class CanvasEditorHandlers;

// Asks "Remove Measurement"; a confirmed removal goes through `handlers`.
void confirmDeleteMeasurement(QWidget *context, CanvasEditorHandlers &handlers,
                              const CanvasMeasurement &measurement);

} // namespace tavrin
