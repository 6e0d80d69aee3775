/*
 * Turns instants, held as microseconds since 1970 UTC, into calendar fields and back, and reads
 * and writes their ISO-8601 text. Parsing goes from scanIso, which only splits the text, through
 * the range checks in tryParse, to daysFromCivil and a shift by the written offset or the system
 * time zone. Printing adds the local offset first and then splits the count with civilFromMicros.
 * Instants before 1970 are negative, which is why days, eras and milliseconds are split with
 * floorDiv.
 */
#include "support/date_time.h"

#include <QDateTime>
#include <QTimeZone>

#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace tavrin {

namespace {

constexpr int64_t kMicrosPerSecond = 1'000'000;
constexpr int64_t kMicrosPerDay = 86'400 * kMicrosPerSecond;

// C++ division cuts toward zero, so one is taken off when there is a remainder and the signs
// differ: floorDiv(-1, 400) is 0 - 1 = -1. b must not be 0.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

namespace chr = std::chrono;

// The Gregorian calendar repeats every 400 years; chrono's year stops at 32767, so dates are
// moved into the era starting 1970 and moved back after.
constexpr int64_t kDaysPer400Years = 146'097;

struct EraYear {
  chr::year year;
  int64_t eras; // 400-year steps to add back
};

// Leap years repeat with the same cycle, so the moved year keeps its month lengths. It lies in
// 1970 to 2369: 2400 becomes 2000 with 1 era, 1969 becomes 2369 with -1.
EraYear eraYear(int64_t year) {
  const int64_t eras = floorDiv(year - 1970, 400);
  return {chr::year{static_cast<int>(year - eras * 400)}, eras};
}

int64_t daysFromCivil(int64_t year, int month, int day) {
  const EraYear y = eraYear(year);
  const chr::sys_days days{y.year / chr::month{static_cast<unsigned>(month)} /
                           chr::day{static_cast<unsigned>(day)}};
  return days.time_since_epoch().count() + y.eras * kDaysPer400Years;
}

struct Civil {
  int64_t year;
  int month, day, hour, minute, second, micro;
};

// The inverse of microsFromCivilUtc. For -1 the day is -1, so the time of day is 86,400,000,000 -
// 1 microseconds, 23:59:59.999999; plain division would give day 0 and a negative time.
Civil civilFromMicros(int64_t us) {
  const int64_t days = floorDiv(us, kMicrosPerDay);
  const int64_t eras = floorDiv(days, kDaysPer400Years);
  const chr::year_month_day date{chr::sys_days{chr::days{days - eras * kDaysPer400Years}}};
  const chr::hh_mm_ss time{chr::microseconds{us - days * kMicrosPerDay}};
  return {static_cast<int>(date.year()) + eras * 400,
          static_cast<int>(static_cast<unsigned>(date.month())),
          static_cast<int>(static_cast<unsigned>(date.day())),
          static_cast<int>(time.hours().count()),
          static_cast<int>(time.minutes().count()),
          static_cast<int>(time.seconds().count()),
          static_cast<int>(time.subseconds().count())};
}

// The time fields are only added up, so hour 24 lands on midnight of the next day, which tryParse
// relies on.
int64_t microsFromCivilUtc(int64_t year, int month, int day, int hour, int minute, int second,
                           int micro) {
  return daysFromCivil(year, month, day) * kMicrosPerDay +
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
  // In a zone going from +1 to +2 at 01:00 UTC, wall time 01:30 that day first takes +2 and gives
  // 23:30 UTC the day before. The offset there is +1, so this second pass gives 00:30 UTC, the
  // right instant.
  guess = wallMicros - localOffsetAt(guess);
  return guess;
}

void checkRange(int64_t us) {
  if (us > DateTime::kMaxMillisecondsSinceEpoch * 1000 ||
      us < -DateTime::kMaxMillisecondsSinceEpoch * 1000)
    throw std::out_of_range("date-time out of range");
}

bool validDay(int64_t year, int month, int day) {
  if (month < 1 || month > 12 || day < 1 || day > 31)
    return false;
  // Knows month lengths and leap years: 2023-02-29 fails and 2024-02-29 passes.
  return chr::year_month_day{eraYear(year).year, chr::month{static_cast<unsigned>(month)},
                             chr::day{static_cast<unsigned>(day)}}
      .ok();
}

// The fields of an ISO-8601 text, read left to right.
struct IsoFields {
  int64_t year = 0;
  int month = 0, day = 0, hour = 0, minute = 0, second = 0, micro = 0;
  bool hasZone = false;
  int64_t offsetSign = 0, offsetHours = 0, offsetMinutes = 0;
};

// A cursor over text it does not own. A take or number that does not match leaves the position
// alone, and scanIso saves a position by copying the scanner and goes back by assigning the copy.
class IsoScanner {
public:
  explicit IsoScanner(std::string_view text) : m_text(text) {}

