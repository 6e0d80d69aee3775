// Opens the local database once per process, in the application-data directory, and hands the
// same handle (or the same opening error) to every reader.
#pragma once

#include "storage/local_database.h"
#include "storage/local_database_repair.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <memory>

namespace tavrin {

// The application-data directory as the platform reports it now (created when missing).
QString applicationDataDirectory();

class LocalDatabaseProvider {
public:
  // `directory` is asked once, at the first read; by default the application-data directory.
  explicit LocalDatabaseProvider(std::function<QString()> directory = applicationDataDirectory);

  // The open database; the first call opens it. A failed opening is not retried (until a
  // repair): every reader gets its error.
  QCoro::Task<LocalDatabase *> database();

  // After a failed opening: repairs the damaged file (see repairLocalDatabase) and lets the next
  // read open the result. Throws what the repair throws; the failed opening then stands.
  RepairReport repair(const QDateTime &now);

private:
  std::function<QString()> m_directory;
  std::unique_ptr<LocalDatabase> m_db;
  std::exception_ptr m_error;
};

} // namespace tavrin
