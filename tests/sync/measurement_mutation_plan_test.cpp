/*
 * Covers how edits of a page's measurements become upsert and delete operations, and what happens
 * to those operations until the server has taken them. A plan compares the desired list with the
 * stored one; its operations are merged with ones already queued, rebased on the server's
 * versions, and reduced to what is left after a write. Each operation carries the base version it
 * was made from, and most expectations here are about keeping that base right. The last test
 * covers the queue that runs writes of one page in order and lets other pages run alongside.
 */
#include "sync/measurement_mutation_plan.h"
#include "sync/measurement_write_serial_queue.h"
#include "sync/outbox_writer.h"

#include "support/map_read.h"
#include "test_support.h"

#include <QCoro/QCoroTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

// Points are fixed, so two results with the same uid and version differ by label alone. No version
// stands for a measurement without a stored server version, which the plan turns into an upsert
// with a null base.
CanvasMeasurement linear(const QString &uid, std::optional<int64_t> version,
                         const QString &label = "Linear 1") {
  return CanvasMeasurement::create({.uid = uid,
                                    .fileId = "g1",
                                    .label = label,
                                    .pointCount = 2,
                                    .points = {{0, 0}, {10, 0}},
                                    .version = version});
}

// "upsert A base 3" or "delete C base 5" for each operation.
std::vector<std::string> describe(const std::vector<Map> &ops) {
  std::vector<std::string> out;
  for (const Map &op : ops) {
    // The base is null, printed as none, when the operation starts from no known server version.
    const Map &base = op["baseVersion"];
    std::string line = op["type"].get<std::string>() + " " + measurementIdOf(op).toStdString() +
                       " base " + (base.is_null() ? "none" : base.dump());
    // An upsert holds a version inside its measurement as well as the base beside it. Both are
    // printed, so "base 4 v4" shows that they agree; a delete has no measurement to read.
    if (op["type"] == "upsert")
      line += " v" + (op["measurement"].contains("version") ? op["measurement"]["version"].dump()
                                                            : std::string("none"));
    out.push_back(line);
    // Checked here so that each test that describes its operations also checks their schema.
    EXPECT_EQ(op["schema"], 2);
  }
  return out;
}