  bool atEnd() const { return m_pos == m_text.size(); }
  bool take(char c) {
    if (m_pos < m_text.size() && m_text[m_pos] == c) {
      ++m_pos;
      return true;
    }
    return false;
  }
  // The next character if it is one of set, taken; else 0.
  char takeAny(std::string_view set) {
    if (m_pos < m_text.size() && set.find(m_text[m_pos]) != std::string_view::npos)
      return m_text[m_pos++];
    return 0;
  }
  bool digitAt(size_t offset) const {
    return m_pos + offset < m_text.size() && m_text[m_pos + offset] >= '0' &&
           m_text[m_pos + offset] <= '9';
  }
  // Exactly n digits.
  template <typename T> bool number(size_t n, T &out) {
    for (size_t i = 0; i < n; ++i)
      if (!digitAt(i))
        return false;
    int64_t value = 0;
    for (size_t i = 0; i < n; ++i)
      value = value * 10 + (m_text[m_pos + i] - '0');
    m_pos += n;
    out = static_cast<T>(value);
    return true;
  }
  // One or more digits; returns them.
  std::string_view run() {
    const size_t start = m_pos;
    while (digitAt(0))
      ++m_pos;
    return m_text.substr(start, m_pos - start);
  }

private:
  std::string_view m_text;
  size_t m_pos = 0;
};

// [+-]YYYY[YY]-?MM-?DD, then optionally [ T]hh(:?mm(:?ss([.,]f+)?)?)? and a zone ( ?Z or
// ?+hh(:?mm)?). The year takes the most digits that let the rest match.
std::optional<IsoFields> scanIso(std::string_view text, size_t yearDigits) {
  IsoScanner in(text);
  IsoFields f;
  const bool negative = in.take('-');
  if (!negative)
    in.take('+');
  if (!in.number(yearDigits, f.year))
    return std::nullopt;
  if (negative)
    f.year = -f.year;
  in.take('-');
  if (!in.number(2, f.month))
    return std::nullopt;
  in.take('-');
  if (!in.number(2, f.day))
    return std::nullopt;
  if (in.atEnd())
    return f;
  if (!in.takeAny(" T") || !in.number(2, f.hour))
    return std::nullopt;
  // The end of the last complete part. Going back to it returns a colon that no digits followed;
  // without that, a time of "22:Z" would pass as 22:00 UTC.
  IsoScanner before = in;
  in.take(':');
  if (in.number(2, f.minute)) {
    before = in;
    in.take(':');
    if (in.number(2, f.second)) {
      before = in;
      if (in.takeAny(".,")) {
        std::string digits{in.run()};
        if (digits.empty())
          return std::nullopt;
        // Digits beyond microseconds are dropped.
        digits.resize(6, '0');
        // Padding on the right makes .5 into 500000 microseconds, while .0001239 is cut to 000123,
        // which is 123.
        f.micro = std::stoi(digits);
        before = in;
      }
    }
  }
  in = before;
  if (in.atEnd())
    return f;
  in.take(' ');
  if (in.takeAny("zZ")) {
    f.hasZone = true;
  } else if (const char sign = in.takeAny("+-")) {
    if (!in.number(2, f.offsetHours))
      return std::nullopt;
    IsoScanner beforeMinutes = in;
    in.take(':');
    if (!in.number(2, f.offsetMinutes))
      in = beforeMinutes;
    f.hasZone = true;
    f.offsetSign = sign == '-' ? -1 : 1;
  } else {
    return std::nullopt;
  }
  return in.atEnd() ? std::optional(f) : std::nullopt;
}

} // namespace

DateTime DateTime::now() {
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  return {us, false};
}

DateTime DateTime::fromMillisecondsSinceEpoch(int64_t ms, bool utc) {
  // Checked before the multiplication, which could overflow for a larger ms.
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
  std::optional<IsoFields> f;
  // Longest year first. "20231114" fails with 6 digits (year 202311, month 14, no day) and with 5
  // (20231, 11, then a lone 4), and fits with 4.
  for (size_t yearDigits : {6, 5, 4})
    if ((f = scanIso(text, yearDigits)))
      break;
  // Hour 24 is taken only as exactly 24:00:00, the end of the day, and a leap second (60) is
  // refused.
  if (!f || !validDay(f->year, f->month, f->day) || f->hour > 24 || f->minute > 59 ||
      f->second > 59 || (f->hour == 24 && (f->minute != 0 || f->second != 0 || f->micro != 0)))
    return std::nullopt;
  if (f->offsetHours > 23 || f->offsetMinutes > 59)
    return std::nullopt;

  int64_t us =
      microsFromCivilUtc(f->year, f->month, f->day, f->hour, f->minute, f->second, f->micro);
  // A time at +01:00 is ahead of UTC, so the offset comes off: 22:13:20+01:00 is 21:13:20 UTC. For
  // Z the sign is 0 and nothing changes.
  if (f->hasZone)
    us -= f->offsetSign * (f->offsetHours * 60 + f->offsetMinutes) * 60 * kMicrosPerSecond;
  else
    us = utcFromLocalWallClock(us);
  if (us > kMaxMillisecondsSinceEpoch * 1000 || us < -kMaxMillisecondsSinceEpoch * 1000)
    return std::nullopt;
  // A text with a numeric offset comes out in UTC form; the offset itself is not kept.
  return DateTime{us, f->hasZone};
}

std::string DateTime::toIso8601String() const {
  const int64_t wall =
      isUtc ? microsecondsSinceEpoch : microsecondsSinceEpoch + localOffsetAt(microsecondsSinceEpoch);
  const Civil c = civilFromMicros(wall);
  char year[16];
  // Years outside 0 to 9999 get a sign and six digits, as in +010000 or -000001, a form scanIso
  // reads back.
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
