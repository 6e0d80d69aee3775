// The project repository against the in-process server: projects and pages made from the
// sample plans, measurement and scale writes online, offline and refused, source recovery,
// rotated-page repair and search.
#include "project_repo_fixture.h"

#include "measurement_fixtures.h"
#include "storage/local_queries.h"
#include "storage/record_mappers.h"
#include "storage/stored_json.h"
#include "storage/stored_records.h"
#include "support/bytes_hash.h"
#include "support/map_read.h"
#include "sync/firebase_paths.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace tavrin {
namespace {

using std::chrono::milliseconds;
using test::runTask;

class ProjectRepoTest : public test::ProjectRepoFixture {};

TEST_F(ProjectRepoTest, AThreePagePdfMakesThreePagesSixTasksAndTheDefaultName) {
  // The cloud knows 4 projects, and one more is counted locally but not yet sent. The default name
  // uses both: 4 + 1 + 1 gives Project 6.
  runTask(app->documents().set(FirebasePaths::userStatsDoc(uid), {{"totalProjects", 4}}));
  db->writeTxn([&] {
    UserStatsEntity stats;
    stats.uid = uid;
    stats.pendingProjectIncrements = 1;
    db->userStatsEntitys().put(stats);
  });
  const ProjectEntity project = create("plan-set-3.pdf", "");
  EXPECT_EQ(project.name, "Project 6");
  // The creation raises only the local counter, from 1 to 2. The cloud total follows when the
  // queued incrementStats task is sent.
  EXPECT_EQ(db->userStatsEntitys().getByKey(uid)->pendingProjectIncrements, 2);
  EXPECT_EQ(project.originalSourceHash, sha256Hex(planBytes("plan-set-3.pdf")));

  const std::vector<PageEntity> pages = livePagesOfProject(*db, project.uid).findAll();
  // Fatal, because the loop and the expected task keys below index the three pages directly.
  ASSERT_EQ(pages.size(), 3u);
  std::vector<QString> previewIds;
  for (const PagePreviewEmb &preview : project.pagesPreview)
    previewIds.push_back(preview.uid);
  for (size_t i = 0; i < pages.size(); ++i) {
    EXPECT_EQ(pages[i].name, QString("Page %1").arg(i + 1));
    // PDF page numbers are stored from 1, while the list index starts at 0.
    EXPECT_EQ(pages[i].pdfPageIndex, int64_t(i + 1));
    EXPECT_TRUE(QFileInfo(pages[i].localPath).isFile());
    EXPECT_EQ(pages[i].sourceHash, project.originalSourceHash);
    EXPECT_EQ(previewIds.at(i), pages[i].uid);
    // Pages made in one go are spaced 1000 microseconds apart, so sorting by creation time gives
    // back the order of the PDF.
    if (i > 0)
      EXPECT_EQ(pages[i].createdAt.microsecondsSinceEpoch -
                    pages[i - 1].createdAt.microsecondsSinceEpoch,
                1000);
  }
  // One task for the project, one for its source file, three for the pages and one for the
  // statistics. The project comes first, as the source file and the pages belong to it.
  const std::vector<QString> expected = {
      "createProject:" + project.uid, "uploadOriginal:" + project.uid,
      "addPage:" + pages[0].uid,      "addPage:" + pages[1].uid,
      "addPage:" + pages[2].uid,      "incrementStats:" + project.uid};
  std::vector<QString> keys;
  for (const OutboxTaskEntity &task : allTasks()) {
    keys.push_back(task.key);
    // Base version 0 stands for a record that the cloud does not hold yet.
    EXPECT_EQ(task.baseVersion, 0) << task.key.toStdString();
  }
  EXPECT_EQ(keys, expected);
}

TEST_F(ProjectRepoTest, CreatingFailsCleanlyWithoutAUserOrAPage) {
  // A PDF the renderer opens but that holds no page.
  const QByteArray empty = "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
                           "2 0 obj<</Type/Pages/Kids[]/Count 0>>endobj\ntrailer<</Root 1 0 R>>\n"
                           "%%EOF\n";
  try {
    // The user is still signed in here, so it is the missing page that stops the creation and not
    // the sign-in check.
    runTask(repo->createProject("", MeasurementSystem::imperial, "Blank", empty, "pdf",
                                ProjectFileType::pdf, "/picked/blank.pdf"));
    ADD_FAILURE() << "created a project without pages";
  } catch (const std::logic_error &error) {
    EXPECT_STREQ(error.what(), "PDF rasterization returned 0 pages.");
  }
  runTask(app->auth().signOut());
  try {
    // The helper throws from inside the creation, before it looks for the newest row or moves the
    // clock.
    create("plan-page.png", "Signed out");
    ADD_FAILURE() << "created a project signed out";
  } catch (const std::logic_error &error) {
    EXPECT_STREQ(error.what(), "No authenticated user. A real uid is required.");
  }
  EXPECT_EQ(db->projectEntitys().count(), 0);
  EXPECT_EQ(db->outboxTaskEntitys().count(), 0);
  // The files count as well as the rows: a source stored before the failure would be left with no
  // project pointing to it.
  EXPECT_TRUE(QDir(filesDir()).entryList(QDir::Files).isEmpty());
}

TEST_F(ProjectRepoTest, AddedPagesNeverOverwriteAnotherPagesFile) {
  const ProjectEntity project = create("plan-set-3.pdf", "Plans");
  // Three pages are added, and the call returns the first of them, hence Page 4 and not Page 6.
  const ProjectPage added =
      runTask(repo->addPage(planBytes("plan-set-3.pdf"), "pdf", ProjectFileType::pdf,
                            "/picked/again.pdf", projectOf(project.uid)));
  EXPECT_EQ(added.name, "Page 4");
  clock.advance(std::chrono::seconds(1));
  std::vector<PageEntity> pages = livePagesOfProject(*db, project.uid).findAll();
  ASSERT_EQ(pages.size(), 6u);
  for (size_t i = 0; i < pages.size(); ++i)
    EXPECT_EQ(pages[i].name, QString("Page %1").arg(i + 1));
  EXPECT_EQ(db->projectEntitys().getByKey(project.uid)->totalPages, 6);

  repo->deleteProjectPage(PageEntityMapper::toRemote(pages[1]));
  EXPECT_EQ(db->projectEntitys().getByKey(project.uid)->totalPages, 5);
  std::map<QString, QString> contentBefore; // path → digest
  // This query also returns the deleted page, whose picture is still on disk because its upload
  // has not been sent. Its file must not be overwritten either.
  for (const PageEntity &page : pagesOfProject(*db, project.uid).findAll())
    contentBefore[page.localPath] = sha256Hex(readFile(page.localPath));

  clock.advance(std::chrono::seconds(1));
  const ProjectPage image =
      runTask(repo->addPage(planBytes("plan-page.png"), "png", ProjectFileType::image,
                            "/picked/plan.png", projectOf(project.uid)));
  // Five live pages remain, so the next name is Page 6, although the last added page already has
  // that name. A file path made from the name alone would clash, and the checks below rule that
  // out.
  EXPECT_EQ(image.name, "Page 6");
  EXPECT_FALSE(contentBefore.contains(image.localPath)) << image.localPath.toStdString();
  for (const auto &[path, digest] : contentBefore)
    EXPECT_EQ(sha256Hex(readFile(path)), digest) << path.toStdString();
  // A picked image is stored byte for byte, so its digest equals that of the sample.
  EXPECT_EQ(sha256Hex(readFile(image.localPath)), sha256Hex(planBytes("plan-page.png")));
}

// A deletion's files stay while a queued task may still read them (an upload) and go after.
TEST_F(ProjectRepoTest, ADeletionsFilesGoOnceNoOpenTaskNeedsThem) {
  const ProjectEntity project = create("plan-set-3.pdf", "Plans");
  const std::vector<PageEntity> pages = livePagesOfProject(*db, project.uid).findAll();
  ASSERT_EQ(pages.size(), 3u);
  ASSERT_TRUE(project.originalLocalPath);
  // Marks the chosen tasks as done without sending them, and hides the fixture's own settle in
  // this test. The query returns a list of its own, so rows can be rewritten inside the loop.
  const auto settle = [&](const std::function<bool(const OutboxTaskEntity &)> &which) {
    db->writeTxn([&] {
      for (OutboxTaskEntity &task : db->outboxTaskEntitys().query().findAll())
        if (which(task)) {
          task.status = OutboxTaskStatus::done;
          db->outboxTaskEntitys().put(task);
        }
    });
  };

  repo->deleteProjectPage(PageEntityMapper::toRemote(pages[1]));
  EXPECT_TRUE(QFileInfo::exists(pages[1].localPath)); // its upload is queued
  // Only the upload of the deleted page is closed. The other uploads stay open, which lets the
  // next checks show that their files are left alone.
  settle([&](const OutboxTaskEntity &task) { return task.key == "addPage:" + pages[1].uid; });
  repo->removeFilesOfDeletions();
  EXPECT_FALSE(QFileInfo::exists(pages[1].localPath));
  // The row stays as a record of the deletion, but its path is cleared along with the file, so
  // that it doesn't point to nothing.
  EXPECT_EQ(db->pageEntitys().getByKey(pages[1].uid)->localPath, "");
  EXPECT_TRUE(QFileInfo::exists(pages[0].localPath));
  EXPECT_TRUE(QFileInfo::exists(*project.originalLocalPath));

  repo->deleteProject(projectOf(project.uid));
  EXPECT_TRUE(QFileInfo::exists(*project.originalLocalPath)); // its uploads are queued
  // Closes everything but the deletions. An open deletion task needs no file, so it must not hold
  // the clean-up back.
  settle([](const OutboxTaskEntity &task) {
    return task.type != OutboxTaskType::deleteProject && task.type != OutboxTaskType::deletePage;
  });
  repo->removeFilesOfDeletions();
  EXPECT_EQ(QDir(filesDir()).entryList(QDir::Files), QStringList());
}

TEST_F(ProjectRepoTest, DeletingAPageDropsItsPreviewAndQueuesTheDeletion) {
  const ProjectEntity project = create("plan-set-3.pdf", "Plans");
  const PageEntity second = livePagesOfProject(*db, project.uid).findAll().at(1);
  repo->deleteProjectPage(PageEntityMapper::toRemote(second));
  const ProjectEntity after = db->projectEntitys().getByKey(project.uid).value();
  // The project row carries its own small copies of its pages. The deletion has to take the page
  // out of that list as well as mark the page row.
  EXPECT_EQ(after.pagesPreview.size(), 2u);
  for (const PagePreviewEmb &preview : after.pagesPreview)
    EXPECT_NE(preview.uid, second.uid);
  EXPECT_TRUE(db->pageEntitys().getByKey(second.uid)->isDeleted);
  EXPECT_EQ(task("deletePage:" + second.uid).status, OutboxTaskStatus::pending);
  // With the deletion still queued, the page is in both lists: the one of deletions waiting to be
  // sent and the one of pages deleted on this device.
  EXPECT_EQ(ProjectRepo::pagesPendingDeletion(*db, project.uid), std::vector{second.uid});
  EXPECT_EQ(ProjectRepo::locallyDeletedPageIds(*db, project.uid), std::vector{second.uid});
}

TEST_F(ProjectRepoTest, OfflineRenameAndStatusQueueTwoTasks) {
  syncedProject("p1");
  syncedPage("p1", "g1");
  connectivity.online = false;
  // Status and name go under different task keys, so the second write does not merge with the
  // first and each payload holds only its own fields.
  runTask(repo->updateProjectStatus(projectOf("p1"), ProjectStatus::completed));
  runTask(repo->updateProjectName("p1", "Renamed", "Desc", MeasurementSystem::metric));
  EXPECT_EQ(task("updateProjectStatus:p1").payloadMap(), Map({{"status", "Completed"}}));
  EXPECT_EQ(task("updateProject:p1").payloadMap(),
            Map({{"name", "Renamed"}, {"description", "Desc"}, {"measurementSystem", "metric"}}));
  const ProjectEntity row = db->projectEntitys().getByKey("p1").value();
  EXPECT_EQ(row.status, "Completed");
  EXPECT_EQ(row.name, "Renamed");
  EXPECT_EQ(row.syncState, SyncState::pending);
  // Offline the server version does not move, so after two edits the pending base still equals it.
  // It is the version the edits will be sent against.
  EXPECT_EQ(row.pendingBaseVersion, row.serverVersion);
  // Page rows hold their own copy of the measurement system, and a change on the project has to
  // reach them too.
  EXPECT_EQ(db->pageEntitys().getByKey("g1")->measurementSystem, "metric");
}

TEST_F(ProjectRepoTest, OnlineRenameReachesTheServerAndSettles) {
  syncedProject("p1");
  syncedPage("p1", "g1");
  runTask(repo->updateProjectName("p1", "Renamed", "Desc", MeasurementSystem::metric));
  const Map server = serverDocument(FirebasePaths::projectDoc(uid, "p1"));
  EXPECT_EQ(readText(server, "name"), "Renamed");
  const ProjectEntity row = db->projectEntitys().getByKey("p1").value();
  // The version returned by the cloud is stored in the row. Without it the next write from this
  // device would be refused as stale.
  EXPECT_EQ(row.serverVersion, readTruncatedInt(server, "version"));
  EXPECT_EQ(row.syncState, SyncState::synced);
  EXPECT_FALSE(row.pendingBaseVersion);
  EXPECT_EQ(db->pageEntitys().getByKey("g1")->syncState, SyncState::synced);
  // An online write that succeeds leaves no outbox row at all, not even one marked done.
  EXPECT_EQ(db->outboxTaskEntitys().count(), 0);
}

// A project made here and sent: its first change online builds on the version its creation got.
TEST_F(ProjectRepoTest, TheFirstChangeOfAProjectMadeHereIsNotStale) {
  const ProjectEntity created = create("plan-page.png", "Shed");
  // Starting the engine sends the queued creation, and settle waits for that to finish before the
  // project is changed.
  runTask(engine->start());
  settle();
  // Sent tasks stay in the outbox as done, so the test compares the two counts instead of
  // expecting an empty table. They are equal only when nothing is open.
  ASSERT_EQ(db->outboxTaskEntitys().count(),
            outboxTasksWithStatus(*db, OutboxTaskStatus::done).count());
  runTask(repo->updateProjectStatus(projectOf(created.uid), ProjectStatus::completed));
  const Map server = serverDocument(FirebasePaths::projectDoc(uid, created.uid));
  EXPECT_EQ(readText(server, "status"), "Completed");
  EXPECT_EQ(db->projectEntitys().getByKey(created.uid)->serverVersion,
            readTruncatedInt(server, "version"));
}

TEST_F(ProjectRepoTest, AStaleRenameRestoresProjectAndPages) {
  syncedProject("p1");
  syncedPage("p1", "g1");
  // The cloud moves on one version while the local row keeps the old one, so the rename below is
  // sent on a base that is out of date.
  otherDeviceRenames("p1", "Elsewhere");
  EXPECT_THROW(runTask(repo->updateProjectName("p1", "Renamed", "Desc", MeasurementSystem::metric)),
               VersionedSyncException);
  // Restored, then brought up to the cloud's copy by the pull.
  const ProjectEntity row = db->projectEntitys().getByKey("p1").value();
  // The final name is neither the refused one nor the one from before. Restoring alone would bring
  // back the old name, so Elsewhere proves that the pull ran as well.
  EXPECT_EQ(row.name, "Elsewhere");
  EXPECT_EQ(row.description, "");
  EXPECT_EQ(row.measurementSystem, "imperial");
  EXPECT_EQ(row.syncState, SyncState::synced);
  EXPECT_EQ(row.serverVersion,
            readTruncatedInt(serverDocument(FirebasePaths::projectDoc(uid, "p1")), "version"));
  const PageEntity page = db->pageEntitys().getByKey("g1").value();
  // The rename had already switched the page to metric, so undoing the project row alone would
  // leave the page with the wrong system.
  EXPECT_EQ(page.measurementSystem, "imperial");
  EXPECT_EQ(page.syncState, SyncState::synced);
  // A refused write must not be queued: sent again later, it would meet the same refusal.
  EXPECT_EQ(db->outboxTaskEntitys().count(), 0);
}

TEST_F(ProjectRepoTest, PageRenameOnlineAndOffline) {
  syncedProject("p1");
  syncedPage("p1", "g1");
  runTask(repo->updateProjectPageName("g1", "p1", "Ground floor"));
  EXPECT_EQ(readText(serverDocument(FirebasePaths::fileDoc(uid, "p1", "g1")), "name"),
            "Ground floor");
  EXPECT_EQ(db->pageEntitys().getByKey("g1")->syncState, SyncState::synced);
  // From here the same call has to store the name locally and queue it, with a payload that holds
  // the name and nothing else.
  connectivity.online = false;
  runTask(repo->updateProjectPageName("g1", "p1", "First floor"));
  EXPECT_EQ(task("updatePageName:g1").payloadMap(), Map({{"name", "First floor"}}));
  EXPECT_EQ(db->pageEntitys().getByKey("g1")->name, "First floor");
}

// A server that is away is not a refusal: project and page writes sent online wait in the
// outbox with the edit kept; a refusal undoes the edit.
struct AwayCase {
  const char *name;
  std::function<void(CloudServer &)> fail;
  bool kept;
};

class ServerAwayTest : public test::ProjectRepoFixture,
                       public ::testing::WithParamInterface<AwayCase> {};

TEST_P(ServerAwayTest, ProjectAndPageWritesWaitForTheServer) {
  const AwayCase &c = GetParam();
  syncedProject("p1");
  syncedPage("p1", "g1");
  // The fault is set only now, because the project and page above need a working server to get
  // their cloud documents.
  c.fail(server());
  Scale scale;
  scale.uniformFactor = 0.5;
  // Tells whether the write was refused. Only the versioned sync exception counts as that; another
  // exception passes through and fails the test. The task can only be moved, so it is taken by
  // value.
  const auto attempt = [](QCoro::Task<void> write) {
    try {
      runTask(std::move(write));
      return false;
    } catch (const VersionedSyncException &) {
      return true;
    }
  };
  EXPECT_EQ(attempt(repo->updateProjectName("p1", "Renamed", "", MeasurementSystem::imperial)),
            !c.kept);
  EXPECT_EQ(attempt(repo->updateProjectStatus(projectOf("p1"), ProjectStatus::completed)), !c.kept);
  EXPECT_EQ(attempt(repo->updateProjectPageName("g1", "p1", "Ground floor")), !c.kept);
  EXPECT_EQ(attempt(repo->setProjectPageScale("g1", "p1", scale, std::nullopt)), !c.kept);
  server().clearFaults();
  server().setRefuseConnections(false);

  const ProjectEntity project = db->projectEntitys().getByKey("p1").value();
  const PageEntity page = db->pageEntitys().getByKey("g1").value();
  // Each check compares a yes or no with the kept flag, so the same lines prove that an edit
  // survives in one case and is undone in the other.
  EXPECT_EQ(project.name == "Renamed", c.kept);
  EXPECT_EQ(project.status == "Completed", c.kept);
  EXPECT_EQ(page.name == "Ground floor", c.kept);
  EXPECT_EQ(page.scale.has_value(), c.kept);
  for (const char *key :
       {"updateProject:p1", "updateProjectStatus:p1", "updatePageName:g1", "updatePageScale:g1"})
    EXPECT_EQ(db->outboxTaskEntitys().getByKey(key).has_value(), c.kept) << key;
  // Kept edits leave the rows pending because they still wait in the outbox. Undone ones must
  // return to synced, or the rows would look as if something were left to send.
  EXPECT_EQ(project.syncState, c.kept ? SyncState::pending : SyncState::synced);
  EXPECT_EQ(page.syncState, c.kept ? SyncState::pending : SyncState::synced);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServerAwayTest,
    ::testing::Values(
        AwayCase{"unavailable",
                 [](CloudServer &s) {
                   // The path takes in the cloud functions as a group and not a single one, since
                   // the test calls different ones for projects and pages. The fault has to last
                   // over all four writes.
                   s.injectFault({"/v1/functions/", milliseconds(0), "unavailable"});
                 },
                 true},
        AwayCase{"timeout",
                 [](CloudServer &s) {
                   s.injectFault({"/v1/functions/", milliseconds(0), "deadline-exceeded"});
                 },
                 true},
        AwayCase{"refused", [](CloudServer &s) { s.setRefuseConnections(true); }, true},
        AwayCase{"permissionDenied",
                 [](CloudServer &s) {
                   // This is an answer and not an absence: waiting would not change it, so the
                   // edit is undone and the caller is told.
                   s.injectFault({"/v1/functions/", milliseconds(0), "permission-denied"});
                 },
                 false}),
    [](const auto &info) { return std::string(info.param.name); });

// --- measurement saves

struct SaveCase {
  const char *name;
  bool online;
  const char *faultCode; // injected on the measurement function; "" for none
  bool openTask;         // a processing task of the page exists
  bool serverMovedOn;    // the page changed in the cloud since the local copy
  // From here on the fields are expected results. In the table below a save throws exactly when
  // its edit is not kept, so the caller never gets an error for an edit that is safely queued.
  bool throws;
  bool keepsEdit;
  bool queued;
  SyncState state;
  int faultTimes = 1; // a refused session is refused again after renewing the token
};

class MeasurementSaveTest : public test::ProjectRepoFixture,
                            public ::testing::WithParamInterface<SaveCase> {};

TEST_P(MeasurementSaveTest, SavesQueuesOrRestores) {
  const SaveCase &c = GetParam();
  syncedProject("p1");
  syncedPage("p1", "g1");
  // Puts one measurement on the page while everything still works. This is the state a refused
  // save must return to.
  runTask(repo->updateProjectPageMeasurements(pageWith("g1", {line("m1", "Wall")})));
  const PageEntity before = db->pageEntitys().getByKey("g1").value();
  const int64_t serverVersionBefore =
      readTruncatedInt(serverDocument(FirebasePaths::fileDoc(uid, "p1", "g1")), "version");
  connectivity.online = c.online;
  if (c.openTask)
    db->writeTxn([&] {
      // The open task has another key and concerns the scale, yet it is enough to make a
      // measurement save queue while online. Otherwise the save could overtake a write of the same
      // page that is already under way.
      OutboxTaskEntity row = writer->enqueueOrMergeTask(
          "updatePageScale:g1", OutboxTaskType::setScale, "p1", "g1", Map{{"scale", nullptr}});
      row.status = OutboxTaskStatus::processing;
      db->outboxTaskEntitys().put(row);
    });
  // The other device changes a label but adds nothing, so the page still has one measurement after
  // the restore and the pull.
  if (c.serverMovedOn)
    otherDeviceRelabels("p1", "g1", "m1", "Elsewhere");
  // An empty code starts with the closing null character, so the condition is false and no fault
  // is set.
  if (*c.faultCode)
    server().injectFault(
        {"/v1/functions/applyMeasurementMutation", milliseconds(0), c.faultCode, c.faultTimes});

  bool threw = false;
  try {
    // The save relabels m1 and adds m2. The list grows from 1 to 2, so its size alone tells
    // whether the edit was kept.
    runTask(repo->updateProjectPageMeasurements(
        pageWith("g1", {line("m1", "Wall 2"), line("m2", "Door")})));
  } catch (const VersionedSyncException &) {
    threw = true;
  }
  EXPECT_EQ(threw, c.throws);
  const PageEntity after = db->pageEntitys().getByKey("g1").value();
  EXPECT_EQ(after.measurements.size(), c.keepsEdit ? 2u : 1u);
  // The count is stored beside the list and has to follow it on a restore as well as on a save.
  EXPECT_EQ(after.measurementsCount, int64_t(after.measurements.size()));
  EXPECT_EQ(db->outboxTaskEntitys().getByKey("updateMeasurements:g1").has_value(), c.queued);
  EXPECT_EQ(after.syncState, c.state);
  if (c.queued) {
    // The queued task and the row both keep the version from before the edit, because that is the
    // copy the edit was made on.
    EXPECT_EQ(task("updateMeasurements:g1").baseVersion, before.serverVersion);
    EXPECT_EQ(after.pendingBaseVersion, before.serverVersion);
    EXPECT_EQ(db->projectEntitys().getByKey("p1")->hasPendingOutbox, true);
  }
  const Map server = serverDocument(FirebasePaths::fileDoc(uid, "p1", "g1"));
  if (c.state == SyncState::synced && c.keepsEdit) {
    EXPECT_EQ(server["measurements"].size(), 2u);
    EXPECT_EQ(after.serverVersion, readTruncatedInt(server, "version"));
  }
  // Of the cases below only the refused one gets here. A refusal must leave the cloud page at its
  // old version, with no part of the save applied.
  if (!c.serverMovedOn && !c.keepsEdit)
    EXPECT_EQ(readTruncatedInt(server, "version"), serverVersionBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MeasurementSaveTest,
    ::testing::Values(
        SaveCase{"online", true, "", false, false, false, true, false, SyncState::synced},
        SaveCase{"offline", false, "", false, false, false, true, true, SyncState::pending},
        SaveCase{"openTask", true, "", true, false, false, true, true, SyncState::pending},
        SaveCase{"stale", true, "", false, true, true, false, false, SyncState::synced},
        SaveCase{"transient", true, "unavailable", false, false, false, true, true,
                 SyncState::pending},
        SaveCase{"refused", true, "permission-denied", false, false, true, false, false,
                 SyncState::synced},
        // The session ended elsewhere: the edit waits for the next sign-in.
        SaveCase{"sessionEnded", true, "unauthenticated", false, false, false, true, true,
                 SyncState::pending, 2}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ProjectRepoTest, AnIdenticalListWritesNothing) {
  syncedProject("p1");
  syncedPage("p1", "g1");
  runTask(repo->updateProjectPageMeasurements(pageWith("g1", {line("m1", "Wall")})));
  const PageEntity stored = db->pageEntitys().getByKey("g1").value();
  const Map server = serverDocument(FirebasePaths::fileDoc(uid, "p1", "g1"));
  // Being offline makes the check sharper: a save that wrongly saw a change would have to queue a
  // task, and the count below would show it.
  connectivity.online = false;
  runTask(repo->updateProjectPageMeasurements(pageWith("g1", {line("m1", "Wall")})));
  EXPECT_EQ(db->pageEntitys().getByKey("g1").value(), stored);
  EXPECT_EQ(db->outboxTaskEntitys().count(), 0);
  EXPECT_EQ(serverDocument(FirebasePaths::fileDoc(uid, "p1", "g1")), server);
  // Exactly one: the first save did change the page, so only the second may report that there was
  // nothing to do.
  EXPECT_EQ(tracedCount("no-op for page=g1; skipping remote mutation."), 1);
}

TEST_F(ProjectRepoTest, OfflineSavesMergeIntoOneTaskOnTheFirstBase) {
  syncedProject("p1");
  syncedPage("p1", "g1");
  const int64_t base = db->pageEntitys().getByKey("g1")->serverVersion;
  connectivity.online = false;
  runTask(repo->updateProjectPageMeasurements(pageWith("g1", {line("m1", "Wall")})));
  runTask(repo->updateProjectPageMeasurements(
      pageWith("g1", {line("m1", "Wall 2"), line("m2", "Door")})));
  const OutboxTaskEntity queued = task("updateMeasurements:g1");
  // Merging keeps the base of the first save. The cloud has seen neither save, so its copy is
  // still the one that version names.
  EXPECT_EQ(queued.baseVersion, base);
  const Map ops = queued.payloadMap()["operations"];
  // m1 was written twice but appears once, with its latest label. The merge goes by measurement
  // and does not simply append.
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(ops[0]["measurement"]["label"], "Wall 2");
  EXPECT_EQ(ops[1]["measurement"]["uid"], "m2");
  EXPECT_EQ(db->pageEntitys().getByKey("g1")->pendingBaseVersion, base);

  // Once sent, the next offline save starts a fresh payload.
  db->writeTxn([&] {
    // A done task is closed, so the next save may reuse its key but must not add to its
    // operations.
    OutboxTaskEntity row = queued;
    row.status = OutboxTaskStatus::done;
    db->outboxTaskEntitys().put(row);
  });
  runTask(repo->updateProjectPageMeasurements(
      pageWith("g1", {line("m1", "Wall 2"), line("m2", "Door"), line("m3", "Window")})));
  const Map fresh = task("updateMeasurements:g1").payloadMap()["operations"];
  // The save is compared with the local list, which already holds m1 and m2, so m3 is the only
  // operation left.
  ASSERT_EQ(fresh.size(), 1u);
  EXPECT_EQ(fresh[0]["measurement"]["uid"], "m3");
}

// Saves of the same page reuse the list they last wrote only while the stored text is still
// that list: a change made meanwhile by another writer is diffed against, and every save stores
// the text a fresh encoding of its list gives.
TEST_F(ProjectRepoTest, RepeatedSavesDiffAgainstTheListAsStoredNow) {
  syncedProject("p1");
  syncedPage("p1", "g1");
  connectivity.online = false;
  // Encodes the stored list again from scratch and compares the text byte for byte, so a text
  // pieced together from reused parts can't differ unnoticed. Returns the row for further checks.
  const auto storedTextIsFresh = [&] {
    const PageEntity row = db->pageEntitys().getByKey("g1").value();
    stored::JsonWriter fresh;
    stored::toJson(fresh, row.measurements.items());
    EXPECT_EQ(row.measurements.stored()->json, fresh.json());
    return row;
  };
  runTask(repo->updateProjectPageMeasurements(
      pageWith("g1", {line("m1", "Wall"), line("m2", "Door"), line("m3", "Window")})));
  // The second save in a row is the one that may reuse the list the first one wrote, so the text
  // is checked right after it.
  runTask(repo->updateProjectPageMeasurements(
      pageWith("g1", {line("m1", "Wall 2"), line("m2", "Door"), line("m3", "Window")})));
  storedTextIsFresh();
  // Sent, then changed by another writer.
  db->writeTxn([&] {
    OutboxTaskEntity sent = task("updateMeasurements:g1");
    sent.status = OutboxTaskStatus::done;
    db->outboxTaskEntitys().put(sent);
    PageEntity row = db->pageEntitys().getByKey("g1").value();
    // Changes the label of m2 directly in the database, which the repository is not told about.
    row.measurements.edit()[1].label = "Door elsewhere";
    db->pageEntitys().put(row);
  });
  // Against the remembered list only m3 differs. Against the list as stored now m2 differs too,
  // since it reads Door elsewhere there.
  runTask(repo->updateProjectPageMeasurements(
      pageWith("g1", {line("m1", "Wall 2"), line("m2", "Door"), line("m3", "Window 2")})));
  const PageEntity row = storedTextIsFresh();
  ASSERT_EQ(row.measurements.size(), 3u);
  EXPECT_EQ(row.measurements[1].label, "Door");
  EXPECT_EQ(row.measurements[2].label, "Window 2");
  const Map ops = task("updateMeasurements:g1").payloadMap()["operations"];
  std::vector<std::string> labels;
  for (const Map &op : ops)
    labels.push_back(op["measurement"]["label"].get<std::string>());
  // Door is among the operations only if the stored list was read again. m1 is missing because it
  // is the same on both sides.
  EXPECT_EQ(labels, (std::vector<std::string>{"Door", "Window 2"}));
}

TEST_F(ProjectRepoTest, AnOnlineSaveKeepsUnchangedRowsAndAppendsTheServersRow) {
  syncedProject("p1");
  syncedPage("p1", "g1");
  runTask(repo->updateProjectPageMeasurements(
      pageWith("g1", {line("m1", "Wall"), line("m2", "Door"), line("m3", "Window")})));
  // Compared with the first list, this one drops m2, keeps m1 and m3 and adds m4, so one save
  // covers a removal, unchanged rows and an addition.
  runTask(repo->updateProjectPageMeasurements(
      pageWith("g1", {line("m1", "Wall"), line("m3", "Window"), line("m4", "Beam")})));
  const PageEntity page = db->pageEntitys().getByKey("g1").value();
  std::vector<QString> ids;
  for (const MeasurementEmb &m : page.measurements)
    ids.push_back(m.uid);
  EXPECT_EQ(ids, (std::vector<QString>{"m1", "m3", "m4"}));
  // A measurement made here gets its version from the cloud, so a value above 0 shows that the row
  // returned by the server replaced the local one.
  EXPECT_GT(page.measurements[2].version, 0);
  EXPECT_EQ(page.serverVersion,
            readTruncatedInt(serverDocument(FirebasePaths::fileDoc(uid, "p1", "g1")), "version"));
}

// Edits of one measurement: offline each is queued as the one operation it is, an edit that
// changes nothing writes nothing, and online the server's rows settle in the list's order.
TEST_F(ProjectRepoTest, EditsOfOneMeasurementQueueOrSendOnlyThatMeasurement) {
  using Kind = MeasurementEdit::Kind;
  syncedProject("p1");
  syncedPage("p1", "g1");
  runTask(repo->updateProjectPageMeasurements(
      pageWith("g1", {line("m1", "Wall"), line("m2", "Door"), line("m3", "Window")})));
  // Joins uid and label, so one comparison covers the order of the list, its members and their
  // latest labels.
  const auto storedIds = [&] {
    const PageEntity row = db->pageEntitys().getByKey("g1").value();
    std::vector<QString> ids;
    for (const MeasurementEmb &m : row.measurements.items())
      ids.push_back(m.uid + ":" + m.label);
    return ids;
  };
  const auto edit = [&](Kind kind, const CanvasMeasurement &m) {
    runTask(repo->applyMeasurementEdit("g1", "p1", {kind, m}));
  };
  connectivity.online = false;
  const PageEntity before = db->pageEntitys().getByKey("g1").value();
  // None of the next three edits has an effect: two name a measurement that the page does not
  // have, and the third repeats what is stored. The whole row is compared afterwards to show that
  // nothing was touched.
  edit(Kind::update, line("m9", "Nowhere")); // not on the page
  edit(Kind::remove, line("m9", ""));
  edit(Kind::update, line("m2", "Door")); // as stored
  EXPECT_EQ(db->pageEntitys().getByKey("g1").value(), before);
  EXPECT_EQ(db->outboxTaskEntitys().count(), 0);

  edit(Kind::update, line("m2", "Door 2"));
  edit(Kind::add, line("m4", "Beam"));
  edit(Kind::remove, line("m1", ""));
  // An update keeps its place in the list, an addition goes to the end and a removal closes the
  // gap.
  EXPECT_EQ(storedIds(), (std::vector<QString>{"m2:Door 2", "m3:Window", "m4:Beam"}));
  EXPECT_EQ(db->pageEntitys().getByKey("g1")->measurementsCount, 3);
  const Map ops = task("updateMeasurements:g1").payloadMap()["operations"];
  ASSERT_EQ(ops.size(), 3u);
  EXPECT_EQ(ops[0]["measurement"]["label"], "Door 2");
  // m2 was saved online before, so its operation names the version it builds on. The added m4 has
  // no earlier version, and its base is null.
  EXPECT_NE(ops[0]["baseVersion"], Map(nullptr));
  EXPECT_EQ(ops[1]["measurement"]["uid"], "m4");
  EXPECT_EQ(ops[1]["baseVersion"], Map(nullptr));
  EXPECT_EQ(ops[2]["type"], "delete");
  EXPECT_EQ(ops[2]["measurementUid"], "m1");

  // Empties the outbox by hand. An open task of the page would make the next edit queue even
  // though the device is online again.
  db->writeTxn([&] { db->outboxTaskEntitys().query().deleteAll(); });
  connectivity.online = true;
  edit(Kind::add, line("m5", "Column"));
  // The answer covers m5 only. The earlier edits must stay in the local list in their order and
  // not be replaced by the cloud's list.
  EXPECT_EQ(storedIds(), (std::vector<QString>{"m2:Door 2", "m3:Window", "m4:Beam", "m5:Column"}));
  const PageEntity page = db->pageEntitys().getByKey("g1").value();
  EXPECT_GT(page.measurements.items().back().version, 0);
  EXPECT_EQ(page.syncState, SyncState::synced);
}

// An edit finds its measurement however the page's list was stored, by its trimmed uid, and
// counts the list as it now is, even where the stored count disagreed.
TEST_F(ProjectRepoTest, AnEditFindsItsMeasurementInAnyStoredList) {
  using Kind = MeasurementEdit::Kind;
  struct Case {
    const char *name;
    QString firstUid;
    // Written into the row as it is, whether or not it agrees with the length of the list.
    int64_t storedCount;
  };
  const Case cases[] = {
      {"as the app stores it", "m1", 2},
      {"a uid stored with spaces", " m1 ", 2},
      {"a count that disagrees", "m1", 5},
  };
  syncedProject("p1");
  int page = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a page of its own, g1 to g3, so tasks and rows of one round don't reach into
    // the next.
    const QString pageId = QString("g%1").arg(++page);
    connectivity.online = true;
    syncedPage("p1", pageId);
    connectivity.online = false;
    runTask(repo->updateProjectPageMeasurements(
        pageWith(pageId, {line(c.firstUid, "Wall"), line("m2", "Door")})));
    // Writes the count past the repository, which would otherwise store the real length of the
    // list.
    db->writeTxn([&] {
      PageEntity row = db->pageEntitys().getByKey(pageId).value();
      row.measurementsCount = c.storedCount;
      db->pageEntitys().putByKey(row);
    });
    // The edit names m1 without spaces in all cases, so in the second one it must find the
    // measurement stored with spaces around its uid.
    runTask(repo->applyMeasurementEdit(pageId, "p1", {Kind::update, line("m1", "Wall 2")}));
    runTask(repo->applyMeasurementEdit(pageId, "p1", {Kind::add, line("m3", "Beam")}));
    runTask(repo->applyMeasurementEdit(pageId, "p1", {Kind::remove, line("m2", "")}));
    const PageEntity row = db->pageEntitys().getByKey(pageId).value();
    std::vector<QString> labels;
    for (const MeasurementEmb &m : row.measurements.items())
      labels.push_back(m.uid.trimmed() + ":" + m.label);
    EXPECT_EQ(labels, (std::vector<QString>{"m1:Wall 2", "m3:Beam"}));
    // Two measurements, one added and one removed leave 2. Adjusting the stored count instead
    // would give 5 + 1 - 1 = 5 in the last case.
    EXPECT_EQ(row.measurementsCount, 2);
  }
}

TEST_F(ProjectRepoTest, ClearingThenSettingAScaleOfflineMergesIntoOneTask) {
  syncedProject("p1");
  syncedPage("p1", "g1");
  connectivity.online = false;
  // No scale is still a change: it goes out as an explicit null, which differs from a payload that
  // leaves the scale out.
  runTask(repo->setProjectPageScale("g1", "p1", std::nullopt, std::nullopt));
  EXPECT_EQ(task("updatePageScale:g1").payloadMap(), Map({{"scale", nullptr}}));
  Scale scale;
  scale.feet = 14;
  scale.uniformFactor = 0.0556;
  runTask(repo->setProjectPageScale("g1", "p1", scale, PdfPageSize{2592, 1728}));
  // The second change uses the same key, so the null is replaced in place and the page size joins
  // the same payload.
  EXPECT_EQ(db->outboxTaskEntitys().count(), 1);
  const Map payload = task("updatePageScale:g1").payloadMap();
  EXPECT_EQ(payload["scale"], scale.toMap());
  EXPECT_EQ(payload["pdfPageWidthPts"], 2592.0);
  const PageEntity page = db->pageEntitys().getByKey("g1").value();
  EXPECT_EQ(page.scale, ScaleMapper::toEmb(scale));
  EXPECT_EQ(page.pdfPageHeightPts, 1728.0);
}

// A scale change rewrites the page's totals in its own transaction: the scale, the totals and,
// offline, their two tasks land together, or nothing lands when a write inside that transaction
// fails (the project row's, as on a full disk). Sent, the totals follow the scale as a
// measurement change, each settled when the cloud answers.
TEST_F(ProjectRepoTest, AScaleChangeAndItsTotalsLandTogetherOrNotAtAll) {
  // SQLite calls this as a transaction is about to commit. Returning 0 lets the commit go on;
  // another value would turn it into a rollback.
  const auto countCommits = [](void *commits) {
    ++*static_cast<int *>(commits);
    return 0;
  };
  struct Case {
    const char *name;
    bool online;
    bool measured; // the page holds a wall 10 units long
    bool failing;
    // Offline a single commit holds everything. Online there is one for the local change and one
    // for each answer settled: the scale, and the totals if the page is measured, so 3 or 2. A
    // failed write commits nothing.
    int commits;
  };
  const Case cases[] = {
      {"offline, measured", false, true, false, 1},
      {"offline, no measurement", false, false, false, 1},
      {"offline, failing write", false, true, true, 0},
      {"online, measured", true, true, false, 3},
      {"online, no measurement", true, false, false, 2},
      {"online, failing write", true, true, true, 0},
  };
  syncedProject("p1");
  int round = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QString pageId = "g" + QString::number(++round);
    syncedPage("p1", pageId);
    // The wall has to be saved online in each round. Saved offline, it would leave an open task
    // that changes the path the scale takes.
    connectivity.online = true;
    if (c.measured)
      runTask(repo->updateProjectPageMeasurements(pageWith(pageId, {line("m1", "Wall", pageId)})));
    const PageEntity before = db->pageEntitys().getByKey(pageId).value();
    connectivity.online = c.online;
    // Makes each update of a project row fail. The scale change updates that row inside its
    // transaction, so the scale and totals written with it must be rolled back too.
    if (c.failing)
      db->exec("CREATE TEMP TRIGGER full BEFORE UPDATE ON main.\"ProjectEntity\" "
               "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
    int commits = 0;
    // Installed after the preparations, so that only commits made by the scale change are counted.
    sqlite3_commit_hook(db->connection().handle(), countCommits, &commits);
    bool failed = false;
    try {
      runTask(repo->setProjectPageScale(pageId, "p1", test::uniformScale(0.5), std::nullopt));
    } catch (const std::exception &) {
      failed = true;
    }
    // The counter belongs to this round of the loop. The hook has to be taken off before it goes
    // out of scope, or SQLite would write through a dead pointer.
    sqlite3_commit_hook(db->connection().handle(), nullptr, nullptr);
    // Removed before the next round, whose own setup has to be able to write project rows.
    if (c.failing)
      db->exec("DROP TRIGGER full");

    EXPECT_EQ(failed, c.failing);
    EXPECT_EQ(commits, c.commits);
    const bool landed = !c.failing;
    const PageEntity after = db->pageEntitys().getByKey(pageId).value();
    EXPECT_EQ(after.scale.has_value(), landed);
    if (c.measured) {
      ASSERT_EQ(after.measurements.items().size(), 1u);
      // The wall is 10 units long, so a factor of 0.5 gives 5.0. After a failure the distance must
      // be the one from before, not one computed for a scale that was never stored.
      EXPECT_EQ(after.measurements.items()[0].linearDistance,
                landed ? std::optional(5.0) : before.measurements.items()[0].linearDistance);
    }
    EXPECT_EQ(db->outboxTaskEntitys().getByKey("updatePageScale:" + pageId).has_value(),
              landed && !c.online);
    EXPECT_EQ(db->outboxTaskEntitys().getByKey("updateMeasurements:" + pageId).has_value(),
              landed && !c.online && c.measured);
    // A failed change leaves the page synced, offline as well, because no part of it is waiting to
    // be sent.
    EXPECT_EQ(after.syncState, landed && !c.online ? SyncState::pending : SyncState::synced);
  }
}

TEST_F(ProjectRepoTest, AStaleScaleChangeIsUndone) {
  syncedProject("p1");
  syncedPage("p1", "g1");
  Scale first;
  first.uniformFactor = 0.5;
  runTask(repo->setProjectPageScale("g1", "p1", first, std::nullopt));
  EXPECT_EQ(db->pageEntitys().getByKey("g1")->syncState, SyncState::synced);
  // Raises the cloud version after the first scale was settled, so the second change is sent on a
  // base that has been passed.
  otherDeviceSetsScale("p1", "g1", 0.75);
  Scale second;
  second.uniformFactor = 0.25;
  EXPECT_THROW(runTask(repo->setProjectPageScale("g1", "p1", second, std::nullopt)),
               VersionedSyncException);
  // Restored, then brought up to the cloud's copy by the pull.
  const PageEntity page = db->pageEntitys().getByKey("g1").value();
  ASSERT_TRUE(page.scale);
  // 0.25 would mean the refused scale was kept, and 0.5 that it was undone without a pull. Only
  // 0.75 shows both steps.
  EXPECT_EQ(page.scale->uniformFactor, 0.75);
  EXPECT_EQ(page.syncState, SyncState::synced);
  EXPECT_EQ(db->outboxTaskEntitys().count(), 0);
}

} // namespace
} // namespace tavrin

