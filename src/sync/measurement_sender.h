// The one road of a measurement change to the cloud: the online save and the outbox drain both
// send a page's operations through the versioned function here, and the answer is settled in
// the local rows in one place.
#pragma once

#include "storage/local_database.h"
#include "support/clock.h"
#include "support/task_scope.h"
#include "sync/project_rows.h"
#include "sync/versioned_sync_api.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

namespace tavrin {

class CloudApp;

struct MeasurementChange {
  QString uid; // the signed-in user; needed to rebase
  QString projectId;
  QString pageId;
  int64_t pageBase = 0;
  std::vector<Map> operations;
  // The outbox task being sent, which does not count as open work on the page when settling.
  std::optional<RunningTask> runningTask;
  // Edits of measurements deleted on another device, dropped by the rebase: the measurement
  // stays deleted, here too.
  std::vector<Map> deletedElsewhere;
};

// What a stale version does. The online save surfaces it to its caller, who undoes the edit and
// pulls the newer versions; the outbox rebases the operations once on the versions the server's
// refusal names and sends them again.
enum class OnStaleVersion { surface, rebaseOnce };

class MeasurementSender {
public:
  // Runs its argument in one write transaction.
  using Write = std::function<void(const std::function<void()> &)>;

  MeasurementSender(CloudApp &app, VersionedSyncApi &api, LocalDatabase &db, Clock &clock)
      : m_app(app), m_api(api), m_db(db), m_clock(clock) {}

  // Sends and settles; the function's failures pass on. `change` keeps the base and operations
  // that went out last. Once `ownerAlive` says no, nothing more is touched: it fails with
  // OwnerGone.
  QCoro::Task<MeasurementMutationResult> send(MeasurementChange &change, OnStaleVersion onStale,
                                              Write write, std::function<bool()> ownerAlive);

private:
  CloudApp &m_app;
  VersionedSyncApi &m_api;
  LocalDatabase &m_db;
  Clock &m_clock;
};

} // namespace tavrin
