// The remote application configuration (the shared document appdata/public_config): desktop
// update, store upgrade, policy links and support settings; its fetch, a cached provider, and
// the version gate that compares the running version with the configured ones.
#pragma once

#include "support/clock.h"
#include "support/json_map.h"
#include "support/task_scope.h"

#include <QObject>
#include <QString>

#include "support/coro.h"
#include <QCoro/QCoroFwd>

#include <chrono>
#include <optional>
#include <vector>

namespace tavrin {

class CloudApp;

// A semantic version with its pre-release identifiers; the build part is not kept.
struct SemVer {
  int64_t major = 0;
  int64_t minor = 0;
  int64_t patch = 0;
  std::vector<QString> preRelease;

  // "1.2.3", "1.2.3-beta.1", "1.2.3+45"; none for anything else.
  static std::optional<SemVer> parse(const QString &text);
  QString toString() const;
  bool operator==(const SemVer &) const = default;
};

// Semantic-version precedence: a pre-release is below its release; identifiers compare
// numerically when both are numbers, numbers below text, text by code units, fewer below more.
std::strong_ordering operator<=>(const SemVer &a, const SemVer &b);

// The part before the first "+", trimmed, as a version; 0.0.0 when empty or unparsable.
SemVer safeVersionParse(const QString &text);

// A present value of another kind than a field's makes each fromMap raise TypeError.
struct DesktopUpdateConfig {
  bool enabled = false;
  bool isForceUpdate = false;
  QString windowsMinVersion = "0.0.0";
  QString windowsLatestVersion = "0.0.0";
  QString windowsAppInstallerUrl;
  QString macosMinVersion = "0.0.0";
  QString macosLatestVersion = "0.0.0";
  QString macosAppcastUrl;
  QString updateMessage = "A desktop update is available with critical fixes and improvements.";

  SemVer macosMinSemVer() const { return safeVersionParse(macosMinVersion); }
  SemVer macosLatestSemVer() const { return safeVersionParse(macosLatestVersion); }
  // This build's versions. The configuration has one appcast feed, which this build reads too,
  // so it follows the versions that go with that feed.
  SemVer platformMinSemVer() const { return macosMinSemVer(); }
  SemVer platformLatestSemVer() const { return macosLatestSemVer(); }
  static DesktopUpdateConfig fromMap(const Map &map);
  bool operator==(const DesktopUpdateConfig &) const = default;
};

// Phone store settings: carried, read by no desktop screen.
struct UpgradeConfig {
  bool isForceUpdate = false;
  QString androidMinVersion = "0.0.0";
  QString iosMinVersion = "0.0.0";
  QString updateMessage = "A new version is required to continue.";
  QString androidUpdateUrl = "https://play.google.com/store/apps/details?id=app.tavrin";
  QString iosUpdateUrl = "https://apps.apple.com/app/tavrin";

  static UpgradeConfig fromMap(const Map &map);
  bool operator==(const UpgradeConfig &) const = default;
};

struct PolicyConfig {
  QString privacyPolicyUrl; // normalised; empty when none
  QString termsServiceUrl;

  static PolicyConfig fromMap(const Map &map);
  bool operator==(const PolicyConfig &) const = default;
};

struct SupportConfig {
  QString helpCenterEmail = "support@tavrin.app";

  static SupportConfig fromMap(const Map &map);
  bool operator==(const SupportConfig &) const = default;
};

struct AppConfig {
  UpgradeConfig upgradeConfig;
  DesktopUpdateConfig desktopUpdateConfig;
  PolicyConfig policyConfig;
  SupportConfig supportConfig;

  // A part whose sub-map is absent or not a map takes its defaults.
  static AppConfig fromMap(const Map &map);
  bool operator==(const AppConfig &) const = default;
};

// The first value of `keys` that is text with something besides blanks, as stored; "" when none.
QString firstUsableText(const Map &map, const std::vector<const char *> &keys);
// Quotes and blanks dropped; an http(s) link as is, anything else tried with "https://" in
// front; "" when neither is an http(s) link.
QString normalizePolicyUrl(const QString &value);

enum class UpdateGateKind { none, desktopOptional, desktopForce };

struct VersionGateResult {
  UpdateGateKind kind = UpdateGateKind::none;
  QString url;
  QString message;
  bool operator==(const VersionGateResult &) const = default;
};

// An update is offered below the minimum, forced with `isForceUpdate` below the latest, and
// only with an appcast link.
VersionGateResult versionGate(const AppConfig &config, const QString &runningVersion);

class ConfigRepository {
public:
  static constexpr std::chrono::seconds kFetchTimeout{8};

  explicit ConfigRepository(CloudApp &cloud, TimerFactory &timers = TimerFactory::system());
  // Never fails: a time-out, a refusal, a missing document or malformed values give defaults.
  QCoro::Task<AppConfig> fetchAppConfig();

private:
  CloudApp &m_cloud;
  TimerFactory &m_timers;
};

// The configuration fetched on first use and kept until invalidated; readers arriving during a
// fetch share it.
class AppConfigProvider : public QObject {
  Q_OBJECT
public:
  explicit AppConfigProvider(ConfigRepository &repository, QObject *parent = nullptr);
  QCoro::Task<AppConfig> get();
  void invalidate();

signals:
  void fetched();
  void invalidated();

private:
  ConfigRepository &m_repository;
  std::optional<AppConfig> m_value;
  bool m_fetching = false;
  uint64_t m_generation = 0;
  TaskScope m_tasks; // last: what a fetch that ends after the provider went asks
};

// The gate of the configuration now held by `provider` for this build.
QCoro::Task<VersionGateResult> computeVersionGate(AppConfigProvider &provider,
                                                  QString runningVersion);

} // namespace tavrin
