// Delta pull, file back-fill, the perimeter runner and the local-state reset against the
// in-process server, on a virtual clock.
#include "sync_engine_fixture.h"

#include "storage/local_queries.h"
#include "storage_fixtures.h"
#include "support/map_read.h"
#include "support/sql_connection.h"
#include "sync/firebase_paths.h"
#include "sync/local_state_reset.h"
#include "sync/perimeter_outbox_runner.h"
#include "sync/stored_file_addresses.h"
#include "sync/sync_engine_handlers.h"

#include <QDir>
#include <QFile>
#include <QSettings>

#include <sqlite3.h>

#include <algorithm>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using test::runTask;

class SyncPullTest : public test::SyncEngineTest {
protected:
  // Marks the stored project as holding unsent local work, or as having sent it.
  void setPendingOutbox(const QString &projectId, bool pending) {
    db->writeTxn([&] {
      auto row = db->projectEntitys().getByKey(projectId).value();
      row.hasPendingOutbox = pending;
      db->projectEntitys().put(row);
    });
  }
};

TEST_F(SyncPullTest, APullBringsAnotherDevicesProjectsAndPages) {
  auto other = deviceWithProjectElsewhere();
  runTask(other->documents().set(FirebasePaths::fileDoc(uid, "p9", "g9"),
                                 {{"uid", "g9"},
                                  {"name", "Sheet"},
                                  {"projectUID", "p9"},
                                  {"serverPath", "https://files.example/g9.png"}}));
  runTask(engine->pullFromServer(true));
  const auto project = db->projectEntitys().getByKey("p9");
  ASSERT_TRUE(project);
  EXPECT_EQ(project->name, "Elsewhere");
  const auto page = db->pageEntitys().getByKey("g9");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->syncState, SyncState::synced);
  EXPECT_EQ(db->projectEntitys().getByKey("p9")->totalPages, 1);
}

// "Sync from cloud" pressed while a pull runs: the forced pull answers only once a pull begun
// after it has ended, so what the cloud held when it was asked for is stored by then.
TEST_F(SyncPullTest, AForcedPullAskedForWhileAnotherRunsAnswersAfterTheNextOne) {
  auto other = deviceWithProjectElsewhere();
  server().injectFault({"/v1/", milliseconds(300), "", 1});
  QCoro::Task<void> running = engine->pullFromServer(true);
  runTask(engine->pullFromServer(true));
  EXPECT_TRUE(db->projectEntitys().getByKey("p9"));
  EXPECT_EQ(tracedCount("[Sync][Pull] start for uid="), 2);
  runTask(std::move(running));
}

// The statistics cannot be stored (a local database error): the pull still brings the projects.
TEST_F(SyncPullTest, AStatsStepThatFailsLocallyLetsThePullGoOn) {
  runTask(app->documents().set(FirebasePaths::userStatsDoc(uid), {{"totalProjects", 3}}));
  auto other = deviceWithProjectElsewhere();
  db->exec(R"(CREATE TRIGGER stats_refused BEFORE INSERT ON "UserStatsEntity"
              BEGIN SELECT RAISE(ABORT, 'stats refused'); END)");
  runTask(engine->pullFromServer(true));
  EXPECT_EQ(tracedCount("[Sync][Pull] stats error: "), 1);
  EXPECT_EQ(tracedCount("[Sync][Pull] fatal error"), 0);
  ASSERT_TRUE(db->projectEntitys().getByKey("p9"));
  EXPECT_EQ(db->userStatsEntitys().count(), 0);
}

// A pull that cannot write for want of disk space is told once, keeps what is stored and brings
// the change once space returns.
TEST_F(SyncPullTest, APullWithoutDiskSpaceIsToldOnceAndSucceedsWhenSpaceReturns) {
  addProject("p1");
  runTask(engine->pullFromServer(true));
  auto other = device("b");
  signIn(*other);
  runTask(other->documents().set(FirebasePaths::projectDoc(uid, "p9"),
                                 {{"uid", "p9"},
                                  {"name", "Elsewhere"},
                                  {"description", std::string(64 * 1024, 'd')},
                                  {"status", "Ongoing"},
                                  {"measurementSystem", "imperial"}}));
  int told = 0;
  QObject::connect(engine.get(), &SyncEngine::diskFullChanged, [&] { ++told; });
  // The file may not grow: SQLite answers as on a full disk.
  const auto pageCount = [&] {
    SqlStatement st(db->connection(), "PRAGMA page_count");
    st.step();
    return st.integer(0);
  };
  db->exec("PRAGMA max_page_count=" + std::to_string(pageCount()));
  runTask(engine->pullFromServer(true));
  runTask(engine->pullFromServer(true));
  EXPECT_EQ(told, 1);
  EXPECT_TRUE(engine->diskFull());
  EXPECT_FALSE(db->projectEntitys().getByKey("p9"));
  EXPECT_TRUE(db->projectEntitys().getByKey("p1"));

  db->exec("PRAGMA max_page_count=" + std::to_string(LocalDatabase::kSizeLimitBytes / 4096));
  runTask(engine->pullFromServer(true));
  EXPECT_EQ(told, 2);
  EXPECT_FALSE(engine->diskFull());
  EXPECT_TRUE(db->projectEntitys().getByKey("p9"));
}

