/*
 * Turns an outbox task's payload map into the JSON text kept in payloadJson, and back. setPayload
 * checks and encodes a map, setPayloadText takes text that is already encoded, and payloadMap
 * parses whichever was stored. Timestamps are flattened to plain strings on the way in, so the
 * stored text no longer carries their tag.
 */
#include "storage/outbox_task_entity.h"

#include "storage/outbox_payload.h"

#include "support/map_read.h"

namespace tavrin {

namespace {

// Timestamps become ISO-8601 text (a timestamp without a zone stays local, without "Z").
Map toJsonSafeValue(const Map &value) {
  // Tested before the object branch, because a timestamp is itself an object holding the tag and
  // would otherwise be copied as a map. Text that does not parse as a date is kept unchanged.
  if (isTimestamp(value)) {
    const auto &text = value[kTimestampTag].get_ref<const std::string &>();
    const auto at = DateTime::tryParse(text);
    return at ? at->toIso8601String() : text;
  }
  if (value.is_object()) {
    Map safe = Map::object();
    for (auto it = value.begin(); it != value.end(); ++it)
      safe[it.key()] = toJsonSafeValue(it.value());
    return safe;
  }
  if (value.is_array()) {
    Map safe = Map::array();
    for (const Map &item : value)
      safe.push_back(toJsonSafeValue(item));
    return safe;
  }
  return value;
}

bool holdsTimestamp(const Map &value) {
  if (isTimestamp(value))
    return true;
  if (value.is_structured())
    for (const Map &item : value)
      if (holdsTimestamp(item))
        return true;
  return false;
}

} // namespace

std::string encodePayloadValue(const Map &value) {
  // A copy only when a timestamp is to be turned into its text.
  return encodeMap(holdsTimestamp(value) ? toJsonSafeValue(value) : value);
}

void setPayloadText(OutboxTaskEntity &task, const std::string &json) {
  if (jsonNestingExceeds(json))
    throw FormatError("payload: nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
  task.payloadJson = QString::fromStdString(json);
}

void OutboxTaskEntity::setPayload(const std::optional<Map> &payload) {
  if (!payload) {
    payloadJson.reset();
    return;
  }
  if (!payload->is_object())
    throw TypeError(std::string("payload: expected a map, got ") + payload->type_name());
  // Depth is checked before encoding, since the timestamp helpers recurse once per level. A throw
  // here leaves the earlier payload in place.
  if (mapNestingExceeds(*payload))
    throw FormatError("payload: nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
  payloadJson = QString::fromStdString(encodePayloadValue(*payload));
}

Map OutboxTaskEntity::payloadMap() const {
  if (!payloadJson || payloadJson->isEmpty())
    return Map::object();
  Map decoded;
  try {
    decoded = parseMap(payloadJson->toStdString());
  } catch (const Map::parse_error &e) {
    throw FormatError(std::string("payload is not JSON: ") + e.what());
  }
  // setPayloadText does not look at the kind of value, so text such as "[1]" is refused only on
  // reading.
  if (!decoded.is_object())
    throw TypeError(std::string("payload: expected a map, got ") + decoded.type_name());
  return decoded;
}

} // namespace tavrin
