// A page added on this device whose document reached the server before its task finished (an
// answer lost, a restart in the middle): the task runs again without undoing what other devices
// wrote to the page since.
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

class AddPageRetryTest : public test::SyncEngineTest {};

TEST_F(AddPageRetryTest, KeepsWhatOthersMeasuredSinceTheFirstWrite) {
  addProject("p1");
  PageEntity page = addPage("p1", "g1");
  runTask(VersionedSyncApi(*app).applyMeasurementMutation("p1", "g1", page.serverVersion,
                                                          {measurementOp("m1", "Wall")}));
  page.localPath = QDir(dir.path()).filePath("g1.png");
  QFile file(page.localPath);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("png bytes");
  file.close();
  db->writeTxn([&] { db->pageEntitys().put(page); });
  queue("addPage:g1", OutboxTaskType::addPage, "p1", "g1",
        Map{{"localPath", toStd(page.localPath)}});

  runTask(engine->processOutbox());
  EXPECT_EQ(task("addPage:g1").status, OutboxTaskStatus::done);
  const Map server = serverDocument(FirebasePaths::fileDoc(uid, "p1", "g1"));
  ASSERT_TRUE(server["measurements"].is_array()) << server.dump();
  ASSERT_EQ(server["measurements"].size(), 1u) << server.dump();
  EXPECT_EQ(readText(server["measurements"][0], "uid"), "m1");
  EXPECT_EQ(readText(server, "serverPath"), db->pageEntitys().getByKey("g1")->serverPath);
  EXPECT_NE(readText(server, "serverPath"), "https://files.example/g1.png"); // the new upload
}

} // namespace
} // namespace tavrin
