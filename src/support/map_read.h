// Lenient readers of map values: a missing or null key gives the default, a value of the
// wrong kind raises TypeError. Numbers may arrive as integers or floating-point values.
#pragma once

#include "support/date_time.h"
#include "support/json_map.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace tavrin {

// A value of the wrong kind in a map.
class TypeError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// A document or text whose format is wrong as a whole.
class FormatError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The value under `key`, or null when the key is missing or holds null.
const Map *valueAt(const Map &map, std::string_view key);

QString textValue(const Map &value, std::string_view what = "value");
double numberValue(const Map &value, std::string_view what = "value");
// Strict integer: a floating-point number is a TypeError.
int64_t integerValue(const Map &value, std::string_view what = "value");
// Any number, truncated toward zero.
int64_t truncatedIntegerValue(const Map &value, std::string_view what = "value");
bool boolValue(const Map &value, std::string_view what = "value");

QString readText(const Map &map, std::string_view key, const QString &fallback = {});
std::optional<QString> readOptionalText(const Map &map, std::string_view key);
// Throws TypeError when the key is missing, null or not text.
QString readRequiredText(const Map &map, std::string_view key);
double readDouble(const Map &map, std::string_view key, double fallback = 0);
std::optional<double> readOptionalDouble(const Map &map, std::string_view key);
int64_t readInt(const Map &map, std::string_view key, int64_t fallback = 0);
std::optional<int64_t> readOptionalInt(const Map &map, std::string_view key);
int64_t readTruncatedInt(const Map &map, std::string_view key, int64_t fallback = 0);
bool readBool(const Map &map, std::string_view key, bool fallback = false);
std::optional<bool> readOptionalBool(const Map &map, std::string_view key);

// Timestamps in any of their forms: a timestamp value (read as local time), a number of
// milliseconds since the epoch (truncated; local time), or ISO-8601 text. Null, a missing key,
// text that is not a date-time or any other kind give none; a number beyond the date-time
// range raises TypeError.
std::optional<DateTime> parseTimestamp(const Map *value);
inline std::optional<DateTime> readTimestamp(const Map &map, std::string_view key) {
  return parseTimestamp(valueAt(map, key));
}

// The value as a map: a map is used as it is, anything else reads as an empty map.
Map coerceMap(const Map *value);

// Text forms of JSON strings and QStrings.
inline QString toQString(const std::string &utf8) { return QString::fromStdString(utf8); }
inline std::string toStd(const QString &text) { return text.toStdString(); }

} // namespace tavrin
