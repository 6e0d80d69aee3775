/*
 * Keeps a user's preferences in memory, shows each change at once and then saves through the
 * repository. Until a load brings known values the state rests on defaults; changes made in that
 * time are recorded, and each one tries the load again before it saves. A load that succeeds
 * replays the recorded changes over the stored values. Loads that overlap share one read, by way
 * of m_reloading and the standInsReloaded signal.
 */
#include "accounts/model/preferences_local_notifier.h"

#include "accounts/model/accounts_log.h"
#include "app/model/app_environment.h"

#include <QDebug>

#include <QCoro/QCoroSignal>

namespace tavrin {
namespace {

// The top-level map keys a change touches.
std::vector<std::string> keysOf(const UserPreferences::Changes &c) {
  std::vector<std::string> keys;
  // Presence is what counts, not the value: a change of showGuidelines to false still names its
  // key.
  auto add = [&keys](bool changed, const char *key) {
    if (changed)
      keys.push_back(key);
  };
  add(c.crosshairIndex.has_value(), "crosshairIndex");
  add(c.crosshairColorIndex.has_value(), "crosshairColorIndex");
  add(c.showGuidelines.has_value(), "showGuidelines");
  add(c.notificationsEnabled.has_value(), "notificationsEnabled");
  add(c.hapticsEnabled.has_value(), "hapticsEnabled");
  add(c.isLightTheme.has_value(), "isLightTheme");
  add(c.showFillAreaColor.has_value(), "showFillAreaColor");
  add(c.showMeasurementText.has_value(), "showMeasurementText");
  add(c.measurementSystem.has_value(), "measurementSystem");
  add(c.onboardingCompleted.has_value(), "onboardingCompleted");
  add(c.onboardingCurrentStep.has_value(), "onboardingCurrentStep");
  add(c.tutorialPromptSeen.has_value(), "tutorialPromptSeen");
  // The three consent fields share one key, so a change to one or all of them names "consent"
  // once.
  add(c.marketingConsent || c.marketingConsentUpdatedAt || c.marketingConsentSource, "consent");
  return keys;
}

} // namespace

PreferencesLocalNotifier::PreferencesLocalNotifier(AccountPreferencesRepository *repository,
                                                   std::optional<QString> uid,
                                                   PreferencesLoadedFlag &loaded,
                                                   ThemeModeNotifier *theme, Clock &clock,
                                                   QObject *parent)
    : QObject(parent), m_repository(repository), m_uid(std::move(uid)), m_loaded(loaded),
      m_theme(theme), m_clock(clock) {
  // The flag is shared and may still be true from an earlier notifier, so it is cleared before
  // load() starts.
  m_loaded.set(false);
  if (m_repository && m_uid)
    load();
}

PreferencesLocalNotifier::~PreferencesLocalNotifier() {
  // Comes before the signal, so that a setter the signal wakes is already cut off from this
  // object.
  m_tasks.end();
  // Setters waiting on a load see that the notifier is gone and stop.
  if (m_reloading)
    emit standInsReloaded();
}

void PreferencesLocalNotifier::setState(UserPreferences state) {
  m_state = std::move(state);
  emit stateChanged();
}

QCoro::Task<void> PreferencesLocalNotifier::load() {
  // reloadStandIns() swallows a failed read, so the flag turns true even then: it says the attempt
  // has ended, not that the values are known.
  try {
    co_await m_tasks.guard(reloadStandIns());
  } catch (const OwnerGone &) {
    co_return;
  }
  m_loaded.set(true);
}

void PreferencesLocalNotifier::adopt(const LoadedPreferences &loaded) {
  if (!loaded.known)
    return;
  UserPreferences value = loaded.value;
  // Replayed in the order made, so the later change to a field wins: crosshairIndex set to 3 and
  // then 5 over a stored 1 ends as 5.
  for (const auto &changes : m_standInChanges)
    value = value.copyWith(changes);
  m_standInChanges.clear();
  m_standInKeys.clear();
  m_known = true;
  // Published last, so a listener that answers with a setter finds m_known true and an empty list.
  setState(value);
}

QCoro::Task<void> PreferencesLocalNotifier::reloadStandIns() {
  // A second caller waits for the read under way and gets no result from it; change() looks at
  // m_known afterwards.
  if (m_reloading) {
    co_await qCoro(this, &PreferencesLocalNotifier::standInsReloaded);
    co_return;
  }
  m_reloading = true;
  // Starts as not known, so after a read that throws adopt() does nothing and the recorded changes
  // wait for the next attempt.
  LoadedPreferences loaded{UserPreferences{}, false};
  try {
    loaded = co_await m_tasks.guard(m_repository->loadPreferences(*m_uid));
  } catch (const OwnerGone &) {
    // Leaves at once, because the lines after the try touch members of a notifier that is gone.
    throw;
  } catch (const std::exception &error) {
    qCDebug(lcAccounts).noquote() << "[Prefs] load failed: " + QString::fromUtf8(error.what());
  }
  // This and adopt() come before the signal, since a setter it wakes reads m_known next.
  m_reloading = false;
  adopt(loaded);
  emit standInsReloaded();
}

QCoro::Task<void> PreferencesLocalNotifier::change(UserPreferences::Changes changes) {
  // Shown before the save and kept if the save throws; the exception reaches the caller through
  // the task.
  setState(m_state.copyWith(changes));
  if (!m_repository || !m_uid)
    co_return;
  if (!m_known) {
    // Recorded before the reload, because adopt() replaces m_state and carries over only what is
    // on this list.
    m_standInChanges.push_back(changes);
    for (const std::string &key : keysOf(changes))
      m_standInKeys.insert(key);
    try {
      co_await m_tasks.guard(reloadStandIns());
    } catch (const OwnerGone &) {
      co_return; // the save of a notifier gone is dropped, as its value is
    }
  }
  // Read again, as the reload may have turned it true. If not, m_state is partly defaults, and the
  // keys touched so far go along with it.
  if (m_known)
    co_await m_repository->savePreferences(*m_uid, m_state);
  else
    co_await m_repository->savePreferences(
        *m_uid, m_state, std::vector<std::string>(m_standInKeys.begin(), m_standInKeys.end()));
}

QCoro::Task<void> PreferencesLocalNotifier::setCrosshairIndex(int64_t index) {
  return change({.crosshairIndex = index});
}
QCoro::Task<void> PreferencesLocalNotifier::setCrosshairColorIndex(int64_t index) {
  return change({.crosshairColorIndex = index});
}
QCoro::Task<void> PreferencesLocalNotifier::setShowGuidelines(bool value) {
  return change({.showGuidelines = value});
}
QCoro::Task<void> PreferencesLocalNotifier::setHapticsEnabled(bool value) {
  return change({.hapticsEnabled = value});
}
QCoro::Task<void> PreferencesLocalNotifier::setShowFillAreaColor(bool value) {
  return change({.showFillAreaColor = value});
}
QCoro::Task<void> PreferencesLocalNotifier::setShowMeasurementText(bool value) {
  return change({.showMeasurementText = value});
}
QCoro::Task<void> PreferencesLocalNotifier::setMeasurementSystem(MeasurementSystem system) {
  return change({.measurementSystem = system});
}

QCoro::Task<void> PreferencesLocalNotifier::setMarketingConsent(bool value) {
  return change({.marketingConsent = value,
                 .marketingConsentUpdatedAt = m_clock.now(),
                 .marketingConsentSource = QStringLiteral("account_settings")});
}

QCoro::Task<void> PreferencesLocalNotifier::setTutorialPromptSeen() {
  // Checked here because change() would set the flag in the state even with nowhere to save it.
  if (!m_repository || !m_uid)
    return []() -> QCoro::Task<void> { co_return; }();
  return change({.tutorialPromptSeen = true});
}

void PreferencesLocalNotifier::setIsLightTheme(bool value) {
  if (m_theme) {
    if (value)
      m_theme->setLight();
    else
      m_theme->setDark();
  }
  // The values come in as parameters, which the coroutine keeps; captures would go with the
  // temporary lambda while the save still waits.
  [](PreferencesLocalNotifier *self, bool light) -> QCoro::Task<void> {
    try {
      co_await self->change({.isLightTheme = light});
    } catch (const std::exception &error) {
      qCDebug(lcAccounts).noquote()
          << "[Prefs] theme save failed: " + QString::fromUtf8(error.what());
    }
  }(this, value);
}

void PreferencesLocalNotifier::replaceOnboardingState(const QString &uid,
                                                      const UserPreferences &preferences) {
  // An m_uid without a value equals no string, so a notifier made for nobody ignores every call.
  if (m_uid != uid)
    return;
  setState(preferences);
}

} // namespace tavrin
