/*
 * Wires a measurement row's actions to the canvas by filling a set of services with shared holders
 * and callbacks. Conversion for display and starting an extra area or line go to the drawing
 * notifier, while updates, part renames and part removals go to the page's measurement list.
 * Opening the label editor only sets a session in the providers. The callbacks keep plain pointers
 * to these objects, so they must not be called once those are gone.
 */
#include "canvas/model/canvas_row_services.h"

#include "app/model/unhandled_errors.h"
#include "canvas/model/canvas_local_notifier.h"
#include "canvas/model/canvas_log.h"
#include "canvas/model/canvas_notifier_mobile.h"
#include "canvas/model/canvas_providers.h"
#include "canvas/model/canvas_session.h"
#include "canvas/model/file_measurements_local_notifier.h"

namespace tavrin {

MeasurementRowServices
measurementRowServices(CanvasProviders &providers, CanvasNotifierMobile &canvas,
                       FileMeasurementsLocalNotifier &pageMeasurements, SnackbarService &snackbar,
                       std::function<const PerimeterPricingDoc *(const ProjectPage &)> pricingDoc) {
  CanvasProviders *holders = &providers;
  CanvasNotifierMobile *drawing = &canvas;
  FileMeasurementsLocalNotifier *list = &pageMeasurements;
  return {providers.activePage,
          providers.collapsedMeasurementBreakdowns,
          providers.highlightedMeasurementPart,
          snackbar,
          [drawing](std::vector<CanvasMeasurement> measurements) {
            return drawing->toShown(std::move(measurements));
          },
          [list](CanvasMeasurement measurement, QString what) {
            // The coroutine takes the list and both values as parameters instead of captures: the
            // lambda is a temporary that can be gone when the awaited update resumes, while
            // parameters live in the coroutine's frame.
            runDetached(
                [](FileMeasurementsLocalNotifier &list, CanvasMeasurement measurement,
                   QString what) -> QCoro::Task<void> {
                  // A std::exception ends here as a warning in the log; anything else leaves the
                  // coroutine and reaches runDetached.
                  try {
                    co_await list.updateMeasurement(std::move(measurement));
                  } catch (const std::exception &error) {
                    // The page write has shown its own message.
                    qCWarning(lcCanvas).noquote() << what << "failed:" << error.what();
                  }
                }(*list, std::move(measurement), what),
                what);
          },
          [list](QString measurementUid, QString name, QString pageId, QString partId,
                 QString projectId) {
            return list->renameMeasurementPart(measurementUid, name, pageId, partId, projectId);
          },
          [list](QString measurementUid, QString pageId, QString partId, QString projectId) {
            return list->removeMeasurementPart(measurementUid, pageId, partId, projectId);
          },
          [holders](CanvasMeasurement original, CanvasMeasurement draft) {
            holders->measurementLabelEditor.set(
                MeasurementLabelEditorSession{std::move(original), std::move(draft)});
          },
          [holders, drawing](CanvasMeasurement parent, MeasurementRelation relation) {
            // Starting an extra shape also puts the sheet into viewing mode, whichever mode it was
            // in.
            drawing->startExtraArea(parent, relation);
            holders->draggableSheetMode.set(MeasurementSheetMode::viewing);
          },
          [holders, drawing](CanvasMeasurement parent) {
            drawing->startExtraLinear(parent);
            holders->draggableSheetMode.set(MeasurementSheetMode::viewing);
          },
          std::move(pricingDoc)};
}

// Takes the objects from one session, with a pricing lookup that answers null for every page, so
// whoever calls it has to accept null.
MeasurementRowServices measurementRowServices(CanvasSession &session, SnackbarService &snackbar) {
  return measurementRowServices(
      session.providers(), session.canvas(), session.pageMeasurements(), snackbar,
      [](const ProjectPage &) -> const PerimeterPricingDoc * { return nullptr; });
}

} // namespace tavrin
