// The engine's drain, retries and mends against the in-process server, on a virtual clock.
#include "sync_engine_fixture.h"

#include "domain/user_preferences.h"
#include "storage/local_queries.h"
#include "support/map_read.h"
#include "sync/firebase_paths.h"
#include "sync/versioned_sync_api.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using test::runTask;

class SyncEngineLoopTest : public test::SyncEngineTest {
protected:
  // A started engine running a measurement task of page g1 that the server answers slowly.
  void startSlowMeasurementTask() {
    runTask(engine->start());
    settle();
    addProject("p1");
    addPage("p1", "g1");
    server().injectFault({"/v1/functions/applyMeasurementMutation", milliseconds(300), "", 1});
    queue("updateMeasurements:g1", OutboxTaskType::updateMeasurements, "p1", "g1",
          Map{{"operations", Map::array({measurementOp("m1", "Wall")})}});
    engine->wake();
    clock.advance(SyncEngine::kWakeDebounce);
    ASSERT_TRUE(test::waitUntil(
        [&] { return task("updateMeasurements:g1").status == OutboxTaskStatus::processing; }));
  }
};

TEST_F(SyncEngineLoopTest, WakesWithinTheDebounceMakeOneCycleThatIsForced) {
  for (int i = 0; i < 10; ++i) {
    engine->wake(i == 4);
    clock.advance(milliseconds(20));
  }
  settle();
  EXPECT_EQ(tracedCount("[Sync] wake() →"), 1);
  EXPECT_EQ(tracedCount("(force=true)"), 1);
}

TEST_F(SyncEngineLoopTest, AMeasurementTaskReachesTheServerAndSettlesThePage) {
  addProject("p1");
  const PageEntity page = addPage("p1", "g1");
  queue("updateMeasurements:g1", OutboxTaskType::updateMeasurements, "p1", "g1",
        Map{{"operations", Map::array({measurementOp("m1", "Wall")})}});
  engine->wake();
  settle();
  EXPECT_EQ(task("updateMeasurements:g1").status, OutboxTaskStatus::done);
  const Map stored = serverDocument(FirebasePaths::fileDoc(uid, "p1", "g1"));
  ASSERT_EQ(stored["measurements"].size(), 1u);
  EXPECT_EQ(stored["measurements"][0]["label"], "Wall");
  const PageEntity local = db->pageEntitys().getByKey("g1").value();
  EXPECT_EQ(local.serverVersion, readTruncatedInt(stored, "version"));
  EXPECT_GT(local.serverVersion, page.serverVersion);
  ASSERT_EQ(local.measurements.size(), 1u);
  EXPECT_EQ(local.measurements[0].label, "Wall");
  EXPECT_EQ(local.syncState, SyncState::synced);
}

// The page takes the server's answer in the write that ends the task, so a stop between the two
// cannot leave the answer stored with the task still to send; a task costs two writes, its start
// and that one.
TEST_F(SyncEngineLoopTest, AMeasurementTaskIsSettledAndEndedInOneWrite) {
  addProject("p1");
  addPage("p1", "g1");
  queue("updateMeasurements:g1", OutboxTaskType::updateMeasurements, "p1", "g1",
        Map{{"operations", Map::array({measurementOp("m1", "Wall")})}});
  std::vector<OutboxTaskStatus> taskStatusAtPageWrites;
  int outboxWrites = 0;
  QObject::connect(db->pageEntitys().watchLazy(engine.get()), &DatabaseWatcher::changed,
                   engine.get(),
                   [&] { taskStatusAtPageWrites.push_back(task("updateMeasurements:g1").status); });
  QObject::connect(db->outboxTaskEntitys().watchLazy(engine.get()), &DatabaseWatcher::changed,
                   engine.get(), [&] { ++outboxWrites; });
  runTask(engine->processOutbox());
  EXPECT_EQ(taskStatusAtPageWrites, std::vector{OutboxTaskStatus::done});
  EXPECT_EQ(outboxWrites, 2);
  EXPECT_EQ(db->pageEntitys().getByKey("g1")->measurements.size(), 1u);
}