// A remote change kept out because of unsent local work is read again by a later pull: the
// cursor stops below it.
TEST_F(SyncPullTest, AKeptLocalProjectDoesNotMoveTheCursorPastTheRemoteChange) {
  addProject("p1");
  runTask(engine->pullFromServer(true));
  setPendingOutbox("p1", true);
  auto other = device("b");
  signIn(*other);
  runTask(other->documents().update(FirebasePaths::projectDoc(uid, "p1"), {{"name", "Renamed"}}));
  runTask(engine->fetchProjectDeltas(50));
  EXPECT_EQ(db->projectEntitys().getByKey("p1")->name, "Project p1");
  setPendingOutbox("p1", false); // the local work was sent
  runTask(engine->fetchProjectDeltas(50));
  EXPECT_EQ(db->projectEntitys().getByKey("p1")->name, "Renamed");
}

// The hold lasts the whole pull: a kept project on the first of three pages keeps the cursor
// below it after the later pages.
TEST_F(SyncPullTest, AKeptProjectOnTheFirstPageHoldsTheCursorForTheWholePull) {
  for (const char *id : {"p1", "p2", "p3", "p4", "p5", "p6"})
    addProject(id);
  runTask(engine->pullFromServer(true));
  setPendingOutbox("p1", true);
  auto other = device("b");
  signIn(*other);
  for (const char *id : {"p1", "p2", "p3", "p4", "p5", "p6"})
    runTask(other->documents().update(FirebasePaths::projectDoc(uid, id),
                                      {{"name", "Renamed " + std::string(id)}}));
  const int64_t p1Version =
      readTruncatedInt(serverDocument(FirebasePaths::projectDoc(uid, "p1")), "version");
  const ProjectDeltaSummary summary = runTask(engine->fetchProjectDeltas(2));
  EXPECT_EQ(summary.cursor, p1Version - 1);
  EXPECT_EQ(db->projectEntitys().getByKey("p6")->name, "Renamed p6");
  EXPECT_EQ(db->projectEntitys().getByKey("p1")->name, "Project p1");
  setPendingOutbox("p1", false); // the local work was sent
  runTask(engine->fetchProjectDeltas(2));
  EXPECT_EQ(db->projectEntitys().getByKey("p1")->name, "Renamed p1");
}

// A shutdown waits for engine work: a page of project changes fetched for a list counts as such.
TEST_F(SyncPullTest, AProjectFetchCountsAsEngineWorkUntilItEnds) {
  addProject("p1");
  auto fetch = engine->fetchProjectDeltas(50);
  EXPECT_TRUE(engine->isWorking());
  runTask(std::move(fetch));
  EXPECT_FALSE(engine->isWorking());
}

// A page snapshot older than the server version the local row already holds (fetched before an
// online save, answered after it) leaves the row alone, whatever the two clocks say.
TEST_F(SyncPullTest, AnOlderPageSnapshotNeverReplacesANewerLocalRow) {
  addProject("p1");
  PageEntity page = addPage("p1", "g1");
  page.measurements = {test::sampleMeasurementEmb("m1")};
  page.serverVersion += 5;              // saved online since the snapshot was taken
  page.updatedAt = DateTime::utc(2000); // a slow device clock
  db->writeTxn([&] { db->pageEntitys().put(page); });
  runTask(engine->fetchPageDeltas("p1", true));
  const auto stored = db->pageEntitys().getByKey("g1");
  ASSERT_TRUE(stored);
  ASSERT_EQ(stored->measurements.size(), 1u);
  EXPECT_EQ(stored->serverVersion, page.serverVersion);
}

