// The start of local data and sync, run once by the root window: the local database opens, the
// signed-in user's parked work comes back, and the sync engine starts. Later changes of user are
// followed by the auth controller through localStateReset().
#pragma once

#include "storage/local_data_problem.h"
#include "storage/local_database_repair.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include "support/coro.h"

#include <chrono>
#include <memory>
#include <optional>

class QSettings;

namespace tavrin {

class CloudApp;
class ConnectivityService;
class ConnectivityCheck;
class LocalDatabase;
class LocalDatabaseProvider;
class LocalStateReset;
class SyncEngine;

class SyncStartup {
public:
  virtual ~SyncStartup() = default;
  // Started once, not awaited by the caller; failures are its own to report.
  virtual QCoro::Task<void> start() = 0;
  // The application is visible (start, and every return to the foreground).
  virtual void setAppVisibility(bool visible) = 0;
};

// What the application's start-up of sync uses; all must outlive it.
struct AppSyncServices {
  LocalDatabaseProvider &database;
  CloudApp &app;
  ConnectivityService &connectivity;
  QSettings &settings;
  // Where a signed-out user's unsent work is parked.
  QString parkingDirectory;
};

class AppSyncStartup final : public QObject, public SyncStartup {
  Q_OBJECT
public:
  // The longest a shutdown waits for sync work to end: a user change may wait 5 s for the
  // cloud's pending writes first.
  static constexpr std::chrono::seconds kStopWait{10};

  explicit AppSyncStartup(AppSyncServices services, QObject *parent = nullptr);
  // Stops sync first: work under way writes nothing more and its requests are aborted.
  ~AppSyncStartup() override;

  // Opens the database (a failure is logged and ends it), brings back the signed-in user's
  // parked work, then starts the engine.
  QCoro::Task<void> start() override;
  void setAppVisibility(bool visible) override;
  // Ends sync work: work under way writes nothing more and its requests are aborted, their
  // waiters resuming at once; the connectivity answers offline from then on. Called at shutdown
  // while everything they report to still exists.
  void stop();

  // Why the local database cannot be used: its opening failed, or a read found damage. None
  // while it can be used or before start() tried.
  std::optional<LocalDataProblem> localDataProblem() const { return m_problem; }
  // After an opening that failed for damage: moves the damaged file aside, copies what can be
  // read into a fresh one and starts again. Throws when the repair fails.
  QCoro::Task<RepairReport> repair();

  // Null until start() has opened the database; `engineCreated` tells when they are set.
  SyncEngine *engine() const { return m_engine.get(); }
  LocalStateReset *localStateReset() const { return m_reset.get(); }
  LocalDatabase *database() const { return m_db; }
  // The connectivity answers the engine hears.
  ConnectivityCheck &connectivity() const;

signals:
  void engineCreated();
  void localDataProblemChanged();
  // The database was started empty for a signed-in user, and the first sync after that ended.
  void rebuiltFromCloud();
  // Sync's writes failed for want of disk space (true), or succeeded again (false).
  void diskFullChanged(bool full);
  // Edits made here were not kept because what they changed (measurements, named, or their
  // page or project) was deleted on another device; `text` says so.
  void editsDropped(const QString &text);

private:
  class Connectivity;
  QCoro::Task<void> openAndStart();
  QCoro::Task<void> settleStartUser();
  void setProblem(std::optional<LocalDataProblem> problem);
  void watchForRebuild();
  std::optional<QString> currentUid() const;

  AppSyncServices m_services;
  std::unique_ptr<Connectivity> m_connectivity;
  LocalDatabase *m_db = nullptr;
  std::unique_ptr<SyncEngine> m_engine;
  std::unique_ptr<LocalStateReset> m_reset;
  bool m_visible = true;
  bool m_starting = false;
  std::optional<LocalDataProblem> m_problem;
};

} // namespace tavrin
