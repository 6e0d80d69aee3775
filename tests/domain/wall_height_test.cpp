/*
 * Checks the parsing of typed wall heights and the text made from them. Parsing gives one of three
 * results: a valid height in feet whatever unit was typed, empty for blank text, or invalid with a
 * reason. Formatting goes the other way, from feet to the text of the chosen measurement system.
 * The tables pair each input with its exact result, so a change in the rules shows as one failing
 * row.
 */
#include "domain/wall_height.h"

#include <gtest/gtest.h>

using namespace tavrin;

namespace {

const QString kImperialHint = QStringLiteral("Enter a height like 8, 8.5 or 8'6\"");
const QString kMetricHint = QStringLiteral("Enter a height like 2.4 or 240 cm");

struct ParseCase {
  // UTF-16, so that the literals can hold typographic primes, curly quotes and the various
  // no-break and wide spaces.
  const char16_t *text;
  MeasurementSystem system;
  WallHeightInput expected;
};

constexpr auto imperial = MeasurementSystem::imperial;
constexpr auto metric = MeasurementSystem::metric;

} // namespace

TEST(WallHeight, ParsesWhatUsersType) {
  // Metric input is converted to feet: 2.4 m and 240 cm both give 2.4 / 0.3048, about 7.874.
  const double metres24 = 2.4 / 0.3048;
  // The system decides only when no unit is typed: "2.4" under metric is metres, but "8 ft" under
  // metric is still 8 feet. Inches alone are divided by 12, so 102 inches give 8.5. After a feet
  // part they must stay below 12: 11.99 passes and 12 is refused. Text that fits no form gets the
  // hint of the current system.
  const ParseCase cases[] = {
      {u"8", imperial, WallHeightValid{8}},
      {u"8.5", imperial, WallHeightValid{8.5}},
      {u".5", imperial, WallHeightValid{0.5}},
      {u"  8  ", imperial, WallHeightValid{8}},
      {u"8'6\"", imperial, WallHeightValid{8.5}},
      {u"8' 6\u2033", imperial, WallHeightValid{8.5}},
      {u"8ft6in", imperial, WallHeightValid{8.5}},
      {u"8 FT 6 IN", imperial, WallHeightValid{8.5}},
      {u"8 feet 6 inches", imperial, WallHeightValid{8.5}},
      {u"8 foot 6 inch", imperial, WallHeightValid{8.5}},
      {u"8'6", imperial, WallHeightValid{8.5}},
      {u"8'6''", imperial, WallHeightValid{8.5}},
      {u"8\u20196\u201D", imperial, WallHeightValid{8.5}},
      {u"8\u20326\u2033", imperial, WallHeightValid{8.5}},
      {u"8'", imperial, WallHeightValid{8}},
      {u"102\"", imperial, WallHeightValid{8.5}},
      {u"102 in", imperial, WallHeightValid{8.5}},
      {u"102 inches", imperial, WallHeightValid{8.5}},
      {u"8'11.99\"", imperial, WallHeightValid{8 + 11.99 / 12}},
      {u"0'6\"", imperial, WallHeightValid{0.5}},
      {u"2.4 m", imperial, WallHeightValid{metres24}},
      {u"2.4M", metric, WallHeightValid{metres24}},
      {u"240 cm", imperial, WallHeightValid{metres24}},
      {u"2.4", metric, WallHeightValid{metres24}},
      {u"8 ft", metric, WallHeightValid{8}},
      {u"2.4\u00A0m", imperial, WallHeightValid{metres24}},
      {u"8\u00A0ft", metric, WallHeightValid{8}},
      {u"8\u202Fft\u20096\u00A0in", imperial, WallHeightValid{8.5}},
      {u"240\u3000cm", imperial, WallHeightValid{metres24}},
      {u"102\u00A0\"", imperial, WallHeightValid{8.5}},
      {u"   ", imperial, WallHeightEmpty{}},
      {u"", metric, WallHeightEmpty{}},
      {u"8'12\"", imperial, WallHeightInvalid::inchesTooLarge()},
      {u"-8", imperial, WallHeightInvalid::notAboveZero()},
      {u"0", imperial, WallHeightInvalid::notAboveZero()},
      {u"0 ft", imperial, WallHeightInvalid::notAboveZero()},
      {u"0 cm", metric, WallHeightInvalid::notAboveZero()},
      {u"8,5", imperial, WallHeightInvalid::decimalComma()},
      {u"8.", imperial, WallHeightInvalid{kImperialHint}},
      {u"eight", imperial, WallHeightInvalid{kImperialHint}},
      {u"8\u0668", imperial, WallHeightInvalid{kImperialHint}},
      {u"8 yards", metric, WallHeightInvalid{kMetricHint}},
  };
  for (const ParseCase &c : cases) {
    const QString text = QString::fromUtf16(c.text);
    EXPECT_EQ(parseWallHeight(text, c.system), c.expected) << text.toStdString();
  }
  // 400 nines exceed the largest double, about 1.8e308, so the number cannot be held; it must come
  // back as invalid, never as an infinite height.
  const auto huge = parseWallHeight(QString(400, QLatin1Char('9')), imperial);
  EXPECT_EQ(huge, WallHeightInput(WallHeightInvalid::notAboveZero()));
  // EXPECT_EQ on doubles has no tolerance, so this pins the conversion to the last bit.
  EXPECT_EQ(std::get<WallHeightValid>(parseWallHeight("2.4 m", imperial)).heightFt,
            7.874015748031495);
}

TEST(WallHeight, FormatsHeightsAndWallSides) {
  // Whole inches are written as feet and inches, other heights as decimal feet: 8.5 is 8 ft 6 in,
  // while 8.123 would be 8 ft 1.476 in and becomes 8.12 ft. Decimals are rounded to two places and
  // lose their trailing zeros, so 100.004 gives 100.
  const struct {
    MeasurementSystem system;
    double feet;
    const char *text;
  } cases[] = {
      {imperial, 8.5, "8 ft 6 in"},    {imperial, 8, "8 ft"},         {imperial, 0.5, "0 ft 6 in"},
      {imperial, 8.123, "8.12 ft"},    {imperial, 100.004, "100 ft"}, {metric, 8, "2.44 m"},
      {metric, 100 / 0.3048, "100 m"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(formatWallHeight(c.system, c.feet), c.text) << c.feet;

  EXPECT_EQ(wallAreaSides(imperial, 40, 8.5), QString::fromUtf16(u"40 ft \u00D7 8 ft 6 in"));
  EXPECT_EQ(wallAreaSides(metric, 40, 8.5), QString::fromUtf16(u"12.19 m \u00D7 2.59 m"));
  // The length stays in decimal feet even at a whole number of inches; only the height side is
  // split into feet and inches.
  EXPECT_EQ(wallAreaSides(imperial, 40.5, 8), QString::fromUtf16(u"40.5 ft \u00D7 8 ft"));
}
