/*
 * Turns the remote configuration document into typed records and decides from them whether the
 * running version should be offered an update. AppConfigProvider::get hands out the cached
 * configuration or has ConfigRepository fetch it; the repository reads the document under a time
 * limit and passes its map to AppConfig::fromMap, which fills each section. A failed fetch yields
 * default records, and since desktop updates are disabled by default, versionGate then reports
 * nothing. computeVersionGate joins the two halves: it waits for the provider, then compares
 * versions.
 */
#include "app/model/app_config.h"

#include "app/model/app_log.h"
#include "app/model/timed_wait.h"
#include "cloud/cloud_app.h"
#include "support/map_read.h"
#include "sync/firebase_paths.h"

#include <QDebug>
#include <QPointer>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroSignal>

#include <memory>

namespace tavrin {
namespace {

bool isNumeric(const QString &identifier) {
  static const QRegularExpression digits("^[0-9]+$");
  return digits.match(identifier).hasMatch();
}

// Gives none for a leading zero or a number too large for 64 bits: "0" is 0, while "01" and a
// string of twenty nines are refused.
std::optional<int64_t> parseNumber(const QString &part) {
  if (!isNumeric(part) || (part.size() > 1 && part.startsWith('0')))
    return std::nullopt;
  bool ok = false;
  const qlonglong value = part.toLongLong(&ok);
  return ok ? std::optional<int64_t>(value) : std::nullopt;
}

// The sub-map of `key`, empty when absent or not a map.
Map part(const Map &map, const char *key) { return coerceMap(valueAt(map, key)); }

// For the log: lists key names without their values, and "[]" for a map that is not an object.
QString keysOf(const Map &map) {
  QStringList keys;
  if (map.is_object())
    for (const auto &[key, value] : map.items())
      keys << QString::fromStdString(key);
  return "[" + keys.join(", ") + "]";
}

// Strict mode refuses malformed text instead of repairing it. "example.com" has no scheme and so
// fails here, which is what makes normalizePolicyUrl try it with a prefix.
bool isWebLink(const QString &text) {
  const QUrl url(text, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == "http" || scheme == "https");
}

} // namespace

// ---- versions

std::optional<SemVer> SemVer::parse(const QString &text) {
  // Group 4 holds the pre-release part without its hyphen. The build part is matched but not
  // captured, so "1.2.3-beta.1+45" yields 1, 2, 3 and "beta.1".
  static const QRegularExpression form(
      "^([0-9]+)\\.([0-9]+)\\.([0-9]+)(?:-([0-9A-Za-z-]+(?:\\.[0-9A-Za-z-]+)*))?"
      "(?:\\+[0-9A-Za-z-]+(?:\\.[0-9A-Za-z-]+)*)?$");
  const auto match = form.match(text);
  if (!match.hasMatch())
    return std::nullopt;
  SemVer version;
  const auto major = parseNumber(match.captured(1));
  const auto minor = parseNumber(match.captured(2));
  const auto patch = parseNumber(match.captured(3));
  if (!major || !minor || !patch)
    return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  if (match.hasCaptured(4))
    for (const QString &identifier : match.captured(4).split('.')) {
      // Text that merely starts with a zero, such as "0a", is not numeric and stays allowed.
      // Numbers over 64 bits are refused here too, which the ordering below relies on.
      if (isNumeric(identifier) && !parseNumber(identifier))
        return std::nullopt; // a number with a leading zero
      version.preRelease.push_back(identifier);
    }
  return version;
}

QString SemVer::toString() const {
  QString text = QString("%1.%2.%3").arg(major).arg(minor).arg(patch);
  if (!preRelease.empty())
    text += "-" + QStringList(preRelease.begin(), preRelease.end()).join('.');
  return text;
}

// For example 1.0.0-beta.2 < 1.0.0-beta.10 < 1.0.0-rc < 1.0.0: 2 and 10 compare as numbers, "beta"
// and "rc" as text, and the release comes last.
std::strong_ordering operator<=>(const SemVer &a, const SemVer &b) {
  if (const auto c = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch);
      c != 0)
    return c;
  if (a.preRelease.empty() != b.preRelease.empty())
    return a.preRelease.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  for (size_t i = 0; i < std::min(a.preRelease.size(), b.preRelease.size()); ++i) {
    const QString &x = a.preRelease[i];
    const QString &y = b.preRelease[i];
    const bool xn = isNumeric(x), yn = isNumeric(y);
    if (xn && yn) {
      // The conversions are unchecked because parse has already refused numeric identifiers that
      // do not fit.
      if (const auto c = x.toLongLong() <=> y.toLongLong(); c != 0)
        return c;
    } else if (xn != yn) {
      return xn ? std::strong_ordering::less : std::strong_ordering::greater;
    } else if (const int c = QString::compare(x, y); c != 0) {
      return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
    }
  }
  // All shared identifiers are equal here, so the longer list wins: 1.0.0-beta is below
  // 1.0.0-beta.1. Two releases both have empty lists and come out equal.
  return a.preRelease.size() <=> b.preRelease.size();
}

