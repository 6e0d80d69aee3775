// Sync start-up, and keeping one user's local data apart from another's on the same device:
// the active user's uid is kept in the settings ("active_uid"); a change of user purges the
// local state. Unsent work is never lost to a purge: when open or failed tasks exist, the local
// state is first parked in a file of that user (readable only by the owner) and brought back
// at that user's next sign-in.
#pragma once

#include "support/clock.h"
#include "sync/measurement_write_serial_queue.h"

#include <QSettings>
#include <QString>

#include "support/coro.h"

#include <chrono>
#include <optional>

namespace tavrin {

class CloudApp;
class LocalDatabase;
class SyncEngine;

// Starts the engine once the database is open, then configures the background fetch.
QCoro::Task<void> startAppSync(SyncEngine &engine);
// False: the desktop build has no background-fetch service.
bool backgroundFetchSupported();
// Prints why it does nothing on the desktop.
void configureBackgroundFetch();

class LocalStateReset {
public:
  static constexpr std::chrono::seconds kPendingWritesWait{5};
  static constexpr const char *kActiveUidKey = "active_uid";

  // Parked states live in `parkingDirectory`, one file per user named by a hash of the uid.
  // The engine works only for the user the key names, for as long as `settings` lives.
  LocalStateReset(LocalDatabase &db, CloudApp &app, SyncEngine &engine, QSettings &settings,
                  QString parkingDirectory, TimerFactory &timers = TimerFactory::system());

  // On every sign-in (uid) and sign-out (none). The key keeps naming the owner of the local
  // state until a purge has cleared it, so unsent work found with nobody signed in is parked
  // for that owner. A parked state that cannot be restored stays for the next sign-in. Once the
  // key names the new user, the engine runs for that user. Throws, the key unchanged, when
  // the purge does.
  QCoro::Task<void> ensureActiveUid(std::optional<QString> uid);
  // Clears the local state of the active user, parking it first when it holds unsent work, and
  // the document store's cache, and forgets the owner. With `waitForPendingWrites`, or when
  // parking, the store's queued writes get up to 5 s to reach the server first, none once they
  // cannot go now (offline, or their user's session has ended). True when unsent work was parked.
  // Throws, having deleted nothing, when the work cannot be parked.
  QCoro::Task<bool> purgeLocalState(bool waitForPendingWrites = false);

  // The file a user's parked state is kept in.
  QString parkedFile(const QString &uid) const;

private:
  QCoro::Task<void> ensureActiveUidNow(std::optional<QString> uid);
  QCoro::Task<bool> purgeNow(bool waitForPendingWrites);
  QCoro::Task<void> waitForPendingWrites();
  void park(const QString &uid);
  bool restore(const QString &uid);

  LocalDatabase &m_db;
  CloudApp &m_app;
  SyncEngine &m_engine;
  QSettings &m_settings;
  QString m_parkingDirectory;
  TimerFactory &m_timers;
  MeasurementWriteSerialQueue m_turns; // one change of owner at a time
};

} // namespace tavrin
