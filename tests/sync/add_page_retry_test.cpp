// A page added on this device: its upload task, run again after its document reached the server
// (an answer lost, a restart in the middle), does not undo what other devices wrote to the page
// since, and the back-fill leaves the page to the task while it is under way. The row takes the
// version its own upload left, so the first online edit after it goes through.
#include "sync_engine_fixture.h"

#include "storage/local_queries.h"
#include "support/map_read.h"
#include "sync/firebase_paths.h"
#include "sync/versioned_sync_api.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using test::runTask;

class AddPageRetryTest : public test::SyncEngineTest {
protected:
  // Page g1 of p1 added here: its image on disk, its upload queued.
  PageEntity pageToUpload(PageEntity page) {
    page.localPath = QDir(dir.path()).filePath("g1.png");
    QFile file(page.localPath);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("png bytes");
    file.close();
    db->writeTxn([&] { db->pageEntitys().put(page); });
    queue("addPage:g1", OutboxTaskType::addPage, "p1", "g1",
          Map{{"localPath", toStd(page.localPath)}});
    return page;
  }
};

TEST_F(AddPageRetryTest, KeepsWhatOthersMeasuredSinceTheFirstWrite) {
  addProject("p1");
  PageEntity page = addPage("p1", "g1");
  runTask(VersionedSyncApi(*app).applyMeasurementMutation("p1", "g1", page.serverVersion,
                                                          {measurementOp("m1", "Wall")}));
  pageToUpload(page);

  runTask(engine->processOutbox());
  EXPECT_EQ(task("addPage:g1").status, OutboxTaskStatus::done);
  const Map server = serverDocument(FirebasePaths::fileDoc(uid, "p1", "g1"));
  ASSERT_TRUE(server["measurements"].is_array()) << server.dump();
  ASSERT_EQ(server["measurements"].size(), 1u) << server.dump();
  EXPECT_EQ(readText(server["measurements"][0], "uid"), "m1");
  EXPECT_EQ(readText(server, "serverPath"), db->pageEntitys().getByKey("g1")->serverPath);
  EXPECT_NE(readText(server, "serverPath"), "https://files.example/g1.png"); // the new upload
}

TEST_F(AddPageRetryTest, TheBackfillLeavesAPageWhoseUploadIsUnderWay) {
  addProject("p1");
  PageEntity page = addPage("p1", "g1", false);
  page.serverPath.clear(); // not uploaded yet
  pageToUpload(page);
  db->writeTxn([&] {
    auto row = db->projectEntitys().getByKey("p1").value();
    row.hasPendingOutbox = true;
    db->projectEntitys().put(row);
  });
  // The task's upload answers slowly: the back-fill of the same cycle runs meanwhile.
  server().injectFault({"/v1/storage/upload", std::chrono::milliseconds(500), "", 1});
  engine->wake();
  clock.advance(SyncEngine::kWakeDebounce);
  ASSERT_TRUE(test::waitUntil([&] { return !engine->isWorking(); }));
  EXPECT_EQ(task("addPage:g1").status, OutboxTaskStatus::done);
  EXPECT_EQ(tracedCount("[Sync][Backfill] uploaded page=g1"), 0);
  EXPECT_EQ(tracedCount("[Sync][WritePage] upsert page=g1"), 0);
  EXPECT_EQ(serverDocument(FirebasePaths::projectDoc(uid, "p1"))["totalPages"], 1);
}

// A change to a page whose upload is still queued (here queued again after the change) waits for
// it instead of meeting a server that has no such page yet.
TEST_F(AddPageRetryTest, AChangeToTheNewPageWaitsForItsUpload) {
  addProject("p1");
  PageEntity page = addPage("p1", "g1", false);
  page.serverPath.clear();
  queue("updatePage:g1", OutboxTaskType::updatePage, "p1", "g1", Map{{"name", "Ground floor"}});
  pageToUpload(page);
  engine->wake();
  settle(std::chrono::minutes(2));
  EXPECT_EQ(task("addPage:g1").status, OutboxTaskStatus::done);
  EXPECT_EQ(task("updatePage:g1").status, OutboxTaskStatus::done);
  EXPECT_EQ(readText(serverDocument(FirebasePaths::fileDoc(uid, "p1", "g1")), "name"),
            "Ground floor");
}

