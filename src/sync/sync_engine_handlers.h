// The sync engine's task handlers, its pull and its back-fill: private to the engine.
#pragma once

#include "sync/calculator_overlay_repository.h"
#include "sync/measurement_sender.h"
#include "sync/perimeter_pricing_repository.h"
#include "sync/project_rows.h"
#include "sync/sync_engine.h"

#include <QCoro/QCoroTask>

namespace tavrin {

// How a handler ended: `completed` and the engine marks the task done, `notCompleted` and it
// stays pending; or the handler marked it done itself, in the write that stored the result, so
// that the two are stored together (`storedDone`), or found an edit merged into the task
// meanwhile and left it to run again with that edit (`changedWhileRunning`).
enum class HandlerOutcome { completed, notCompleted, storedDone, changedWhileRunning };

// The map to merge into a page document: the local page map without "localPath"; for a missing
// document the whole map marked not deleted; none for a document deleted in the cloud. With
// `overwrite` false an existing document only gets the local download URL when it has none.
std::optional<Map> backfillPageWrite(Map local, const std::optional<Map> &remote, bool overwrite);

// "image/png" and so on for a file extension; "application/octet-stream" when unknown.
QString contentTypeForExt(const QString &ext);
// The file's bytes; throws std::runtime_error when it cannot be read.
QByteArray readFile(const QString &path);

class SyncEngine::Handlers {
public:
  explicit Handlers(SyncEngine &engine);

  QCoro::Task<HandlerOutcome> run(OutboxTaskEntity &task, QString uid, int generation);

  // Creates or refreshes a page document; a new one bumps the project's counters.
  QCoro::Task<void> writePageDocAndBumpProject(QString uid, PageEntity page, bool overwrite);
  QCoro::Task<QString> uploadToStorage(QString uid, QString projectId, QString fileName,
                                       QByteArray bytes, QString contentType);

private:
  QCoro::Task<void> createProject(OutboxTaskEntity &task, QString uid, int generation);
  QCoro::Task<void> updateProject(OutboxTaskEntity &task, QString uid, int generation);
  QCoro::Task<void> deleteProject(OutboxTaskEntity &task, QString uid, int generation);
  QCoro::Task<void> addPage(OutboxTaskEntity &task, QString uid, int generation);
  QCoro::Task<void> updatePage(OutboxTaskEntity &task, QString uid, int generation);
  QCoro::Task<void> deletePage(OutboxTaskEntity &task, QString uid, int generation);
  QCoro::Task<HandlerOutcome> updateMeasurements(OutboxTaskEntity &task, QString uid,
                                                 int generation);
  QCoro::Task<void> uploadOriginal(OutboxTaskEntity &task, QString uid, int generation);
  QCoro::Task<HandlerOutcome> incrementStats(OutboxTaskEntity &task, QString uid, int generation);
  QCoro::Task<void> updatePreferences(OutboxTaskEntity &task, QString uid, int generation);
  QCoro::Task<void> updateCalculatorOverlay(OutboxTaskEntity &task, QString uid, int generation);

  // The page as the server holds it before a page mutation. When its version differs from
  // `base`, `base` moves to it and it is stored on the task, and the row takes the page as the
  // server holds it (it changed elsewhere). None, and `base` kept, when the read fails.
  QCoro::Task<std::optional<Map>> serverPage(OutboxTaskEntity &task, QString uid, int64_t &base,
                                             QString tag, int generation);
  // Appends a page to the project document's previews (last 3) and counts it, once per page;
  // true when this call counted it.
  QCoro::Task<bool> bumpProjectForNewPage(QString uid, const PageEntity &page);

  SyncEngine &m_engine;
  const TaskScope &m_tasks; // the engine's
  LocalDatabase &m_db;
  CloudApp &m_app;
  CalculatorOverlayRepository m_pricing;
  VolumeCalculatorOverlayRepository m_volume;
  PerimeterPricingRepository m_perimeter;
  MeasurementSender m_measurements;
};

} // namespace tavrin
