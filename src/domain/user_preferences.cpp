/*
 * Copies preferences with changes, and turns them into a map and back. The struct's member
 * initialisers are the one source of defaults, both for reading a sparse map and for building a
 * new user's map. Marketing consent sits in a nested map of its own, read more leniently than the
 * top-level keys, so that a damaged flag or time there counts as no consent or no time.
 */
#include "domain/user_preferences.h"

#include "support/map_read.h"

namespace tavrin {

// Starts from a full copy and overwrites field by field. A new preference has to be added here, in
// Changes and in both map functions, or it is silently lost on the way.
UserPreferences UserPreferences::copyWith(const Changes &c) const {
  UserPreferences p = *this;
  p.crosshairIndex = c.crosshairIndex.value_or(crosshairIndex);
  p.crosshairColorIndex = c.crosshairColorIndex.value_or(crosshairColorIndex);
  p.showGuidelines = c.showGuidelines.value_or(showGuidelines);
  p.notificationsEnabled = c.notificationsEnabled.value_or(notificationsEnabled);
  p.hapticsEnabled = c.hapticsEnabled.value_or(hapticsEnabled);
  p.isLightTheme = c.isLightTheme.value_or(isLightTheme);
  p.showFillAreaColor = c.showFillAreaColor.value_or(showFillAreaColor);
  p.showMeasurementText = c.showMeasurementText.value_or(showMeasurementText);
  p.measurementSystem = c.measurementSystem.value_or(measurementSystem);
  p.onboardingCompleted = c.onboardingCompleted.value_or(onboardingCompleted);
  p.onboardingCurrentStep = c.onboardingCurrentStep.value_or(onboardingCurrentStep);
  p.tutorialPromptSeen = c.tutorialPromptSeen.value_or(tutorialPromptSeen);
  p.marketingConsent = c.marketingConsent.value_or(marketingConsent);
  // The target is itself optional, so an empty change can only mean "keep". Changing the consent
  // flag alone therefore leaves the earlier time and source in place.
  if (c.marketingConsentUpdatedAt)
    p.marketingConsentUpdatedAt = c.marketingConsentUpdatedAt;
  if (c.marketingConsentSource)
    p.marketingConsentSource = c.marketingConsentSource;
  return p;
}

std::optional<DateTime> lenientDateTime(const Map *value) {
  // Turns the reader's exceptions into "no time", so one unreadable timestamp does not make the
  // rest of the preferences unreadable.
  try {
    return parseTimestamp(value);
  } catch (const std::exception &) {
    return std::nullopt;
  }
}

UserPreferences UserPreferences::fromMap(const Map &map) {
  // An untouched instance supplies the fallbacks, so a default changed in the struct applies here
  // too.
  const UserPreferences d;
  UserPreferences p;
  p.crosshairIndex = readInt(map, "crosshairIndex", d.crosshairIndex);
  p.crosshairColorIndex = readInt(map, "crosshairColorIndex", d.crosshairColorIndex);
  p.showGuidelines = readBool(map, "showGuidelines", d.showGuidelines);
  p.notificationsEnabled = readBool(map, "notificationsEnabled", d.notificationsEnabled);
  p.hapticsEnabled = readBool(map, "hapticsEnabled", d.hapticsEnabled);
  p.isLightTheme = readBool(map, "isLightTheme", d.isLightTheme);
  p.showFillAreaColor = readBool(map, "showFillAreaColor", d.showFillAreaColor);
  p.showMeasurementText = readBool(map, "showMeasurementText", d.showMeasurementText);
  // Without a stored system, p keeps the initial value from the struct, which is imperial.
  if (const auto system = readOptionalText(map, "measurementSystem"))
    p.measurementSystem = measurementSystemFromString(*system);
  p.onboardingCompleted = readBool(map, "onboardingCompleted", d.onboardingCompleted);
  p.onboardingCurrentStep = readInt(map, "onboardingCurrentStep", d.onboardingCurrentStep);
  p.tutorialPromptSeen = readBool(map, "tutorialPromptSeen", d.tutorialPromptSeen);
  const Map *consent = valueAt(map, "consent");
  // If this is missing or not a map, the consent stays false, with neither time nor source.
  if (consent && consent->is_object()) {
    const Map *given = valueAt(*consent, "marketingConsent");
    // The type test must come before get<bool>, which throws on other kinds. Text such as "true"
    // or the number 1 thus counts as no consent.
    p.marketingConsent = given && given->is_boolean() && given->get<bool>();
    p.marketingConsentUpdatedAt = lenientDateTime(valueAt(*consent, "updatedAt"));
    p.marketingConsentSource = readOptionalText(*consent, "source");
  }
  return p;
}

Map UserPreferences::toMap() const {
  Map map = Map::object();
  map["crosshairIndex"] = crosshairIndex;
  map["crosshairColorIndex"] = crosshairColorIndex;
  map["showGuidelines"] = showGuidelines;
  map["notificationsEnabled"] = notificationsEnabled;
  map["hapticsEnabled"] = hapticsEnabled;
  map["isLightTheme"] = isLightTheme;
  map["showFillAreaColor"] = showFillAreaColor;
  map["showMeasurementText"] = showMeasurementText;
  map["measurementSystem"] = measurementSystemName(measurementSystem).toStdString();
  map["onboardingCompleted"] = onboardingCompleted;
  map["onboardingCurrentStep"] = onboardingCurrentStep;
  map["tutorialPromptSeen"] = tutorialPromptSeen;
  Map consent = Map::object();
  consent["marketingConsent"] = marketingConsent;
  // An unset time or source gets no key at all, rather than a null.
  if (marketingConsentUpdatedAt)
    consent["updatedAt"] = timestampValue(*marketingConsentUpdatedAt);
  if (marketingConsentSource)
    consent["source"] = marketingConsentSource->toStdString();
  map["consent"] = consent;
  return map;
}

Map buildDefaultPreferencesMapWithConsent(bool marketingConsent, const Map &updatedAt) {
  Map map = UserPreferences{}.toMap();
  // Replaces the whole nested map that toMap wrote for the defaults. The time is taken as a map
  // value, not a DateTime, so that a marker can pass through unconverted.
  map["consent"] = Map{{"marketingConsent", marketingConsent},
                       {"updatedAt", updatedAt},
                       {"source", "signup"}};
  return map;
}

} // namespace tavrin
