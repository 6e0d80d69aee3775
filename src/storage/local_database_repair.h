// Repair of a damaged local database: the damaged file is kept beside a fresh one under a
// timestamped name, and every row that can still be read is copied into the fresh file, unsent
// work (the outbox) first. Sync cursors are not copied, so the next pull fetches everything.
#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>

namespace tavrin {

struct RepairReport {
  QString keptAs;               // where the damaged file now is
  int64_t savedOutboxTasks = 0; // unsent changes copied (outbox tasks not done)
  int64_t copiedRows = 0;       // every row copied, outbox tasks included
  int64_t unreadableRows = 0;   // rows found but not readable, and unreadable id ranges
  bool nothingReadable = false; // not even the damaged file's list of tables could be read
};

// The damaged file's name beside the database once repaired at `now`.
QString damagedFileName(const QDateTime &now);

// Repairs the database file in `directory`. Throws DatabaseError, leaving the file as it is,
// when it was written by a newer schema or cannot be moved aside.
RepairReport repairLocalDatabase(const QString &directory, const QDateTime &now);

} // namespace tavrin
