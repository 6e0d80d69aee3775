// Parking the local state of a user in a file of its own, and bringing it back at that user's
// next sign-in.
#include "storage/local_database_p.h"

#include <QFile>

#include <sqlite3.h>

namespace tavrin {
namespace {

// The tables of the signed-in user's local state, as the purge clears them.
std::vector<std::string> localStateTables() {
  return {OutboxTaskEntity::schema().name,  PageEntity::schema().name,
          ProjectEntity::schema().name,     ScaleEntity::schema().name,
          PreferencesEntity::schema().name, UserStatsEntity::schema().name};
}

std::string quotedName(const std::string &name) {
  std::string quoted = "\"";
  for (const char c : name)
    quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

} // namespace

void LocalDatabase::parkLocalState(const QString &file) {
  // Created empty and owner-only first; the copy then fills it. A file already there may be
  // parked work of its own: it is never replaced.
  QFile target(file);
  if (!target.open(QIODevice::WriteOnly | QIODevice::NewOnly))
    throw DatabaseError("cannot create " + file.toStdString() + ": " +
                            target.errorString().toStdString(),
                        SQLITE_CANTOPEN);
  target.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
  target.close();
  detail::Statement(*this, "VACUUM INTO ?1").bind(1, file.toStdString()).run();
}

void LocalDatabase::restoreLocalState(const QString &file) {
  // Brought to this version's layout first; a file of a newer version throws here.
  LocalDatabase(file).createSchema();
  detail::Statement(*this, "ATTACH DATABASE ?1 AS parked").bind(1, file.toStdString()).run();
  const auto detach = [this] { exec("DETACH DATABASE parked"); };
  try {
    writeTxn([&] {
      for (const std::string &table : localStateTables()) {
        // By name: the parked file may hold its columns in another order.
        std::string columns;
        for (const std::string &column : detail::columnsOf(*this, table))
          columns += (columns.empty() ? "" : ", ") + quotedName(column);
        exec("DELETE FROM main." + quotedName(table));
        exec("INSERT INTO main." + quotedName(table) + " (" + columns + ") SELECT " + columns +
             " FROM parked." + quotedName(table));
        touched(table);
      }
    });
  } catch (...) {
    detach();
    throw;
  }
  detach();
}

} // namespace tavrin
