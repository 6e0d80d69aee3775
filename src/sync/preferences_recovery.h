// The user's preferences row read safely: a row that can no longer be decoded is removed (that
// user's row, else the whole collection) instead of failing every later read and write.
#pragma once

#include "storage/preferences_entity.h"

#include <QString>

#include <exception>
#include <optional>

namespace tavrin {

class LocalDatabase;

// The failures that mean a stored row cannot be decoded: range and index errors, corrupt
// records and errors of the database engine.
bool isUnreadableRowError(const std::exception &error);

// Deletes the row of `uid` in a write transaction; when that fails, clears the collection. Each
// step prints a "[PrefsRecovery] op=<operation> uid=<uid> action=..." line. A failing clear
// passes its error on.
void recoverPreferencesRow(LocalDatabase &db, const QString &uid, const QString &operation);

// The row of `uid`, none when there is none or it was unreadable (then recovered).
std::optional<PreferencesEntity> readPreferencesRowSafely(LocalDatabase &db, const QString &uid,
                                                          const QString &operation);

} // namespace tavrin