// A queued measurement change leaves in one request, with no read of the page before it. A page
// that moved on since refuses it naming the versions it met, and the one retry builds on them;
// only a refusal that names none (an older server's) has the page read.
TEST_F(SyncEngineLoopTest, ADrainSendsEachMeasurementTaskInOneRequest) {
  addProject("p1");
  VersionedSyncApi otherDevice(*app);
  const auto serverPage = [&](const QString &pageId) {
    return serverDocument(FirebasePaths::fileDoc(uid, "p1", pageId));
  };
  const auto serverLabel = [&](const QString &pageId) {
    const Map page = serverPage(pageId);
    const Map *list = valueAt(page, "measurements");
    return list && list->size() == 1 ? readText((*list)[0], "label") : QString("(not one)");
  };
  const char *const mutation = "/v1/functions/applyMeasurementMutation";
  struct Case {
    const char *name;
    std::vector<QString> pages;
    // Run after the pages exist, before the task is queued; answers the task's base version of
    // m1.
    std::function<std::optional<int64_t>(const QString &page)> before;
    uint64_t mutationCalls;
    uint64_t otherRequests;
  };
  const Case cases[] = {
      {"pages that did not move",
       {"a1", "a2", "a3"},
       [](const QString &) { return std::nullopt; },
       3,
       0},
      {"m1 changed by another device since",
       {"b1"},
       [&](const QString &page) -> std::optional<int64_t> {
         const int64_t added = runTask(otherDevice.applyMeasurementMutation(
                                           "p1", page, 0, {measurementOp("m1", "Theirs")}))
                                   .pageVersion;
         runTask(otherDevice.applyMeasurementMutation("p1", page, added,
                                                      {measurementOp("m1", "Theirs", added)}));
         return added;
       },
       2,
       0},
      {"a queued page base past the server's",
       {"c1"},
       [&](const QString &page) {
         db->writeTxn([&] {
           PageEntity row = db->pageEntitys().getByKey(page).value();
           row.serverVersion += 5;
           db->pageEntitys().put(row);
         });
         return std::nullopt;
       },
       2,
       0},
      {"a refusal that names no versions",
       {"d1"},
       [&](const QString &) {
         server().injectFault({mutation, milliseconds(0), "failed-precondition", 1});
         return std::nullopt;
       },
       2,
       1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    for (const QString &page : c.pages) {
      addPage("p1", page);
      const std::optional<int64_t> base = c.before(page);
      queue("updateMeasurements:" + page, OutboxTaskType::updateMeasurements, "p1", page,
            Map{{"operations", Map::array({measurementOp("m1", "Mine", base)})}});
    }
    server().countRequests("/v1/");
    server().countRequests(mutation);
    runTask(engine->processOutbox());
    EXPECT_EQ(server().countedRequests(mutation), c.mutationCalls);
    EXPECT_EQ(server().countedRequests("/v1/"), c.mutationCalls + c.otherRequests);
    for (const QString &page : c.pages) {
      EXPECT_EQ(task("updateMeasurements:" + page).status, OutboxTaskStatus::done);
      EXPECT_EQ(serverLabel(page), "Mine");
      EXPECT_EQ(db->pageEntitys().getByKey(page)->serverVersion,
                readTruncatedInt(serverPage(page), "version"));
    }
  }
}

// A page whose add gave up is uploaded by the back-fill later: a change of it that runs first
// finds no page on the server, and waits for the upload instead of being dropped.
TEST_F(SyncEngineLoopTest, AMeasurementTaskOnAPageNotUploadedYetWaitsForIt) {
  addProject("p1");
  addPage("p1", "e1", false);
  queue("updateMeasurements:e1", OutboxTaskType::updateMeasurements, "p1", "e1",
        Map{{"operations", Map::array({measurementOp("m1", "Mine")})}});
  runTask(engine->processOutbox());
  EXPECT_EQ(task("updateMeasurements:e1").status, OutboxTaskStatus::pending);

  const QString path = FirebasePaths::fileDoc(uid, "p1", "e1");
  runTask(app->documents().set(path, {{"uid", "e1"}, {"projectUID", "p1"}, {"name", "Page e1"}}));
  clock.advance(seconds(2)); // past the back-off: the retry timer runs the drain
  settle();
  EXPECT_EQ(task("updateMeasurements:e1").status, OutboxTaskStatus::done);
  const Map stored = serverDocument(path);
  ASSERT_EQ(stored["measurements"].size(), 1u);
  EXPECT_EQ(stored["measurements"][0]["label"], "Mine");
}

TEST_F(SyncEngineLoopTest, OfflineOnlyProjectAndPageDeletionsAreAttempted) {
  addProject("p1");
  addPage("p1", "g1");
  queue("updateMeasurements:g1", OutboxTaskType::updateMeasurements, "p1", "g1",
        Map{{"operations", Map::array({measurementOp("m1", "Wall")})}});
  queue("deleteProject:p1", OutboxTaskType::deleteProject, "p1", std::nullopt, std::nullopt);
  connectivity.online = false;
  engine->wake();
  settle();
  EXPECT_EQ(tracedCount("defer updateMeasurements (needs network)"), 1);
  EXPECT_EQ(task("updateMeasurements:g1").attemptCount, 0);
  EXPECT_EQ(task("deleteProject:p1").status, OutboxTaskStatus::done);
}

// A transient function failure without any known network phrase keeps a measurement task
// pending (no revert upstream), and the single-shot back-off timer retries it with no other
// wake.
TEST_F(SyncEngineLoopTest, ATransientFailureIsRetriedWhenItsBackOffEnds) {
  addProject("p1");
  addPage("p1", "g1");
  server().injectFault(
      {"/v1/functions/applyMeasurementMutation", milliseconds(0), "unavailable", 1});
  queue("updateMeasurements:g1", OutboxTaskType::updateMeasurements, "p1", "g1",
        Map{{"operations", Map::array({measurementOp("m1", "Wall")})}});
  engine->wake();
  settle();
  const OutboxTaskEntity failedOnce = task("updateMeasurements:g1");
  EXPECT_EQ(failedOnce.status, OutboxTaskStatus::pending);
  EXPECT_EQ(failedOnce.attemptCount, 1);
  EXPECT_TRUE(failedOnce.lastError->startsWith("[unavailable]"));
  EXPECT_TRUE(engine->retryTimerArmed());
  settle(seconds(3)); // the back-off of a first failure is about 1 s
  EXPECT_EQ(task("updateMeasurements:g1").status, OutboxTaskStatus::done);
  EXPECT_FALSE(engine->retryTimerArmed());
}

// A wake that comes while a drain runs makes the drain go round again, so a row queued
// meanwhile does not wait for an unrelated wake.
TEST_F(SyncEngineLoopTest, ARowQueuedDuringADrainRunsInThatDrain) {
  startSlowMeasurementTask();
  addPage("p1", "g2");
  queue("updateMeasurements:g2", OutboxTaskType::updateMeasurements, "p1", "g2",
        Map{{"operations", Map::array({measurementOp("m2", "Door")})}});
  // The watcher's wake fires while the drain is still waiting for the slow server.
  ASSERT_TRUE(test::waitUntil([&] { return engine->wakeDue(); }));
  clock.advance(SyncEngine::kWakeDebounce);
  ASSERT_TRUE(test::waitUntil([&] { return !engine->isWorking(); }));
  EXPECT_EQ(task("updateMeasurements:g1").status, OutboxTaskStatus::done);
  EXPECT_EQ(task("updateMeasurements:g2").status, OutboxTaskStatus::done);
}

// An edit merged into a task while it runs is not marked done by that run: it runs again.
TEST_F(SyncEngineLoopTest, AnEditMergedWhileATaskRunsIsSentAfterIt) {
  startSlowMeasurementTask();
  queue("updateMeasurements:g1", OutboxTaskType::updateMeasurements, "p1", "g1",
        Map{{"operations", Map::array({measurementOp("m1", "Wall 2")})}});
  settle();
  EXPECT_EQ(tracedCount("changed while running"), 1);
  EXPECT_EQ(task("updateMeasurements:g1").status, OutboxTaskStatus::done);
  EXPECT_EQ(serverDocument(FirebasePaths::fileDoc(uid, "p1", "g1"))["measurements"][0]["label"],
            "Wall 2");
}

// A transiently failed row returns to pending when the network comes back; one that failed
// for good, and a perimeter edit, stay failed.
TEST_F(SyncEngineLoopTest, TransientFailuresReturnWhenTheNetworkDoes) {
  runTask(engine->start());
  settle();
  addProject("p1");
  const auto fail = [&](const QString &key, OutboxTaskType type, const QString &error) {
    OutboxTaskEntity row = queue(key, type, "p1", std::nullopt, std::nullopt);
    db->writeTxn([&] {
      row.status = OutboxTaskStatus::failed;
      row.attemptCount = 5;
      row.lastError = error;
      db->outboxTaskEntitys().put(row);
    });
  };
  fail("updateProject:p1", OutboxTaskType::updateProject, "[unavailable] Injected fault");
  fail("uploadOriginal:p1", OutboxTaskType::uploadOriginal, "[permission-denied] no");
  fail("perimeter:op1", OutboxTaskType::updatePerimeterPricing, "[unavailable] Injected fault");
  connectivity.set(true);
  settle();
  EXPECT_EQ(task("updateProject:p1").status, OutboxTaskStatus::done);
  EXPECT_EQ(task("uploadOriginal:p1").status, OutboxTaskStatus::failed);
  EXPECT_EQ(task("perimeter:op1").status, OutboxTaskStatus::failed);
}

// The interface never went down: nothing tells the engine the network is back but its own
// probe of the cloud, which runs only while a row waits for the network.
TEST_F(SyncEngineLoopTest, ARowWaitingForTheNetworkLeavesWhenTheCloudAnswersAgain) {
  runTask(engine->start());
  settle();
  EXPECT_FALSE(engine->cloudProbeArmed());
  addProject("p1");
  addPage("p1", "g1");
  connectivity.online = false;
  queue("updateMeasurements:g1", OutboxTaskType::updateMeasurements, "p1", "g1",
        Map{{"operations", Map::array({measurementOp("m1", "Wall")})}});
  settle();
  EXPECT_EQ(task("updateMeasurements:g1").attemptCount, 0);
  ASSERT_TRUE(engine->cloudProbeArmed());
  settle(seconds(3)); // the first probe, 2 s on, finds the cloud away
  EXPECT_EQ(connectivity.probes, 1);
  EXPECT_EQ(engine->cloudProbeDelay(), seconds(4));
  connectivity.online = true;
  settle(seconds(5));
  EXPECT_EQ(connectivity.probes, 2);
  EXPECT_EQ(task("updateMeasurements:g1").status, OutboxTaskStatus::done);
  EXPECT_FALSE(engine->cloudProbeArmed());
  EXPECT_EQ(engine->cloudProbeDelay(), SyncEngine::kFirstProbeDelay);
}

// Nothing of the device's own waits, but the pull at start found it offline: the probe notices
// the cloud's return and the pull brings what another device wrote meanwhile.
TEST_F(SyncEngineLoopTest, APullThatFoundTheDeviceOfflineRunsWhenTheCloudAnswersAgain) {
  auto other = deviceWithProjectElsewhere();
  connectivity.online = false;
  runTask(engine->start());
  settle();
  ASSERT_TRUE(engine->cloudProbeArmed());
  EXPECT_FALSE(db->projectEntitys().getByKey("p9"));
  connectivity.online = true;
  settle(seconds(3));
  EXPECT_TRUE(db->projectEntitys().getByKey("p9"));
  EXPECT_FALSE(engine->cloudProbeArmed());
}

// A rename that gave up while the server was down, with the network up all along: the probe
// backs off to a minute, one at a time, and the server's return sends the rename.
// A round ends at the first task the network fails: the rest are not tried and keep their
// attempt count. A refusal of one task does not stop the others.
TEST_F(SyncEngineLoopTest, ARoundEndsAtTheFirstNetworkFailure) {
  struct Case {
    const char *name;
    std::function<void(CloudServer &)> fault;
    int attempted;
    int done;
  };
  const std::vector<Case> cases = {
      {"refused", [](CloudServer &s) { s.setRefuseConnections(true); }, 1, 0},
      {"unavailable",
       [](CloudServer &s) {
         s.injectFault({"/v1/functions/applyMeasurementMutation", milliseconds(0), "unavailable"});
       },
       1, 0},
      {"permission denied on one",
       [](CloudServer &s) {
         s.injectFault(
             {"/v1/functions/applyMeasurementMutation", milliseconds(0), "permission-denied", 1});
       },
       5, 4},
  };
  addProject("p1");
  for (size_t k = 0; k < cases.size(); ++k) {
    const Case &c = cases[k];
    SCOPED_TRACE(c.name);
    db->writeTxn([&] { db->outboxTaskEntitys().query().deleteAll(); });
    traced.lines.clear();
    for (int i = 0; i < 5; ++i) {
      const QString page = QString("c%1g%2").arg(k).arg(i);
      addPage("p1", page);
      queue("updateMeasurements:" + page, OutboxTaskType::updateMeasurements, "p1", page,
            Map{{"operations", Map::array({measurementOp("m1", "Wall")})}});
    }
    c.fault(server());
    engine->wake();
    settle();
    EXPECT_EQ(tracedCount("run updateMeasurements"), c.attempted);
    int attempted = 0;
    int done = 0;
    for (const OutboxTaskEntity &row : db->outboxTaskEntitys().query().findAll()) {
      attempted += row.attemptCount > 0 ? 1 : 0;
      done += row.status == OutboxTaskStatus::done ? 1 : 0;
    }
    EXPECT_EQ(attempted, c.attempted);
    EXPECT_EQ(done, c.done);
    server().setRefuseConnections(false);
    server().clearFaults();
    settle(seconds(3)); // the back-off of a first failure is about 1 s
    EXPECT_EQ(outboxTasksWithStatus(*db, OutboxTaskStatus::pending).count(), 0);
  }
}

TEST_F(SyncEngineLoopTest, AnEditThatGaveUpWhileTheServerWasDownLeavesWhenItAnswers) {
  runTask(engine->start());
  settle();
  addProject("p1");
  bool serverUp = false;
  connectivity.cloudUp = [&] { return serverUp; };
  OutboxTaskEntity row = queue("updateProject:p1", OutboxTaskType::updateProject, "p1",
                               std::nullopt, Map{{"name", "Renamed"}});
  db->writeTxn([&] {
    row.status = OutboxTaskStatus::failed;
    row.attemptCount = 5;
    row.lastError = "[unavailable] Could not connect to the server (unavailable): refused";
    db->outboxTaskEntitys().put(row);
  });
  db->writeTxn([&] {
    ProjectEntity project = db->projectEntitys().getByKey("p1").value();
    project.name = "Renamed";
    db->projectEntitys().put(project);
  });
  engine->wake();
  settle();
  std::vector<int64_t> delays;
  for (int probe = 1; probe <= 8; ++probe) {
    ASSERT_TRUE(engine->cloudProbeArmed());
    delays.push_back(engine->cloudProbeDelay().count());
    settle(engine->cloudProbeDelay());
    EXPECT_EQ(connectivity.probes, probe);
  }
  EXPECT_EQ(delays, (std::vector<int64_t>{2, 4, 8, 16, 32, 60, 60, 60}));
  EXPECT_EQ(task("updateProject:p1").status, OutboxTaskStatus::failed);
  serverUp = true;
  settle(engine->cloudProbeDelay());
  EXPECT_EQ(task("updateProject:p1").status, OutboxTaskStatus::done);
  EXPECT_EQ(serverDocument(FirebasePaths::projectDoc(uid, "p1"))["name"], "Renamed");
  EXPECT_FALSE(engine->cloudProbeArmed());
  EXPECT_EQ(engine->cloudProbeDelay(), SyncEngine::kFirstProbeDelay);
}

// A queued edit sends what it queued, also when its local rows were lost or hold older values
// (a repair kept the tasks and a pull brought back the cloud's rows); a measurement edit of a
// page deleted in the cloud meanwhile is dropped.
TEST_F(SyncEngineLoopTest, AQueuedEditSendsWhatItQueuedWhateverItsLocalRows) {
  addProject("p1");
  addProject("p2");
  addPage("p1", "g1");
  addPage("p1", "g2");
  runTask(app->documents().update(FirebasePaths::fileDoc(uid, "p1", "g2"), {{"isDeleted", true}}));
  queue("updateProject:p1", OutboxTaskType::updateProject, "p1", std::nullopt,
        Map{{"name", "Renamed"}, {"description", "New"}, {"measurementSystem", "metric"}});
  queue("updateProject:p2", OutboxTaskType::updateProject, "p2", std::nullopt,
        Map{{"name", "Renamed too"}, {"description", ""}, {"measurementSystem", "imperial"}});
  for (const QString page : {"g1", "g2"})
    queue("updateMeasurements:" + page, OutboxTaskType::updateMeasurements, "p1", page,
          Map{{"operations", Map::array({measurementOp("m1", "Wall")})}});
  db->writeTxn([&] {
    db->projectEntitys().deleteByKey("p2");
    db->pageEntitys().deleteByKey("g1");
    db->pageEntitys().deleteByKey("g2");
  });
  engine->wake();
  settle();
  for (const QString key :
       {"updateProject:p1", "updateProject:p2", "updateMeasurements:g1", "updateMeasurements:g2"})
    EXPECT_EQ(task(key).status, OutboxTaskStatus::done) << key.toStdString();
  const Map renamed = serverDocument(FirebasePaths::projectDoc(uid, "p1"));
  EXPECT_EQ(renamed["name"], "Renamed");
  EXPECT_EQ(renamed["description"], "New");
  EXPECT_EQ(renamed["measurementSystem"], "metric");
  EXPECT_EQ(renamed["status"], "Ongoing");
  EXPECT_EQ(serverDocument(FirebasePaths::projectDoc(uid, "p2"))["name"], "Renamed too");
  const Map page = serverDocument(FirebasePaths::fileDoc(uid, "p1", "g1"));
  ASSERT_EQ(page["measurements"].size(), 1u);
  EXPECT_EQ(page["measurements"][0]["label"], "Wall");
}

// The preferences push sends the local row when there is one (the queued map only stands in
// for a missing row) and leaves the row stored as synced, recreated when it was missing.
TEST_F(SyncEngineLoopTest, ThePreferencesPushSendsTheLocalRowAndStoresItSynced) {
  for (const bool hasRow : {true, false}) {
    SCOPED_TRACE(hasRow ? "local row" : "no local row");
    db->writeTxn([&] { db->preferencesEntitys().clear(); });
    if (hasRow)
      db->writeTxn([&] {
        PreferencesEntity row;
        row.uid = uid;
        row.crosshairIndex = 3;
        row.syncState = SyncState::pending;
        db->preferencesEntitys().putByKey(row);
      });
    queue("prefs:" + uid, OutboxTaskType::updatePreferences, QString(), std::nullopt,
          UserPreferences{}.copyWith({.crosshairIndex = 5}).toMap());
    engine->wake();
    settle();
    EXPECT_EQ(task("prefs:" + uid).status, OutboxTaskStatus::done);
    EXPECT_EQ(serverDocument(FirebasePaths::userPrefsDoc(uid))["crosshairIndex"], hasRow ? 3 : 5);
    const auto row = db->preferencesEntitys().getByKey(uid);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->crosshairIndex, hasRow ? 3 : 5);
    EXPECT_EQ(row->syncState, SyncState::synced);
  }
}

