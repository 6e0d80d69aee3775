#include "canvas/model/phone_sheet_rules.h"

#include <gtest/gtest.h>

using namespace tavrin;

namespace {

TEST(PhoneSheetRules, ReleaseSnapsToTheNearestSizeAndTheLargerOnATie) {
  const struct {
    double released, expected;
  } cases[] = {
      {0.525, 0.65},                           // halfway between 0.4 and 0.65
      {0.95, 0.92},  {0.05, 0.1}, {0.15, 0.2}, // 0.15: halfway between 0.1 and 0.2
      {0.24, 0.2},   {0.31, 0.4}, {0.3, 0.4},  {0.785, 0.92}, {0.7, 0.65},
  };
  for (const auto &row : cases)
    EXPECT_DOUBLE_EQ(PhoneSheetRules::snapTarget(row.released), row.expected) << row.released;
}

TEST(PhoneSheetRules, ALockedSheetIsHeldAtTheToolPanelSize) {
  const auto locked = PhoneSheetRules::bounds(true);
  EXPECT_DOUBLE_EQ(locked.min, 0.24);
  EXPECT_DOUBLE_EQ(locked.max, 0.24);
  EXPECT_DOUBLE_EQ(locked.initial, 0.24);
  const auto free = PhoneSheetRules::bounds(false);
  EXPECT_DOUBLE_EQ(free.min, 0.1);
  EXPECT_DOUBLE_EQ(free.max, 0.92);
  EXPECT_DOUBLE_EQ(free.initial, 0.2);
}

TEST(PhoneSheetRules, ToolRowAndCollapsedHeaderFollowTheSize) {
  using M = MeasurementSheetMode;
  EXPECT_TRUE(PhoneSheetRules::showToolbar(M::viewing, 0.2, false));
  EXPECT_FALSE(PhoneSheetRules::showToolbar(M::viewing, 0.17, false));
  EXPECT_FALSE(PhoneSheetRules::showToolbar(M::editing, 0.65, false));
  EXPECT_FALSE(PhoneSheetRules::showToolbar(M::viewing, 0.65, true));
  EXPECT_TRUE(PhoneSheetRules::showCollapsedHeader(0.2));
  EXPECT_FALSE(PhoneSheetRules::showCollapsedHeader(0.24));
}

TEST(PhoneSheetRules, ContentByPriority) {
  using M = MeasurementSheetMode;
  using C = PhoneSheetContent;
  EXPECT_EQ(PhoneSheetRules::content(M::editing, 0.65, true), C::toolPanel);
  EXPECT_EQ(PhoneSheetRules::content(M::editing, 0.1, false), C::saveMeasurement);
  EXPECT_EQ(PhoneSheetRules::content(M::viewing, 0.2, false), C::collapsedHeader);
  EXPECT_EQ(PhoneSheetRules::content(M::viewing, 0.24, false), C::list);
}

TEST(PhoneSheetRules, ASheetOpensAtTheSmallestSizeThatShowsItsContent) {
  const struct {
    int needed, host;
    double expected;
  } cases[] = {
      {100, 844, 0.2},  // fits the collapsed size
      {169, 844, 0.2},  // 0.2 × 844 rounds to 169
      {170, 844, 0.4},  // one pixel more
      {500, 844, 0.65}, // the save editor of a phone
      {777, 844, 0.92}, // more than the largest size: the largest, scrolled
      {400, 0, 0.92},   // no host laid out yet
  };
  for (const auto &row : cases)
    EXPECT_DOUBLE_EQ(PhoneSheetRules::extentToShow(row.needed, {row.host, 0}), row.expected)
        << row.needed << " in " << row.host;
}

// A screen too short for the resting sheet's content (a small phone, a phone on its side) scales
// the sizes up until the resting size holds it; the tallest sheet is then the whole host, and what
// would snap above comes down to it.
TEST(PhoneSheetRules, ShortScreensScaleTheSizesUpToTheWholeHost) {
  const struct {
    const char *screen;
    PhoneSheetSpan span;
    int restPixels;
    double highest;
    int highestPixels;
  } cases[] = {
      {"upright phone: the sizes as they are", {844, 150}, 169, 0.92, 776},
      {"small phone", {568, 160}, 160, 0.71, 568},
      {"phone on its side", {390, 180}, 180, 0.43, 387},
      {"no host laid out yet", {0, 0}, 0, 0.92, 0},
  };
  for (const auto &row : cases) {
    SCOPED_TRACE(row.screen);
    EXPECT_EQ(row.span.pixels(PhoneSheetRules::kCollapsed), row.restPixels);
    EXPECT_DOUBLE_EQ(row.span.maxExtent(), row.highest);
    EXPECT_EQ(row.span.pixels(row.span.maxExtent()), row.highestPixels);
    EXPECT_DOUBLE_EQ(PhoneSheetRules::snapTarget(0.9, row.span.maxExtent()), row.highest);
    EXPECT_DOUBLE_EQ(PhoneSheetRules::extentToShow(2000, row.span), row.highest);
  }
  // Tool panels on the side-turned phone, of its 900-pixel scale.
  const PhoneSheetSpan side{390, 180};
  EXPECT_DOUBLE_EQ(PhoneSheetRules::extentFitting(200, PhoneSheetRules::kLocked, side), 0.24);
  EXPECT_DOUBLE_EQ(PhoneSheetRules::extentFitting(250, PhoneSheetRules::kLocked, side), 0.28);
  EXPECT_DOUBLE_EQ(PhoneSheetRules::extentFitting(400, PhoneSheetRules::kLocked, side), 0.43);
}

} // namespace
