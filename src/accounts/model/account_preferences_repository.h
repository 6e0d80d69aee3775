// The user's preferences, local-first: read from the local row (or once from the cloud document
// into it), saved to the row with the outbox task "prefs:<uid>" in one write transaction. A user
// just signed up on this device gets the default preferences with the sign-up consent the same
// way, so every write of preferences goes through the outbox.
#pragma once

#include "domain/user_preferences.h"
#include "storage/preferences_entity.h"
#include "support/clock.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>
#include <string>
#include <vector>

namespace tavrin {

class CloudApp;
class LocalDatabase;
class LocalDatabaseProvider;

// The row of `preferences` for `uid`: every field copied, `updatedAt` now, pending.
PreferencesEntity buildPendingPreferencesEntityForSave(const UserPreferences &preferences,
                                                       const QString &uid);

struct LoadedPreferences {
  UserPreferences value;
  // False when the defaults only stand in for values that could not be read (offline, say):
  // saving them whole would replace the user's stored preferences.
  bool known = true;
};

class AccountPreferencesRepository {
public:
  AccountPreferencesRepository(LocalDatabaseProvider &database, CloudApp &cloud,
                               Clock &clock = Clock::system());

  // `uid` was just created here with `marketingConsent`: the first load of that user's
  // preferences stores the defaults with this consent and queues their push, unless the user
  // already has a local row. Kept in memory only: the sign-up and that load share one run.
  void seedAtFirstLoad(const QString &uid, bool marketingConsent);
  // Never fails for a missing or unreadable document: the defaults then, marked unknown when
  // the cloud could not be read.
  QCoro::Task<LoadedPreferences> loadPreferences(QString uid);
  // Stores the row and queues its push. With `onlyKeys` (the value is stand-ins with changes)
  // only the task is written, carrying just those top-level keys laid over what it already
  // carries: the rest of the cloud document stays, and no row passes stand-ins off as the
  // user's values.
  QCoro::Task<void> savePreferences(QString uid, UserPreferences preferences,
                                    std::optional<std::vector<std::string>> onlyKeys = {});

private:
  struct SignUpSeed {
    QString uid;
    bool marketingConsent = false;
  };

  QCoro::Task<LoadedPreferences> loadFromCloud(LocalDatabase &db, QString uid);
  LoadedPreferences seedSignUpDefaults(LocalDatabase &db, const SignUpSeed &seed);
  void writeRowAndTask(LocalDatabase &db, const QString &uid, PreferencesEntity row,
                       const UserPreferences &preferences,
                       const std::optional<std::vector<std::string>> &onlyKeys);

  LocalDatabaseProvider &m_database;
  CloudApp &m_cloud;
  Clock &m_clock;
  std::optional<SignUpSeed> m_signUpSeed;
};

} // namespace tavrin
