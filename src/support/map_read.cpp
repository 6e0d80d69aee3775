/*
 * Reads typed values out of maps. Lookups by key go through valueAt, which makes a missing key and
 * a null the same; the value then goes to a reader for its kind, which throws TypeError naming the
 * key when the kind is wrong. A fallback thus covers absence only and does not hide a value of the
 * wrong kind. parseTimestamp is looser: it takes several forms and gives none for kinds it does
 * not know.
 */
#include "support/map_read.h"

#include <cmath>
#include <string>

namespace tavrin {

namespace {

[[noreturn]] void wrongKind(std::string_view what, std::string_view expected, const Map &value) {
  throw TypeError(std::string(what) + ": expected " + std::string(expected) + ", got " +
                  value.type_name());
}

} // namespace

// The pointer leads into map itself, so it holds only while map lives and is not changed.
const Map *valueAt(const Map &map, std::string_view key) {
  if (!map.is_object())
    return nullptr;
  const auto it = map.find(key);
  if (it == map.end() || it->is_null())
    return nullptr;
  return &*it;
}

QString textValue(const Map &value, std::string_view what) {
  if (!value.is_string())
    wrongKind(what, "text", value);
  return toQString(value.get_ref<const std::string &>());
}

double numberValue(const Map &value, std::string_view what) {
  if (!value.is_number())
    wrongKind(what, "number", value);
  return value.get<double>();
}

// 3.0 is refused here, as the map keeps it apart from 3; truncatedIntegerValue takes it.
int64_t integerValue(const Map &value, std::string_view what) {
  if (!value.is_number_integer())
    wrongKind(what, "integer", value);
  return value.get<int64_t>();
}

int64_t truncatedIntegerValue(const Map &value, std::string_view what) {
  if (value.is_number_integer())
    return value.get<int64_t>();
  const double d = numberValue(value, what);
  // The cast is undefined for NaN, infinity and values beyond int64_t, so the limit sits just
  // under 2^63, about 9.223e18. Within it the fraction is cut: 3.9 gives 3 and -3.9 gives -3.
  if (!std::isfinite(d) || std::fabs(d) >= 9.2e18)
    throw TypeError(std::string(what) + ": number cannot be made an integer");
  return static_cast<int64_t>(d);
}

bool boolValue(const Map &value, std::string_view what) {
  if (!value.is_boolean())
    wrongKind(what, "boolean", value);
  return value.get<bool>();
}

namespace {

// The value under `key` read by `read` (which names `key` in its error), or none when missing.
template <auto read> auto readOptional(const Map &map, std::string_view key) {
  const Map *v = valueAt(map, key);
  return v ? std::optional(read(*v, key)) : std::nullopt;
}

} // namespace

QString readText(const Map &map, std::string_view key, const QString &fallback) {
  return readOptional<textValue>(map, key).value_or(fallback);
}

std::optional<QString> readOptionalText(const Map &map, std::string_view key) {
  return readOptional<textValue>(map, key);
}

QString readRequiredText(const Map &map, std::string_view key) {
  const Map *v = valueAt(map, key);
  if (!v)
    throw TypeError(std::string(key) + ": expected text, got null");
  return textValue(*v, key);
}

double readDouble(const Map &map, std::string_view key, double fallback) {
  return readOptional<numberValue>(map, key).value_or(fallback);
}

std::optional<double> readOptionalDouble(const Map &map, std::string_view key) {
  return readOptional<numberValue>(map, key);
}

int64_t readInt(const Map &map, std::string_view key, int64_t fallback) {
  return readOptional<integerValue>(map, key).value_or(fallback);
}

std::optional<int64_t> readOptionalInt(const Map &map, std::string_view key) {
  return readOptional<integerValue>(map, key);
}

int64_t readTruncatedInt(const Map &map, std::string_view key, int64_t fallback) {
  return readOptional<truncatedIntegerValue>(map, key).value_or(fallback);
}

bool readBool(const Map &map, std::string_view key, bool fallback) {
  return readOptional<boolValue>(map, key).value_or(fallback);
}

std::optional<bool> readOptionalBool(const Map &map, std::string_view key) {
  return readOptional<boolValue>(map, key);
}

// The form of the result depends on the source: tagged and numeric values come out local, while a
// text with a zone stays UTC.
std::optional<DateTime> parseTimestamp(const Map *value) {
  if (!value || value->is_null())
    return std::nullopt;
  if (isTimestamp(*value)) {
    const auto at = timestampOf(*value);
    return at ? std::optional(at->toLocal()) : std::nullopt;
  }
  if (value->is_number()) {
    const int64_t ms = truncatedIntegerValue(*value, "timestamp");
    // Tested here so that a number out of range raises TypeError, as a wrong kind does elsewhere,
    // and not the std::out_of_range of fromMillisecondsSinceEpoch.
    if (ms > DateTime::kMaxMillisecondsSinceEpoch || ms < -DateTime::kMaxMillisecondsSinceEpoch)
      throw TypeError("timestamp: milliseconds beyond the date-time range");
    return DateTime::fromMillisecondsSinceEpoch(ms);
  }
  if (value->is_string())
    return DateTime::tryParse(value->get_ref<const std::string &>());
  return std::nullopt;
}

// Returns a copy, and an empty object for a null pointer, so a result of valueAt can be passed
// straight in.
Map coerceMap(const Map *value) {
  if (value && value->is_object())
    return *value;
  return Map::object();
}

} // namespace tavrin
