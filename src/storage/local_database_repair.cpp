#include "storage/local_database_repair.h"

#include "storage/local_data_problem.h"
#include "storage/local_database_p.h"
#include "storage/local_queries.h"
#include "storage/storage_log.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QtEndian>

#include <sqlite3.h>

namespace tavrin {

namespace {

constexpr const char *kSourceName = "repair-source.sqlite";

// The schema version in the file's header, without opening it; 0 when the header is not one.
int headerUserVersion(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return 0;
  const QByteArray header = file.read(100);
  if (header.size() < 100 || !header.startsWith(QByteArray("SQLite format 3\0", 16)))
    return 0;
  return qFromBigEndian<qint32>(header.constData() + 60);
}

void moveAside(const QString &from, const QString &to) {
  if (QFile::exists(from) && !QFile::rename(from, to))
    throw DatabaseError("cannot move " + from.toStdString() + " aside", SQLITE_CANTOPEN);
}

void copyFile(const QString &from, const QString &to) {
  QFile::remove(to);
  if (QFile::exists(from) && !QFile::copy(from, to))
    throw DatabaseError("cannot copy " + from.toStdString(), SQLITE_CANTOPEN);
}

std::string quoted(const std::string &name) { return "\"" + name + "\""; }

// The columns both the fresh and the damaged table have; empty when the damaged file's schema
// cannot be read or has no such table.
std::vector<std::string> sharedColumns(LocalDatabase &db, const std::string &table) {
  std::set<std::string> fresh;
  for (const std::string &column : detail::columnsOf(db, table))
    fresh.insert(detail::foldedName(column));
  std::vector<std::string> shared;
  try {
    for (const std::string &column : detail::columnsOf(db, table, "damaged"))
      if (fresh.contains(detail::foldedName(column)))
        shared.push_back(column);
  } catch (const DatabaseError &error) {
    qCWarning(lcStorage).noquote() << "[LocalDatabase] the damaged schema of" << table.c_str()
                                   << "cannot be read:" << error.what();
    shared.clear();
  }
  return shared;
}

// The damaged table's ids in order, as far as a scan reaches, then every id after the last one
// scanned up to the highest ever given, looked up one by one. `lost` counts ids past the scan
// that no lookup could read.
std::vector<int64_t> readableIds(LocalDatabase &db, const std::string &table, int64_t &lost) {
  std::vector<int64_t> ids;
  try {
    detail::Statement st(db, "SELECT id FROM damaged." + quoted(table) + " ORDER BY id");
    while (st.step())
      ids.push_back(st.integer(0));
    return ids;
  } catch (const DatabaseError &) {
  }
  int64_t highest = 0;
  try {
    detail::Statement st(db, "SELECT seq FROM damaged.sqlite_sequence WHERE name=?");
    st.bind(1, table);
    if (st.step())
      highest = st.integer(0);
  } catch (const DatabaseError &) {
  }
  const int64_t first = ids.empty() ? 1 : ids.back() + 1;
  for (int64_t id = first; id <= highest; ++id) {
    try {
      detail::Statement st(db, "SELECT id FROM damaged." + quoted(table) + " WHERE id=?");
      st.bind(1, id, stored::ColumnKind::integer);
      if (st.step())
        ids.push_back(id);
    } catch (const DatabaseError &) {
      ++lost;
    }
  }
  // Nothing tells how many rows an unreadable part held: it counts as one at least.
  if (highest < first)
    ++lost;
  return ids;
}

// Copies the readable rows of `table`, each in a transaction of its own: an error met reading
// the damaged file can fail the commit of the transaction it happened in. Answers how many were
// copied.
int64_t copyTable(LocalDatabase &db, const std::string &table, int64_t &unreadable) {
  const std::vector<std::string> columns = sharedColumns(db, table);
  if (columns.empty())
    return 0;
  std::string list;
  for (const std::string &column : columns)
    list += (list.empty() ? "" : ",") + quoted(column);
  const std::string copy = "INSERT INTO main." + quoted(table) + "(" + list + ") SELECT " + list +
                           " FROM damaged." + quoted(table) + " WHERE id=?";
  int64_t copied = 0;
  for (const int64_t id : readableIds(db, table, unreadable)) {
    try {
      db.writeTxn([&] {
        detail::Statement st(db, copy);
        st.bind(1, id, stored::ColumnKind::integer);
        st.step();
      });
      ++copied;
    } catch (const DatabaseError &error) {
      if (localDataProblemOf(error.code()) != LocalDataProblem::damaged &&
          (error.code() & 0xff) != SQLITE_CONSTRAINT)
        throw; // a full disk ends the repair; the damaged file stays aside
      ++unreadable;
    }
  }
  return copied;
}

void removeDatabaseFiles(const QString &path) {
  for (const char *suffix : {"", "-wal", "-shm"})
    QFile::remove(path + suffix);
}

// Copies every readable row of the damaged copy at `source` into a fresh database in
// `directory`, unsent work first.
void copyReadableRows(const QString &directory, const QString &source, RepairReport &report) {
  auto db = LocalDatabase::open(directory);
  // Damage met from here on is the attached copy's: the fresh file takes every row it can.
  db->connection().setFailureHandler({});
  try {
    detail::Statement attach(*db, "ATTACH DATABASE ? AS damaged");
    attach.bind(1, source.toStdString());
    attach.step();
  } catch (const DatabaseError &error) {
    qCWarning(lcStorage).noquote()
        << "[LocalDatabase] the damaged file cannot be read:" << error.what();
  }
  const bool attached = [&] {
    detail::Statement st(*db, "SELECT count(*) FROM pragma_database_list WHERE name='damaged'");
    st.step();
    return st.integer(0) == 1;
  }();
  report.nothingReadable = !attached;
  if (!attached)
    return;
  // Unsent work first: the cloud holds everything else.
  report.copiedRows = copyTable(*db, OutboxTaskEntity::schema().name, report.unreadableRows);
  report.savedOutboxTasks =
      report.copiedRows - outboxTasksWithStatus(*db, OutboxTaskStatus::done).count();
  for (const char *table :
       {ProjectEntity::schema().name, PageEntity::schema().name, ScaleEntity::schema().name,
        UserStatsEntity::schema().name, PreferencesEntity::schema().name,
        PerimeterPricingEntity::schema().name})
    report.copiedRows += copyTable(*db, table, report.unreadableRows);
  db->exec("DETACH DATABASE damaged");
}

} // namespace

QString damagedFileName(const QDateTime &now) {
  return QString::fromLatin1(LocalDatabase::kFileName) + ".damaged-" +
         now.toUTC().toString("yyyyMMdd-HHmmss");
}

RepairReport repairLocalDatabase(const QString &directory, const QDateTime &now) {
  const QDir dir(directory);
  const QString path = dir.filePath(QString::fromLatin1(LocalDatabase::kFileName));
  const int version = headerUserVersion(path);
  if (version > LocalDatabase::kSchemaVersion)
    throw DatabaseError("the database was written by a newer version (schema " +
                            std::to_string(version) + ")",
                        SQLITE_MISMATCH);
  RepairReport report;
  report.keptAs = dir.filePath(damagedFileName(now));
  if (QFile::exists(report.keptAs))
    throw DatabaseError("a damaged file of this second is already kept", SQLITE_CANTOPEN);
  // The write-ahead log keeps its name's pairing with the file, so both stay readable together.
  moveAside(path, report.keptAs);
  for (const char *suffix : {"-wal", "-shm"})
    moveAside(path + suffix, report.keptAs + suffix);

  // Reading may write (a log is replayed into its file): read a copy, never the kept file.
  const QString source = dir.filePath(QString::fromLatin1(kSourceName));
  try {
    copyFile(report.keptAs, source);
    copyFile(report.keptAs + "-wal", source + "-wal");
    copyReadableRows(directory, source, report);
  } catch (...) {
    // A repair that fails (a full disk) leaves the damaged file where it was.
    removeDatabaseFiles(source);
    removeDatabaseFiles(path);
    for (const char *suffix : {"", "-wal", "-shm"})
      if (QFile::exists(report.keptAs + suffix))
        QFile::rename(report.keptAs + suffix, path + suffix);
    throw;
  }
  removeDatabaseFiles(source);
  return report;
}

} // namespace tavrin
