/*
 * Turns local changes into outbox rows: the row of a key is found or started, filled and put back.
 * Project, page and measurement changes are merged into what is queued. A payload of operations
 * alone is spliced into the stored text, so that queued operations need not be encoded again, and
 * other payloads are merged as maps; both ways must agree on the result. Preference and overlay
 * payloads are replaced whole, and perimeter edits get rows of their own. The caller's transaction
 * must span the read and the put, or a change made between them would be overwritten.
 */
#include "sync/outbox_writer.h"

#include "storage/outbox_payload.h"
#include "storage/stored_json.h"
#include "support/map_read.h"
#include "sync/measurement_mutation_plan.h"

#include <QHash>

#include <set>
#include <utility>

namespace tavrin {
namespace {

// Moves the items out, so `ops` is left with emptied items and must be overwritten before it is
// read again.
std::vector<Map> takeOperations(Map &ops) {
  return std::vector<Map>(std::make_move_iterator(ops.begin()), std::make_move_iterator(ops.end()));
}

// Keys of `incoming` win over stored ones, except that two "operations" arrays are folded
// together. If only one side has an array there, the plain key rule holds: an incoming value
// replaces the stored one, and an absent one leaves it.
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

bool holdsOperationsAlone(const Map &payload) {
  return payload.is_object() && payload.size() == 1 && payload.begin().key() == "operations" &&
         payload.begin().value().is_array();
}

// One operation of a queued payload text: its text, its measurement id (as measurementIdOf
// reads it) and the text of its base version, empty when it names none.
struct QueuedOperation {
  // Both views point into the payload text, which must outlive this struct.
  std::string_view text;
  QString id;
  std::string_view base;
};

// The operations of a payload text holding them alone, {"operations":[…]}; none for any other
// text, which then goes through the maps.
std::optional<std::vector<QueuedOperation>> queuedOperations(std::string_view json) {
  try {
    stored::JsonCursor cursor(json);
    std::string_view key;
    cursor.beginObject();
    if (!cursor.nextKey(key) || key != "operations" || cursor.peekChar() != '[')
      return std::nullopt;
    std::vector<QueuedOperation> operations;
    cursor.beginArray();
    while (cursor.nextItem()) {
      QueuedOperation op;
      const size_t start = cursor.valueStart();
      if (cursor.peekChar() == '{') {
        std::optional<QString> type;
        QString uid;
        QString measurementUid;
        // A key met twice is left to the maps.
        std::set<std::string_view> seen;
        cursor.beginObject();
        while (cursor.nextKey(key)) {
          if (!seen.insert(key).second)
            return std::nullopt;
          const char next = cursor.peekChar();
          if (key == "type") {
            if (type || next != '"')
              return std::nullopt;
            type = cursor.text();
          } else if (key == "measurementUid" && next == '"') {
            measurementUid = cursor.text();
          } else if (key == "baseVersion") {
            const size_t at = cursor.valueStart();
            cursor.skipValue();
            op.base = json.substr(at, cursor.valueEnd() - at);
          } else if (key == "measurement" && next == '{') {
            // Only a second "uid" matters here; the other keys are skipped and stay in the
            // operation's text.
            bool hasUid = false;
            cursor.beginObject();
            while (cursor.nextKey(key))
              if (key != "uid")
                cursor.skipValue();
              else if (std::exchange(hasUid, true))
                return std::nullopt;
              else if (cursor.peekChar() == '"')
                uid = cursor.text();
              else
                cursor.skipValue();
          } else {
            cursor.skipValue();
          }
        }
        // An upsert is known by the uid inside its measurement, any other type by its own
        // measurementUid. This must agree with measurementIdOf, which names the new operations, or
        // an edit would be queued beside the one it should replace.
        op.id = (type == "upsert" ? uid : measurementUid).trimmed();
      } else {
        // An item that is no map keeps its text and gets no id, so nothing replaces it.
        cursor.skipValue();
      }
      op.text = json.substr(start, cursor.valueEnd() - start);
      operations.push_back(op);
    }
    // A further key, as in {"operations":[],"note":1}, would be lost in the rebuilt text, so such
    // a payload goes to the maps.
    if (cursor.nextKey(key))
      return std::nullopt;
    cursor.finish();
    return operations;
  } catch (const CorruptRecordError &) {
    return std::nullopt;
  }
}

// The text of `op`, a map, with its "baseVersion" set to `base`, without copying it.
std::string withBaseVersion(const Map &op, const Map &base) {
  std::string text = "{";
  bool placed = false;
  for (const auto &[key, value] : op.items()) {
    if (text.size() > 1)
      text += ',';
    text += Map(key).dump() + ':';
    if (key == "baseVersion") {
      text += encodePayloadValue(base);
      placed = true;
    } else {
      text += encodePayloadValue(value);
    }
  }
  // An operation without the key gets it at the end, even when `base` is null.
  if (!placed)
    text += std::string(text.size() > 1 ? "," : "") + "\"baseVersion\":" + encodePayloadValue(base);
  return text + '}';
}

// mergePayloads of two payloads holding operations alone, on the stored text: the queued
// operations stay as they were written; only the new ones, and those they replace, are encoded.
// None when the stored text holds more than operations.
std::optional<std::string> mergedOperationsText(std::string_view stored, const Map &incoming) {
  std::optional<std::vector<QueuedOperation>> queued = queuedOperations(stored);
  if (!queued)
    return std::nullopt;
  // A queued operation, or a new one with the base version it takes over when it replaces one.
  struct Entry {
    // An entry has one of three forms: `queued` alone is copied as text, `op` alone is encoded as
    // it came, and `op` with `base` is encoded with that base in place of its own.
    const QueuedOperation *queued = nullptr;
    const Map *op = nullptr;
    std::optional<Map> base;
  };
  std::vector<Entry> merged;
  merged.reserve(queued->size() + incoming["operations"].size());
  QHash<QString, size_t> positions;
  for (const QueuedOperation &op : *queued) {
    // When the queue holds an id twice, a new operation takes the place of the first.
    if (!op.id.isEmpty() && !positions.contains(op.id))
      positions.insert(op.id, merged.size());
    merged.push_back({&op});
  }
  for (const Map &op : incoming["operations"]) {
    const QString id = measurementIdOf(op);
    const auto at = id.isEmpty() ? positions.cend() : positions.constFind(id);
    if (at == positions.cend()) {
      if (!id.isEmpty())
        positions.insert(id, merged.size());
      merged.push_back({nullptr, &op});
      continue;
    }
    // The newer operation takes over the place and the base version of the one it replaces. With
    // m1 queued on base 3, a new m1 on base 5 goes out on base 3; if the queued one names no base,
    // null goes out.
    Entry &held = merged[*at];
    Map base = nullptr;
    if (held.queued != nullptr) {
      if (!held.queued->base.empty())
        base = parseMap(held.queued->base);
    } else if (held.base) {
      // Already replaced once in this call: the base taken over then is handed on again, so a
      // second new m1 still gets 3.
      base = std::move(*held.base);
    } else if (const Map *own = valueAt(*held.op, "baseVersion")) {
      base = *own;
    }
    held = {nullptr, &op, std::move(base)};
  }
  std::string text = "{\"operations\":[";
  for (const Entry &entry : merged) {
    // No complete JSON value ends in '[', so that ending means no entry has been written yet.
    if (text.back() != '[')
      text += ',';
    if (entry.queued != nullptr) {
      text += entry.queued->text;
    } else if (entry.base) {
      text += withBaseVersion(*entry.op, *entry.base);
    } else {
      text += encodePayloadValue(*entry.op);
    }
  }
  text += "]}";
  return text;
}

} // namespace

// A new row is not stored here. Until it is put its id is kNewRecordId, by which
// enqueueOrMergeTask sees that there is nothing to merge with.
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
  // When a page is given but missing locally, the project's version is not taken instead; the row
  // then keeps the base version it had.
  if (!baseVersion) {
    if (pageUID) {
      if (auto page = m_db.pageEntitys().getByKey(*pageUID))
        baseVersion = page->serverVersion;
    } else if (auto project = m_db.projectEntitys().getByKey(projectUID)) {
      baseVersion = project->serverVersion;
    }
  }
  OutboxTaskEntity task = rowFor(key, type);
  const bool merges = task.id != kNewRecordId && task.status != OutboxTaskStatus::done &&
                      task.payloadJson && !task.payloadJson->isEmpty();
  // Operations merged into queued operations keep their text; anything else goes through maps.
  std::optional<std::string> mergedText;
  // The std::string made for this call lives until the call returns, long enough for the views
  // into it; the result owns its text.
  if (merges && payload && holdsOperationsAlone(*payload) && !mapNestingExceeds(*payload))
    mergedText = mergedOperationsText(task.payloadJson->toStdString(), *payload);
  if (mergedText) {
    setPayloadText(task, *mergedText);
  } else if (merges) {
    Map merged = mergePayloads(task.payloadMap(), payload.value_or(Map::object()));
    task.setPayload(merged.empty() ? std::nullopt : std::optional<Map>(std::move(merged)));
  } else {
    task.setPayload(payload && !payload->empty() ? payload : std::nullopt);
  }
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
  m_db.outboxTaskEntitys().put(task);
  return task;
}

// One row per account: a newer map replaces the queued one, whatever state the row is in.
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

// The key is not looked up first, so each edit needs an operationId of its own.
// PerimeterOutboxRunner orders these rows by id, lower ones first.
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

// `task` may carry a payload changed by its own run, such as an added result, so the text from the
// start is compared instead. If a run began with text A and an edit made it B meanwhile, the row
// keeps B and its pending status for another run.
bool OutboxWriter::putOutboxTaskUnlessMerged(OutboxTaskEntity &task,
                                             const std::optional<QString> &payloadAtStart) {
  const auto stored = m_db.outboxTaskEntitys().get(task.id);
  if (!stored || stored->payloadJson != payloadAtStart)
    return false;
  m_db.outboxTaskEntitys().put(task);
  return true;
}

} // namespace tavrin
