/*
 * Implements the borrow operations on the live session, by setting the same providers and
 * notifiers that hold the user's view. Call keep before the first loadPage, because loading
 * overwrites the active project, page and canvas; restore then writes the kept values back. The
 * snapshot only reads.
 */
#include "export/model/canvas_borrow_live.h"

#include "canvas/model/canvas_local_notifier.h"
#include "canvas/model/canvas_session.h"

namespace tavrin {

void LiveCanvasBorrow::keep() {
  CanvasLocalNotifier &canvas = m_session.canvas();
  CanvasProviders &providers = m_session.providers();
  // Filled by position, so the order here must match the members of Kept.
  m_kept = {m_projectActive.value(),
            providers.activePage.value(),
            providers.currentPageIndex.value(),
            m_session.fileProcessing().state(),
            canvas.state(),
            canvas.drawingHistory(),
            canvas.transformationController().value(),
            providers.isInitialTransformed.value()};
}

// Project and page are taken by value, so the coroutine owns them while it is suspended;
// references could dangle.
QCoro::Task<LoadedPicture> LiveCanvasBorrow::loadPage(Project project, ProjectPage page) {
  m_projectActive.set(project);
  m_session.providers().activePage.set(page);
  m_session.canvas().clearCanvas();
  FileProcessingNotifier &file = m_session.fileProcessing();
  co_await file.loadFileFromDocument(page);
  // Read only after the awaited load, so the result is the notifier's state at that point.
  co_return LoadedPicture{file.state().background, file.state().sourcePageId};
}

void LiveCanvasBorrow::apply(const std::vector<CanvasMeasurement> &measurements,
                             const std::optional<Scale> &scale, MeasurementSystem system) {
  m_session.canvas().applyProjectMeasurements(measurements, scale, system);
}

CanvasState LiveCanvasBorrow::state() const { return m_session.canvas().state(); }

QCoro::Task<void> LiveCanvasBorrow::restore() {
  // A local copy, so the values being put back stay fixed even if m_kept is assigned meanwhile.
  const Kept kept = m_kept;
  CanvasProviders &providers = m_session.providers();
  CanvasLocalNotifier &canvas = m_session.canvas();
  if (kept.project)
    m_projectActive.set(*kept.project);
  providers.currentPageIndex.set(kept.pageIndex);
  providers.activePage.set(kept.page);
  // The kept picture and canvas value, drafts, history and turns included, rather than the
  // page reloaded with its stored measurements.
  m_session.fileProcessing().restoreKept(kept.picture);
  canvas.restoreKept(kept.state, kept.history);
  canvas.transformationController().setValue(kept.matrix);
  providers.isInitialTransformed.set(kept.initialTransformed);
  // Nothing is awaited, but this statement makes the function a coroutine and so lets it return
  // the Task the interface asks for.
  co_return;
}

CanvasViewSnapshot LiveCanvasBorrow::snapshot() const {
  CanvasLocalNotifier &canvas = m_session.canvas();
  // Only a reference to the live state; the returned snapshot copies the fields it needs.
  const FileConversionState &file = m_session.fileProcessing().state();
  return {LoadedPicture{file.background, file.sourcePageId},
          canvas.state(),
          m_session.providers().activePage.value(),
          file.orientation,
          canvas.viewportSize(),
          canvas.transformationController().value()};
}

QCoro::Task<std::vector<CanvasMeasurement>>
LiveCanvasBorrow::loadPersistedMeasurementsForPage(QString pageId) {
  co_return co_await m_session.canvas().loadPersistedMeasurementsForPage(std::move(pageId));
}

} // namespace tavrin
