/*
 * Groups SQLite failures by cause; LocalDatabase also relies on the damaged group to stop further
 * writes.
 */
#include "storage/local_data_problem.h"

#include <sqlite3.h>

namespace tavrin {

std::optional<LocalDataProblem> localDataProblemOf(int sqliteCode) {
  // An extended code keeps its primary code in the low byte: SQLITE_IOERR_READ, 266, masks to 10,
  // SQLITE_IOERR.
  switch (sqliteCode & 0xff) {
  case SQLITE_CORRUPT:
  case SQLITE_NOTADB:
    return LocalDataProblem::damaged;
  case SQLITE_MISMATCH: // how the database reports a newer schema
    return LocalDataProblem::newerVersion;
  case SQLITE_FULL:
    return LocalDataProblem::diskFull;
  case SQLITE_READONLY:
  case SQLITE_CANTOPEN:
  case SQLITE_IOERR:
  case SQLITE_PERM:
    return LocalDataProblem::notWritable;
  default:
    return std::nullopt;
  }
}

} // namespace tavrin
