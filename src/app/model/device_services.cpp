/*
 * Keeps one document per installation and user up to date in the cloud: registration writes the
 * full set of fields, the heartbeat writes a subset, sign-out marks the document inactive. All
 * three are merging writes to the same path, built from the uid and the device id kept in the
 * settings. The heartbeat service decides when to send and leaves the writing to the registry.
 * Registration comes first, because it is the step that creates the device id; until then
 * heartbeats and release write nothing.
 */
#include "app/model/device_services.h"

#include "app/model/app_log.h"
#include "cloud/cloud_app.h"
#include "sync/firebase_paths.h"

#include <QDebug>
#include <QGuiApplication>
#include <QLocale>
#include <QPointer>
#include <QSettings>
#include <QTimeZone>
#include <QUuid>

namespace tavrin {
namespace {

QString localeTag() {
  const QString tag = QLocale::system().bcp47Name();
  // "und" is the BCP 47 tag for an undetermined language, so the field never goes out blank.
  return tag.isEmpty() ? "und" : tag;
}

} // namespace

DeviceRegistryService::DeviceRegistryService(CloudApp &cloud, QSettings &settings,
                                             PackageInfo package)
    : m_cloud(cloud), m_settings(settings), m_package(std::move(package)) {}

// The id names the device document, so losing the stored value makes the next registration start a
// new document.
QString DeviceRegistryService::getOrCreateDeviceId() {
  QString id = m_settings.value(kDeviceIdKey).toString();
  if (id.isEmpty()) {
    id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_settings.setValue(kDeviceIdKey, id);
  }
  return id;
}

Map DeviceRegistryService::heartbeatFields() const {
  // Both registration and heartbeat start from this map, so a field added here is rewritten on
  // each heartbeat. Fields meant to be set once, such as "firstSeenAt", belong in
  // registerUnreachableDevice.
  return Map{{"platform", kPlatform},
             {"pushCapable", false},
             {"permissionStatus", "unsupported"},
             {"permissionUpdatedAt", serverTimestampValue()},
             {"reachableByPush", false},
             {"lastSeenAt", serverTimestampValue()},
             {"appVersion", m_package.version.toStdString()},
             {"buildNumber", m_package.buildNumber.toStdString()},
             {"osVersion", kOsVersion},
             {"locale", localeTag().toStdString()},
             {"timeZone", QTimeZone::systemTimeZoneId().toStdString()},
             {"schemaVersion", 2}};
}

QCoro::Task<void> DeviceRegistryService::startDeviceTokenSync(QString uid) {
  // Stored before the first await, so a later sign-out can still find the owner when the
  // registration fails.
  m_settings.setValue(kLastUidKey, uid);
  co_await registerUnreachableDevice(uid, "unsupported", kPlatform);
}

QCoro::Task<void> DeviceRegistryService::registerUnreachableDevice(QString uid,
                                                                   QString permissionStatus,
                                                                   QString platform) {
  const QString deviceId = getOrCreateDeviceId();
  const QString path = FirebasePaths::deviceDoc(uid, deviceId);
  // Read before the write: once the merge has gone through, a new document could no longer be told
  // from an old one. A failure here reaches the caller, unlike in the heartbeat.
  const auto existing = co_await m_cloud.documents().get(path);
  Map fields = heartbeatFields();
  fields["installId"] = deviceId.toStdString();
  fields["uid"] = uid.toStdString();
  // Replaces the value from heartbeatFields with the caller's, as "permissionStatus" does below.
  fields["platform"] = platform.toStdString();
  fields["pushProvider"] = "none";
  fields["permissionStatus"] = permissionStatus.toStdString();
  fields["isActive"] = true;
  if (!existing.exists)
    fields["firstSeenAt"] = serverTimestampValue();
  co_await m_cloud.documents().set(path, fields, true);
}

QCoro::Task<void> DeviceRegistryService::sendHeartbeat(QString uid) {
  // Reads the key directly instead of calling getOrCreateDeviceId, so that a heartbeat never makes
  // an id for a device that was not registered.
  const QString deviceId = m_settings.value(kDeviceIdKey).toString();
  if (deviceId.isEmpty())
    co_return;
  try {
    co_await m_cloud.documents().set(FirebasePaths::deviceDoc(uid, deviceId), heartbeatFields(),
                                     true);
  } catch (const CloudException &error) {
    qCWarning(lcApp).noquote() << "Device registry: heartbeat failed: " + error.message;
  }
}

QCoro::Task<void> DeviceRegistryService::deactivateCurrentDevice(std::optional<QString> uid) {
  const QString deviceId = m_settings.value(kDeviceIdKey).toString();
  // Must be read before the loop below removes kLastUidKey. An empty uid passed in counts as given
  // and does not fall back to the stored one.
  const QString owner = uid.value_or(m_settings.value(kLastUidKey).toString());
  // The device id is not among these keys, so the next sign-in on this installation reuses it.
  for (const char *key : {kLastUidKey, kLastTokenKey, kLastSyncMsKey})
    m_settings.remove(key);
  if (deviceId.isEmpty() || owner.isEmpty())
    co_return;
  // Merged into the document, so fields not named here keep their last values; the token is
  // deleted rather than blanked.
  const Map release{{"token", deleteFieldValue()},
                    {"isActive", false},
                    {"reachableByPush", false},
                    {"lastSeenAt", serverTimestampValue()},
                    {"deactivatedAt", serverTimestampValue()},
                    {"deactivationReason", "signout"}};
  // Worth waiting for only while the cloud answers: a sign-out offline does not wait on it.
  try {
    co_await m_cloud.documents().set(FirebasePaths::deviceDoc(owner, deviceId), release, true, {},
                                     true);
  } catch (const CloudException &error) {
    qCWarning(lcApp).noquote() << "Failed to release device document: " + error.message;
  }
}

DeviceHeartbeatService::DeviceHeartbeatService(DeviceRegistryService &registry,
                                               QSettings &settings, Clock &clock, QObject *parent)
    : QObject(parent), m_registry(registry), m_settings(settings), m_clock(clock) {}

QCoro::Task<void> DeviceHeartbeatService::start(QString uid) {
  // Set even when already started, so a second start switches the user without connecting the
  // signal twice.
  m_uid = uid;
  if (!m_started) {
    m_started = true;
    if (qGuiApp) {
      m_resumed = connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                          [this](Qt::ApplicationState state) {
                            if (state == Qt::ApplicationActive)
                              sendIfDue();
                          });
    }
  }
  co_await sendIfDue();
}