TEST(MeasurementMutationPlanTest, Cases) {
  // Same uid and version as the stored copy, but another part id and a server edit time. If either
  // took part in the comparison, this would count as an edit and be sent again.
  CanvasMeasurement withPartId = linear("A", 3);
  withPartId.parts.at(0).id = "other-part-id";
  withPartId.lastServerEditedAt = DateTime::utc(2024, 5, 1);
  // Holds version 1 while the store is at 4. The label differs, so an upsert is due, and it has to
  // start from 4, the newer of the two.
  const CanvasMeasurement renamedA = linear("A", 1, "Renamed");
  const struct {
    const char *name;
    std::vector<CanvasMeasurement> desired, stored;
    std::vector<std::string> ops;
    int unchanged;
    // Uids that occur more than once in the desired list, as opposed to the count of entries
    // dropped for an empty or blank uid.
    std::vector<QString> duplicates;
    int skipped;
  } cases[] = {
      {"new, unchanged and deleted",
       {linear("A", 3), linear("B", std::nullopt)},
       {linear("A", 3), linear("C", 5)},
       {"upsert B base none vnone", "delete C base 5"},
       1,
       {},
       0},
      {"part ids and server edit time do not count", {withPartId}, {linear("A", 3)}, {}, 1, {}, 0},
      {"an older desired version takes the stored one",
       {renamedA},
       {linear("A", 4)},
       {"upsert A base 4 v4"},
       0,
       {},
       0},
      {"a repeated id keeps the later copy at the first place",
       {linear("A", 3, "first"), linear("B", 1), linear("A", 3, "second")},
       {linear("A", 3, "first"), linear("B", 1)},
       {"upsert A base 3 v3"},
       1,
       {"A"},
       0},
      {"empty and blank ids are skipped", {linear("", 1), linear("  ", 1)}, {}, {}, 0, {}, 2},
  };
  // In the repeated-id row the desired list is A first, B, A second. The later A takes the slot of
  // the earlier one, giving A second, B. A differs from the store by its label and gives one
  // upsert; B is equal and gives the unchanged count of 1.
  for (const auto &c : cases) {
    const MeasurementMutationPlan plan = buildMeasurementMutationPlan(c.desired, c.stored);
    EXPECT_EQ(describe(plan.operations), c.ops) << c.name;
    EXPECT_EQ(plan.unchangedCount, c.unchanged) << c.name;
    EXPECT_EQ(plan.duplicateUids, c.duplicates) << c.name;
    EXPECT_EQ(plan.skippedEmptyUid, c.skipped) << c.name;
  }

  // Picks the repeated-id row by its position, so a row added above it would change what is
  // tested. Against an empty store both remaining measurements are sent, hence ops=2 with dup=1.
  const MeasurementMutationPlan dup = buildMeasurementMutationPlan(cases[3].desired, {});
  ASSERT_EQ(dup.measurements.size(), 2u);
  EXPECT_EQ(dup.measurements[0].label, "second");
  EXPECT_EQ(dup.summary(), "ops=2 upsert=2 delete=0 unchanged=0 dup=1 skippedEmptyUid=0");
  // The key has to be absent from what is sent, not present with a null.
  EXPECT_FALSE(dup.operations[0]["measurement"].contains("lastServerEditedAt"));
  const MeasurementMutationPlan older = buildMeasurementMutationPlan({renamedA}, {linear("A", 4)});
  // The plan's own measurements take the stored version too, not just the operations built from
  // them.
  EXPECT_EQ(older.measurements[0].version, 4);
}

// A minimal upsert without a version in its measurement, so describe prints vnone for it.
Map upsert(const char *id, std::optional<int64_t> base, const char *label = "x") {
  return {{"type", "upsert"},
          {"measurement", {{"uid", id}, {"label", label}}},
          {"baseVersion", base ? Map(*base) : Map(nullptr)},
          {"schema", 2}};
}
// A delete names its measurement by measurementUid at the top level, where an upsert has the uid
// inside measurement. measurementIdOf has to read both forms.
Map remove(const char *id, int64_t base) {
  return {{"type", "delete"}, {"measurementUid", id}, {"baseVersion", base}, {"schema", 2}};
}

TEST(MeasurementMutationPlanTest, MergeKeepsOldestBaseNewestContentFirstPlace) {
  // A is queued at base 4 and edited again at 6: it keeps 4, the version the unsent chain of edits
  // started from, with the new label. N was an unsent add and is then deleted: the delete stays in
  // N's place and keeps base none, although the incoming one says 1. B is new and goes last.
  const std::vector<Map> merged =
      mergeQueuedMeasurementOperations({upsert("A", 4, "old"), upsert("N", std::nullopt)},
                                       {upsert("A", 6, "new"), remove("B", 2), remove("N", 1)});
  EXPECT_EQ(describe(merged), (std::vector<std::string>{"upsert A base 4 vnone",
                                                        "delete N base none", "delete B base 2"}));
  EXPECT_EQ(merged[0]["measurement"]["label"], "new");
}