// A device recorded the version its own write got, but the cloud's copy at that version holds
// more (another device's rename, a scale the server brought the measurements to): the pull takes
// the cloud's copy of the page and of the project, even with the device's clock ahead of the
// cloud's.
TEST_F(SyncPullTest, TheCloudsCopyAtTheVersionARowHoldsReplacesItWhateverTheClocks) {
  addProject("p1");
  addPage("p1", "g1");
  runTask(engine->pullFromServer(true));
  runTask(app->documents().update(FirebasePaths::fileDoc(uid, "p1", "g1"),
                                  {{"name", "Renamed elsewhere"}}));
  runTask(app->documents().update(FirebasePaths::projectDoc(uid, "p1"),
                                  {{"name", "Named elsewhere"}}));
  // The rows hold the cloud's versions with this device's names, edited by a clock far ahead.
  db->writeTxn([&] {
    PageEntity page = db->pageEntitys().getByKey("g1").value();
    page.name = "Renamed here";
    page.serverVersion =
        readTruncatedInt(serverDocument(FirebasePaths::fileDoc(uid, "p1", "g1")), "version");
    page.updatedAt = DateTime::utc(2100);
    db->pageEntitys().put(page);
    ProjectEntity project = db->projectEntitys().getByKey("p1").value();
    project.name = "Named here";
    project.serverVersion =
        readTruncatedInt(serverDocument(FirebasePaths::projectDoc(uid, "p1")), "version");
    project.updatedAt = DateTime::utc(2100);
    db->projectEntitys().put(project);
  });
  runTask(engine->pullFromServer(false));
  EXPECT_EQ(db->pageEntitys().getByKey("g1")->name, "Renamed elsewhere");
  EXPECT_EQ(db->projectEntitys().getByKey("p1")->name, "Named elsewhere");
}

// Edits made here and still waiting in the outbox (a measurement added, one deleted, the page
// renamed; the app closed before they were sent) stay on their page when a pull brings it as the
// cloud holds it now, with another device's measurement; the tasks go out as they were.
TEST_F(SyncPullTest, QueuedEditsStayOnTheirPageThroughAPull) {
  addProject("p1");
  addPage("p1", "g1");
  auto other = device("b");
  signIn(*other);
  const Map elsewhere{{"uid", "m9"}, {"label", "From the desk"}, {"fileId", "g1"}};
  const Map gone{{"uid", "m2"}, {"label", "Gone here"}, {"fileId", "g1"}};
  runTask(other->documents().set(FirebasePaths::fileDoc(uid, "p1", "g1"),
                                 {{"measurements", Map::array({gone, elsewhere})}}, true));
  const Map deleted{{"type", "delete"}, {"measurementUid", "m2"}, {"baseVersion", nullptr}};
  const Map operations = Map::array({measurementOp("m1", "Here"), deleted});
  queue("updateMeasurements:g1", OutboxTaskType::updateMeasurements, "p1", "g1",
        Map{{"operations", operations}});
  queue("updatePageName:g1", OutboxTaskType::updatePage, "p1", "g1", Map{{"name", "Level 2"}});
  db->writeTxn([&] {
    PageEntity page = db->pageEntitys().getByKey("g1").value();
    page.name = "Level 2";
    page.measurements = {test::sampleMeasurementEmb("m1")};
    page.measurementsCount = 1;
    page.syncState = SyncState::pending;
    db->pageEntitys().put(page);
  });

  for (const bool forced : {false, true}) {
    SCOPED_TRACE(forced);
    runTask(engine->fetchPageDeltas("p1", forced));
    const PageEntity stored = db->pageEntitys().getByKey("g1").value();
    std::vector<QString> uids;
    for (const MeasurementEmb &m : stored.measurements.items())
      uids.push_back(m.uid);
    EXPECT_EQ(uids, (std::vector<QString>{"m9", "m1"}));
    EXPECT_EQ(stored.measurementsCount, 2);
    EXPECT_EQ(stored.name, "Level 2");
    EXPECT_EQ(stored.syncState, SyncState::pending);
    EXPECT_EQ(task("updateMeasurements:g1").payloadMap()["operations"], operations);
  }
}

// A server whose page feed leaves out one project's pages, as an older one may.
class FeedWithoutPagesOf : public VersionedSyncApi {
public:
  FeedWithoutPagesOf(CloudApp &app, QString projectId)
      : VersionedSyncApi(app), m_projectId(std::move(projectId)) {}
  QCoro::Task<DeltaResult> fetchProjectPageDeltas(QString projectId, int64_t since) override {
    if (projectId == m_projectId)
      co_return DeltaResult{{}, since};
    co_return co_await VersionedSyncApi::fetchProjectPageDeltas(projectId, since);
  }

private:
  QString m_projectId;
};

