// The local side of perimeter pricing: one task per edit, unsent edits laid over cloud copies,
// outcomes reported once, and an edit applied once however often its task runs.
#include "sync_engine_fixture.h"

#include "storage/local_queries.h"
#include "support/map_read.h"
#include "sync/perimeter_pricing_repository.h"
#include "sync/perimeter_pricing_store.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using test::runTask;

// Has no operationId; the store gives each edit its own when it is made.
Map rates(const char *area, double cost) {
  return {{"kind", "rates"}, {"areaId", area}, {"cost", cost}};
}

class PerimeterStoreTest : public test::SyncEngineTest {
protected:
  // The project has to exist before an edit is made, as its row carries the flag for pending
  // outbox work.
  PerimeterStoreTest() { addProject("p1"); }

  // Sorted by row id, so the position in the list is the order of queueing; the tests below match
  // rows to edits by index.
  std::vector<OutboxTaskEntity> perimeterTasks() {
    return outboxTasksOfType(*db, OutboxTaskType::updatePerimeterPricing).sortBy("id").findAll();
  }
  Map cloudDocument() {
    return serverDocument(PerimeterPricingRepository::reference(uid, "p1", "g1"));
  }

  PerimeterPricingStore store{*db, *engine, clock};
};

TEST_F(PerimeterStoreTest, KeyAndFirstLoad) {
  EXPECT_EQ(PerimeterPricingStore::key("u1", "p1", "g1"), R"(["u1","p1","g1"])");
  addPage("p1", "g1", true);
  addPage("p1", "g2", false);
  EXPECT_EQ(store.load(uid, "p1", "g1"), std::nullopt); // wait for the cloud copy
  // Page g2, added with false, gives an empty document at once. The project "other" was not added,
  // so it gives nothing, even for a page id that exists elsewhere.
  EXPECT_EQ(store.load(uid, "p1", "g2"), PerimeterPricingDoc{});
  EXPECT_EQ(store.load(uid, "other", "g2"), std::nullopt);
}

TEST_F(PerimeterStoreTest, OpenEditsAreLaidOverTheCloudCopyInTheOrderMade) {
  addPage("p1", "g1");
  // Offline, the edits stay pending and their rows can be looked at before the engine sends them.
  connectivity.online = false;
  Map first = rates("a1", 2);
  // The store has to replace this id. The id names the task's row, so one reused by a caller could
  // make two edits share a task.
  first["operationId"] = "chosen-by-caller";
  const PerimeterPricingDoc local = store.mutate(uid, "p1", "g1", first);
  EXPECT_EQ(local.entries.find("a1")->cost, 2);
  store.mutate(uid, "p1", "g1", rates("a1", 5));

  const auto tasks = perimeterTasks();
  ASSERT_EQ(tasks.size(), 2u);
  for (const OutboxTaskEntity &row : tasks) {
    const Map payload = row.payloadMap();
    const QString opId = readText(payload["operation"], "operationId");
    EXPECT_NE(opId, "chosen-by-caller");
    EXPECT_EQ(row.key, "perimeter:" + opId);
    EXPECT_EQ(readText(payload, "uid"), uid);
    EXPECT_EQ(row.status, OutboxTaskStatus::pending);
  }
  EXPECT_NE(tasks[0].key, tasks[1].key);
  EXPECT_TRUE(db->projectEntitys().getByKey("p1")->hasPendingOutbox);
  EXPECT_TRUE(engine->wakeDue());

  // The cloud copy holds a9 alone, so a cost for a1 in the result can come just from the open
  // edits. Laid over in the order 2, then 5, they leave 5.
  PerimeterPricingDoc remote = applyPerimeterPricingOperation({}, rates("a9", 7));
  const PerimeterPricingDoc shown = store.acceptRemote(uid, "p1", "g1", remote);
  EXPECT_EQ(shown.entries.find("a1")->cost, 5); // the later edit last
  EXPECT_EQ(shown.entries.find("a9")->cost, 7);
  // The merged document was cached, so a later load shows it without the cloud.
  EXPECT_EQ(store.load(uid, "p1", "g1"), shown);

  // The same result again leaves the cache row alone.
  int cacheWrites = 0;
  QObject::connect(db->perimeterPricingEntitys().watchLazy(engine.get()), &DatabaseWatcher::changed,
                   [&] { ++cacheWrites; });
  store.acceptRemote(uid, "p1", "g1", remote);
  EXPECT_EQ(cacheWrites, 0);

  // Sent, they are no longer laid over: the cloud copy holds them.
  connectivity.set(true);
  store.flush();
  settle(std::chrono::seconds(2));
  const Map cloud = cloudDocument();
  EXPECT_EQ(perimeterPricingFromMap(&cloud).entries.find("a1")->cost, 5);
  // This copy still lacks a1. It comes back unchanged because the tasks are done; an edit still
  // laid over would add a1 again.
  EXPECT_EQ(store.acceptRemote(uid, "p1", "g1", remote), remote);
}