// Operations queued onto a task's payload as stored (by this writer, an older one or by hand)
// end up as merging the maps makes them: the queued text is merged as it stands when it holds
// operations alone, through the maps otherwise.
TEST(MeasurementMutationPlanTest, QueuedOperationsMergeAsTheirMapsDo) {
  const std::string a4 = upsert("A", 4, "old").dump();
  const std::string n = upsert("N", std::nullopt).dump();
  const struct {
    const char *name;
    // Raw payload text instead of a map, so that spacing, escapes and repeated keys reach the
    // writer as they would from the database.
    std::string queued;
    std::vector<Map> incoming;
  } cases[] = {
      {"written here",
       "{\"operations\":[" + a4 + "," + n + "]}",
       {upsert("A", 6, "new"), remove("B", 2), remove("N", 1)}},
      {"white space, escapes, a float base",
       R"({ "operations" : [ {"type":"upsert","measurement":{"label":"\u00e9","uid":" A\u0020"},)"
       R"("baseVersion": 2.0 } ] })",
       {upsert("A", 7, "new"), upsert("C", 1)}},
      {"a key besides the operations",
       "{\"operations\":[" + a4 + "],\"note\":\"x\"}",
       {upsert("A", 6, "new")}},
      {"an operation that is no map, one without base or id",
       R"({"operations":[5,{"type":"delete","measurementUid":"A"},{"type":"upsert"}]})",
       {upsert("A", 9, "new"), upsert("Z", 1)}},
      {"a key twice",
       R"({"operations":[{"type":"delete","measurementUid":"A",)"
       R"("measurementUid":"B","baseVersion":1}]})",
       {remove("B", 3), remove("A", 4)}},
      {"a new operation replacing another new one",
       "{\"operations\":[" + n + "]}",
       {upsert("C", 1, "first"), upsert("C", 5, "second")}},
  };
  QTemporaryDir dir;
  auto db = LocalDatabase::open(dir.path());
  OutboxWriter writer(*db);
  for (const auto &c : cases) {
    OutboxTaskEntity queued;
    queued.key = QString("updateMeasurements:") + c.name;
    queued.type = OutboxTaskType::updateMeasurements;
    queued.payloadJson = QString::fromStdString(c.queued);
    Map ops = Map::array();
    for (const Map &op : c.incoming)
      ops.push_back(op);
    // The expected payload comes from parsing the queued text and replacing its operations with
    // the merged maps. Other keys, such as note, therefore have to survive the merge.
    Map expected = parseMap(c.queued);
    Map merged = Map::array();
    for (Map &op : mergeQueuedMeasurementOperations(
             std::vector<Map>(expected["operations"].begin(), expected["operations"].end()),
             c.incoming))
      merged.push_back(std::move(op));
    expected["operations"] = std::move(merged);
    db->writeTxn([&] {
      // The queued row is stored first under the same key, so the call below finds it and merges
      // into it. Each case has its own key and does not meet the rows of the others.
      db->outboxTaskEntitys().put(queued);
      writer.enqueueOrMergeTask(queued.key, OutboxTaskType::updateMeasurements, "p1", "g1",
                                Map{{"operations", ops}}, 1);
    });
    // Payloads are compared as parsed maps, so a difference in spacing alone does not fail the
    // test.
    EXPECT_EQ(db->outboxTaskEntitys().getByKey(queued.key)->payloadMap(), expected) << c.name;
  }
}

TEST(MeasurementMutationPlanTest, RebaseTakesTheServersVersions) {
  // " A " is trimmed and matches A, which moves from base 4 to 9. The bare 5 and the empty uid are
  // passed over. N is not listed and stays an add; D is listed without a version, so its delete
  // loses its base.
  const std::vector<Map> rebased = rebaseMeasurementOperations(
      {upsert("A", 4), upsert("N", std::nullopt), remove("D", 1)},
      parseMap(R"([{"uid": " A ", "version": 9}, 5, {"uid": "", "version": 2},
                   {"uid": "D"}])"));
  EXPECT_EQ(describe(rebased),
            (std::vector<std::string>{"upsert A base 9 vnone", "upsert N base none vnone",
                                      "delete D base none"}));
}

// markTotalsOnly works on a list in place, so a single operation is wrapped and taken out again.
Map totalsOnly(Map op) {
  std::vector<Map> ops{std::move(op)};
  markTotalsOnly(ops);
  return ops.front();
}

