#include "support/date_time.h"

#include <QDateTime>
#include <QTimeZone>

#include <chrono>
#include <cstdio>
#include <regex>
#include <stdexcept>

namespace tavrin {

namespace {

constexpr int64_t kMicrosPerSecond = 1'000'000;
constexpr int64_t kMicrosPerDay = 86'400 * kMicrosPerSecond;

int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = floorDiv(y, 400);
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

struct Civil {
  int64_t year;
  int month, day, hour, minute, second, micro;
};

Civil civilFromMicros(int64_t us) {
  const int64_t days = floorDiv(us, kMicrosPerDay);
  int64_t rest = us - days * kMicrosPerDay;
  const int64_t z = days + 719468;
  const int64_t era = floorDiv(z, 146097);
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const int64_t year = static_cast<int64_t>(yoe) + era * 400 + (month <= 2);
  Civil c{year, month, day, 0, 0, 0, 0};
  c.hour = static_cast<int>(rest / (3600 * kMicrosPerSecond));
  rest %= 3600 * kMicrosPerSecond;
  c.minute = static_cast<int>(rest / (60 * kMicrosPerSecond));
  rest %= 60 * kMicrosPerSecond;
  c.second = static_cast<int>(rest / kMicrosPerSecond);
  c.micro = static_cast<int>(rest % kMicrosPerSecond);
  return c;
}

int64_t microsFromCivilUtc(int64_t year, int month, int day, int hour, int minute, int second,
                           int micro) {
  return daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) *
             kMicrosPerDay +
         ((static_cast<int64_t>(hour) * 60 + minute) * 60 + second) * kMicrosPerSecond + micro;
}

// The local wall-clock offset (local minus UTC) in microseconds at a UTC instant.
int64_t localOffsetAt(int64_t utcMicros) {
  const QDateTime at =
      QDateTime::fromMSecsSinceEpoch(floorDiv(utcMicros, 1000), QTimeZone::systemTimeZone());
  return static_cast<int64_t>(at.offsetFromUtc()) * kMicrosPerSecond;
}

// The UTC instant of a local wall-clock time.
int64_t utcFromLocalWallClock(int64_t wallMicros) {
  // Two refinements settle on the offset in force at that instant, across DST changes.
  int64_t guess = wallMicros - localOffsetAt(wallMicros);
  guess = wallMicros - localOffsetAt(guess);
  return guess;
}

void checkRange(int64_t us) {
  if (us > DateTime::kMaxMillisecondsSinceEpoch * 1000 ||
      us < -DateTime::kMaxMillisecondsSinceEpoch * 1000)
    throw std::out_of_range("date-time out of range");
}

bool validDay(int64_t year, int month, int day) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1)
    return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

} // namespace

DateTime DateTime::now() {
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  return {us, false};
}

DateTime DateTime::fromMillisecondsSinceEpoch(int64_t ms, bool utc) {
  if (ms > kMaxMillisecondsSinceEpoch || ms < -kMaxMillisecondsSinceEpoch)
    throw std::out_of_range("date-time out of range");
  return {ms * 1000, utc};
}

DateTime DateTime::fromMicrosecondsSinceEpoch(int64_t us, bool utc) {
  checkRange(us);
  return {us, utc};
}

DateTime DateTime::utc(int year, int month, int day, int hour, int minute, int second,
                       int microsecond) {
  return {microsFromCivilUtc(year, month, day, hour, minute, second, microsecond), true};
}

std::optional<DateTime> DateTime::tryParse(std::string_view text) {
  static const std::regex pattern(
      R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d)(?:[ T](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?)"
      R"(( ?[zZ]| ?([-+])(\d\d)(?::?(\d\d))?)?)?$)");
  std::match_results<std::string_view::const_iterator> m;
  if (!std::regex_match(text.begin(), text.end(), m, pattern))
    return std::nullopt;
  auto number = [&](int i, int64_t fallback = 0) -> int64_t {
    return m[i].matched ? std::stoll(m[i].str()) : fallback;
  };
  const int64_t year = number(1);
  const int month = static_cast<int>(number(2));
  const int day = static_cast<int>(number(3));
  const int hour = static_cast<int>(number(4));
  const int minute = static_cast<int>(number(5));
  const int second = static_cast<int>(number(6));
  int micro = 0;
  if (m[7].matched) {
    // Digits beyond microseconds are dropped.
    std::string digits = m[7].str().substr(0, 6);
    digits.resize(6, '0');
    micro = std::stoi(digits);
  }
  if (!validDay(year, month, day) || hour > 24 || minute > 59 || second > 59 ||
      (hour == 24 && (minute != 0 || second != 0 || micro != 0)))
    return std::nullopt;

  int64_t us = microsFromCivilUtc(year, month, day, hour, minute, second, micro);
  const bool hasZone = m[8].matched;
  if (hasZone) {
    if (m[9].matched) {
      const int64_t offsetMinutes = number(10) * 60 + number(11);
      if (number(10) > 23 || number(11) > 59)
        return std::nullopt;
      us -= (m[9].str() == "-" ? -1 : 1) * offsetMinutes * 60 * kMicrosPerSecond;
    }
  } else {
    us = utcFromLocalWallClock(us);
  }
  if (us > kMaxMillisecondsSinceEpoch * 1000 || us < -kMaxMillisecondsSinceEpoch * 1000)
    return std::nullopt;
  return DateTime{us, hasZone};
}

std::string DateTime::toIso8601String() const {
  const int64_t wall =
      isUtc ? microsecondsSinceEpoch : microsecondsSinceEpoch + localOffsetAt(microsecondsSinceEpoch);
  const Civil c = civilFromMicros(wall);
  char year[16];
  if (c.year >= 0 && c.year <= 9999)
    std::snprintf(year, sizeof year, "%04lld", static_cast<long long>(c.year));
  else
    std::snprintf(year, sizeof year, "%c%06lld", c.year < 0 ? '-' : '+',
                  static_cast<long long>(c.year < 0 ? -c.year : c.year));
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s-%02d-%02dT%02d:%02d:%02d.%03d", year, c.month, c.day, c.hour,
                c.minute, c.second, c.micro / 1000);
  std::string out = buf;
  if (c.micro % 1000 != 0) {
    std::snprintf(buf, sizeof buf, "%03d", c.micro % 1000);
    out += buf;
  }
  if (isUtc)
    out += 'Z';
  return out;
}

} // namespace tavrin