// The pages the feed does not bring are read from their documents on a forced pull; a page the
// user deleted here stays deleted, and an unforced pull does not read them.
TEST_F(SyncPullTest, AForcedPullReadsThePagesTheFeedLeavesOut) {
  FeedWithoutPagesOf feed(*app, "p9");
  engine = std::make_unique<SyncEngine>(
      SyncEngineServices{*db, *app, connectivity, clock, timers, random, &feed});
  auto other = deviceWithProjectElsewhere("metric");
  int64_t day = 0;
  for (const char *id : {"g1", "g2", "g3"})
    runTask(other->documents().set(FirebasePaths::fileDoc(uid, "p9", id),
                                   {{"uid", id},
                                    {"createdAt", timestampValue(DateTime::utc(2024, 1, ++day))},
                                    {"name", "Sheet " + std::string(id)},
                                    {"projectUID", "p9"},
                                    {"isDeleted", false},
                                    {"serverPath", "https://files.example/" + std::string(id)}}));
  runTask(other->documents().set(FirebasePaths::fileDoc(uid, "p9", "g4"),
                                 {{"uid", "g4"},
                                  {"createdAt", timestampValue(DateTime::utc(2024, 2, 1))},
                                  {"projectUID", "p9"},
                                  {"isDeleted", true}}));

  runTask(engine->pullFromServer());
  EXPECT_EQ(livePagesOfProject(*db, "p9").count(), 0);

  runTask(engine->pullFromServer(true));
  const auto page = db->pageEntitys().getByKey("g2");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->name, "Sheet g2");
  EXPECT_EQ(page->measurementSystem, "metric");
  EXPECT_EQ(page->syncState, SyncState::synced);
  EXPECT_EQ(page->serverVersion,
            readTruncatedInt(serverDocument(FirebasePaths::fileDoc(uid, "p9", "g2")), "version"));
  EXPECT_FALSE(db->pageEntitys().getByKey("g4"));
  const auto project = db->projectEntitys().getByKey("p9");
  EXPECT_EQ(project->totalPages, 3);
  EXPECT_EQ(project->pagesPreview.size(), 3u);
  EXPECT_EQ(tracedCount("[Sync][FallbackPages] project=p9 inserted=3 cached=3"), 1);

  // Deleted here while the deletion waits to be sent: the fallback leaves it out.
  db->writeTxn([&] {
    for (PageEntity &row : pagesOfProject(*db, "p9").findAll())
      db->pageEntitys().deleteByKey(row.uid);
  });
  queue("deletePage:g1", OutboxTaskType::deletePage, "p9", QString("g1"), std::nullopt);
  runTask(engine->fetchPageDeltas("p9", true));
  EXPECT_FALSE(db->pageEntitys().getByKey("g1"));
  EXPECT_TRUE(db->pageEntitys().getByKey("g2"));
  EXPECT_EQ(db->projectEntitys().getByKey("p9")->totalPages, 2);
  engine.reset(); // before the feed it reads
}

// An address handed out by one run of the embedded cloud carries that run's port: stored rows
// keep a reference to the cloud instead, whatever its address.
TEST_F(SyncPullTest, StoredFileAddressesBecomeReferencesToTheCloud) {
  const QString query = "?name=users%2Fu%2Fprojects%2Fp1%2Fg1.png&token=abc";
  const QString absolute = "http://127.0.0.1:41234/v1/storage/download" + query;
  const QString reference = "/v1/storage/download" + query;
  ProjectEntity project = addProject("p1", false);
  project.originalSourceUrl = absolute;
  PagePreviewEmb preview;
  preview.uid = "g1";
  preview.name = "Ground";
  preview.serverPath = absolute;
  project.pagesPreview = {preview};
  PageEntity page = addPage("p1", "g1", false);
  page.serverPath = absolute;
  PageEntity elsewhere = addPage("p1", "g2", false);
  db->writeTxn([&] {
    db->projectEntitys().put(project);
    db->pageEntitys().put(page);
  });
  repairStoredFileAddresses(*db);
  const ProjectEntity repaired = db->projectEntitys().getByKey("p1").value();
  EXPECT_EQ(repaired.originalSourceUrl, reference);
  EXPECT_EQ(repaired.pagesPreview.at(0).serverPath, reference);
  EXPECT_EQ(db->pageEntitys().getByKey("g1")->serverPath, reference);
  EXPECT_EQ(db->pageEntitys().getByKey("g2")->serverPath, elsewhere.serverPath);
}

TEST(BackfillPageWriteTest, MergeRules) {
  const Map local = {
      {"uid", "g"}, {"localPath", "/x.png"}, {"serverPath", "https://a/g.png"}, {"name", "Mine"}};
  const auto created = backfillPageWrite(local, std::nullopt, false);
  ASSERT_TRUE(created);
  EXPECT_FALSE(created->contains("localPath"));
  EXPECT_EQ((*created)["isDeleted"], false);
  EXPECT_FALSE(backfillPageWrite(local, Map{{"isDeleted", true}}, true));
  EXPECT_EQ(*backfillPageWrite(local, Map{{"serverPath", ""}, {"name", "Theirs"}}, false),
            (Map{{"serverPath", "https://a/g.png"}}));
  EXPECT_FALSE(backfillPageWrite(local, Map{{"serverPath", "https://b/g.png"}}, false));
  EXPECT_EQ((*backfillPageWrite(local, Map{{"serverPath", ""}}, true))["name"], "Mine");
}