// A deleted measurement stays deleted: an edit of one the server held and holds no more is
// dropped and handed back, totals brought to a new scale too (their measurement leaves this
// device as well). Those totals give way to any change of their measurement elsewhere. An add
// the server names as deleted (sent before, its answer lost) goes the same way; another new
// measurement and deletes are rebased as ever.
TEST(MeasurementMutationPlanTest, RebaseDropsEditsOfDeletedMeasurementsAndStaleTotals) {
  std::vector<Map> deletedElsewhere;
  // The server lists T at 2 and U at 5. T's totals still match their base and stay; U's were made
  // from 2 and are dropped without being handed back. A and V had a base but are not listed, and R
  // is named as deleted, so these three are handed back. D is named too, but a delete is kept with
  // base none.
  const std::vector<Map> rebased = rebaseMeasurementOperations(
      {upsert("A", 4, "Room Tab"), upsert("N", std::nullopt), totalsOnly(upsert("T", 2)),
       totalsOnly(upsert("U", 2)), totalsOnly(upsert("V", 3)), remove("D", 1),
       upsert("R", std::nullopt, "Count 1")},
      parseMap(R"([{"uid": "T", "version": 2}, {"uid": "U", "version": 5}])"), &deletedElsewhere,
      parseMap(R"(["R", "D"])"));
  EXPECT_EQ(describe(rebased),
            (std::vector<std::string>{"upsert N base none vnone", "upsert T base 2 vnone",
                                      "delete D base none"}));
  EXPECT_TRUE(readBool(rebased[1], "totalsOnly"));
  ASSERT_EQ(deletedElsewhere.size(), 3u);
  EXPECT_EQ(measurementNameOf(deletedElsewhere[0]), "Room Tab");
  EXPECT_EQ(measurementIdOf(deletedElsewhere[1]), "V");
  EXPECT_TRUE(isTotalsOnly(deletedElsewhere[1]));
  EXPECT_EQ(measurementNameOf(deletedElsewhere[2]), "Count 1");
  // With an empty label the name comes from the measurement type, so the user is not shown a
  // blank.
  Map unnamed = upsert("B", 1, "");
  unnamed["measurement"]["measurementType"] = "areaMeasurement";
  EXPECT_EQ(measurementNameOf(unnamed), "Area");
}

// After a write whose task took newer edits while it ran: what it delivered as sent goes, and
// so does an edit of a measurement deleted elsewhere; an edit merged into an add or an edit
// that went is measured from the version the server stored; a change of another measurement
// stays as it was.
TEST(MeasurementMutationPlanTest, OperationsLeftAfterASentWriteStartFromWhatItStored) {
  // S and D are left exactly as sent and go. N and A were changed after sending: their bases, none
  // and 4, become the stored 9, since the server now holds the sent version. Keeping the old base
  // would make the next write stale. G is listed as deleted and goes; O was not sent and keeps 5.
  const std::vector<Map> sent = {upsert("N", std::nullopt, "add"), upsert("A", 4, "edit"),
                                 upsert("S", 2, "same"), remove("D", 1)};
  const std::vector<Map> stored = parseMap(R"([{"uid": "N", "version": 9},
      {"uid": "A", "version": 9}, {"uid": "S", "version": 9}])");
  const std::vector<Map> left = operationsLeftAfter(
      {upsert("N", std::nullopt, "add, then renamed"), upsert("A", 4, "edit again"),
       upsert("S", 2, "same"), remove("D", 1), upsert("G", 3, "gone"), upsert("O", 5, "other")},
      sent, stored, {upsert("G", 3)});
  EXPECT_EQ(describe(left),
            (std::vector<std::string>{"upsert N base 9 vnone", "upsert A base 9 vnone",
                                      "upsert O base 5 vnone"}));
}

