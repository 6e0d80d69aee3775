/*
 * Tests how a user's preferences move between the notifier in memory, the local row, the outbox
 * task and the cloud document. Saving through the repository writes the row and queues the task, a
 * first load copies the cloud document into the row, and the engine's pull refreshes it later. The
 * tests compare these places with each other after saves, failed reads and time offline. Two rules
 * run through them: defaults must not replace values the cloud already has, and a pull must not
 * replace a local change that is still queued. A notifier loads by itself, so tests that rely on
 * its first load wait for the flag.
 */
#include "accounts_fixture.h"
#include "preferences_fixtures.h"

#include "accounts/model/preferences_local_notifier.h"
#include "app/model/app_environment.h"
#include "storage/local_queries.h"
#include "storage/record_mappers.h"
#include "cloud_server/document_store.h"
#include "sync/firebase_paths.h"

namespace tavrin::test {
namespace {

using Status = AuthenticationState::Status;

class PreferencesTest : public AccountsTest {
protected:
  PreferencesTest() : d(makeDevice("a")), uid(signIn(*d->app)) {
    EXPECT_TRUE(d->settled(Status::authenticated));
    repository = std::make_unique<AccountPreferencesRepository>(d->database, *d->app, d->clock);
  }
  // Empty when the user has no local row, so a test may dereference it only where a row must
  // exist.
  std::optional<PreferencesEntity> row() { return d->db->preferencesEntitys().getByKey(uid); }
  // Written by another device: this one's cache does not know it.
  void putCloudPreferences(const UserPreferences &value) {
    server().documents().transact([&](DocumentTransaction &txn) {
      txn.put(DocumentPath::document(FirebasePaths::userPrefsDoc(uid).toStdString()),
              value.toMap());
    });
  }
  // Throws when no task is queued, which fails the test at that point.
  OutboxTaskEntity task() { return d->db->outboxTaskEntitys().getByKey("prefs:" + uid).value(); }