namespace tavrin {
namespace {

// Closed while the cloud answers slowly: the repository's save and the engine's drain stop where
// they are and write nothing once their owner is gone.
TEST_F(ProjectRepoTest, WorkClosedWhileTheCloudAnswersWritesNothingAfterwards) {
  // The order of the rounds matters: the repository round needs the engine alive, and the engine
  // round destroys it. Nothing is rebuilt in between.
  for (const bool closeEngine : {false, true}) {
    SCOPED_TRACE(closeEngine ? "engine" : "repository");
    const QString project = closeEngine ? "p2" : "p1";
    const QString page = closeEngine ? "g2" : "g1";
    syncedProject(project);
    syncedPage(project, page);
    const PageEntity before = db->pageEntitys().getByKey(page).value();
    // Holds the answer back for 200 milliseconds, which leaves time to destroy the owner while the
    // call is still open.
    server().injectFault(
        {"/v1/functions/applyMeasurementMutation", std::chrono::milliseconds(200), "", 1});
    // A QCoro task starts running as soon as it is called, so the work is already under way when
    // the owner is reset. The handle outlives that owner.
    QCoro::Task<void> running;
    if (closeEngine) {
      // The engine only sends what is queued, so the task is put in the outbox directly, without
      // an edit to the page row.
      queue("updateMeasurements:" + page, OutboxTaskType::updateMeasurements, project, page,
            Map{{"operations", Map::array({measurementOp("m1", "Wall")})}});
      running = engine->processOutbox();
      repo.reset(); // it watches the engine
      engine.reset();
    } else {
      running = repo->updateProjectPageMeasurements(pageWith(page, {line("m1", "Wall")}));
      repo.reset();
    }
    // The work has to come to an end after its owner is gone. A task that never became ready would
    // leave its caller waiting for good.
    ASSERT_TRUE(test::waitUntil([&] { return running.isReady(); }));
    const PageEntity after = db->pageEntitys().getByKey(page).value();
    EXPECT_EQ(after.serverVersion, before.serverVersion); // the answer was not settled
    // Each side stays as it was when the call went out: the engine had marked the task as
    // processing, and the repository had stored its edit as pending.
    if (closeEngine)
      EXPECT_EQ(task("updateMeasurements:" + page).status, OutboxTaskStatus::processing);
    else
      EXPECT_EQ(after.syncState, SyncState::pending);
    server().clearFaults();
  }
}

} // namespace
} // namespace tavrin
