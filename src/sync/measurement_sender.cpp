#include "sync/measurement_sender.h"

#include "cloud/cloud_app.h"
#include "support/map_read.h"
#include "sync/firebase_paths.h"
#include "sync/measurement_mutation_plan.h"
#include "sync/project_rows.h"
#include "sync/sync_log.h"

namespace tavrin {
namespace {

// Whether a stale refusal's details hold the page's version and its measurements' versions.
bool isCurrentPageAnswer(const Map &details) {
  const Map *version = valueAt(details, "version");
  const Map *measurements = valueAt(details, "measurements");
  return version && version->is_number() && measurements && measurements->is_array();
}

} // namespace

QCoro::Task<MeasurementMutationResult> MeasurementSender::send(MeasurementChange &change,
                                                               OnStaleVersion onStale, Write write,
                                                               std::function<bool()> ownerAlive) {
  // The sender goes with its owner: what it holds is kept in this frame.
  CloudApp &app = m_app;
  VersionedSyncApi &api = m_api;
  LocalDatabase &db = m_db;
  Clock &clock = m_clock;
  const auto check = [&] {
    if (!ownerAlive())
      throw OwnerGone();
  };
  auto call = [&] {
    check();
    return api.applyMeasurementMutation(change.projectId, change.pageId, change.pageBase,
                                        change.operations);
  };
  MeasurementMutationResult result;
  if (onStale == OnStaleVersion::surface) {
    result = co_await call();
  } else {
    const QString path = FirebasePaths::fileDoc(change.uid, change.projectId, change.pageId);
    result = co_await runWithStaleVersionRetry<MeasurementMutationResult>(
        [&](int, const VersionedSyncException &stale) -> QCoro::Task<void> {
          // The refusal names the versions it met; a server that names none is read instead.
          Map page = stale.details;
          if (!isCurrentPageAnswer(page)) {
            page = (co_await app.documents().get(path, Source::server)).data;
            check();
          }
          // The page base stays the version this device holds (unless the server is behind
          // it): the answer then carries the page with what changed since, not only this edit.
          const int64_t serverVersion = readTruncatedInt(page, "version");
          change.pageBase = std::min(change.pageBase, serverVersion);
          const Map *serverList = valueAt(page, "measurements");
          const Map *serverDeleted = valueAt(page, "deleted");
          change.operations = rebaseMeasurementOperations(
              change.operations, serverList ? *serverList : Map::array(), &change.deletedElsewhere,
              serverDeleted ? *serverDeleted : Map::array());
          qCDebug(lcSync).noquote() << "[Sync][Measurements] stale → rebased " +
                                           QString::number(change.operations.size()) +
                                           " ops on page version " + QString::number(serverVersion);
        },
        call);
  }
  check();
  for (const Map &op : change.deletedElsewhere)
    result.deleted.push_back(measurementIdOf(op));
  write([&] {
    settleMeasurementResult(db, change.projectId, change.pageId, result, clock.now(),
                            change.runningTask);
  });
  co_return result;
}

} // namespace tavrin
