// The sync engine's page-file back-fill (page files that never reached storage, and their page
// documents) and the start-up repair of stored file paths: private to the engine.
#pragma once

#include "sync/sync_engine.h"

#include <QCoro/QCoroTask>

namespace tavrin {

class SyncEngine::Backfill {
public:
  explicit Backfill(SyncEngine &engine);

  // One pass over the projects holding unsent work, each at most once at a time.
  QCoro::Task<void> kick();
  // The back-fill of one project's page files.
  QCoro::Task<void> ensureFilesExistRemote(QString uid, QString projectId, int generation);
  QCoro::Task<void> repairLocalFilePaths();

private:
  SyncEngine &m_engine;
  const TaskScope &m_tasks; // the engine's
  LocalDatabase &m_db;
};

} // namespace tavrin