TEST(MeasurementMutationPlanTest, MergedOperationsAreTotalsOnlyOnlyWhenBothWere) {
  // A and B each pair totals with a real edit, in either order, and lose the flag. Keeping it
  // would let the user's edit give way like mere totals. C is totals on both sides and D has
  // nothing to merge with, so both keep it.
  const std::vector<Map> merged = mergeQueuedMeasurementOperations(
      {totalsOnly(upsert("A", 4)), upsert("B", 1), totalsOnly(upsert("C", 2))},
      {upsert("A", 6, "edit"), totalsOnly(upsert("B", 1)), totalsOnly(upsert("C", 3)),
       totalsOnly(upsert("D", 7))});
  std::vector<bool> flags;
  for (const Map &op : merged)
    flags.push_back(readBool(op, "totalsOnly"));
  EXPECT_EQ(flags, (std::vector<bool>{false, false, true, true}));
}

TEST(MeasurementMutationPlanTest, OperationsLaidOverAPagesListLeaveItAsTheServerWill) {
  const Map page = parseMap(R"([{"uid": "A", "label": "a"}, 5, {"uid": "B", "label": "b"}])");
  const struct {
    const char *name;
    Map measurements;
    std::vector<Map> operations;
    std::vector<std::string> labels; // of the map elements, in order
  } cases[] = {
      {"an upsert in its place", page, {upsert("A", 1, "a2")}, {"a2", "b"}},
      {"a new one last", page, {upsert("C", std::nullopt, "c")}, {"a", "b", "c"}},
      {"a delete, and one of no such id", page, {remove("B", 1), remove("Z", 1)}, {"a"}},
      {"an operation naming none", page, {parseMap(R"({"type": "upsert"})")}, {"a", "b"}},
      {"no list yet", Map(nullptr), {upsert("C", std::nullopt, "c")}, {"c"}},
  };
  // Elements that are no maps, like the 5 in the page, are passed over when labels are collected.
  // A null list has to work as an empty one.
  for (const auto &c : cases) {
    std::vector<std::string> labels;
    for (const Map &m : withMeasurementOperations(c.measurements, c.operations))
      if (m.is_object())
        labels.push_back(m["label"].get<std::string>());
    EXPECT_EQ(labels, c.labels) << c.name;
  }
}

// Logs its start, then waits on a zero timer so the event loop can run other steps before the end
// is logged. The name is taken by value and lives in the coroutine; the log is a pointer and must
// outlive it.
QCoro::Task<int> step(std::vector<std::string> *log, std::string name, bool fail) {
  log->push_back(name + " start");
  QTimer timer;
  timer.setSingleShot(true);
  timer.start(0);
  co_await timer;
  log->push_back(name + " end");
  if (fail)
    throw std::runtime_error(name + " failed");
  co_return 1;
}

TEST(MeasurementWriteSerialQueueTest, WritesOfAPageRunInOrderAndAFailureDoesNotBlock) {
  MeasurementWriteSerialQueue queue;
  std::vector<std::string> log;
  // The coroutine reads its captures through this lambda object, so the lambda has to live until
  // runTask returns.
  auto all = [&]() -> QCoro::Task<std::string> {
    // All three writes are queued before the first is awaited. Awaiting each in turn would put
    // them in order even without the queue.
    auto first = queue.run<int>("P", [&] { return step(&log, "p1", true); });
    auto second = queue.run<int>("P", [&] { return step(&log, "p2", false); });
    auto other = queue.run<int>("Q", [&] { return step(&log, "q1", false); });
    std::string firstError;
    try {
      // The failure reaches the caller of the first write alone; the second write of the same page
      // still has to run.
      co_await std::move(first);
    } catch (const std::runtime_error &error) {
      firstError = error.what();
    }
    co_await std::move(second);
    co_await std::move(other);
    co_return firstError;
  };
  EXPECT_EQ(test::runTask(all()), "p1 failed");
  // Page Q does not wait for page P; p2 starts only after p1 ended.
  EXPECT_EQ(log, (std::vector<std::string>{"p1 start", "q1 start", "p1 end", "q1 end", "p2 start",
                                           "p2 end"}));
  // A page's entry is gone once its writes have ended, the failed one included, so the queue does
  // not grow with the pages visited.
  EXPECT_EQ(queue.activeKeys(), 0);
}

} // namespace
} // namespace tavrin