// The back-fill of a project with unsent work never overwrites what another device wrote to an
// existing page document, and leaves the project marked while tasks are open.
TEST_F(SyncPullTest, BackfillKeepsOtherDevicesEditsAndTheOpenTaskFlag) {
  addProject("p1");
  addPage("p1", "g1");
  auto other = device("b");
  signIn(*other);
  runTask(other->documents().update(FirebasePaths::fileDoc(uid, "p1", "g1"),
                                    {{"name", "Renamed elsewhere"}}));
  const Map projectBefore = serverDocument(FirebasePaths::projectDoc(uid, "p1"));
  // An open task in its back-off: the drain leaves it, the back-fill looks at the project.
  OutboxTaskEntity waiting =
      queue("updateMeasurements:g1", OutboxTaskType::updateMeasurements, "p1", "g1",
            Map{{"operations", Map::array({measurementOp("m1", "Wall")})}});
  db->writeTxn([&] {
    waiting.attemptCount = 6;
    waiting.lastAttemptAt = clock.now();
    db->outboxTaskEntitys().put(waiting);
    auto row = db->projectEntitys().getByKey("p1").value();
    row.hasPendingOutbox = true;
    db->projectEntitys().put(row);
  });
  engine->wake();
  clock.advance(SyncEngine::kWakeDebounce);
  ASSERT_TRUE(test::waitUntil([&] { return !engine->isWorking(); }));
  EXPECT_EQ(tracedCount("[Sync][Backfill] pages to push=1"), 1);
  EXPECT_TRUE(db->projectEntitys().getByKey("p1")->hasPendingOutbox);
  EXPECT_EQ(serverDocument(FirebasePaths::fileDoc(uid, "p1", "g1"))["name"], "Renamed elsewhere");
  // Nothing was written, so the project was not touched.
  EXPECT_EQ(serverDocument(FirebasePaths::projectDoc(uid, "p1")), projectBefore);
}

class SyncResetTest : public test::SyncEngineTest {
protected:
  SyncResetTest() : settings(QDir(dir.path()).filePath("settings.ini"), QSettings::IniFormat) {
    reset = std::make_unique<LocalStateReset>(*db, *app, *engine, settings,
                                              QDir(dir.path()).filePath("parked"), timers);
  }
  // Ann's page with one measurement edit not yet sent; her uid.
  QString unsentEdit() {
    runTask(reset->ensureActiveUid(uid));
    addProject("p1");
    addPage("p1", "g1");
    connectivity.online = false;
    queue("updateMeasurements:g1", OutboxTaskType::updateMeasurements, "p1", "g1",
          Map{{"operations", Map::array({measurementOp("m1", "One")})}});
    return uid;
  }
  // Ann signs in again, online, and her edit arrives.
  void annReturnsAndHerEditArrives(const QString &annUid) {
    connectivity.online = true;
    uid = signIn(*app, "ann@example.com");
    ASSERT_EQ(uid, annUid);
    runTask(reset->ensureActiveUid(uid));
    EXPECT_FALSE(QFile::exists(reset->parkedFile(annUid)));
    ASSERT_TRUE(db->pageEntitys().getByKey("g1"));
    EXPECT_EQ(db->pageEntitys().getByKey("g1")->projectUID, "p1");
    settle();
    EXPECT_EQ(task("updateMeasurements:g1").status, OutboxTaskStatus::done);
    const Map page = serverDocument(FirebasePaths::fileDoc(annUid, "p1", "g1"));
    EXPECT_EQ(page["measurements"].size(), 1u);
  }
  QSettings settings;
  std::unique_ptr<LocalStateReset> reset;
};

// Signed out while offline and closed before the sign-out finished: the next start, with
// nobody signed in, parks the unsent work for its owner instead of deleting it.
TEST_F(SyncResetTest, UnsentWorkFoundWithNobodySignedInIsParkedForItsOwner) {
  const QString annUid = unsentEdit();
  runTask(app->auth().signOut());
  // The start-up with nobody signed in, then the signed-out sequence.
  runTask(reset->ensureActiveUid(std::nullopt));
  runTask(reset->purgeLocalState());
  EXPECT_EQ(db->outboxTaskEntitys().count(), 0);
  EXPECT_TRUE(QFile::exists(reset->parkedFile(annUid)));
  annReturnsAndHerEditArrives(annUid);
}

