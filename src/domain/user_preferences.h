// The signed-in user's preferences, with their defaults.
#pragma once

#include "domain/measurement_enums.h"
#include "support/date_time.h"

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

  bool operator==(const UserPreferences &) const = default;
};

} // namespace tavrin
