/*
 * Runs device registration and heartbeats against the test cloud and checks both sides of each
 * step: the device document on the server and the keys in the local settings. The settings file is
 * shared state: registration stores the device id there, and the tests derive the document path
 * from it. The heartbeat test uses a virtual clock, so hours pass without waiting.
 */
#include "app/model/device_services.h"
#include "cloud_fixture.h"
#include "support/virtual_time.h"
#include "sync/firebase_paths.h"

#include <QSettings>

namespace tavrin {
namespace {

using std::chrono::hours;
using test::runTask;

class DeviceServicesTest : public test::CloudClientTest {
protected:
  // Members are initialised in the order they are declared: signing in needs the app, and the
  // registry needs both app and settings. Reordering the fields would break this.
  DeviceServicesTest()
      : app(device("laptop")), uid(signIn(*app)),
        settings(QDir(folderOf("laptop")).filePath("settings.ini"), QSettings::IniFormat),
        registry(*app, settings, PackageInfo{"Tavrin", "1.2.3", "3"}) {}

  // Reads the id at each call, so it names the right document only after a registration has stored
  // one.
  QString devicePath() {
    return FirebasePaths::deviceDoc(uid, settings.value("device_id").toString());
  }

  std::unique_ptr<CloudApp> app;
  QString uid;
  QSettings settings;
  DeviceRegistryService registry;
};

TEST_F(DeviceServicesTest, RegistrationKeepsTheFirstSeenTime) {
  runTask(registry.startDeviceTokenSync(uid));
  const QString deviceId = settings.value("device_id").toString();
  EXPECT_EQ(deviceId.size(), 36);
  EXPECT_EQ(settings.value("device_last_uid").toString(), uid);
  const Map first = serverDocument(devicePath());
  ASSERT_TRUE(first.contains("firstSeenAt"));
  EXPECT_EQ(first["installId"], deviceId.toStdString());
  EXPECT_EQ(first["platform"], "linux");
  EXPECT_EQ(first["osVersion"], "Linux");
  EXPECT_EQ(first["pushProvider"], "none");
  EXPECT_EQ(first["pushCapable"], false);
  EXPECT_EQ(first["isActive"], true);
  EXPECT_EQ(first["appVersion"], "1.2.3");
  EXPECT_EQ(first["schemaVersion"], 2);

  // Moves server time on so that a rewritten time would differ. The second registration must renew
  // lastSeenAt but keep firstSeenAt.
  advanceServerClock(std::chrono::seconds(60));
  runTask(registry.startDeviceTokenSync(uid));
  const Map second = serverDocument(devicePath());
  EXPECT_EQ(second["firstSeenAt"], first["firstSeenAt"]);
  EXPECT_NE(second["lastSeenAt"], first["lastSeenAt"]);
  EXPECT_EQ(registry.getOrCreateDeviceId(), deviceId);
}

TEST_F(DeviceServicesTest, HeartbeatAtMostEverySixHours) {
  VirtualClock clock;
  DeviceHeartbeatService heartbeat(registry, settings, clock);
  runTask(registry.startDeviceTokenSync(uid));
  runTask(heartbeat.start(uid));
  const qlonglong firstBeat = settings.value("device_heartbeat_ms").toLongLong();
  // The clock counts microseconds and the setting holds milliseconds.
  EXPECT_EQ(firstBeat, clock.now().microsecondsSinceEpoch / 1000);

  // With the document deleted, any write becomes visible: a beat skipped after five hours leaves
  // it missing and the stored time unchanged.
  runTask(app->documents().remove(devicePath()));
  clock.advance(hours(5));
  runTask(heartbeat.sendIfDue());
  EXPECT_TRUE(serverDocument(devicePath()).is_null() || serverDocument(devicePath()).empty());
  EXPECT_EQ(settings.value("device_heartbeat_ms").toLongLong(), firstBeat);

  // 5 + 1 hours is exactly six, which already counts as due.
  clock.advance(hours(1));
  runTask(heartbeat.sendIfDue());
  EXPECT_TRUE(serverDocument(devicePath()).contains("lastSeenAt"));
  EXPECT_EQ(settings.value("device_heartbeat_ms").toLongLong(),
            clock.now().microsecondsSinceEpoch / 1000);
  heartbeat.stop();
  EXPECT_FALSE(heartbeat.isStarted());
}

TEST_F(DeviceServicesTest, ReleaseWithoutAKnownUidForgetsTheKeysAndWritesNothing) {
  runTask(registry.registerUnreachableDevice(uid, "unsupported", "linux"));
  // Set by hand so that the release has a token and a sync time to remove.
  settings.setValue("device_last_token", "t");
  settings.setValue("device_last_sync_ms", 5);
  runTask(registry.deactivateCurrentDevice());
  for (const char *key : {"device_last_uid", "device_last_token", "device_last_sync_ms"})
    EXPECT_FALSE(settings.contains(key)) << key;
  EXPECT_EQ(serverDocument(devicePath())["isActive"], true);
}

TEST_F(DeviceServicesTest, ReleaseMarksTheDocumentInactive) {
  runTask(registry.startDeviceTokenSync(uid));
  runTask(registry.deactivateCurrentDevice());
  // The document is still found under the stored device id, so a release keeps that id while it
  // forgets the uid.
  const Map released = serverDocument(devicePath());
  EXPECT_EQ(released["isActive"], false);
  EXPECT_EQ(released["deactivationReason"], "signout");
  EXPECT_TRUE(released.contains("deactivatedAt"));
  EXPECT_FALSE(released.contains("token"));
  EXPECT_FALSE(settings.contains("device_last_uid"));
}

} // namespace
} // namespace tavrin
