// The one way writers queue cloud work in the outbox: a task per key, a new change merged into
// a queued one, and the engine's store of a finished run that never overwrites a newer change.
// Every function runs inside the caller's write transaction.
#pragma once

#include "storage/local_database.h"
#include "support/clock.h"

#include <optional>

namespace tavrin {

class OutboxWriter {
public:
  explicit OutboxWriter(LocalDatabase &db, Clock &clock = Clock::system())
      : m_db(db), m_clock(clock) {}

  // Project, page and measurement tasks. Without `baseVersion` the local page's version (when a
  // page is given) or the project's is taken. An existing row of `key` keeps its place in the
  // queue and returns to pending with attempts reset; its payload is merged: the new keys laid
  // over the stored ones (over none when the row was done), "operations" lists folded together.
  OutboxTaskEntity enqueueOrMergeTask(const QString &key, OutboxTaskType type,
                                      const QString &projectUID,
                                      const std::optional<QString> &pageUID,
                                      const std::optional<Map> &payload,
                                      std::optional<int64_t> baseVersion = std::nullopt);
  // "prefs:<uid>", the whole preferences map, pending with attempts reset.
  OutboxTaskEntity putPreferencesTask(const QString &uid, const Map &preferences);
  // A calculator overlay's task: the whole payload replaced, attempts and last error kept while
  // the task is open.
  OutboxTaskEntity putOverlayTask(const QString &key, const QString &projectUID,
                                  const QString &pageUID, const Map &payload);
  // One perimeter-pricing edit: always a new row "perimeter:<operationId>".
  OutboxTaskEntity addPerimeterTask(const QString &operationId, const QString &projectUID,
                                    const QString &pageUID, const Map &payload);

  // Stores `task` unless its row changed meanwhile: a different payload than `payloadAtStart`
  // (a newer change was merged in) or no row at all (purged, or removed). True when stored.
  bool putOutboxTaskUnlessMerged(OutboxTaskEntity &task,
                                 const std::optional<QString> &payloadAtStart);

private:
  OutboxTaskEntity rowFor(const QString &key, OutboxTaskType type);

  LocalDatabase &m_db;
  Clock &m_clock;
};

} // namespace tavrin
