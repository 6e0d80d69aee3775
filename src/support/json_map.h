// Maps as ordered JSON: the form of cloud documents, payloads and embedded records.
// Insertion order is kept, integers and floating-point numbers stay apart (3 versus 3.0),
// and a cloud timestamp is a value kind of its own so it survives a round trip.
#pragma once

#include "support/date_time.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace tavrin {

using Map = nlohmann::ordered_json;

// Tagged forms understood by the cloud client and server. A timestamp is
// {"$timestamp": "<ISO-8601 UTC with microseconds>"}; the write transforms are
// {"$serverTimestamp": true}, {"$increment": n} and {"$delete": true}.
inline constexpr const char *kTimestampTag = "$timestamp";
inline constexpr const char *kServerTimestampTag = "$serverTimestamp";
inline constexpr const char *kIncrementTag = "$increment";
inline constexpr const char *kDeleteFieldTag = "$delete";

Map timestampValue(const DateTime &at);
bool isTimestamp(const Map &value);
// The instant of a timestamp value (as UTC); none when `value` is not a well-formed timestamp.
std::optional<DateTime> timestampOf(const Map &value);

Map serverTimestampValue();
Map incrementValue(const Map &by);
Map deleteFieldValue();
bool isServerTimestamp(const Map &value);
bool isIncrement(const Map &value);
bool isDeleteField(const Map &value);

// Deepest nesting of arrays and objects accepted from any text: the server's bodies, the
// client's cache and the local database alike. Refused before anything is built, so later
// recursive walks (copies, dumps, digests) stay within a bounded stack.
inline constexpr int kMaxJsonDepth = 512;
// True when `text` nests arrays or objects deeper than `limit`; one pass, no recursion.
bool jsonNestingExceeds(std::string_view text, int limit = kMaxJsonDepth);
// The same for a map built in memory; no recursion either.
bool mapNestingExceeds(const Map &value, int limit = kMaxJsonDepth);

// Parses JSON text keeping key order; throws nlohmann::json::parse_error on malformed text
// and on nesting deeper than kMaxJsonDepth.
Map parseMap(std::string_view text);
// Compact JSON text. Throws std::domain_error for NaN or infinity, which JSON cannot carry.
std::string encodeMap(const Map &value);

} // namespace tavrin
