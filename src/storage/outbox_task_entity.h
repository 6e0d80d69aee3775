// The stored row of one queued cloud write, and the codec of its payload: a map kept as compact
// JSON text with key order, integers apart from floats and date-times as ISO-8601 texts.
#pragma once

#include "storage/collection_schema.h"
#include "storage/stored_records.h"

#include <optional>
#include <span>

namespace tavrin {

struct OutboxTaskEntity {
  int64_t id = kNewRecordId;
  QString key;                        // required; unique
  std::optional<OutboxTaskType> type; // required
  std::optional<QString> projectUID;
  std::optional<QString> pageUID;
  std::optional<QString> payloadJson;
  DateTime createdAt = DateTime::now(); // queue position
  int64_t attemptCount = 0;
  std::optional<int64_t> baseVersion;
  OutboxTaskStatus status = OutboxTaskStatus::pending;
  std::optional<QString> lastError;
  std::optional<DateTime> lastAttemptAt;

  // Stores `payload` as JSON text; none clears it. Timestamp values (also nested) become their
  // ISO-8601 text. Throws std::domain_error for NaN or infinity and FormatError for nesting
  // deeper than kMaxJsonDepth, leaving `payloadJson` unchanged.
  void setPayload(const std::optional<Map> &payload);
  // A fresh copy of the decoded payload; an empty map when there is none. Throws FormatError
  // for text that is not JSON or nests deeper than kMaxJsonDepth, and TypeError when the JSON is
  // not an object.
  Map payloadMap() const;

  static std::span<const stored::Field<OutboxTaskEntity>> fields();
  static const CollectionSchema &schema();
  bool operator==(const OutboxTaskEntity &) const = default;
};

} // namespace tavrin