// The project's counters move once per page and once per source, however often an attempt gets
// as far as them: here run again after the cloud took the first attempt's writes (an answer
// lost, a restart in the middle), and once after an attempt wrote the page but not its count.
TEST_F(AddPageRetryTest, CountersMoveOncePerPageAndSource) {
  addProject("p1");
  PageEntity page = addPage("p1", "g1", false);
  page.serverPath.clear();
  page.sizeInBytes = 9;
  for (int attempt = 0; attempt < 2; ++attempt) {
    page = pageToUpload(page);
    runTask(engine->processOutbox());
    ASSERT_EQ(task("addPage:g1").status, OutboxTaskStatus::done);
  }
  PageEntity counted = addPage("p1", "g2"); // its document written, its count not
  counted.localPath = page.localPath;
  counted.serverPath.clear();
  counted.sizeInBytes = 4;
  db->writeTxn([&] { db->pageEntitys().put(counted); });
  queue("addPage:g2", OutboxTaskType::addPage, "p1", "g2",
        Map{{"localPath", toStd(page.localPath)}});
  runTask(engine->processOutbox());
  ASSERT_EQ(task("addPage:g2").status, OutboxTaskStatus::done);

  const QString source = QDir(dir.path()).filePath("plan.pdf");
  QFile file(source);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("%PDF 12 bytes");
  file.close();
  for (int attempt = 0; attempt < 2; ++attempt) {
    db->writeTxn([&] {
      auto project = db->projectEntitys().getByKey("p1").value();
      project.originalSourceUrl = source; // not uploaded, as far as this device knows
      db->projectEntitys().put(project);
    });
    queue("uploadOriginal:p1", OutboxTaskType::uploadOriginal, "p1", std::nullopt,
          Map{{"localPath", toStd(source)}});
    runTask(engine->processOutbox());
    ASSERT_EQ(task("uploadOriginal:p1").status, OutboxTaskStatus::done);
  }
  const Map project = serverDocument(FirebasePaths::projectDoc(uid, "p1"));
  EXPECT_EQ(project["totalPages"], 2);
  EXPECT_EQ(project["totalStorageSizeInBytes"], 9 + 4 + 13);
}

// Whether the page's document was there before the task ran (an earlier run's).
class AddPageVersionTest : public AddPageRetryTest, public ::testing::WithParamInterface<bool> {};

TEST_P(AddPageVersionTest, TheFirstOnlineEditAfterTheUploadGoesThrough) {
  addProject("p1");
  PageEntity page = addPage("p1", "g1", GetParam());
  page.serverPath.clear();
  page.pendingBaseVersion = page.serverVersion; // edited here before its upload
  pageToUpload(page);

  runTask(engine->processOutbox());
  ASSERT_EQ(task("addPage:g1").status, OutboxTaskStatus::done);
  const PageEntity row = db->pageEntitys().getByKey("g1").value();
  const QString path = FirebasePaths::fileDoc(uid, "p1", "g1");
  EXPECT_EQ(row.serverVersion, readTruncatedInt(serverDocument(path), "version"));
  // The base an online edit of the row builds on.
  const int64_t base = row.pendingBaseVersion.value_or(row.serverVersion);
  const Map scale{{"ratio", 48}};
  VersionedSyncApi api(*app);
  const int64_t mine =
      runTask(api.applyPageMutation("p1", "g1", base, {{"name", "Ground floor"}, {"scale", scale}}))
          .version;
  EXPECT_GT(mine, base);

  // Another device's later rename still refuses an edit made on the version before it.
  runTask(api.applyPageMutation("p1", "g1", mine, {{"name", "Level 1"}}));
  try {
    runTask(api.applyPageMutation("p1", "g1", mine, {{"name", "Basement"}}));
    ADD_FAILURE() << "an edit on a superseded version went through";
  } catch (const VersionedSyncException &error) {
    EXPECT_EQ(error.reason, VersionedSyncErrorReason::staleVersion);
  }
  EXPECT_EQ(readText(serverDocument(path), "name"), "Level 1");
}

INSTANTIATE_TEST_SUITE_P(DocumentBefore, AddPageVersionTest, ::testing::Bool());

} // namespace
} // namespace tavrin
