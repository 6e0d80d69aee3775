/*
 * Keeps one cached perimeter pricing document per user, project and page, and reconciles it with
 * the cloud copy. An edit changes the cached row and adds its outbox task in one write
 * transaction, then wakes the engine; a cloud copy is taken in by replaying the open tasks over
 * it. Both roads end in the same cache write. The replay and the collection of outcomes read the
 * page's tasks through one query sorted by id, which keeps the edits in the order they were made.
 */
#include "sync/perimeter_pricing_store.h"

#include "domain/perimeter_pricing_operations.h"
#include "storage/local_queries.h"
#include "support/map_read.h"
#include "support/uuid.h"
#include "sync/outbox_writer.h"
#include "sync/perimeter_outbox_runner.h"
#include "sync/sync_engine.h"

namespace tavrin {
namespace {

PerimeterPricingDoc documentOf(const PerimeterPricingEntity &row) {
  const Map map = parseMap(row.documentJson.toStdString());
  return perimeterPricingFromMap(&map);
}

// A task being processed still counts as open: the cloud copy at hand may not hold its effect yet,
// so acceptRemote has to replay it too.
bool isOpen(const OutboxTaskEntity &task) {
  return task.status == OutboxTaskStatus::pending || task.status == OutboxTaskStatus::processing;
}

} // namespace

QString PerimeterPricingStore::key(const QString &uid, const QString &projectId,
                                   const QString &pageId) {
  return perimeterPricingKey(uid, projectId, pageId);
}

std::optional<PerimeterPricingDoc> PerimeterPricingStore::load(const QString &uid,
                                                               const QString &projectId,
                                                               const QString &pageId) const {
  if (const auto row = m_db.perimeterPricingEntitys().getByKey(key(uid, projectId, pageId)))
    return documentOf(*row);
  // A page that never reached the server has no cloud copy to wait for.
  const auto page = m_db.pageEntitys().getByKey(pageId);
  // The page must be known here under this very project and still stand at server version 0. A
  // page with no local row falls through to none, as nothing here tells whether the cloud has a
  // document for it.
  if (page && page->projectUID == projectId && page->serverVersion == 0)
    return PerimeterPricingDoc{};
  return std::nullopt;
}

PerimeterPricingDoc PerimeterPricingStore::mutate(const QString &uid, const QString &projectId,
                                                  const QString &pageId, Map operation) {
  // The same id goes into the operation and to the outbox task, so a task sent twice is recognised
  // in the cloud as one operation.
  const QString operationId = uuidV4();
  operation["operationId"] = operationId.toStdString();
  // An operation that throws does so before the cache row and the task are written, so a refused
  // edit leaves neither behind.
  const PerimeterPricingDoc next = m_db.writeTxn([&] {
    const auto row = m_db.perimeterPricingEntitys().getByKey(key(uid, projectId, pageId));
    // With no cached row the edit starts from the empty document; a cloud copy that arrives while
    // the task is open becomes the new base, with this edit replayed on it.
    const PerimeterPricingDoc current = row ? documentOf(*row) : PerimeterPricingDoc{};
    PerimeterPricingDoc doc = applyPerimeterPricingOperation(current, operation);
    cache(uid, projectId, pageId, doc);
    OutboxWriter(m_db, m_clock)
        .addPerimeterTask(operationId, projectId, pageId,
                          {{"uid", uid.toStdString()}, {"operation", operation}});
    if (auto project = m_db.projectEntitys().getByKey(projectId)) {
      project->hasPendingOutbox = true;
      m_db.projectEntitys().put(*project);
    }
    return doc;
  });
  m_engine.wake();
  return next;
}

PerimeterPricingDoc PerimeterPricingStore::acceptRemote(const QString &uid,
                                                        const QString &projectId,
                                                        const QString &pageId,
                                                        const PerimeterPricingDoc &remote) {
  // Reading the open tasks and caching the result share one transaction, so an edit made meanwhile
  // cannot fall between the two and vanish from the cache.
  return m_db.writeTxn([&] {
    PerimeterPricingDoc next = remote;
    for (const OutboxTaskEntity &task : tasks(uid, projectId, pageId)) {
      if (!isOpen(task))
        continue;
      const Map payload = task.payloadMap();
      // Each edit works on the result of the one before: a remote document R with open edits A and
      // B becomes B(A(R)).
      next =
          applyPerimeterPricingOperationWithOutcome(next, coerceMap(valueAt(payload, "operation")))
              .doc;
    }
    cache(uid, projectId, pageId, next);
    return next;
  });
}

std::vector<PricingNotice> PerimeterPricingStore::takeConfirmedOutcomes(const QString &uid,
                                                                        const QString &projectId,
                                                                        const QString &pageId) {
  return m_db.writeTxn([&] {
    std::vector<PricingNotice> notices;
    for (OutboxTaskEntity &task : tasks(uid, projectId, pageId)) {
      Map payload = task.payloadMap();
      Map result = coerceMap(valueAt(payload, "result"));
      if (readBool(result, "reported"))
        continue;
      const bool failed = task.status == OutboxTaskStatus::failed;
      const bool noop =
          task.status == OutboxTaskStatus::done && readText(result, "outcome") == "noop";
      // Tasks passed over here get no mark, so one that is still open now is looked at again by a
      // later call.
      if (!failed && !noop)
        continue;
      const PricingNotice notice = PricingNotice::fromOperation(
          coerceMap(valueAt(payload, "operation")), failed, readOptionalText(result, "reason"));
      // An edit that changed nothing and is no wall edit gives no notice, yet it is marked below
      // like the others.
      if (failed || notice.isWall)
        notices.push_back(notice);
      result["reported"] = true;
      payload["result"] = std::move(result);
      task.setPayload(payload);
      m_db.outboxTaskEntitys().put(task);
    }
    return notices;
  });
}

void PerimeterPricingStore::flush() { m_engine.wake(); }

void PerimeterPricingStore::cache(const QString &uid, const QString &projectId,
                                  const QString &pageId, const PerimeterPricingDoc &doc) {
  const QString rowKey = key(uid, projectId, pageId);
  const QString json = QString::fromStdString(encodeMap(perimeterPricingMap(doc)));
  PerimeterPricingEntity row =
      m_db.perimeterPricingEntitys().getByKey(rowKey).value_or(PerimeterPricingEntity{});
  // Equal text saves a write. An entity made just above still has kNewRecordId and is put in any
  // case, since no row exists for it.
  if (row.id != kNewRecordId && row.documentJson == json)
    return;
  row.key = rowKey;
  row.documentJson = json;
  m_db.perimeterPricingEntitys().put(row);
}

std::vector<OutboxTaskEntity> PerimeterPricingStore::tasks(const QString &uid,
                                                           const QString &projectId,
                                                           const QString &pageId) const {
  std::vector<OutboxTaskEntity> mine;
  // The query goes by page and task type; project and user are compared task by task, as another
  // user's edits of the same page may wait in the same outbox.
  for (OutboxTaskEntity &task :
       outboxTasksOfPage(m_db, pageId)
           .filter(enumEqualTo("type", OutboxTaskType::updatePerimeterPricing))
           .sortBy("id")
           .findAll())
    if (task.projectUID == projectId && perimeterTaskUid(task) == uid)
      mine.push_back(std::move(task));
  return mine;
}

} // namespace tavrin
