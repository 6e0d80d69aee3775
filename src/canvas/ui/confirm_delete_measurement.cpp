/*
 * Puts the shared confirmation dialog in front of a measurement's removal, giving it the wording
 * and the work to run.
 */
#include "canvas/ui/confirm_delete_measurement.h"

#include "app/ui/confirmation_dialog.h"
#include "app/ui/modals.h"
#include "canvas/model/canvas_editor_handlers.h"

namespace tavrin {

void confirmDeleteMeasurement(QWidget *context, CanvasEditorHandlers &handlers,
                              const CanvasMeasurement &measurement) {
  CanvasEditorHandlers *remover = &handlers;
  showConfirmedWork(
      context,
      {"assets/svgs/delete_fill.svg", "Remove Measurement",
       "Are you sure you want to remove this measurement?", "Yes, Delete", "No, Go back"},
      [remover, measurement]() -> QCoro::Task<void> {
        return remover->deleteMeasurement(measurement);
      },
      "Error removing measurement: ", ModalOptions{});
}

} // namespace tavrin