// A parked file of an older layout: a column the outbox has gained since, and the pages'
// columns in another order. Restored by column name; a file that cannot be restored stays for
// the next sign-in, which does not stop this one.
TEST_F(SyncResetTest, ParkedWorkOfAnotherLayoutIsRestoredByNameAndRetriedWhenItFails) {
  const QString annUid = unsentEdit();
  EXPECT_TRUE(runTask(reset->purgeLocalState()));
  runTask(app->auth().signOut());
  const QString file = reset->parkedFile(annUid);
  {
    SqlConnection parked(file.toStdString(), SQLITE_OPEN_READWRITE);
    test::giveAnOlderLayout(parked);
    // Written by a newer version first: not restored now.
    parked.exec("PRAGMA user_version=" + std::to_string(LocalDatabase::kSchemaVersion + 1));
  }
  uid = signIn(*app, "ann@example.com");
  runTask(reset->ensureActiveUid(uid));
  EXPECT_EQ(settings.value(LocalStateReset::kActiveUidKey).toString(), annUid);
  EXPECT_TRUE(QFile::exists(file));
  EXPECT_EQ(db->outboxTaskEntitys().count(), 0);

  runTask(reset->purgeLocalState());
  runTask(app->auth().signOut());
  {
    SqlConnection parked(file.toStdString(), SQLITE_OPEN_READWRITE);
    parked.exec("PRAGMA user_version=" + std::to_string(LocalDatabase::kSchemaVersion));
  }
  annReturnsAndHerEditArrives(annUid);
}

// The earlier parked state, never restored, cannot be set aside (its new name is taken by a
// link to nowhere): the purge stops, and both the parked state and the new unsent work stay.
TEST_F(SyncResetTest, AParkThatCannotKeepTheEarlierParkedStateDeletesNothing) {
  const QString annUid = unsentEdit();
  EXPECT_TRUE(runTask(reset->purgeLocalState()));
  runTask(app->auth().signOut());
  const QString file = reset->parkedFile(annUid);
  const std::string newer = std::to_string(LocalDatabase::kSchemaVersion + 1);
  SqlConnection(file.toStdString(), SQLITE_OPEN_READWRITE).exec("PRAGMA user_version=" + newer);
  uid = signIn(*app, "ann@example.com");
  runTask(reset->ensureActiveUid(uid)); // not restored: kept for a later version
  addProject("p2");
  addPage("p2", "g2");
  queue("updateMeasurements:g2", OutboxTaskType::updateMeasurements, "p2", "g2",
        Map{{"operations", Map::array({measurementOp("m2", "Two")})}});
  ASSERT_TRUE(QFile::link("/nonexistent/parked.sqlite", file + ".1.unrestored"));

  EXPECT_THROW(runTask(reset->purgeLocalState()), std::exception);
  EXPECT_EQ(tracedCount("could not be kept as"), 1);
  {
    SqlConnection parked(file.toStdString(), SQLITE_OPEN_READONLY);
    SqlStatement version(parked, "PRAGMA user_version");
    ASSERT_TRUE(version.step());
    EXPECT_EQ(std::to_string(version.integer(0)), newer);
  }
  EXPECT_TRUE(db->outboxTaskEntitys().getByKey("updateMeasurements:g2"));
  EXPECT_EQ(settings.value(LocalStateReset::kActiveUidKey).toString(), annUid);
}

