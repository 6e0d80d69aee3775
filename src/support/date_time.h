// A point in time with microsecond precision, in UTC or local form, and its ISO-8601 text.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavrin {

struct DateTime {
  // Largest distance from the epoch a date-time can have: 8.64e15 ms (100,000,000 days).
  static constexpr int64_t kMaxMillisecondsSinceEpoch = 8'640'000'000'000'000;

  int64_t microsecondsSinceEpoch = 0;
  bool isUtc = false;

  static DateTime now();
  // Throw std::out_of_range beyond kMaxMillisecondsSinceEpoch.
  static DateTime fromMillisecondsSinceEpoch(int64_t ms, bool utc = false);
  static DateTime fromMicrosecondsSinceEpoch(int64_t us, bool utc = false);
  // Calendar fields in UTC; months and days start at 1.
  static DateTime utc(int year, int month = 1, int day = 1, int hour = 0, int minute = 0,
                      int second = 0, int microsecond = 0);

  // ISO-8601 forms "2023-11-14T22:13:20.000123Z", "2023-11-14 22:13:20+01:00", "20231114",
  // "2023-11-14"; without a zone the text is local time. Returns none for anything else.
  static std::optional<DateTime> tryParse(std::string_view text);

  // "2023-11-14T22:13:20.000Z" (UTC) or "2023-11-14T23:13:20.000" (local); the microsecond
  // digits follow the milliseconds only when they are not zero.
  std::string toIso8601String() const;

  DateTime toUtc() const { return {microsecondsSinceEpoch, true}; }
  DateTime toLocal() const { return {microsecondsSinceEpoch, false}; }
  // Truncated toward zero, as the microsecond count is.
  int64_t millisecondsSinceEpoch() const { return microsecondsSinceEpoch / 1000; }
  bool isAtSameMomentAs(const DateTime &other) const {
    return microsecondsSinceEpoch == other.microsecondsSinceEpoch;
  }

  bool operator==(const DateTime &) const = default;
};

inline std::strong_ordering operator<=>(const DateTime &a, const DateTime &b) {
  return a.microsecondsSinceEpoch <=> b.microsecondsSinceEpoch;
}

} // namespace tavrin
