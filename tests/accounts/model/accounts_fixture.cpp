/*
 * Wires up one device's account controllers and drives them on a virtual clock. Nothing timed
 * happens until the clock is moved, so settled() and sync() advance it themselves while they wait.
 */
#include "accounts_fixture.h"

#include <QDir>

namespace tavrin::test {
namespace {

// The sinks keep references to the events and the delay, so both must outlive them; a test can
// change the delay later.
std::vector<std::unique_ptr<AttributionSink>>
recordingSinks(std::vector<AttributionEvent> &events, TimerFactory &timers,
               const std::chrono::milliseconds &clearDelay) {
  // Filled by push_back because an initializer list would have to copy the unique_ptr.
  std::vector<std::unique_ptr<AttributionSink>> sinks;
  sinks.push_back(std::make_unique<RecordingSink>(events, timers, clearDelay));
  return sinks;
}

} // namespace

AccountsDevice::AccountsDevice(CloudClientTest &, std::unique_ptr<CloudApp> app_,
                               const QString &folder)
    : app(std::move(app_)),
      settings(QDir(dir.path()).filePath("settings.ini"), QSettings::IniFormat), database([folder] {
        QDir().mkpath(folder);
        return folder;
      }),
      attribution(recordingSinks(events, timers, userIdClearDelay)),
      devices(*app, settings, PackageInfo::current()), heartbeat(devices, settings, clock),
      repository(*app, timers), preferences(database, *app, clock), users(*app) {
  db = runTask(database.database());
  engine = std::make_unique<SyncEngine>(
      SyncEngineServices{*db, *app, connectivity, clock, timers, random});
  reset = std::make_unique<LocalStateReset>(*db, *app, *engine, settings,
                                            QDir(dir.path()).filePath("parked"), timers);
  auth = std::make_unique<AuthController>(
      AuthController::Services{repository, devices, heartbeat, attribution, database, appUser,
                               [this] { return reset.get(); }, timers, &preferences});
  appUserController = std::make_unique<AppUserController>(repository, users, appUser);
}

// The controller goes first, then the engine, while the services they refer to still exist.
AccountsDevice::~AccountsDevice() {
  auth.reset();
  engine.reset();
}

bool AccountsDevice::settled(AuthenticationState::Status status) {
  return waitUntil([&] {
    clock.advance(std::chrono::milliseconds(100));
    return auth->state().status == status && !auth->busy();
  });
}

void AccountsDevice::sync() {
  // Work may make another wake due, hence the repeated rounds; the limit of 20 ends a run that
  // never becomes idle.
  for (int round = 0; round < 20; ++round) {
    clock.advance(SyncEngine::kWakeDebounce);
    waitUntil([&] { return !engine->isWorking(); });
    if (!engine->wakeDue())
      break;
  }
}

} // namespace tavrin::test