TEST_F(SyncResetTest, UnsentEditsOfASignedOutUserWaitForThatUser) {
  runTask(reset->ensureActiveUid(uid));
  addProject("p1");
  addPage("p1", "g1");
  connectivity.online = false;
  for (const char *label : {"One", "Two", "Three"})
    queue("updateMeasurements:g1", OutboxTaskType::updateMeasurements, "p1", "g1",
          Map{{"operations", Map::array({measurementOp(label, label)})}});
  const QString annUid = uid;
  const QString cachedPath = "users/" + annUid + "/things/t";
  runTask(app->documents().set(cachedPath, {{"n", 1}}));
  const auto cached = [&] {
    try {
      return runTask(app->documents().get(cachedPath, Source::cache)).exists;
    } catch (const CloudException &) {
      return false;
    }
  };
  EXPECT_TRUE(cached());

  // Ann signs out: her unsent edits are parked, not lost, and the database and the cloud cache
  // are empty.
  runTask(reset->purgeLocalState());
  EXPECT_FALSE(cached());
  runTask(app->auth().signOut());
  runTask(reset->ensureActiveUid(std::nullopt));
  EXPECT_EQ(db->outboxTaskEntitys().count(), 0);
  EXPECT_EQ(db->pageEntitys().count(), 0);
  const QFile parked(reset->parkedFile(annUid));
  EXPECT_TRUE(parked.exists());
  EXPECT_EQ(parked.permissions() &
                (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
            QFile::Permissions());

  // Ben signs in on the device: he sees none of it.
  connectivity.online = true;
  uid = signIn(*app, "ben@example.com");
  runTask(reset->ensureActiveUid(uid));
  EXPECT_EQ(db->outboxTaskEntitys().count(), 0);
  engine->wake();
  settle();
  EXPECT_TRUE(serverDocument(FirebasePaths::fileDoc(annUid, "p1", "g1"))["measurements"].is_null());

  // Ann comes back: her edits are restored and arrive.
  runTask(reset->purgeLocalState(true));
  runTask(app->auth().signOut());
  runTask(reset->ensureActiveUid(std::nullopt));
  uid = signIn(*app, "ann@example.com");
  runTask(reset->ensureActiveUid(uid));
  EXPECT_FALSE(QFile::exists(reset->parkedFile(annUid)));
  settle();
  const Map page = serverDocument(FirebasePaths::fileDoc(annUid, "p1", "g1"));
  EXPECT_EQ(page["measurements"].size(), 3u);
  EXPECT_EQ(task("updateMeasurements:g1").status, OutboxTaskStatus::done);
}

// A pull that began for the old local state writes nothing after the purge, even while the
// same user stays signed in.
TEST_F(SyncResetTest, APurgeDuringAPullLetsItWriteNothing) {
  runTask(reset->ensureActiveUid(uid));
  settle();
  addProject("p1"); // nothing to park for this case
  server().injectFault({"/v1/functions/getProjectDeltas", milliseconds(300), "", 1});
  engine->pullFromServer(true);
  ASSERT_TRUE(engine->isWorking());
  runTask(reset->purgeLocalState());
  ASSERT_TRUE(test::waitUntil([&] { return !engine->isWorking(); }));
  EXPECT_EQ(db->projectEntitys().count(), 0);
}

// Ann signs out while her edit is on its way to the cloud: it is parked as the cut-short run left
// it, and back at her next sign-in it runs again at once.
TEST_F(SyncResetTest, AnEditOnItsWayAtTheSignOutIsSentAfterTheNextSignIn) {
  const QString annUid = unsentEdit();
  connectivity.online = true;
  server().injectFault({"/v1/functions/applyMeasurementMutation", milliseconds(300), "", 1});
  engine->wake();
  clock.advance(SyncEngine::kWakeDebounce);
  ASSERT_TRUE(test::waitUntil(
      [&] { return task("updateMeasurements:g1").status == OutboxTaskStatus::processing; }));
  runTask(reset->purgeLocalState());
  runTask(app->auth().signOut());
  runTask(reset->ensureActiveUid(std::nullopt));
  ASSERT_TRUE(test::waitUntil([&] { return !engine->isWorking(); }));

  uid = signIn(*app, "ann@example.com");
  runTask(reset->ensureActiveUid(uid));
  // Once the back-off of the attempt that was cut short has passed.
  settle(std::chrono::seconds(3));
  EXPECT_EQ(task("updateMeasurements:g1").status, OutboxTaskStatus::done);
  EXPECT_EQ(serverDocument(FirebasePaths::fileDoc(annUid, "p1", "g1"))["measurements"].size(), 1u);
}

// Bob signs in while the local data is still Ann's (before it is set aside, or after setting it
// aside failed): Ann's unsent edit is not sent under his account and his project is not pulled
// into her data. Once the data is set aside for him, his own sync runs.
TEST_F(SyncResetTest, NothingIsSentOrPulledWhileTheDataIsAnotherUsers) {
  const QString annUid = unsentEdit();
  connectivity.online = true;
  auto other = device("b");
  const QString bobUid = signIn(*other, "bob@example.com");
  runTask(other->documents().set(FirebasePaths::projectDoc(bobUid, "p9"),
                                 {{"uid", "p9"}, {"name", "Bob's"}, {"status", "Ongoing"}}));
  uid = signIn(*app, "bob@example.com");
  engine->wake(true);
  settle();
  EXPECT_EQ(task("updateMeasurements:g1").attemptCount, 0);
  EXPECT_TRUE(serverDocument(FirebasePaths::fileDoc(bobUid, "p1", "g1")).is_null());
  EXPECT_FALSE(db->projectEntitys().getByKey("p9"));

  runTask(reset->ensureActiveUid(bobUid));
  settle();
  EXPECT_TRUE(db->projectEntitys().getByKey("p9"));
  EXPECT_TRUE(QFile::exists(reset->parkedFile(annUid)));
}

TEST_F(SyncResetTest, AFinishedRunDoesNotBringBackAPurgedRow) {
  OutboxTaskEntity row =
      queue("updateProject:p1", OutboxTaskType::updateProject, "p1", std::nullopt, std::nullopt);
  const std::optional<QString> payloadAtStart = row.payloadJson;
  db->purgeLocalState();
  row.status = OutboxTaskStatus::done;
  EXPECT_FALSE(
      db->writeTxn([&] { return writer->putOutboxTaskUnlessMerged(row, payloadAtStart); }));
  EXPECT_EQ(db->outboxTaskEntitys().count(), 0);
}

class PerimeterRunnerTest : public test::SyncEngineTest {};

TEST_F(PerimeterRunnerTest, EditsOfAPageRunInOrderAndAnotherAccountsRowsDoNotBlock) {
  addProject("p1");
  addPage("p1", "g1");
  auto add = [&](const char *opId, const QString &who, const Map &op) {
    return db->writeTxn([&] {
      Map operation = op;
      operation["operationId"] = opId;
      return writer->addPerimeterTask(opId, "p1", "g1",
                                      {{"uid", toStd(who)}, {"operation", operation}});
    });
  };
  const Map rates = {{"kind", "rates"}, {"areaId", "a1"}, {"cost", 2}};
  const OutboxTaskEntity foreign = add("f1", "someone-else", rates);
  const OutboxTaskEntity a = add("op-a", uid, rates);
  const OutboxTaskEntity b = add(
      "op-b", uid, {{"kind", "wallCreate"}, {"areaId", "a1"}, {"wallId", "w"}, {"heightFt", 8}});
  EXPECT_EQ(PerimeterOutboxRunner::readiness(*db, a, uid), PerimeterTaskReadiness::ready);
  EXPECT_EQ(PerimeterOutboxRunner::readiness(*db, b, uid), PerimeterTaskReadiness::waiting);
  engine->wake();
  settle(seconds(2));
  EXPECT_EQ(task("perimeter:op-a").status, OutboxTaskStatus::done);
  EXPECT_EQ(task("perimeter:op-b").status, OutboxTaskStatus::done);
  EXPECT_EQ(task("perimeter:op-b").payloadMap()["result"]["outcome"], "applied");
  const OutboxTaskEntity failed = task("perimeter:f1");
  EXPECT_EQ(failed.status, OutboxTaskStatus::failed);
  EXPECT_EQ(*failed.lastError, "Perimeter pricing belongs to another account");
  const Map doc = serverDocument(PerimeterPricingRepository::reference(uid, "p1", "g1"));
  EXPECT_EQ(perimeterPricingFromMap(&doc).walls.size(), 1u);
}

} // namespace
} // namespace tavrin

