// The queries the repositories, the sync engine and the screens run on the local database.
// Each returns a query to finish with findAll, findFirst, count, deleteAll or watch.
#pragma once

#include "storage/local_database.h"

#include <optional>

namespace tavrin {

// Projects not marked deleted, newest `created` first; at most `limit` when given.
Query<ProjectEntity> liveProjectsNewestFirst(LocalDatabase &db,
                                             std::optional<int64_t> limit = std::nullopt);
// Live projects whose status equals `status` and whose name or description contains `text`,
// both ignoring case; an absent status or empty text does not filter. Unranked.
Query<ProjectEntity> projectSearch(LocalDatabase &db, const std::optional<QString> &status,
                                   const QString &text);
// Projects waiting for the file back-fill.
Query<ProjectEntity> projectsWithPendingOutbox(LocalDatabase &db);

// Every page row of a project, deleted or not.
Query<PageEntity> pagesOfProject(LocalDatabase &db, const QString &projectUid);
// Pages of a project with `isDeleted` equal to `deleted`, by `createdAt` in `order`.
Query<PageEntity> pagesOfProject(LocalDatabase &db, const QString &projectUid, bool deleted,
                                 Sort order);
// Live pages of a project oldest first, as the page list shows them.
inline Query<PageEntity> livePagesOfProject(LocalDatabase &db, const QString &projectUid) {
  return pagesOfProject(db, projectUid, false, Sort::ascending);
}
Query<PageEntity> pagesByUids(LocalDatabase &db, const std::vector<QString> &uids);
// Live pages of a project whose source file is missing.
Query<PageEntity> missingSourcePagesOfProject(LocalDatabase &db, const QString &projectUid);
// Pages of a project that know their source's digest.
Query<PageEntity> pagesWithSourceHash(LocalDatabase &db, const QString &projectUid);

// Outbox tasks in `status`, oldest first (the drain order).
Query<OutboxTaskEntity> outboxTasksWithStatus(LocalDatabase &db, OutboxTaskStatus status);
// Tasks in `status` whose last attempt began strictly before `before` (stuck ones).
Query<OutboxTaskEntity> outboxTasksAttemptedBefore(LocalDatabase &db, OutboxTaskStatus status,
                                                   const DateTime &before);
Query<OutboxTaskEntity> outboxTasksOfProject(LocalDatabase &db, const QString &projectUid);
Query<OutboxTaskEntity> outboxTasksOfPage(LocalDatabase &db, const QString &pageUid);
Query<OutboxTaskEntity> outboxTasksOfType(LocalDatabase &db, OutboxTaskType type);
// Whether an outbox task is not done yet: pending, processing or failed (unsent work, which a
// purge of the local state parks first).
bool holdsUnsentOutboxWork(LocalDatabase &db);

} // namespace tavrin
