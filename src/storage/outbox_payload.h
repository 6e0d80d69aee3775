// The text of an outbox task's payload, for writers that merge payloads on their text.
#pragma once

#include "storage/outbox_task_entity.h"

#include <string>

namespace tavrin {

// A payload value's text as OutboxTaskEntity::setPayload stores it: timestamps (also nested) as
// ISO-8601 text. Throws std::domain_error for NaN or infinity.
std::string encodePayloadValue(const Map &value);
// Stores `json`, the text of a map as encodePayloadValue writes it. Throws FormatError for
// nesting deeper than kMaxJsonDepth, leaving the payload unchanged.
void setPayloadText(OutboxTaskEntity &task, const std::string &json);

} // namespace tavrin
