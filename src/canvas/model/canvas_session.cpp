/*
 * Builds the notifiers behind one user's canvas, connects those that need each other and passes
 * each call to the one that does the work. Opening a page goes through the page opener, which
 * loads the file through a callback into the file notifier. Two free functions judge the drawing
 * state together with the shared providers: one tells whether the canvas is busy, the other
 * whether closing would lose something.
 */
#include "canvas/model/canvas_session.h"

#include "canvas/model/canvas_local_notifier.h"
#include "canvas/model/canvas_log.h"
#include "canvas/model/file_measurements_local_notifier.h"
#include "canvas/model/local_undo_redo_notifier.h"
#include "canvas/model/undo_redo_measurements_notifier.h"

namespace tavrin {

namespace {

// Points of a line or an area are placed, or a count is being placed.
bool isShapeInProgress(const CanvasState &state) {
  // A count is tested for presence only, so it is in progress even before its first dot.
  return !state.currentLinePoints.empty() || !state.currentAreaPoints.empty() ||
         state.inProgressCounterMeasurement.has_value();
}

} // namespace

bool isCanvasBusy(const CanvasState &state, const CanvasProviders &providers) {
  return isShapeInProgress(state) || providers.editingMeasurement.value().has_value() ||
         providers.measurementLabelEditor.value().has_value() ||
         providers.measurementNoteEditor.value().has_value();
}

// An editor whose write is under way no longer counts: with just the note editor open and
// writes.note at 1 this answers false, while isCanvasBusy still answers true.
bool holdsUnsavedWork(const CanvasState &state, const CanvasProviders &providers) {
  const EditorWrites &writes = providers.editorWrites.value();
  const auto &count = state.inProgressCounterMeasurement;
  // Stricter than the busy rule: the count needs a dot, and the mode must still be countMarker.
  const bool placingDots =
      state.mode == CanvasMeasurmentType::countMarker && count && !count->points.empty();
  const bool panelOpen = providers.draggableSheetMode.value() == MeasurementSheetMode::editing;
  return !state.currentLinePoints.empty() || !state.currentAreaPoints.empty() || placingDots ||
         (panelOpen && writes.measurement == 0) ||
         (providers.measurementLabelEditor.value() && writes.label == 0) ||
         (providers.measurementNoteEditor.value() && writes.note == 0);
}

// Members are built in the order the header declares them, and later ones dereference earlier
// ones: the canvas takes *m_localUndoRedo, the page measurements take *m_canvas and *m_history.
// Moving a declaration there could dereference a null pointer here.
CanvasSession::CanvasSession(CanvasSessionServices services)
    : m_services(services), m_localUndoRedo(std::make_unique<LocalUndoRedoNotifier>()),
      m_history(std::make_unique<UndoRedoMeasurementsNotifier>()),
      m_canvas(std::make_unique<CanvasLocalNotifier>(services.providers, *m_localUndoRedo,
                                                     services.pageStore, services.random,
                                                     services.measurementSystem, services.clock)),
      m_fileProcessing(std::make_unique<FileProcessingNotifier>(
          services.providers, services.renderer, &services.db, services.fileOptions)),
      m_pageMeasurements(std::make_unique<FileMeasurementsLocalNotifier>(
          FileMeasurementsLocalNotifier::Services{services.providers, *m_canvas, *m_history,
                                                  services.pageStore, services.clock,
                                                  services.snackbar, services.connectivity})) {
  // Set afterwards because the canvas is built before both, and the page measurements need the
  // canvas in turn. Both are destroyed before the canvas, so its destructor must not call them.
  m_canvas->setPageMeasurements(m_pageMeasurements.get());
  m_canvas->setFileProcessing(m_fileProcessing.get());
  // The raw pointer is enough: m_opener is declared after m_fileProcessing and so is destroyed
  // before it.
  m_opener = std::make_unique<CanvasPageOpener>(
      services.providers, *m_canvas, [files = m_fileProcessing.get()](ProjectPage page) {
        return files->loadFileFromDocument(std::move(page));
      });
}

// Defined here because the header only forward-declares several notifiers, and unique_ptr needs
// the complete types to delete them.
CanvasSession::~CanvasSession() = default;

QCoro::Task<void>
CanvasSession::openPage(Project project, ProjectPage page,
                        std::function<QCoro::Task<void>(ProjectPage)> checkPageOnOpen,
                        std::function<int(const ProjectPage &)> pageIndex) {
  return openPage(std::move(project), std::move(page),
                  PageOpenHooks{.checkPageOnOpen = std::move(checkPageOnOpen),
                                .pageIndex = std::move(pageIndex)});
}

// The count rises before the first wait, so it is current as soon as the call returns. If one
// screen's opening made it 1 and another's makes it 2, the first sees that openings() has moved on
// and leaves the page open.
QCoro::Task<void> CanvasSession::openPage(Project project, ProjectPage page, PageOpenHooks hooks) {
  ++m_screenOpenings;
  co_await m_opener->open(PageOpenOrder::screen, std::move(project), std::move(page),
                          std::move(hooks));
}

// Does not look at m_screenOpenings; the caller compares openings() with its own count first.
void CanvasSession::closePage() {
  m_services.providers.openPage.close();
  m_services.providers.currentPageIndex.set(-1);
  m_canvas->clearCanvas();
  m_fileProcessing->clearState();
}

void CanvasSession::applyProjectMeasurements(const std::vector<CanvasMeasurement> &measurements,
                                             const std::optional<Scale> &scale,
                                             MeasurementSystem system) {
  m_canvas->applyProjectMeasurements(measurements, scale, system);
}

void CanvasSession::clearCanvas() { m_canvas->clearCanvas(); }

bool CanvasSession::isBusy() const { return isCanvasBusy(m_canvas->state(), m_services.providers); }

// The qualified name is needed: inside the class, the member without parameters hides the free
// function.
bool CanvasSession::holdsUnsavedWork() const {
  return tavrin::holdsUnsavedWork(m_canvas->state(), m_services.providers);
}

void CanvasSession::dropEntriesForPage(const QString &pageId) {
  m_history->dropEntriesForPage(pageId);
}

QCoro::Task<void> CanvasSession::clearMeasurementsFromOutside(ProjectPage page) {
  return m_pageMeasurements->clearMeasurementsFromOutside(std::move(page));
}

// Returned by value, so a later page load does not change what the caller holds.
std::optional<LoadedPageGeometry> CanvasSession::loadedGeometry() const {
  return m_fileProcessing->state().pageGeometry;
}

void CanvasSession::markPageGeometryStored(const QString &pageId) {
  m_fileProcessing->markPageGeometryStored(pageId);
}

} // namespace tavrin
