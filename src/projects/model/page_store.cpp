/*
 * Adapts the project controllers to the store the canvas uses. Writes are forwarded to the
 * open-project controller and awaited through rejectedAsPageWrite, which changes the type of a
 * stale-version failure; page lookups and publishing go to the page list of the project concerned.
 */
#include "projects/model/page_store.h"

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
  // Only a stale version is translated, keeping its text; the rethrow below passes another failure
  // on with its own type, so callers must expect both.
  if (isStaleVersion(error))
    throw PageWriteRejected(errorTextOf(error).toStdString(), true);
  std::rethrow_exception(error);
}

} // namespace

QCoro::Task<void> ControllerPageStore::updateProjectPageMeasurements(ProjectPage page,
                                                                     QString reason,
                                                                     bool suppressStaleErrors) {
  co_await rejectedAsPageWrite(m_controller.updateProjectPageMeasurements(
      std::move(page), std::move(reason), suppressStaleErrors));
}

QCoro::Task<void> ControllerPageStore::applyMeasurementEdit(ProjectPage page, MeasurementEdit edit,
                                                            QString reason,
                                                            bool suppressStaleErrors) {
  co_await rejectedAsPageWrite(m_controller.applyMeasurementEdit(
      std::move(page), std::move(edit), std::move(reason), suppressStaleErrors));
}

// The page argument is ignored: the controller's call takes no page, so the scale goes to the
// project page it has open.
QCoro::Task<void> ControllerPageStore::setProjectPageScale(ProjectPage, std::optional<Scale> scale,
                                                           std::optional<QSizeF> sheetSizePts) {
  // Stays empty without a sheet size, so the controller can tell "not given" from a size.
  std::optional<PdfPageSize> size;
  if (sheetSizePts)
    size = PdfPageSize{sheetSizePts->width(), sheetSizePts->height()};
  co_await rejectedAsPageWrite(m_controller.setProjectPageScale(std::move(scale), size));
}

QCoro::Task<std::optional<ProjectPage>> ControllerPageStore::fetchPageById(QString projectId,
                                                                           QString pageId) {
  // There is no wait here; the list's answer is returned as it comes.
  co_return m_pageLists.of(projectId).fetchPageById(pageId);
}

void ControllerPageStore::upsertPageInState(const ProjectPage &page) {
  // The page's own project uid chooses the list, not whichever project is open.
  m_pageLists.of(page.projectUID).upsertPageInState(page);
}

} // namespace tavrin