TEST_F(PerimeterStoreTest, FinishedEditsAreReportedOnce) {
  addPage("p1", "g1");
  const Map wallHeight = {{"kind", "wallHeight"}, {"areaId", "a1"}, {"wallId", "w"}};
  const Map partRates = {{"kind", "rates"}, {"areaId", "a1"}, {"partId", "x"}, {"cost", 1}};
  const Map wallTarget = {{"kind", "rates"}, {"areaId", "a1"}, {"target", "wall"}};
  struct Case {
    Map operation;
    OutboxTaskStatus status;
    const char *outcome; // the runner's result; none when null
    // Whether the user is told, as opposed to whether the row is marked as dealt with. A no-op of
    // part rates is marked without a notice.
    bool notice;
    bool reported;
  };
  const Case cases[] = {
      {rates("a1", 1), OutboxTaskStatus::failed, nullptr, true, true},
      {wallHeight, OutboxTaskStatus::done, "noop", true, true},
      {wallTarget, OutboxTaskStatus::done, "noop", true, true},
      {partRates, OutboxTaskStatus::done, "noop", false, true},
      {wallHeight, OutboxTaskStatus::done, "applied", false, false},
      {wallHeight, OutboxTaskStatus::processing, nullptr, false, false},
      {rates("a1", 1), OutboxTaskStatus::pending, nullptr, false, false},
  };
  // As the runner leaves them; one more row of another account, failed, at the end.
  db->writeTxn([&] {
    int n = 0;
    auto add = [&](const Map &operation, const QString &owner, OutboxTaskStatus status,
                   const char *outcome) {
      // Ids count up from 1, so each row gets its own key and the order of the cases is kept.
      const QString opId = QString::number(++n);
      Map payload = {{"uid", toStd(owner)}, {"operation", operation}};
      if (outcome)
        payload["result"] = {{"outcome", outcome}, {"reason", "wall-missing"}};
      OutboxTaskEntity row = writer->addPerimeterTask(opId, "p1", "g1", payload);
      row.status = status;
      db->outboxTaskEntitys().put(row);
    };
    for (const Case &c : cases)
      add(c.operation, uid, c.status, c.outcome);
    // A failed row would give a notice if it were this user's. Here it must give none and stay
    // unmarked, so that its owner can still be told.
    add(rates("a1", 1), "someone-else", OutboxTaskStatus::failed, nullptr);
  });

  // Notices come in queue order, so the expected list can be built by walking the cases. A failed
  // task without a result has no reason to pass on.
  const auto notices = store.takeConfirmedOutcomes(uid, "p1", "g1");
  std::vector<PricingNotice> expected;
  for (const Case &c : cases)
    if (c.notice)
      expected.push_back(PricingNotice::fromOperation(
          c.operation, c.status == OutboxTaskStatus::failed,
          c.outcome ? std::optional<QString>("wall-missing") : std::nullopt));
  EXPECT_EQ(notices, expected);
  const std::vector<OutboxTaskEntity> rows = perimeterTasks();
  // Reporting marks rows but removes none.
  ASSERT_EQ(rows.size(), std::size(cases) + 1);
  for (size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(readBool(coerceMap(valueAt(rows[i].payloadMap(), "result")), "reported"),
              i < std::size(cases) && cases[i].reported)
        << i;
  // The marks hold back the same outcomes on a second call.
  EXPECT_TRUE(store.takeConfirmedOutcomes(uid, "p1", "g1").empty());
}

TEST_F(PerimeterStoreTest, AnEditRunTwiceChangesTheCloudDocumentOnce) {
  addPage("p1", "g1");
  store.mutate(uid, "p1", "g1",
               {{"kind", "wallCreate"}, {"areaId", "a1"}, {"wallId", "w1"}, {"heightFt", 8}});
  settle(std::chrono::seconds(2));
  const OutboxTaskEntity done = perimeterTasks().at(0);
  // Stops here if the first run did not finish, as the rerun below would then be a first
  // application and prove nothing.
  ASSERT_EQ(done.status, OutboxTaskStatus::done);
  const Map afterFirst = cloudDocument();

  // Its reply was lost, say, and the task runs again: the recorded outcome comes back, where a
  // second application would have been a "wall-exists" no-op.
  db->writeTxn([&] {
    // A copy of the finished row keeps its key and operation id, so the put replaces that row and
    // the rerun is recognised as the same edit.
    OutboxTaskEntity again = done;
    again.status = OutboxTaskStatus::pending;
    Map payload = again.payloadMap();
    // Without its result the row looks as it did before the first reply, so the outcome has to
    // come from the cloud side.
    payload.erase("result");
    again.setPayload(payload);
    db->outboxTaskEntitys().put(again);
  });
  // The row was written directly and not through the store, so the engine has to be told that
  // there is work.
  engine->wake();
  settle(std::chrono::seconds(2));
  const OutboxTaskEntity rerun = perimeterTasks().at(0);
  EXPECT_EQ(rerun.status, OutboxTaskStatus::done);
  EXPECT_EQ(rerun.payloadMap()["result"]["outcome"], "applied");
  // The whole document is compared, so a second write that touched a counter or a time would show
  // as well.
  EXPECT_EQ(cloudDocument(), afterFirst);
  EXPECT_TRUE(store.takeConfirmedOutcomes(uid, "p1", "g1").empty());
}

} // namespace
} // namespace tavrin
