/*
 * Seeds the local database and the in-process server with matching rows, queues outbox tasks, and
 * steps the engine through virtual time. A test usually adds a project, then a page under it,
 * queues a task and wakes the engine; settle then runs it until it is idle. Local rows are written
 * in transactions on the shared database, while cloud documents go through the app's document API,
 * so either side can be set up without the other.
 */
#include "sync_engine_fixture.h"

#include "storage/local_queries.h"
#include "support/map_read.h"
#include "sync/firebase_paths.h"

namespace tavrin::test {

// The writer borrows the harness's database and clock, which exist by now because bases are built
// before members and outlive them.
SyncEngineTest::SyncEngineTest() : writer(std::make_unique<OutboxWriter>(*db, clock)) {}

SyncEngineTest::~SyncEngineTest() = default;

void SyncEngineTest::settle(std::chrono::milliseconds horizon) {
  // The clock counts microseconds, so the default horizon of 500 ms adds 500000.
  const int64_t end = clock.now().microsecondsSinceEpoch + horizon.count() * 1000;
  do {
    clock.advance(SyncEngine::kWakeDebounce);
    // A failed assertion leaves only settle; the calling test goes on.
    ASSERT_TRUE(waitUntil([&] { return !engine->isWorking(); }));
  } while (clock.now().microsecondsSinceEpoch < end || engine->wakeDue());
}

ProjectEntity SyncEngineTest::addProject(const QString &id, bool inCloud) {
  ProjectEntity row;
  row.uid = id;
  row.name = "Project " + id;
  row.measurementSystem = "imperial";
  db->writeTxn([&] { db->projectEntitys().put(row); });
  if (inCloud)
    runTask(
        app->documents().set(FirebasePaths::projectDoc(uid, id), {{"uid", toStd(id)},
                                                                  {"name", toStd(row.name)},
                                                                  {"status", "Ongoing"},
                                                                  {"measurementSystem", "imperial"},
                                                                  {"totalPages", 0},
                                                                  {"pagesPreview", Map::array()}}));
  return row;
}

// With inCloud false the row keeps its default serverVersion, as for a page not uploaded yet.
PageEntity SyncEngineTest::addPage(const QString &projectId, const QString &pageId, bool inCloud) {
  PageEntity row;
  row.uid = pageId;
  row.projectUID = projectId;
  row.name = "Page " + pageId;
  row.serverPath = "https://files.example/" + pageId + ".png";
  if (inCloud) {
    runTask(app->documents().set(FirebasePaths::fileDoc(uid, projectId, pageId),
                                 {{"uid", toStd(pageId)},
                                  {"projectUID", toStd(projectId)},
                                  {"name", toStd(row.name)},
                                  {"serverPath", toStd(row.serverPath)}}));
    // The document set above carries no version, so it is read back from the server; the local row
    // then starts level with the cloud.
    row.serverVersion =
        readTruncatedInt(serverDocument(FirebasePaths::fileDoc(uid, projectId, pageId)), "version");
  }
  db->writeTxn([&] { db->pageEntitys().put(row); });
  return row;
}

OutboxTaskEntity SyncEngineTest::queue(const QString &key, OutboxTaskType type,
                                       const QString &projectId,
                                       const std::optional<QString> &pageId,
                                       const std::optional<Map> &payload) {
  // Queuing a key again can merge into its existing task, even one that is running.
  return db->writeTxn(
      [&] { return writer->enqueueOrMergeTask(key, type, projectId, pageId, payload); });
}

OutboxTaskEntity SyncEngineTest::task(const QString &key) {
  // The key must have been queued before, as the result is unwrapped unchecked.
  return db->outboxTaskEntitys().getByKey(key).value();
}

Map SyncEngineTest::measurementOp(const QString &id, const QString &label,
                                  std::optional<int64_t> base) const {
  // Without a base, baseVersion is sent as an explicit null, not left out.
  return {{"type", "upsert"},
          {"measurement", {{"uid", toStd(id)}, {"label", toStd(label)}, {"fileId", "g1"}}},
          {"baseVersion", base ? Map(*base) : Map(nullptr)},
          {"schema", 2}};
}

int SyncEngineTest::tracedCount(const QString &part) const { return traced.count(part); }

std::unique_ptr<CloudApp> SyncEngineTest::deviceWithProjectElsewhere(const char *measurementSystem) {
  auto other = device("b");
  // Both devices share one user, so the project lands under the fixture's uid, yet the local
  // database lacks p9 until the engine pulls it.
  signIn(*other);
  runTask(other->documents().set(FirebasePaths::projectDoc(uid, "p9"),
                                 {{"uid", "p9"},
                                  {"name", "Elsewhere"},
                                  {"status", "Ongoing"},
                                  {"measurementSystem", measurementSystem}}));
  return other;
}

} // namespace tavrin::test