namespace tavrin {
namespace {

// Closed while a pull waits for the cloud: the pull stops at that wait with OwnerGone and writes
// no cursor, whichever way it was started.
TEST_F(SyncPullTest, AnEngineClosedWhileAPullWaitsWritesNothingAfterwards) {
  addProject("p1");
  addPage("p1", "g1");
  const QString projects = "projects:" + uid;
  const QString pages = "pages:" + uid + ":p1";
  const struct Case {
    const char *name;
    const char *function; // the one the cloud answers slowly
    std::function<QCoro::Task<void>(SyncEngine &)> start;
    QString cursor;
  } cases[] = {
      {"pull", "getProjectDeltas", [](SyncEngine &e) { return e.pullFromServer(true); }, projects},
      {"project deltas", "getProjectDeltas",
       [](SyncEngine &e) -> QCoro::Task<void> { co_await e.fetchProjectDeltas(50, true); },
       projects},
      {"page deltas", "getProjectPageDeltas",
       [](SyncEngine &e) -> QCoro::Task<void> { co_await e.fetchPageDeltas("p1", true); }, pages},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    engine = std::make_unique<SyncEngine>(
        SyncEngineServices{*db, *app, connectivity, clock, timers, random});
    server().injectFault(
        {std::string("/v1/functions/") + c.function, std::chrono::milliseconds(200), "", 1});
    std::optional<bool> ownerGone;
    auto watch = [&ownerGone](QCoro::Task<void> pull) -> QCoro::Task<void> {
      try {
        co_await std::move(pull);
        ownerGone = false;
      } catch (const OwnerGone &) {
        ownerGone = true;
      }
    };
    QCoro::Task<void> watched = watch(c.start(*engine));
    engine.reset();
    ASSERT_TRUE(test::waitUntil([&] { return ownerGone.has_value(); }));
    EXPECT_TRUE(*ownerGone);
    EXPECT_FALSE(db->syncCursorEntitys().getByKey(c.cursor)); // the answer was not applied
    server().clearFaults();
  }
}

} // namespace
} // namespace tavrin
