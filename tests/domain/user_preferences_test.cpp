/*
 * Checks how UserPreferences moves to and from the Map it is stored as. Reading is tried first
 * with missing, unknown and mistyped values, then with a consent time in several encodings.
 * Writing is checked by the keys it produces and by a round trip back through fromMap. The tests
 * share no state, so their order does not matter.
 */
#include "domain/user_preferences.h"
#include "preferences_fixtures.h"
#include "support/map_read.h"

#include <gtest/gtest.h>

using namespace tavrin;
using tavrin::test::changedPreferences;

namespace {

TEST(UserPreferencesMap, ReadsLeniently) {
  EXPECT_EQ(UserPreferences::fromMap(Map::object()), UserPreferences{});
  struct Case {
    Map map;
    MeasurementSystem system;
    bool consent;
  } cases[] = {
      {{{"measurementSystem", "metric"}}, MeasurementSystem::metric, false},
      {{{"measurementSystem", "furlongs"}}, MeasurementSystem::imperial, false},
      {{{"consent", "yes"}}, MeasurementSystem::imperial, false},
      {{{"consent", {{"marketingConsent", "yes"}}}}, MeasurementSystem::imperial, false},
      {{{"consent", {{"marketingConsent", true}}}}, MeasurementSystem::imperial, true},
  };
  for (const Case &c : cases) {
    const UserPreferences p = UserPreferences::fromMap(c.map);
    EXPECT_EQ(p.measurementSystem, c.system) << c.map.dump();
    EXPECT_EQ(p.marketingConsent, c.consent) << c.map.dump();
  }
  // Leniency has limits: a number where showGuidelines or the consent source belongs throws
  // TypeError instead of falling back to the default.
  EXPECT_THROW(UserPreferences::fromMap({{"showGuidelines", 1}}), TypeError);
  EXPECT_THROW(UserPreferences::fromMap({{"consent", {{"source", 5}}}}), TypeError);
}

TEST(UserPreferencesMap, ReadsConsentDatesInEveryForm) {
  const DateTime at = DateTime::utc(2024, 3, 4, 5, 6, 7);
  // One instant as epoch milliseconds, as ISO text and as a timestamp value; each must read back
  // to that same moment.
  const Map forms[] = {at.millisecondsSinceEpoch(), at.toIso8601String(), timestampValue(at)};
  for (const Map &form : forms) {
    const auto read = UserPreferences::fromMap({{"consent", {{"updatedAt", form}}}});
    ASSERT_TRUE(read.marketingConsentUpdatedAt) << form.dump();
    EXPECT_TRUE(read.marketingConsentUpdatedAt->isAtSameMomentAs(at)) << form.dump();
  }
  for (const Map &bad : {Map("not a date"), Map{{"seconds", 1}}, Map(nullptr)})
    EXPECT_FALSE(lenientDateTime(&bad)) << bad.dump();
}

TEST(UserPreferencesMap, WritesTheMapForm) {
  // A consent time that was never set is left out rather than written as null, so the nested map
  // holds a single key.
  EXPECT_EQ(UserPreferences{}.toMap()["consent"], (Map{{"marketingConsent", false}}));
  // Consent counts as one of the thirteen top-level keys; storing a further preference changes
  // this number.
  EXPECT_EQ(UserPreferences{}.toMap().size(), 13u);
  const UserPreferences full = changedPreferences();
  EXPECT_EQ(UserPreferences::fromMap(full.toMap()), full);
  const Map seeded = buildDefaultPreferencesMapWithConsent(true, serverTimestampValue());
  EXPECT_EQ(readText(seeded["consent"], "source"), "signup");
  EXPECT_TRUE(isServerTimestamp(seeded["consent"]["updatedAt"]));
  // A set consent time can be replaced, not cleared.
  EXPECT_EQ(full.copyWith({.marketingConsent = false}).marketingConsentUpdatedAt,
            full.marketingConsentUpdatedAt);
}

} // namespace
