// The accounts controllers of one device against the in-process server: a local database, the
// sync engine and local reset on a virtual clock, the device services and a recorded
// attribution sink.
#pragma once

#include "cloud_fixture.h"
#include "fake_connectivity.h"
#include "log_capture.h"

#include "accounts/model/account_preferences_repository.h"
#include "accounts/model/app_user_controller.h"
#include "accounts/model/auth_controller.h"
#include "accounts/model/auth_repository.h"
#include "app/model/attribution_service.h"
#include "app/model/device_services.h"
#include "app/model/timed_wait.h"
#include "storage/local_database_provider.h"
#include "support/virtual_time.h"
#include "sync/connectivity_check.h"
#include "sync/local_state_reset.h"
#include "sync/sync_engine.h"

#include <QSettings>
#include <QTemporaryDir>

namespace tavrin::test {

// Keeps the events it is given. Clearing the user id takes `clearDelay` of the virtual clock:
// long enough, it holds a sign-out near its end until the test moves the clock.
class RecordingSink : public AttributionSink {
public:
  RecordingSink(std::vector<AttributionEvent> &events, TimerFactory &timers,
                const std::chrono::milliseconds &clearDelay)
      : m_events(events), m_timers(timers), m_clearDelay(clearDelay) {}
  QString name() const override { return "RecordingSink"; }
  QCoro::Task<void> send(AttributionEvent event) override {
    m_events.push_back(event);
    co_return;
  }
  QCoro::Task<void> setUserId(std::optional<QString> id) override {
    if (!id && m_clearDelay.count() > 0)
      co_await delayFor(m_timers, m_clearDelay);
  }

private:
  std::vector<AttributionEvent> &m_events;
  TimerFactory &m_timers;
  const std::chrono::milliseconds &m_clearDelay;
};

// One device with its controllers.
struct AccountsDevice {
  AccountsDevice(CloudClientTest &test, std::unique_ptr<CloudApp> app, const QString &folder);
  ~AccountsDevice();

  // Runs the event loop until the controller has handled every change of user and is in `status`.
  bool settled(AuthenticationState::Status status);
  // Lets the sync engine run until idle.
  void sync();

  QTemporaryDir dir;
  std::unique_ptr<CloudApp> app;
  QSettings settings;
  VirtualClock clock;
  VirtualTimerFactory timers{clock};
  SeededRandomSource random{3};
  FakeConnectivity connectivity;
  LocalDatabaseProvider database;
  LocalDatabase *db = nullptr;
  std::unique_ptr<SyncEngine> engine;
  std::unique_ptr<LocalStateReset> reset;
  std::vector<AttributionEvent> events;
  std::chrono::milliseconds userIdClearDelay{0};
  AttributionService attribution;
  DeviceRegistryService devices;
  DeviceHeartbeatService heartbeat;
  AppUserNotifier appUser;
  AuthRepository repository;
  AccountPreferencesRepository preferences;
  UserRepository users;
  std::unique_ptr<AuthController> auth;
  std::unique_ptr<AppUserController> appUserController;
};

class AccountsTest : public CloudClientTest {
protected:
  std::unique_ptr<AccountsDevice> makeDevice(const QString &name) {
    return std::make_unique<AccountsDevice>(*this, device(name), folderOf(name + "-local"));
  }
};

} // namespace tavrin::test
