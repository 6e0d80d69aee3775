/*
 * Decides whether a perimeter row may go out yet, and applies it. The order of edits holds only if
 * run() is called after readiness() has answered ready. run() puts the outcome into the task in
 * memory, so storing the row is left to the caller.
 */
#include "sync/perimeter_outbox_runner.h"

#include "storage/local_queries.h"
#include "support/map_read.h"
#include "sync/perimeter_pricing_repository.h"

namespace tavrin {

QString perimeterTaskUid(const OutboxTaskEntity &task) {
  try {
    return readText(task.payloadMap(), "uid");
  } catch (const std::exception &) {
    return {};
  }
}

PerimeterTaskReadiness PerimeterOutboxRunner::readiness(LocalDatabase &db,
                                                        const OutboxTaskEntity &task,
                                                        const QString &uid) {
  if (!task.pageUID)
    return PerimeterTaskReadiness::ready;
  for (const OutboxTaskEntity &other : outboxTasksOfPage(db, *task.pageUID).findAll()) {
    // Lower ids come first: with rows 4 and 9 open, 9 waits for 4 but 4 never for 9, so no two
    // rows wait on each other. Failed and done rows hold nobody back.
    if (other.type != OutboxTaskType::updatePerimeterPricing || other.id >= task.id)
      continue;
    const bool open =
        other.status == OutboxTaskStatus::pending || other.status == OutboxTaskStatus::processing;
    if (open && perimeterTaskUid(other) == uid)
      return PerimeterTaskReadiness::waiting;
  }
  return PerimeterTaskReadiness::ready;
}

QCoro::Task<std::optional<PricingOutcome>> PerimeterOutboxRunner::run(OutboxTaskEntity &task,
                                                                      QString uid) {
  Map payload = task.payloadMap();
  if (readText(payload, "uid") != uid)
    throw std::logic_error("Perimeter pricing belongs to another account");
  const auto page = task.pageUID ? m_db.pageEntitys().getByKey(*task.pageUID) : std::nullopt;
  // Nothing is sent in this case, and the task stays as it was.
  if (!page || page->isDeleted)
    co_return std::nullopt;
  const PricingOutcome outcome =
      co_await m_repository.apply(uid, task.projectUID.value_or(QString()), *task.pageUID,
                                  coerceMap(valueAt(payload, "operation")));
  payload["result"] = outcome.toMap();
  task.setPayload(payload);
  co_return outcome;
}

} // namespace tavrin