// A preference saved while the one before it is pushed is newer: the push of the older copy
// neither overwrites it locally nor keeps it from being pushed.
TEST_F(SyncEngineLoopTest, APreferenceSavedDuringThePushOfTheOneBeforeIsKept) {
  const auto save = [&](int crosshair) {
    db->writeTxn([&] {
      PreferencesEntity row;
      row.uid = uid;
      row.crosshairIndex = crosshair;
      row.syncState = SyncState::pending;
      db->preferencesEntitys().putByKey(row);
      writer->putPreferencesTask(uid,
                                 UserPreferences{}.copyWith({.crosshairIndex = crosshair}).toMap());
    });
  };
  save(3);
  server().injectFault({"/v1/commit", std::chrono::milliseconds(300), "", 1});
  engine->wake();
  clock.advance(SyncEngine::kWakeDebounce);
  ASSERT_TRUE(
      test::waitUntil([&] { return task("prefs:" + uid).status == OutboxTaskStatus::processing; }));
  save(7);
  settle();
  engine->wake(); // the task put back runs at the next cycle
  settle();
  EXPECT_EQ(task("prefs:" + uid).status, OutboxTaskStatus::done);
  EXPECT_EQ(serverDocument(FirebasePaths::userPrefsDoc(uid))["crosshairIndex"], 7);
  const auto row = db->preferencesEntitys().getByKey(uid);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->crosshairIndex, 7);
  EXPECT_EQ(row->syncState, SyncState::synced);
}

