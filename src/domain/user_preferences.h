// The signed-in user's preferences, with their defaults, and their map form (the outbox payload
// and the cloud document users/{uid}/metadata/preferences).
#pragma once

#include "domain/measurement_enums.h"
#include "support/date_time.h"
#include "support/json_map.h"

#include <QString>

#include <optional>

namespace tavrin {

struct UserPreferences {
  int64_t crosshairIndex = 0;      // index into the crosshair shapes
  int64_t crosshairColorIndex = 0; // index into the crosshair colours
  bool showGuidelines = true;
  bool notificationsEnabled = true;
  bool hapticsEnabled = true;
  bool isLightTheme = true;
  bool showFillAreaColor = true;
  bool showMeasurementText = false;
  MeasurementSystem measurementSystem = MeasurementSystem::imperial;
  bool onboardingCompleted = false;
  int64_t onboardingCurrentStep = 0;
  bool tutorialPromptSeen = false;
  bool marketingConsent = false;
  std::optional<DateTime> marketingConsentUpdatedAt;
  std::optional<QString> marketingConsentSource; // "signup" or "account_settings"

  // An empty field keeps the current value; a set consent time or source cannot be cleared.
  struct Changes {
    std::optional<int64_t> crosshairIndex;
    std::optional<int64_t> crosshairColorIndex;
    std::optional<bool> showGuidelines;
    std::optional<bool> notificationsEnabled;
    std::optional<bool> hapticsEnabled;
    std::optional<bool> isLightTheme;
    std::optional<bool> showFillAreaColor;
    std::optional<bool> showMeasurementText;
    std::optional<MeasurementSystem> measurementSystem;
    std::optional<bool> onboardingCompleted;
    std::optional<int64_t> onboardingCurrentStep;
    std::optional<bool> tutorialPromptSeen;
    std::optional<bool> marketingConsent;
    std::optional<DateTime> marketingConsentUpdatedAt;
    std::optional<QString> marketingConsentSource;
  };
  UserPreferences copyWith(const Changes &changes) const;

  // Absent or null keys take their defaults; a present key of the wrong kind raises TypeError.
  // "consent" counts only as a map, its "marketingConsent" only as a boolean, its "updatedAt"
  // through the lenient date reader.
  static UserPreferences fromMap(const Map &map);
  // Twelve top-level keys and "consent" {"marketingConsent", "updatedAt"?, "source"?}.
  Map toMap() const;

  bool operator==(const UserPreferences &) const = default;
};

// Absent, null, a map and unreadable values give none; a date-time value (timestamp) is
// returned; an integer is epoch milliseconds; text is ISO-8601.
std::optional<DateTime> lenientDateTime(const Map *value);

// The defaults' map with "consent" = {"marketingConsent", "updatedAt" (given as is, e.g. the
// server-timestamp marker), "source": "signup"}.
Map buildDefaultPreferencesMapWithConsent(bool marketingConsent, const Map &updatedAt);

} // namespace tavrin
