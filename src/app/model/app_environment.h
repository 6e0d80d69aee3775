// The build's environment (CMake TAVRIN_ENVIRONMENT, default "prod"), the package information,
// and the persisted light or dark theme mode.
#pragma once

#include <QObject>
#include <QString>

class QSettings;

namespace tavrin {

enum class AppEnvironment { dev, prod };

namespace AppEnvironmentConfig {
// "dev" or "development" in any letter case is dev; anything else prod.
AppEnvironment parse(const QString &name);
// The environment this build was configured with.
AppEnvironment current();
bool isDev();
} // namespace AppEnvironmentConfig

struct PackageInfo {
  QString appName;
  QString version;     // "0.1.0", the CMake project version
  QString buildNumber; // its patch number
  static PackageInfo current();
};

enum class ThemeMode { light, dark };

// Light or dark (never the system's), kept under "theme_mode" as "light" or "dark"; anything
// else stored reads as light.
class ThemeModeNotifier : public QObject {
  Q_OBJECT
public:
  static constexpr const char *kKey = "theme_mode";

  // Reads the saved mode at once.
  explicit ThemeModeNotifier(QSettings &settings, QObject *parent = nullptr);

  ThemeMode state() const { return m_state; }
  void setLight();
  void setDark();

signals:
  void stateChanged(tavrin::ThemeMode mode);

private:
  void set(ThemeMode mode);

  QSettings &m_settings;
  ThemeMode m_state = ThemeMode::light;
};

} // namespace tavrin
