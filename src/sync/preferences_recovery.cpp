/*
 * Reads a user's preferences row and, when it cannot be decoded, removes it and answers that there
 * is none. The read first puts its failure through the error check: only the kinds listed there
 * lead to a deletion, the others pass on with the data untouched. The deletion tries the single
 * row and falls back to the whole collection.
 */
#include "sync/preferences_recovery.h"

#include "storage/local_database.h"
#include "storage/stored_enums.h"
#include "sync/sync_log.h"

#include <QDebug>

#include <stdexcept>

namespace tavrin {
namespace {

QString prefix(const QString &operation, const QString &uid) {
  return "[PrefsRecovery] op=" + operation + " uid=" + uid;
}

} // namespace

// The casts match derived classes as well, so a subclass of one of these errors also leads to
// recovery.
bool isUnreadableRowError(const std::exception &error) {
  return dynamic_cast<const std::out_of_range *>(&error) ||
         dynamic_cast<const std::length_error *>(&error) ||
         dynamic_cast<const CorruptRecordError *>(&error) ||
         dynamic_cast<const DatabaseError *>(&error) ||
         dynamic_cast<const nlohmann::json::exception *>(&error);
}

void recoverPreferencesRow(LocalDatabase &db, const QString &uid, const QString &operation) {
  try {
    db.writeTxn([&] { db.preferencesEntitys().deleteByKey(uid); });
    qCDebug(lcSync).noquote() << prefix(operation, uid) + " action=deleteByUid result=ok";
    return;
  } catch (const std::exception &error) {
    qCDebug(lcSync).noquote() << prefix(operation, uid) +
                                     " action=deleteByUid result=failed reason=" +
                                     QString::fromUtf8(error.what());
  }
  // Reached only when the single deletion failed, since this costs the rows of the other users
  // too.
  db.writeTxn([&] { db.preferencesEntitys().clear(); });
  qCDebug(lcSync).noquote() << prefix(operation, uid) + " action=clear result=ok";
}

std::optional<PreferencesEntity> readPreferencesRowSafely(LocalDatabase &db, const QString &uid,
                                                          const QString &operation) {
  try {
    return db.preferencesEntitys().getByKey(uid);
  } catch (const std::exception &error) {
    if (!isUnreadableRowError(error))
      throw;
    qCDebug(lcSync).noquote() << prefix(operation, uid) +
                                     " action=recover reason=" + QString::fromUtf8(error.what());
  }
  recoverPreferencesRow(db, uid, operation);
  return std::nullopt;
}

} // namespace tavrin
