#include "sync/outbox_writer.h"

#include "sync/measurement_mutation_plan.h"

namespace tavrin {
namespace {

std::vector<Map> takeOperations(Map &ops) {
  return std::vector<Map>(std::make_move_iterator(ops.begin()), std::make_move_iterator(ops.end()));
}

Map mergePayloads(Map stored, const Map &incoming) {
  const bool bothHaveOperations =
      stored.contains("operations") && stored["operations"].is_array() &&
      incoming.contains("operations") && incoming["operations"].is_array();
  std::vector<Map> queued =
      bothHaveOperations ? takeOperations(stored["operations"]) : std::vector<Map>();
  Map merged = std::move(stored);
  for (const auto &[key, value] : incoming.items())
    if (!bothHaveOperations || key != "operations")
      merged[key] = value;
  if (bothHaveOperations) {
    Map ops = Map::array();
    const Map &incomingOps = incoming["operations"];
    for (Map &op : mergeQueuedMeasurementOperations(
             queued, std::vector<Map>(incomingOps.begin(), incomingOps.end())))
      ops.push_back(std::move(op));
    merged["operations"] = std::move(ops);
  }
  return merged;
}

} // namespace

OutboxTaskEntity OutboxWriter::rowFor(const QString &key, OutboxTaskType type) {
  if (auto existing = m_db.outboxTaskEntitys().getByKey(key))
    return *existing;
  OutboxTaskEntity task;
  task.key = key;
  task.type = type;
  task.createdAt = m_clock.now();
  return task;
}

OutboxTaskEntity OutboxWriter::enqueueOrMergeTask(const QString &key, OutboxTaskType type,
                                                  const QString &projectUID,
                                                  const std::optional<QString> &pageUID,
                                                  const std::optional<Map> &payload,
                                                  std::optional<int64_t> baseVersion) {
  if (!baseVersion) {
    if (pageUID) {
      if (auto page = m_db.pageEntitys().getByKey(*pageUID))
        baseVersion = page->serverVersion;
    } else if (auto project = m_db.projectEntitys().getByKey(projectUID)) {
      baseVersion = project->serverVersion;
    }
  }
  OutboxTaskEntity task = rowFor(key, type);
  const bool existed = task.id != kNewRecordId;
  Map merged = payload.value_or(Map::object());
  if (existed)
    merged = mergePayloads(
        task.status == OutboxTaskStatus::done ? Map::object() : task.payloadMap(), merged);
  task.type = type;
  task.projectUID = projectUID;
  if (pageUID)
    task.pageUID = pageUID;
  task.status = OutboxTaskStatus::pending;
  task.attemptCount = 0;
  task.lastError.reset();
  task.lastAttemptAt.reset();
  if (baseVersion)
    task.baseVersion = baseVersion;
  task.setPayload(merged.empty() ? std::nullopt : std::optional<Map>(merged));
  m_db.outboxTaskEntitys().put(task);
  return task;
}

OutboxTaskEntity OutboxWriter::putPreferencesTask(const QString &uid, const Map &preferences) {
  OutboxTaskEntity task = rowFor("prefs:" + uid, OutboxTaskType::updatePreferences);
  task.type = OutboxTaskType::updatePreferences;
  task.status = OutboxTaskStatus::pending;
  task.attemptCount = 0;
  task.lastAttemptAt.reset();
  task.lastError.reset();
  task.projectUID.reset();
  task.pageUID.reset();
  task.setPayload(preferences);
  m_db.outboxTaskEntitys().put(task);
  return task;
}

OutboxTaskEntity OutboxWriter::putOverlayTask(const QString &key, const QString &projectUID,
                                              const QString &pageUID, const Map &payload) {
  OutboxTaskEntity task = rowFor(key, OutboxTaskType::updateCalculatorOverlay);
  // A finished run's attempts do not hold back a new save.
  if (task.status == OutboxTaskStatus::done) {
    task.attemptCount = 0;
    task.lastError.reset();
    task.lastAttemptAt.reset();
  }
  task.type = OutboxTaskType::updateCalculatorOverlay;
  task.status = OutboxTaskStatus::pending;
  task.projectUID = projectUID;
  task.pageUID = pageUID;
  task.setPayload(payload);
  m_db.outboxTaskEntitys().put(task);
  return task;
}

OutboxTaskEntity OutboxWriter::addPerimeterTask(const QString &operationId,
                                                const QString &projectUID, const QString &pageUID,
                                                const Map &payload) {
  OutboxTaskEntity task;
  task.key = "perimeter:" + operationId;
  task.type = OutboxTaskType::updatePerimeterPricing;
  task.createdAt = m_clock.now();
  task.projectUID = projectUID;
  task.pageUID = pageUID;
  task.setPayload(payload);
  m_db.outboxTaskEntitys().put(task);
  return task;
}

bool OutboxWriter::putOutboxTaskUnlessMerged(OutboxTaskEntity &task,
                                             const std::optional<QString> &payloadAtStart) {
  const auto stored = m_db.outboxTaskEntitys().get(task.id);
  if (!stored || stored->payloadJson != payloadAtStart)
    return false;
  m_db.outboxTaskEntitys().put(task);
  return true;
}

} // namespace tavrin