TEST_F(SyncEngineLoopTest, ADeletedLivePageLeavesTheProjectsCountAndPreviews) {
  addProject("p1");
  addPage("p1", "g1");
  addPage("p1", "g2");
  runTask(app->documents().update(
      FirebasePaths::projectDoc(uid, "p1"),
      {{"totalPages", 2},
       {"pagesPreview",
        Map::array({{{"uid", "g1"}, {"name", "A"}}, {{"uid", "g2"}, {"name", "B"}}})}}));
  queue("deletePage:g1", OutboxTaskType::deletePage, "p1", "g1", std::nullopt);
  engine->wake();
  settle();
  EXPECT_EQ(task("deletePage:g1").status, OutboxTaskStatus::done);
  const Map project = serverDocument(FirebasePaths::projectDoc(uid, "p1"));
  EXPECT_EQ(project["totalPages"], 1);
  ASSERT_EQ(project["pagesPreview"].size(), 1u);
  EXPECT_EQ(project["pagesPreview"][0]["uid"], "g2");
  EXPECT_TRUE(readBool(serverDocument(FirebasePaths::fileDoc(uid, "p1", "g1")), "isDeleted"));
  EXPECT_FALSE(db->pageEntitys().getByKey("g1"));
}

TEST_F(SyncEngineLoopTest, AStatsCountRefusedForAMomentIsNotTakenAsDone) {
  addProject("p1");
  db->writeTxn([&] {
    UserStatsEntity stats;
    stats.uid = uid;
    stats.pendingProjectIncrements = 1;
    db->userStatsEntitys().put(stats);
  });
  server().injectFault({"/v1/commit", milliseconds(0), "unavailable", 1});
  queue("incrementStats:p1", OutboxTaskType::incrementStats, "p1", std::nullopt, std::nullopt);
  engine->wake();
  settle(seconds(5));
  EXPECT_EQ(task("incrementStats:p1").status, OutboxTaskStatus::done);
  EXPECT_EQ(serverDocument(FirebasePaths::userStatsDoc(uid))["totalProjects"], 1);
  EXPECT_EQ(db->userStatsEntitys().query().findFirst()->totalProjectsBase, 0);
}

} // namespace
} // namespace tavrin
