// The start of local data and sync, run once by the root window: until the sync engine plugs
// in, it only opens the local database. The engine's start-up takes its place by implementing
// this interface.
#pragma once

#include <QCoro/QCoroTask>

namespace tavrin {

class LocalDatabaseProvider;

class SyncStartup {
public:
  virtual ~SyncStartup() = default;
  // Started once, not awaited by the caller; failures are its own to report.
  virtual QCoro::Task<void> start() = 0;
  // The application is visible (start, and every return to the foreground).
  virtual void setAppVisibility(bool visible) = 0;
};

// Opens the local database; reports a failure to open it on the log.
class DatabaseSyncStartup final : public SyncStartup {
public:
  explicit DatabaseSyncStartup(LocalDatabaseProvider &database) : m_database(database) {}
  QCoro::Task<void> start() override;
  void setAppVisibility(bool) override {}
  bool isOpen() const { return m_open; }

private:
  LocalDatabaseProvider &m_database;
  bool m_open = false;
};

} // namespace tavrin