  // The uid comes from signing in on this device's app, so the device has to be declared before
  // it.
  std::unique_ptr<AccountsDevice> d;
  QString uid;
  std::unique_ptr<AccountPreferencesRepository> repository;
};

TEST_F(PreferencesTest, TwoSavesLeaveOneRowAndOneTaskWithTheSecondPayload) {
  UserPreferences first;
  first.crosshairIndex = 1;
  runTask(repository->savePreferences(uid, first));
  // Makes the first task look given up after five attempts. The second save must reuse it as a
  // fresh one, pending with no attempts, or the new values would inherit the failure.
  d->db->writeTxn([&] {
    OutboxTaskEntity failed = task();
    failed.status = OutboxTaskStatus::failed;
    failed.attemptCount = 5;
    d->db->outboxTaskEntitys().put(failed);
  });
  const UserPreferences second = changedPreferences();
  runTask(repository->savePreferences(uid, second));

  EXPECT_EQ(d->db->preferencesEntitys().count(), 1);
  EXPECT_EQ(row()->syncState, SyncState::pending);
  EXPECT_EQ(PreferencesEntityLocalMapper::toRemote(*row()).toMap(), second.toMap());
  EXPECT_EQ(d->db->outboxTaskEntitys().count(), 1);
  EXPECT_EQ(task().status, OutboxTaskStatus::pending);
  EXPECT_EQ(task().attemptCount, 0);
  // The expected payload goes through the same setPayload as the stored one, so both sides have
  // been encoded alike.
  OutboxTaskEntity expected;
  expected.setPayload(second.toMap());
  EXPECT_EQ(task().payloadMap(), expected.payloadMap());
}

TEST_F(PreferencesTest, AFirstLoadCopiesTheCloudDocumentIntoASyncedRow) {
  auto loaded = runTask(repository->loadPreferences(uid));
  // The cloud answered that there is no document, which counts as known. Defaults are returned but
  // no row is written, so the next load asks the cloud again and finds the document.
  EXPECT_TRUE(loaded.known);
  EXPECT_EQ(loaded.value, UserPreferences{});
  EXPECT_FALSE(row());

  runTask(d->app->documents().set(FirebasePaths::userPrefsDoc(uid), changedPreferences().toMap()));
  loaded = runTask(repository->loadPreferences(uid));
  EXPECT_EQ(loaded.value, changedPreferences());
  ASSERT_TRUE(row());
  // The values came from the cloud, so the row has nothing left to send.
  EXPECT_EQ(row()->syncState, SyncState::synced);
}

// The defaults of a sign-up are stored with their task only for a user with no row here. The
// first load takes them either way: a row removed later is never replaced by the defaults.
TEST_F(PreferencesTest, SignUpDefaultsAreStoredOnlyWithoutALocalRow) {
  const auto clearLocal = [&] {
    d->db->writeTxn([&] {
      d->db->preferencesEntitys().clear();
      d->db->outboxTaskEntitys().query().deleteAll();
    });
  };
  for (const bool hadRow : {false, true}) {
    SCOPED_TRACE(hadRow ? "a row" : "no row");
    clearLocal();
    if (hadRow)
      d->db->writeTxn([&] {
        // The kept row holds changed values, so it can be told apart from the sign-up defaults.
        PreferencesEntity kept = PreferencesLocalMapper::toEntity(changedPreferences(), uid);
        kept.syncState = SyncState::synced;
        d->db->preferencesEntitys().putByKey(kept);
      });
    // This call comes before the load that uses it: the load stores the sign-up values, or drops
    // them when a row is already there.
    repository->seedAtFirstLoad(uid, false);
    const LoadedPreferences loaded = runTask(repository->loadPreferences(uid));
    EXPECT_TRUE(loaded.known);
    if (hadRow) {
      EXPECT_EQ(loaded.value.toMap(), changedPreferences().toMap());
      EXPECT_EQ(row()->syncState, SyncState::synced);
    } else {
      EXPECT_FALSE(loaded.value.marketingConsent);
      EXPECT_EQ(loaded.value.marketingConsentSource, "signup");
      EXPECT_TRUE(loaded.value.marketingConsentUpdatedAt);
      EXPECT_EQ(PreferencesEntityLocalMapper::toRemote(*row()).toMap(), loaded.value.toMap());
      EXPECT_EQ(row()->syncState, SyncState::pending);
      EXPECT_EQ(task().type, OutboxTaskType::updatePreferences);
      EXPECT_EQ(UserPreferences::fromMap(task().payloadMap()).toMap(), loaded.value.toMap());
    }
    // A kept row queues nothing, while stored defaults queue the one task that sends them.
    EXPECT_EQ(d->db->outboxTaskEntitys().count(), hadRow ? 0 : 1);

    // The load above used up the seed in both rounds. A seed left over from the round with a row
    // would now store the sign-up values and queue a task.
    clearLocal();
    EXPECT_EQ(runTask(repository->loadPreferences(uid)).value, UserPreferences{});
    EXPECT_EQ(d->db->outboxTaskEntitys().count(), 0);
  }
}

TEST_F(PreferencesTest, AnUnreadableRowIsRemovedAndTheCloudReadInstead) {
  runTask(repository->savePreferences(uid, UserPreferences{}));
  runTask(d->app->documents().set(FirebasePaths::userPrefsDoc(uid), {{"crosshairIndex", 4}}));
  // Raw SQL gets a value into the column that a typed SyncState would not normally carry, which
  // makes the row unreadable.
  d->db->writeTxn([&] {
    d->db->exec(std::string("UPDATE \"") + PreferencesEntity::schema().name +
                "\" SET \"syncState\" = 77");
  });
  LogCapture log;
  const auto loaded = runTask(repository->loadPreferences(uid));
  // The local row was saved with defaults, so 4 can only have come from the cloud.
  EXPECT_EQ(loaded.value.crosshairIndex, 4);
  const int recover = log.find("[PrefsRecovery] op=load uid=" + uid + " action=recover reason=");
  ASSERT_GE(recover, 0);
  // The second search starts where the first line was found, so the deletion must be logged after
  // the recovery.
  EXPECT_GT(log.find("[PrefsRecovery] op=load uid=" + uid + " action=deleteByUid result=ok",
                     recover),
            recover);
}

TEST_F(PreferencesTest, AnOfflineFirstLoadThenASetterKeepsTheCloudValues) {
  putCloudPreferences(changedPreferences());
  server().setRefuseConnections(true);
  PreferencesLoadedFlag loaded;
  PreferencesLocalNotifier notifier(repository.get(), uid, loaded);
  // The flag is set even though the cloud could not be reached, so loaded does not mean that the
  // values are the user's own.
  ASSERT_TRUE(waitUntil([&] { return loaded.value(); }));
  EXPECT_EQ(notifier.state(), UserPreferences{}); // stand-ins

  server().setRefuseConnections(false);
  runTask(notifier.setCrosshairIndex(9));
  UserPreferences expected = changedPreferences();
  expected.crosshairIndex = 9;
  EXPECT_EQ(notifier.state().toMap(), expected.toMap());
  EXPECT_EQ(UserPreferences::fromMap(task().payloadMap()).toMap(), expected.toMap());
}

TEST_F(PreferencesTest, ASetterWhileStillOfflineQueuesOnlyWhatItChanged) {
  putCloudPreferences(changedPreferences());
  server().setRefuseConnections(true);
  PreferencesLoadedFlag loaded;
  PreferencesLocalNotifier notifier(repository.get(), uid, loaded);
  ASSERT_TRUE(waitUntil([&] { return loaded.value(); }));
  runTask(notifier.setShowMeasurementText(false));
  runTask(notifier.setMeasurementSystem(MeasurementSystem::imperial));
  // While the cloud values are unknown, the payload names just the changed keys, and the second
  // setter adds to the first one's task. A full set would overwrite the cloud with defaults.
  EXPECT_EQ(task().payloadMap(),
            (Map{{"showMeasurementText", false}, {"measurementSystem", "imperial"}}));
  // No row is written, since a row stands for a complete set of preferences and most values are
  // still unknown.
  EXPECT_FALSE(row());
}

TEST_F(PreferencesTest, TheNotifierForNobodyStoresNothing) {
  PreferencesLoadedFlag loaded;
  // Without a repository and a uid, a change stays in memory.
  PreferencesLocalNotifier notifier(nullptr, std::nullopt, loaded);
  runTask(notifier.setCrosshairIndex(2));
  EXPECT_EQ(notifier.state().crosshairIndex, 2);
  runTask(notifier.setTutorialPromptSeen());
  // Unlike the crosshair index, the seen mark is not even kept in memory when there is no user.
  EXPECT_FALSE(notifier.state().tutorialPromptSeen);
  EXPECT_EQ(d->db->outboxTaskEntitys().count(), 0);
}

TEST_F(PreferencesTest, TheThemeSwitchesBeforeTheValueIsStored) {
  ThemeModeNotifier theme(d->settings);
  PreferencesLoadedFlag loaded;
  PreferencesLocalNotifier notifier(repository.get(), uid, loaded, &theme);
  ASSERT_TRUE(waitUntil([&] { return loaded.value(); }));
  // The call is not awaited: theme and state must have changed by the time it returns. The row
  // follows later, which is why the test waits for it.
  notifier.setIsLightTheme(false);
  EXPECT_EQ(theme.state(), ThemeMode::dark);
  EXPECT_FALSE(notifier.state().isLightTheme);
  ASSERT_TRUE(waitUntil([&] { return row().has_value(); }));
  EXPECT_FALSE(row()->isLightTheme);
}

TEST_F(PreferencesTest, ThePullAppliesTheCloudDocumentUnlessALocalChangeIsOpen) {
  runTask(repository->savePreferences(uid, UserPreferences{}));
  runTask(d->app->documents().set(FirebasePaths::userPrefsDoc(uid), {{"crosshairIndex", 5}}));
  d->db->writeTxn([&] {
    OutboxTaskEntity open = task();
    // A task in processing counts as an open change just as a pending one does, so the pull leaves
    // the row at 0 although the cloud says 5.
    open.status = OutboxTaskStatus::processing;
    d->db->outboxTaskEntitys().put(open);
  });
  runTask(d->engine->pullFromServer(true));
  EXPECT_EQ(row()->crosshairIndex, 0);

  // Nothing but the task is removed here, and the same pull now takes the cloud's 5. The queued
  // task is what held it back.
  d->db->writeTxn([&] { d->db->outboxTaskEntitys().deleteByKey("prefs:" + uid); });
  runTask(d->engine->pullFromServer(true));
  EXPECT_EQ(row()->crosshairIndex, 5);
  EXPECT_EQ(row()->syncState, SyncState::synced);
}

} // namespace
} // namespace tavrin::test