// The 0.0.0 fallback matters to versionGate: an unreadable running version lies below any minimum
// above 0.0.0, while an unreadable minimum holds back no running release.
SemVer safeVersionParse(const QString &text) {
  const QString core = text.trimmed().section('+', 0, 0);
  if (core.isEmpty())
    return {};
  return SemVer::parse(core).value_or(SemVer{});
}

// ---- configuration records

DesktopUpdateConfig DesktopUpdateConfig::fromMap(const Map &map) {
  // A default-built record supplies the fallbacks, so the default values are written once, in the
  // field initialisers.
  const DesktopUpdateConfig d;
  DesktopUpdateConfig c;
  c.enabled = readBool(map, "enabled", d.enabled);
  c.isForceUpdate = readBool(map, "isForceUpdate", d.isForceUpdate);
  c.windowsMinVersion = readText(map, "windowsMinVersion", d.windowsMinVersion);
  c.windowsLatestVersion = readText(map, "windowsLatestVersion", d.windowsLatestVersion);
  c.windowsAppInstallerUrl = readText(map, "windowsAppInstallerUrl", d.windowsAppInstallerUrl);
  c.macosMinVersion = readText(map, "macosMinVersion", d.macosMinVersion);
  c.macosLatestVersion = readText(map, "macosLatestVersion", d.macosLatestVersion);
  c.macosAppcastUrl = readText(map, "macosAppcastUrl", d.macosAppcastUrl);
  c.updateMessage = readText(map, "updateMessage", d.updateMessage);
  return c;
}

UpgradeConfig UpgradeConfig::fromMap(const Map &map) {
  const UpgradeConfig d;
  UpgradeConfig c;
  c.isForceUpdate = readBool(map, "isForceUpdate", d.isForceUpdate);
  c.androidMinVersion = readText(map, "androidMinVersion", d.androidMinVersion);
  c.iosMinVersion = readText(map, "iosMinVersion", d.iosMinVersion);
  c.updateMessage = readText(map, "updateMessage", d.updateMessage);
  c.androidUpdateUrl = readText(map, "androidUpdateUrl", d.androidUpdateUrl);
  c.iosUpdateUrl = readText(map, "iosUpdateUrl", d.iosUpdateUrl);
  return c;
}

// The order of the keys is their precedence. A value that is not text is skipped here, where
// readText would raise.
QString firstUsableText(const Map &map, const std::vector<const char *> &keys) {
  for (const char *key : keys) {
    const Map *value = valueAt(map, key);
    if (value && value->is_string()) {
      const QString text = QString::fromStdString(value->get<std::string>());
      if (!text.trimmed().isEmpty())
        return text;
    }
  }
  return {};
}

QString normalizePolicyUrl(const QString &value) {
  static const QString quotes = "\"'`";
  QString text = value.trimmed();
  // Peels one character at a time and trims again, so nested quotes with blanks between them go as
  // well.
  while (!text.isEmpty() && quotes.contains(text.front()))
    text = text.mid(1).trimmed();
  while (!text.isEmpty() && quotes.contains(text.back()))
    text = text.chopped(1).trimmed();
  static const QRegularExpression blanks("\\s+");
  text.remove(blanks);
  if (text.isEmpty())
    return {};
  if (isWebLink(text))
    return text;
  const QString prefixed = "https://" + text;
  return isWebLink(prefixed) ? prefixed : QString();
}

PolicyConfig PolicyConfig::fromMap(const Map &map) {
  PolicyConfig c;
  // The key is chosen before its text is normalised, so later spellings are consulted only when
  // the earlier ones hold no usable text.
  c.privacyPolicyUrl = normalizePolicyUrl(
      firstUsableText(map, {"privacyPolicyUrl", "privacyUrl", "privacyPolicy", "privacyPolicyURL",
                            "privacy_policy_url", "privacy"}));
  c.termsServiceUrl = normalizePolicyUrl(firstUsableText(
      map, {"termsServiceUrl", "termsUrl", "termsAndServicesUrl", "termsAndServiceUrl",
            "termsAndConditionsUrl", "termsAndConditionUrl", "termsOfServiceUrl", "termsServiceURL",
            "terms_service_url", "terms"}));
  return c;
}

SupportConfig SupportConfig::fromMap(const Map &map) {
  SupportConfig c;
  c.helpCenterEmail = readText(map, "helpCenterEmail", c.helpCenterEmail);
  return c;
}

AppConfig AppConfig::fromMap(const Map &map) {
  return {UpgradeConfig::fromMap(part(map, "upgradeConfig")),
          DesktopUpdateConfig::fromMap(part(map, "desktopUpdateConfig")),
          PolicyConfig::fromMap(part(map, "policyConfig")),
          SupportConfig::fromMap(part(map, "supportConfig"))};
}

// ---- version gate

