/*
 * Answers a load from the first source that has something: the local row, then the sign-up seed,
 * then the cloud document. The seed and every ordinary save go through one helper that writes the
 * row and its outbox task in a single transaction. A cloud load stores only the row, marked
 * synced, because the cloud already holds those values and there is nothing to push. A save that
 * meets an unreadable row recovers the row and then tries once more.
 */
#include "accounts/model/account_preferences_repository.h"

#include "accounts/model/accounts_log.h"
#include "cloud/cloud_app.h"
#include "storage/local_database_provider.h"
#include "storage/record_mappers.h"
#include "support/json_map.h"
#include "sync/firebase_paths.h"
#include "sync/outbox_writer.h"
#include "sync/preferences_recovery.h"

#include <QDebug>

namespace tavrin {
PreferencesEntity buildPendingPreferencesEntityForSave(const UserPreferences &preferences,
                                                       const QString &uid) {
  return PreferencesLocalMapper::toEntity(preferences, uid);
}

AccountPreferencesRepository::AccountPreferencesRepository(LocalDatabaseProvider &database,
                                                           CloudApp &cloud, Clock &clock)
    : m_database(database), m_cloud(cloud), m_clock(clock) {}

// Holds one seed at a time: a second call replaces the first, even for another user.
void AccountPreferencesRepository::seedAtFirstLoad(const QString &uid, bool marketingConsent) {
  m_signUpSeed = SignUpSeed{uid, marketingConsent};
}

QCoro::Task<LoadedPreferences> AccountPreferencesRepository::loadPreferences(QString uid) {
  LocalDatabase *db = co_await m_database.database();
  // The first load of the new user takes the seed whatever it finds: a row removed later (a
  // recovery, say) must not bring the defaults back over the user's values.
  std::optional<SignUpSeed> seed;
  // A seed for another user stays where it is. Checking and clearing happen with no suspension in
  // between, so two overlapping loads of the same user cannot both take it.
  if (m_signUpSeed && m_signUpSeed->uid == uid)
    seed = std::exchange(m_signUpSeed, std::nullopt);
  if (const auto row = readPreferencesRowSafely(*db, uid, "load"))
    co_return LoadedPreferences{PreferencesEntityLocalMapper::toRemote(*row), true};
  if (seed)
    co_return seedSignUpDefaults(*db, *seed);
  co_return co_await loadFromCloud(*db, uid);
}

// Only for a user without a local row: a row already holds the user's values, and no other
// device writes the defaults (only the one that signed the user up). A failed write puts the
// seed back for the next load and answers the value as a stand-in.
LoadedPreferences AccountPreferencesRepository::seedSignUpDefaults(LocalDatabase &db,
                                                                   const SignUpSeed &seed) {
  const UserPreferences defaults = UserPreferences::fromMap(
      buildDefaultPreferencesMapWithConsent(seed.marketingConsent, timestampValue(m_clock.now())));
  try {
    writeRowAndTask(db, seed.uid, buildPendingPreferencesEntityForSave(defaults, seed.uid),
                    defaults, {});
  } catch (const std::exception &error) {
    qCDebug(lcAccounts).noquote() << "[Prefs] sign-up preferences not stored: " +
                                         QString::fromUtf8(error.what());
    m_signUpSeed = seed;
    return LoadedPreferences{defaults, false};
  }
  return LoadedPreferences{defaults, true};
}

QCoro::Task<LoadedPreferences> AccountPreferencesRepository::loadFromCloud(LocalDatabase &db,
                                                                           QString uid) {
  // Whatever throws in this block, from the request to the local write, ends in the defaults with
  // `known` false.
  try {
    const CloudDocumentSnapshot doc =
        co_await m_cloud.documents().get(FirebasePaths::userPrefsDoc(uid));
    // The cloud did answer here, so the defaults count as known and may be saved whole. No row is
    // written, so the next load without a row asks the cloud again.
    if (!doc.exists)
      co_return LoadedPreferences{};
    const UserPreferences preferences = UserPreferences::fromMap(doc.data);
    PreferencesEntity row = PreferencesLocalMapper::toEntity(preferences, uid);
    // Overrides the pending state the mapper gives for a local save; these values came from the
    // cloud and have no task waiting.
    row.syncState = SyncState::synced;
    row.updatedAt = m_clock.now();
    db.writeTxn([&] { db.preferencesEntitys().putByKey(row); });
    co_return LoadedPreferences{preferences, true};
  } catch (const std::exception &error) {
    qCDebug(lcAccounts).noquote() << "[Prefs] load from cloud failed, using defaults: " +
                                         QString::fromUtf8(error.what());
  }
  co_return LoadedPreferences{UserPreferences{}, false};
}

void AccountPreferencesRepository::writeRowAndTask(
    LocalDatabase &db, const QString &uid, PreferencesEntity row,
    const UserPreferences &preferences, const std::optional<std::vector<std::string>> &onlyKeys) {
  // One transaction covers reading the queued task, merging and writing, so a failure leaves
  // neither a row without its task nor a task without its row.
  db.writeTxn([&] {
    if (!onlyKeys)
      db.preferencesEntitys().putByKey(row);
    Map payload = preferences.toMap();
    if (onlyKeys) {
      Map partial = Map::object();
      // Starts from changes still waiting, so that replacing the task does not lose them. With {a:
      // 1, b: 2} queued and a save of only b = 5, the new payload is {a: 1, b: 5}. A done task is
      // ignored and the payload then starts empty.
      const auto queued = db.outboxTaskEntitys().getByKey("prefs:" + uid);
      if (queued && queued->status != OutboxTaskStatus::done)
        partial = queued->payloadMap();
      for (const std::string &key : *onlyKeys)
        partial[key] = payload[key];
      payload = std::move(partial);
    }
    OutboxWriter(db, m_clock).putPreferencesTask(uid, payload);
  });
}

QCoro::Task<void> AccountPreferencesRepository::savePreferences(
    QString uid, UserPreferences preferences, std::optional<std::vector<std::string>> onlyKeys) {
  LocalDatabase *db = co_await m_database.database();
  const PreferencesEntity row = buildPendingPreferencesEntityForSave(preferences, uid);
  try {
    writeRowAndTask(*db, uid, row, preferences, onlyKeys);
    co_return;
  } catch (const std::exception &error) {
    // Only an unreadable row is worth a recovery; any other failure goes to the caller at once.
    if (!isUnreadableRowError(error))
      throw;
    qCDebug(lcAccounts).noquote() << "[PrefsRecovery] op=save uid=" + uid +
                                         " action=recover reason=" +
                                         QString::fromUtf8(error.what());
  }
  // Recovery must come before the second write, which would otherwise meet the same row. The
  // helper takes its own copy of `row`, so the first attempt has not changed it, and a second
  // failure reaches the caller.
  recoverPreferencesRow(*db, uid, "save");
  writeRowAndTask(*db, uid, row, preferences, onlyKeys);
}

} // namespace tavrin
