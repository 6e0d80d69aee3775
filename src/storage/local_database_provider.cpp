/*
 * Keeps the outcome of the first opening, a handle in m_db or an exception in m_error, and serves
 * later reads from it. A handle rules out repair. A repair that succeeds clears the error instead.
 */
#include "storage/local_database_provider.h"

#include <QDir>
#include <QStandardPaths>

namespace tavrin {

QString applicationDataDirectory() {
  const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  if (dir.isEmpty())
    throw std::runtime_error("no application-data directory");
  QDir().mkpath(dir);
  return dir;
}

LocalDatabaseProvider::LocalDatabaseProvider(std::function<QString()> directory)
    : m_directory(std::move(directory)) {}

QCoro::Task<LocalDatabase *> LocalDatabaseProvider::database() {
  // Opening is synchronous on the UI thread, so a second reader can never see it half done.
  if (!m_db && !m_error) {
    try {
      m_db = LocalDatabase::open(m_directory());
    } catch (...) {
      m_error = std::current_exception();
    }
  }
  if (m_error)
    std::rethrow_exception(m_error);
  // The provider keeps ownership, so the pointer must not outlive it.
  co_return m_db.get();
}

RepairReport LocalDatabaseProvider::repair(const QDateTime &now) {
  if (m_db)
    throw std::logic_error("an open database is not repaired under its readers");
  RepairReport report = repairLocalDatabase(m_directory(), now);
  // With m_db and m_error both empty, the next database() call opens again.
  m_error = nullptr;
  return report;
}

} // namespace tavrin
