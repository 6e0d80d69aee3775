#include "canvas/model/canvas_session.h"

#include "canvas/model/canvas_local_notifier.h"
#include "canvas/model/canvas_log.h"
#include "canvas/model/file_measurements_local_notifier.h"
#include "canvas/model/local_undo_redo_notifier.h"
#include "canvas/model/undo_redo_measurements_notifier.h"
#include "projects/model/error_text.h"
#include "projects/model/project_local_controller.h"
#include "projects/model/project_pages_controller.h"
#include "sync/outbox_retry_policy.h"

namespace tavrin {
namespace {

// Awaits `write`, passing its failure on, a stale version as PageWriteRejected.
QCoro::Task<void> rejectedAsPageWrite(QCoro::Task<void> write) {
  std::exception_ptr error;
  try {
    co_await std::move(write);
  } catch (...) {
    error = std::current_exception();
  }
  if (!error)
    co_return;
  if (isStaleVersion(error))
    throw PageWriteRejected(errorTextOf(error).toStdString(), true);
  std::rethrow_exception(error);
}

} // namespace

ProjectControllers ProjectPageStore::bound() const {
  if (auto controllers = m_binding ? m_binding() : std::nullopt)
    return *controllers;
  throw PageWriteRejected("No project is open.", false);
}

QCoro::Task<void> ProjectPageStore::updateProjectPageMeasurements(ProjectPage page, QString reason,
                                                                  bool suppressStaleErrors) {
  ProjectLocalController &controller = bound().controller;
  co_await rejectedAsPageWrite(controller.updateProjectPageMeasurements(
      std::move(page), std::move(reason), suppressStaleErrors));
}

QCoro::Task<void> ProjectPageStore::applyMeasurementEdit(ProjectPage page, MeasurementEdit edit,
                                                         QString reason, bool suppressStaleErrors) {
  ProjectLocalController &controller = bound().controller;
  co_await rejectedAsPageWrite(controller.applyMeasurementEdit(
      std::move(page), std::move(edit), std::move(reason), suppressStaleErrors));
}

QCoro::Task<void> ProjectPageStore::setProjectPageScale(ProjectPage, std::optional<Scale> scale,
                                                        std::optional<QSizeF> sheetSizePts) {
  ProjectLocalController &controller = bound().controller;
  std::optional<PdfPageSize> size;
  if (sheetSizePts)
    size = PdfPageSize{sheetSizePts->width(), sheetSizePts->height()};
  co_await rejectedAsPageWrite(controller.setProjectPageScale(std::move(scale), size));
}

QCoro::Task<std::optional<ProjectPage>> ProjectPageStore::fetchPageById(QString projectId,
                                                                        QString pageId) {
  const auto controllers = m_binding ? m_binding() : std::nullopt;
  if (!controllers)
    co_return std::nullopt;
  co_return controllers->pageLists.of(projectId).fetchPageById(pageId);
}

void ProjectPageStore::upsertPageInState(const ProjectPage &page) {
  if (const auto controllers = m_binding ? m_binding() : std::nullopt)
    controllers->pageLists.of(page.projectUID).upsertPageInState(page);
}

bool isCanvasBusy(const CanvasState &state, const CanvasProviders &providers) {
  return !state.currentLinePoints.empty() || !state.currentAreaPoints.empty() ||
         state.inProgressCounterMeasurement.has_value() ||
         providers.editingMeasurement.value().has_value() ||
         providers.measurementLabelEditor.value().has_value() ||
         providers.measurementNoteEditor.value().has_value();
}

CanvasSession::CanvasSession(CanvasSessionServices services)
    : m_services(services), m_localUndoRedo(std::make_unique<LocalUndoRedoNotifier>()),
      m_history(std::make_unique<UndoRedoMeasurementsNotifier>()),
      m_canvas(std::make_unique<CanvasLocalNotifier>(services.providers, *m_localUndoRedo,
                                                     services.pageStore, services.random,
                                                     services.measurementSystem)),
      m_fileProcessing(std::make_unique<FileProcessingNotifier>(
          services.providers, services.renderer, &services.db, services.fileOptions)),
      m_pageMeasurements(std::make_unique<FileMeasurementsLocalNotifier>(
          FileMeasurementsLocalNotifier::Services{services.providers, *m_canvas, *m_history,
                                                  services.pageStore, services.clock,
                                                  services.snackbar, services.connectivity})) {
  m_canvas->setPageMeasurements(m_pageMeasurements.get());
  m_canvas->setFileProcessing(m_fileProcessing.get());
  m_opener = std::make_unique<CanvasPageOpener>(
      services.providers, *m_canvas, [files = m_fileProcessing.get()](ProjectPage page) {
        return files->loadFileFromDocument(std::move(page));
      });
}

CanvasSession::~CanvasSession() = default;

QCoro::Task<void>
CanvasSession::openPage(Project project, ProjectPage page,
                        std::function<QCoro::Task<void>(ProjectPage)> checkPageOnOpen,
                        std::function<int(const ProjectPage &)> pageIndex) {
  return openPage(std::move(project), std::move(page),
                  PageOpenHooks{.checkPageOnOpen = std::move(checkPageOnOpen),
                                .pageIndex = std::move(pageIndex)});
}

QCoro::Task<void> CanvasSession::openPage(Project project, ProjectPage page, PageOpenHooks hooks) {
  ++m_screenOpenings;
  co_await m_opener->open(PageOpenOrder::screen, std::move(project), std::move(page),
                          std::move(hooks));
}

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

void CanvasSession::dropEntriesForPage(const QString &pageId) {
  m_history->dropEntriesForPage(pageId);
}

QCoro::Task<void> CanvasSession::clearMeasurementsFromOutside(ProjectPage page) {
  return m_pageMeasurements->clearMeasurementsFromOutside(std::move(page));
}

std::optional<LoadedPageGeometry> CanvasSession::loadedGeometry() const {
  return m_fileProcessing->state().pageGeometry;
}

void CanvasSession::markPageGeometryStored(const QString &pageId) {
  m_fileProcessing->markPageGeometryStored(pageId);
}

} // namespace tavrin
