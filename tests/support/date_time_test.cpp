/*
 * Checks the conversions between ISO 8601 text, calendar fields and microseconds since the Unix
 * epoch. The tests work around one instant: text is parsed to it, it is printed back, and calendar
 * fields are built into it. A UTC flag travels with the instant and changes the printed text, not
 * the moment.
 */
#include "support/date_time.h"

#include <gtest/gtest.h>

using namespace tavrin;

TEST(DateTime, ParsesIsoForms) {
  const int64_t instant = 1'700'000'000'000'000; // 2023-11-14T22:13:20Z
  struct Case {
    const char *text;
    int64_t micros;
  };
  // Offsets are taken off the clock time: 23:13:20 at +01:00 and 21:13:20 at -0100 are both
  // 22:13:20 UTC, so isUtc holds for them too.
  const Case cases[] = {
      {"2023-11-14T22:13:20.000Z", instant},
      {"2023-11-14T22:13:20Z", instant},
      {"2023-11-14 22:13:20z", instant},
      {"2023-11-14T22:13:20.000123Z", instant + 123},
      {"2023-11-14T22:13:20.0001239Z", instant + 123}, // beyond microseconds dropped
      {"2023-11-14T23:13:20+01:00", instant},
      {"2023-11-14T21:13:20-0100", instant},
      {"20231114T221320Z", instant},
      {"1969-12-31T23:59:59.999999Z", -1},
  };
  for (const auto &c : cases) {
    const auto parsed = DateTime::tryParse(c.text);
    ASSERT_TRUE(parsed.has_value()) << c.text;
    EXPECT_EQ(parsed->microsecondsSinceEpoch, c.micros) << c.text;
    EXPECT_TRUE(parsed->isUtc) << c.text;
  }
  // A day that does not exist is refused, not rolled over: 2023-02-30 must not become 2 March.
  for (const char *bad : {"yesterday", "", "2023-13-01", "2023-02-30", "2023-11-14T25:00:00Z",
                          "2023-11-14T22:13:20.Z", "2023/11/14"})
    EXPECT_FALSE(DateTime::tryParse(bad).has_value()) << bad;
}

TEST(DateTime, PrintsAndRoundTripsUtcAndLocal) {
  const DateTime utc{1'700'000'000'000'000, true};
  EXPECT_EQ(utc.toIso8601String(), "2023-11-14T22:13:20.000Z");
  EXPECT_EQ((DateTime{1'700'000'000'000'123, true}).toIso8601String(),
            "2023-11-14T22:13:20.000123Z");
  // One microsecond before the epoch borrows from the previous day, so the fraction prints as
  // .999999.
  EXPECT_EQ((DateTime{-1, true}).toIso8601String(), "1969-12-31T23:59:59.999999Z");

  // Local text carries no zone and reads back as the same instant.
  const DateTime local = utc.toLocal();
  const std::string text = local.toIso8601String();
  EXPECT_EQ(text.back(), '0');
  const auto back = DateTime::tryParse(text);
  ASSERT_TRUE(back.has_value());
  EXPECT_FALSE(back->isUtc);
  EXPECT_TRUE(back->isAtSameMomentAs(utc));
}

TEST(DateTime, RangeIsEnforced) {
  // The limit is inclusive: only the millisecond after it throws.
  EXPECT_NO_THROW(DateTime::fromMillisecondsSinceEpoch(DateTime::kMaxMillisecondsSinceEpoch));
  EXPECT_THROW(DateTime::fromMillisecondsSinceEpoch(DateTime::kMaxMillisecondsSinceEpoch + 1),
               std::out_of_range);
  EXPECT_EQ(DateTime::utc(2023, 11, 14, 22, 13, 20).microsecondsSinceEpoch, 1'700'000'000'000'000);
}
