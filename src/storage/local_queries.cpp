/*
 * Builds queries by starting from one collection with a where condition, then narrowing it with
 * filter and, where order matters, adding a sort. The wider queries serve as bases for the
 * narrower ones: a change to the two-argument pagesOfProject or to outboxTasksWithStatus reaches
 * the queries built on them. Deleted rows are left out only where a query says so itself.
 */
#include "storage/local_queries.h"

namespace tavrin {

Query<ProjectEntity> liveProjectsNewestFirst(LocalDatabase &db, std::optional<int64_t> limit) {
  auto q = db.projectEntitys().where(boolEqualTo("isDeleted", false));
  q.sortBy("created", Sort::descending);
  // The test is for presence, not value, so a limit of 0 is passed on too.
  if (limit)
    q.limit(*limit);
  return q;
}

Query<ProjectEntity> projectSearch(LocalDatabase &db, const std::optional<QString> &status,
                                   const QString &text) {
  auto q = db.projectEntitys().where(boolEqualTo("isDeleted", false));
  if (status)
    q.filter(textEqualTo("status", *status, false));
  // The two text conditions are joined into one before filtering, so a match in the description
  // still has to meet the status and deletion conditions.
  if (!text.isEmpty())
    q.filter(textContains("name", text) || textContains("description", text));
  return q;
}

// Projects marked deleted are included, unlike in the two queries above.
Query<ProjectEntity> projectsWithPendingOutbox(LocalDatabase &db) {
  return db.projectEntitys().where(boolEqualTo("hasPendingOutbox", true));
}

Query<PageEntity> pagesOfProject(LocalDatabase &db, const QString &projectUid) {
  return db.pageEntitys().where(textEqualTo("projectUID", projectUid));
}

Query<PageEntity> pagesOfProject(LocalDatabase &db, const QString &projectUid, bool deleted,
                                 Sort order) {
  auto q = pagesOfProject(db, projectUid).filter(boolEqualTo("isDeleted", deleted));
  q.sortBy("createdAt", order);
  return q;
}

Query<PageEntity> pagesByUids(LocalDatabase &db, const std::vector<QString> &uids) {
  return db.pageEntitys().where(textAnyOf("uid", uids));
}

Query<PageEntity> missingSourcePagesOfProject(LocalDatabase &db, const QString &projectUid) {
  return pagesOfProject(db, projectUid)
      .filter(boolEqualTo("isDeleted", false))
      .filter(enumEqualTo("syncState", SyncState::missingSource));
}

// There is no isDeleted condition here, so a deleted page with a hash is found as well.
Query<PageEntity> pagesWithSourceHash(LocalDatabase &db, const QString &projectUid) {
  return pagesOfProject(db, projectUid).filter(isNotNull("sourceHash"));
}

Query<OutboxTaskEntity> outboxTasksWithStatus(LocalDatabase &db, OutboxTaskStatus status) {
  auto q = db.outboxTaskEntitys().where(enumEqualTo("status", status));
  q.sortBy("createdAt");
  return q;
}

Query<OutboxTaskEntity> outboxTasksAttemptedBefore(LocalDatabase &db, OutboxTaskStatus status,
                                                   const DateTime &before) {
  return outboxTasksWithStatus(db, status).filter(dateLessThan("lastAttemptAt", before));
}

Query<OutboxTaskEntity> outboxTasksOfProject(LocalDatabase &db, const QString &projectUid) {
  return db.outboxTaskEntitys().where(textEqualTo("projectUID", projectUid));
}

Query<OutboxTaskEntity> outboxTasksOfPage(LocalDatabase &db, const QString &pageUid) {
  return db.outboxTaskEntitys().where(textEqualTo("pageUID", pageUid));
}

Query<OutboxTaskEntity> outboxTasksOfType(LocalDatabase &db, OutboxTaskType type) {
  return db.outboxTaskEntitys().where(enumEqualTo("type", type));
}

// Stops at the first status that has a task. The unfinished statuses are listed by hand, so a new
// one goes unnoticed here until it is added.
bool holdsUnsentOutboxWork(LocalDatabase &db) {
  for (const OutboxTaskStatus status :
       {OutboxTaskStatus::pending, OutboxTaskStatus::processing, OutboxTaskStatus::failed})
    if (outboxTasksWithStatus(db, status).count() > 0)
      return true;
  return false;
}

} // namespace tavrin