void DeviceHeartbeatService::stop() {
  if (!m_started)
    return;
  // Needed so that a later start does not leave two connections, each sending on activation.
  disconnect(m_resumed);
  m_started = false;
}

QCoro::Task<void> DeviceHeartbeatService::sendIfDue() {
  if (m_uid.isEmpty())
    co_return;
  // With nothing stored this is 0, which makes the first heartbeat due at once.
  const int64_t last = m_settings.value(kLastHeartbeatKey, 0).toLongLong();
  const int64_t now = m_clock.now().microsecondsSinceEpoch / 1000;
  // Both sides are in milliseconds: 6 hours are 21,600,000, and a difference of exactly that much
  // already sends.
  if (now - last < std::chrono::milliseconds(kInterval).count())
    co_return;
  try {
    // When the service is destroyed during the send, the guard throws OwnerGone and the lines
    // below, which use members, are not reached.
    co_await m_tasks.guard(m_registry.sendHeartbeat(m_uid));
    // The clock is read again, so the interval runs from the end of the send, not from its start.
    m_settings.setValue(kLastHeartbeatKey,
                        static_cast<qlonglong>(m_clock.now().microsecondsSinceEpoch / 1000));
  } catch (const OwnerGone &) {
  } catch (const std::exception &error) {
    qCWarning(lcApp).noquote() << "Device heartbeat failed: " + QString::fromUtf8(error.what());
  }
}

} // namespace tavrin