VersionGateResult versionGate(const AppConfig &config, const QString &runningVersion) {
  const DesktopUpdateConfig &desktop = config.desktopUpdateConfig;
  if (!desktop.enabled)
    return {};
  const SemVer running = safeVersionParse(runningVersion);
  // With minimum 1.2.0 and latest 1.4.0, version 1.1.0 gets the optional offer and 1.3.0 none.
  // With isForceUpdate set, both are below the latest and get the forced one.
  const bool belowMinimum = running < desktop.platformMinSemVer();
  const bool forced = desktop.isForceUpdate && running < desktop.platformLatestSemVer();
  if (!(belowMinimum || forced) || desktop.macosAppcastUrl.trimmed().isEmpty())
    return {};
  return {forced ? UpdateGateKind::desktopForce : UpdateGateKind::desktopOptional,
          desktop.macosAppcastUrl, desktop.updateMessage};
}

// ---- fetch

ConfigRepository::ConfigRepository(CloudApp &cloud, TimerFactory &timers)
    : m_cloud(cloud), m_timers(timers) {}

namespace {

// The snapshot is shared with the caller so that a read outlasting the wait still has somewhere to
// write.
QCoro::Task<void> readInto(CloudDocumentStore &store, std::shared_ptr<CloudDocumentSnapshot> out) {
  *out = co_await store.get(FirebasePaths::publicAppConfig());
}

} // namespace

QCoro::Task<AppConfig> ConfigRepository::fetchAppConfig() {
  try {
    auto snapshot = std::make_shared<CloudDocumentSnapshot>();
    if (!co_await completesWithin(m_timers, readInto(m_cloud.documents(), snapshot),
                                  kFetchTimeout)) {
      // The seconds in this text are written by hand; change them together with kFetchTimeout.
      qCDebug(lcApp).noquote() << "[AppConfig] fetch timeout: no answer within 8 s";
      co_return AppConfig{};
    }
    const Map data = snapshot->exists ? snapshot->data : Map::object();
    qCDebug(lcApp).noquote() << QString("[AppConfig] path=") +
                                         FirebasePaths::publicAppConfig() +
                                         " exists=" + (snapshot->exists ? "true" : "false") +
                                         " keys=" + keysOf(data) +
                                         " policyKeys=" + keysOf(part(data, "policyConfig"));
    // One value of the wrong kind makes fromMap raise, and then the whole configuration falls back
    // to defaults, not just that field.
    co_return AppConfig::fromMap(data);
  } catch (const CloudException &error) {
    if (error.code == "permission-denied")
      qCDebug(lcApp).noquote()
          << "[AppConfig] PERMISSION_DENIED reading appdata/public_config — check firestore.rules "
             "and that the document has been seeded.";
    else
      qCDebug(lcApp).noquote() << QString("[AppConfig] fetch failed: ") + error.what();
  } catch (const std::exception &error) {
    qCDebug(lcApp).noquote() << QString("[AppConfig] fetch failed: ") + error.what();
  }
  co_return AppConfig{};
}

AppConfigProvider::AppConfigProvider(ConfigRepository &repository, QObject *parent)
    : QObject(parent), m_repository(repository) {}

QCoro::Task<AppConfig> AppConfigProvider::get() {
  // Loops because a reader woken by fetched may still find no value, when invalidate was called
  // during the fetch.
  while (!m_value) {
    if (m_fetching) {
      co_await qCoro(this, &AppConfigProvider::fetched);
      continue;
    }
    m_fetching = true;
    // Remembers which generation this fetch belongs to. If invalidate raises it from 0 to 1
    // meanwhile, the result is dropped below and the loop fetches again.
    const uint64_t generation = m_generation;
    // A fetch may end after the provider is gone (the time-out fires after shut-down): its
    // caller still gets the answer.
    const TaskScope::Lifetime provider = m_tasks.lifetime();
    // Relies on fetchAppConfig turning failures into defaults: an exception escaping here would
    // leave m_fetching set and later readers waiting.
    const AppConfig config = co_await m_repository.fetchAppConfig();
    // Once the provider has ended, no member may be touched, so this check must come before the
    // lines below.
    if (provider.ended())
      co_return config;
    // Cleared before the signal, so that a woken reader who finds no value can start the next
    // fetch itself.
    m_fetching = false;
    if (generation == m_generation)
      m_value = config;
    // Sent even when the result was dropped, since waiting readers have no other wake-up.
    emit fetched();
  }
  AppConfig value = *m_value;
  co_return value;
}

// Starts no fetch itself; the next get does, and the raised generation keeps a running fetch from
// storing its result.
void AppConfigProvider::invalidate() {
  m_value.reset();
  ++m_generation;
  emit invalidated();
}

// The version is taken by value because the coroutine may suspend before using it; the provider is
// a reference and must outlive the wait.
QCoro::Task<VersionGateResult> computeVersionGate(AppConfigProvider &provider,
                                                  QString runningVersion) {
  const AppConfig config = co_await provider.get();
  co_return versionGate(config, runningVersion);
}

} // namespace tavrin
