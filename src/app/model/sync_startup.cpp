#include "app/model/sync_startup.h"

#include "storage/local_database_provider.h"

#include <QDebug>

namespace tavrin {

QCoro::Task<void> DatabaseSyncStartup::start() {
  try {
    co_await m_database.database();
    m_open = true;
  } catch (const std::exception &error) {
    qWarning().noquote() << "[Sync] the local database could not be opened: " +
                                QString::fromUtf8(error.what());
  }
}

} // namespace tavrin
