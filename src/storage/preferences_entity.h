// Per-user rows: the user's preferences (written locally first, pushed later) and the user's
// project counters.
#pragma once

#include "storage/collection_schema.h"
#include "storage/stored_records.h"

#include <optional>
#include <span>

namespace tavrin {

struct PreferencesEntity {
  int64_t id = kNewRecordId;
  QString uid; // required
  int64_t crosshairIndex = 0;
  int64_t crosshairColorIndex = 0;
  bool showGuidelines = true;
  bool notificationsEnabled = true;
  bool hapticsEnabled = true;
  bool isLightTheme = true;
  bool showFillAreaColor = true;
  bool showMeasurementText = false;
  QString measurementSystem = QStringLiteral("imperial");
  bool onboardingCompleted = false;
  int64_t onboardingCurrentStep = 0;
  bool tutorialPromptSeen = false;
  bool marketingConsent = false;
  std::optional<DateTime> marketingConsentUpdatedAt;
  std::optional<QString> marketingConsentSource; // "signup" or "account_settings"
  DateTime updatedAt = DateTime::now();
  SyncState syncState = SyncState::synced;

  static std::span<const stored::Field<PreferencesEntity>> fields();
  static const CollectionSchema &schema();
  bool operator==(const PreferencesEntity &) const = default;
};

struct UserStatsEntity {
  int64_t id = kNewRecordId;
  QString uid;                          // required
  int64_t totalProjectsBase = 0;        // the cloud total as last read
  int64_t pendingProjectIncrements = 0; // local creations the cloud total lacks
  DateTime updatedAt = DateTime::now();

  static std::span<const stored::Field<UserStatsEntity>> fields();
  static const CollectionSchema &schema();
  bool operator==(const UserStatsEntity &) const = default;
};

} // namespace tavrin
