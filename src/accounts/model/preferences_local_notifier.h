// The working copy of the signed-in user's preferences: every setter changes the state and
// saves it whole through the repository. One notifier per user (the per-user scope); the one
// made for nobody holds the defaults and stores nothing.
#pragma once

#include "accounts/model/account_preferences_repository.h"
#include "support/state_holder.h"
#include "support/task_scope.h"

#include <QObject>

#include "support/coro.h"
#include <QCoro/QCoroFwd>

#include <memory>
#include <optional>
#include <set>

namespace tavrin {

class ThemeModeNotifier;

// Whether the current user's preferences have been loaded; false again at every change of user.
class PreferencesLoadedFlag : public StateHolder<bool> {
public:
  PreferencesLoadedFlag() : StateHolder(false) {}
};

class PreferencesLocalNotifier : public QObject {
  Q_OBJECT
public:
  // Starts loading the preferences of `uid` at once; without repository or uid it only holds
  // the defaults. The flag is set false here and true when the load has finished.
  PreferencesLocalNotifier(AccountPreferencesRepository *repository, std::optional<QString> uid,
                           PreferencesLoadedFlag &loaded, ThemeModeNotifier *theme = nullptr,
                           Clock &clock = Clock::system(), QObject *parent = nullptr);
  ~PreferencesLocalNotifier() override;

  const UserPreferences &state() const { return m_state; }
  const std::optional<QString> &uid() const { return m_uid; }

  QCoro::Task<void> setCrosshairIndex(int64_t index);
  QCoro::Task<void> setCrosshairColorIndex(int64_t index);
  QCoro::Task<void> setShowGuidelines(bool value);
  QCoro::Task<void> setHapticsEnabled(bool value);
  QCoro::Task<void> setShowFillAreaColor(bool value);
  QCoro::Task<void> setShowMeasurementText(bool value);
  QCoro::Task<void> setMeasurementSystem(MeasurementSystem system);
  QCoro::Task<void> setMarketingConsent(bool value);
  // Nothing at all without repository or uid.
  QCoro::Task<void> setTutorialPromptSeen();
  // Switches the application's theme first, then saves without waiting.
  void setIsLightTheme(bool value);
  // Takes a value the onboarding store has saved; ignored for another uid.
  void replaceOnboardingState(const QString &uid, const UserPreferences &preferences);

signals:
  void stateChanged();
  void standInsReloaded();

private:
  QCoro::Task<void> load();
  QCoro::Task<void> change(UserPreferences::Changes changes);
  QCoro::Task<void> reloadStandIns();
  void setState(UserPreferences state);
  void adopt(const LoadedPreferences &loaded);

  AccountPreferencesRepository *m_repository;
  std::optional<QString> m_uid;
  PreferencesLoadedFlag &m_loaded;
  ThemeModeNotifier *m_theme;
  Clock &m_clock;
  UserPreferences m_state;
  // The state holds stand-in defaults, not the user's values.
  bool m_known = false;
  bool m_reloading = false;
  // Changes made while the state held stand-ins, replayed onto the values once they load.
  std::vector<UserPreferences::Changes> m_standInChanges;
  std::set<std::string> m_standInKeys;
  TaskScope m_tasks; // last; ended first thing in the destructor
};

} // namespace tavrin
