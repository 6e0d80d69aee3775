/*
 * Supplies the environment and package details from compile-time macros, and keeps the theme mode
 * in QSettings. The notifier loads the saved mode when constructed; both setters then go through
 * one function that stores the mode and announces it.
 */
#include "app/model/app_environment.h"

#include "app/model/app_log.h"

#include <QDebug>
#include <QSettings>

#ifndef TAVRIN_ENVIRONMENT
#define TAVRIN_ENVIRONMENT "prod"
#endif
#ifndef TAVRIN_VERSION
#define TAVRIN_VERSION "0.0.0"
#endif

namespace tavrin {

AppEnvironment AppEnvironmentConfig::parse(const QString &name) {
  const QString lower = name.toLower();
  return lower == "dev" || lower == "development" ? AppEnvironment::dev : AppEnvironment::prod;
}

AppEnvironment AppEnvironmentConfig::current() { return parse(TAVRIN_ENVIRONMENT); }

bool AppEnvironmentConfig::isDev() { return current() == AppEnvironment::dev; }

PackageInfo PackageInfo::current() {
  const QString version = TAVRIN_VERSION;
  // Sections count from zero, so "0.1.7" gives build number "7".
  return {"Tavrin", version, version.section('.', 2, 2)};
}

ThemeModeNotifier::ThemeModeNotifier(QSettings &settings, QObject *parent)
    : QObject(parent), m_settings(settings) {
  const QString saved = m_settings.value(kKey, "light").toString();
  qCDebug(lcApp).noquote() << "_loadFromPrefs:saved: " + saved;
  m_state = saved == "dark" ? ThemeMode::dark : ThemeMode::light;
  qCDebug(lcApp).noquote() << "_loadFromPrefs: state: " +
                                  QString(m_state == ThemeMode::dark ? "dark" : "light");
}

void ThemeModeNotifier::setLight() { set(ThemeMode::light); }

void ThemeModeNotifier::setDark() { set(ThemeMode::dark); }

void ThemeModeNotifier::set(ThemeMode mode) {
  const bool changed = mode != m_state;
  // Updated before the signal, so a listener that calls state() sees the new mode.
  m_state = mode;
  // Written even when the mode is unchanged, which replaces an unrecognised stored value; only the
  // signal depends on a change.
  m_settings.setValue(kKey, mode == ThemeMode::dark ? "dark" : "light");
  if (changed)
    emit stateChanged(mode);
}

} // namespace tavrin
