// This installation's device document under the signed-in user (users/{uid}/devices/{id}):
// registered on sign-in, refreshed by a heartbeat at most every 6 hours, released on sign-out.
// This build receives no push messages, so the document says the device is unreachable.
#pragma once

#include "app/model/app_environment.h"
#include "support/clock.h"
#include "support/json_map.h"
#include "support/task_scope.h"

#include <QObject>
#include <QString>

#include "support/coro.h"
#include <QCoro/QCoroFwd>

#include <chrono>
#include <optional>

class QSettings;

namespace tavrin {

class CloudApp;

class DeviceRegistryService {
public:
  static constexpr const char *kDeviceIdKey = "device_id";
  static constexpr const char *kLastUidKey = "device_last_uid";
  static constexpr const char *kLastTokenKey = "device_last_token";
  static constexpr const char *kLastSyncMsKey = "device_last_sync_ms";
  static constexpr const char *kPlatform = "linux";
  static constexpr const char *kOsVersion = "Linux";

  DeviceRegistryService(CloudApp &cloud, QSettings &settings, PackageInfo package);

  // This installation's id, a random UUID made and kept on first use.
  QString getOrCreateDeviceId();
  // Remembers the uid and registers this device for it.
  QCoro::Task<void> startDeviceTokenSync(QString uid);
  // Writes the registration fields with merge; "firstSeenAt" only for a new document.
  QCoro::Task<void> registerUnreachableDevice(QString uid, QString permissionStatus,
                                              QString platform);
  // Refreshes the heartbeat fields; nothing without a device id. Cloud failures are logged.
  QCoro::Task<void> sendHeartbeat(QString uid);
  // Marks the document inactive for `uid` (by default the last registered one) and forgets the
  // registration keys. Without a device id or uid nothing is written; cloud failures are logged.
  // Ends at once when the write cannot go now (the cloud unreachable), left queued.
  QCoro::Task<void> deactivateCurrentDevice(std::optional<QString> uid = {});

private:
  Map heartbeatFields() const;

  CloudApp &m_cloud;
  QSettings &m_settings;
  PackageInfo m_package;
};

// Sends the heartbeat on start and whenever the application becomes active again, at most once
// per 6 hours by the time kept under "device_heartbeat_ms".
class DeviceHeartbeatService : public QObject {
  Q_OBJECT
public:
  static constexpr const char *kLastHeartbeatKey = "device_heartbeat_ms";
  static constexpr std::chrono::hours kInterval{6};

  DeviceHeartbeatService(DeviceRegistryService &registry, QSettings &settings,
                         Clock &clock = Clock::system(), QObject *parent = nullptr);

  QCoro::Task<void> start(QString uid);
  void stop();
  bool isStarted() const { return m_started; }
  // A send attempt: nothing without a uid or within the interval of the last success.
  QCoro::Task<void> sendIfDue();

private:
  DeviceRegistryService &m_registry;
  QSettings &m_settings;
  Clock &m_clock;
  QString m_uid;
  bool m_started = false;
  QMetaObject::Connection m_resumed;
  TaskScope m_tasks; // last: a send that ends after the service went touches nothing of it
};

} // namespace tavrin
