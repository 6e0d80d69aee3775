// The cloud-only stores of a page's calculator documents, perimeter pricing and the build-item
// catalogue, against the in-process server.
#include "sync/build_items_repository.h"
#include "sync/calculator_overlay_repository.h"
#include "sync/firebase_paths.h"
#include "sync/perimeter_pricing_repository.h"

#include "cloud/cloud_exception.h"

#include "cloud_fixture.h"

#include <gtest/gtest.h>

#include <optional>

namespace tavrin {
namespace {

using test::runTask;

// Signs in one device and gives the tests its app and user id. The tests write through a
// repository, then read the server's document directly, so a fault in the repository's own reading
// can't hide a fault in its writing.
class CloudRepositoriesTest : public test::CloudClientTest {
protected:
  CloudRepositoriesTest() : app(device("a")), uid(signIn(*app)) {}

  // Perimeter pricing is refused while the page's own document is missing, so tests that expect an
  // apply to succeed call this first.
  void createPage(const QString &pageId) {
    runTask(app->documents().set(FirebasePaths::fileDoc(uid, "p1", pageId), {{"name", "Page"}}));
  }

  // Must stay declared before uid, whose initializer signs in through *app.
  std::unique_ptr<CloudApp> app;
  QString uid;
};

// One measured row and one manual row, so both shapes make the round trip. Equal costs give equal
// rows, which lets a test write the same content twice.
OrderedMap<CalculatorRow> pricedRows(double cost) {
  OrderedMap<CalculatorRow> rows;
  rows.set("m1", CalculatorRow{.cost = cost, .markup = 1});
  rows.set("manual_x", CalculatorRow{.isManual = true, .name = "Labour", .qty = 2, .unit = "h"});
  return rows;
}

TEST_F(CloudRepositoriesTest, OverlayUpsertReplacesTheDocumentAndRaisesItsVersion) {
  CalculatorOverlayRepository pricing(*app);
  EXPECT_EQ(runTask(pricing.fetchOverlay("g1", "p1", uid)), std::nullopt);

  const QString path = FirebasePaths::userProjectFileCalculatorMain(uid, "p1", "g1");
  // Seeds a document to tell replacing from merging: the stray field must vanish, while the
  // version must still be read from the old document, so 5 becomes 6 and then 7 over the two
  // upserts.
  runTask(app->documents().set(path, {{"stray", true}, {"version", 5}}));
  runTask(pricing.upsertEntries(pricedRows(3), "g1", "p1", {"manual_x", "m1"}, uid));
  runTask(pricing.upsertEntries(pricedRows(3), "g1", "p1", {"manual_x", "m1"}, uid));

  const Map stored = serverDocument(path);
  EXPECT_FALSE(stored.contains("stray"));
  EXPECT_EQ(stored["version"], 7); // raised on each write, also when nothing changed
  EXPECT_TRUE(isTimestamp(stored["lastServerEditedAt"]));
  EXPECT_TRUE(isTimestamp(stored["lastEdited"]));
  EXPECT_EQ(stored["rowOrder"], Map::array({"manual_x", "m1"}));

  const auto fetched = runTask(pricing.fetchOverlay("g1", "p1", uid));
  ASSERT_TRUE(fetched);
  EXPECT_EQ(fetched->entries, pricedRows(3));
  EXPECT_EQ(fetched->version, 7);
}

TEST_F(CloudRepositoriesTest, VolumeOverlayLivesBesideThePricingOneAndIsWatched) {
  VolumeCalculatorOverlayRepository volume(*app);
  // Declared before the listener because the callback appends to it by reference; the listener is
  // then destroyed first.
  std::vector<std::optional<VolumeCalculatorDoc>> seen;
  auto listener = volume.watchOverlay(
      "g1", "p1", uid, [&](std::optional<VolumeCalculatorDoc> d) { seen.push_back(std::move(d)); });
  // Waits for the first snapshot before writing, so that the missing document is seen as nullopt
  // and not overtaken by the upsert.
  ASSERT_TRUE(test::waitUntil([&] { return !seen.empty(); }));
  EXPECT_EQ(seen.back(), std::nullopt);

  OrderedMap<VolumeCalculatorRow> rows;
  rows.set("m1", VolumeCalculatorRow{.materialType = VolumeMaterialType::asphalt,
                                     .depthValue = 4,
                                     .depthUnit = VolumeInputUnit::inches});
  runTask(volume.upsertEntries(rows, "g1", "p1", {"m1"}, uid));
  // Waits for content and not for a number of snapshots, since one write may be reported more than
  // once. The optional is tested first because the latest snapshot may still be the empty one.
  ASSERT_TRUE(test::waitUntil([&] { return seen.back() && seen.back()->entries == rows; }));
  EXPECT_FALSE(
      serverDocument(FirebasePaths::userProjectFileCalculatorVolume(uid, "p1", "g1")).is_null());
  EXPECT_TRUE(
      serverDocument(FirebasePaths::userProjectFileCalculatorMain(uid, "p1", "g1")).is_null());
}

// Builds a rates operation for one area. The operation id is what makes a repeat recognisable: the
// same id counts as the same operation even if it is sent again later.
Map rates(const QString &area, double cost, const QString &opId) {
  return {{"kind", "rates"},
          {"areaId", area.toStdString()},
          {"cost", cost},
          {"operationId", opId.toStdString()}};
}

TEST_F(CloudRepositoriesTest, PerimeterApplyNeedsThePageAndAppliesAnOperationOnce) {
  PerimeterPricingRepository perimeter(*app);
  const QString ref = PerimeterPricingRepository::reference(uid, "p1", "g1");
  EXPECT_EQ(ref, FirebasePaths::fileDoc(uid, "p1", "g1") + "/calculator/perimeter");

  try {
    runTask(perimeter.apply(uid, "p1", "g1", rates("a1", 2, "op1")));
    // Reached only if apply didn't throw; without it, a missing exception would go unnoticed here.
    ADD_FAILURE() << "applied to a page the cloud does not have";
  } catch (const CloudException &error) {
    EXPECT_EQ(error.plugin, "perimeter");
    EXPECT_EQ(error.code, "unavailable");
    EXPECT_EQ(error.message, "The page must sync before its perimeter pricing");
  }
  // The refused operation must leave no pricing document behind.
  EXPECT_TRUE(serverDocument(ref).is_null());

  createPage("g1");
  EXPECT_TRUE(runTask(perimeter.apply(uid, "p1", "g1", rates("a1", 2, "op1"))).applied);
  // The same operation again (a reply lost, the task run twice) changes nothing.
  runTask(app->documents().set(
      ref, perimeterPricingMap(applyPerimeterPricingOperation({}, rates("a1", 9, "other")))));
  // The document was just overwritten with cost 9, but the record of op1 lies in its own document
  // and survives. The repeat is therefore recognised: it reports applied, yet the cost stays 9 and
  // doesn't go back to 2.
  EXPECT_TRUE(runTask(perimeter.apply(uid, "p1", "g1", rates("a1", 2, "op1"))).applied);
  const Map stored = serverDocument(ref);
  EXPECT_EQ(perimeterPricingFromMap(&stored).entries.find("a1")->cost, 9);
  const Map record = serverDocument(ref + "/operations/op1");
  EXPECT_EQ(record["outcome"], "applied");
  EXPECT_TRUE(isTimestamp(record["appliedAt"]));
}

TEST_F(CloudRepositoriesTest, PerimeterWatchShowsTheServersDocument) {
  createPage("g1");
  PerimeterPricingRepository perimeter(*app);
  std::vector<PerimeterPricingDoc> seen;
  auto listener =
      perimeter.watch(uid, "p1", "g1", [&](PerimeterPricingDoc doc) { seen.push_back(doc); });
  ASSERT_TRUE(test::waitUntil([&] { return !seen.empty(); }));
  EXPECT_EQ(seen.back(), PerimeterPricingDoc{}); // missing on the server: the empty document
  runTask(perimeter.apply(uid, "p1", "g1", rates("a1", 2, "op1")));
  // Indexing back() is fine here because the wait above already ensured one snapshot, and the
  // vector only grows.
  ASSERT_TRUE(test::waitUntil([&] { return seen.back().entries.contains("a1"); }));
}

// Two devices apply interleaved operations to one document; every transaction that lost a
// race is retried, and every operation lands exactly once.
// Two devices racing on one document can use up a transaction's attempts; the outbox retries
// such an "aborted" operation later, and so does this.
QCoro::Task<PricingOutcome> applyUntilCommitted(CloudDocumentStore &store, QString ref, Map op) {
  // Repeats without a limit of its own, so the caller's timeout is what ends a race that never
  // settles. Sending the same op with the same id each time keeps a retry from landing twice. Both
  // ref and op are taken by value, so they live in the coroutine across its suspensions; the store
  // must outlive it.
  for (;;) {
    std::optional<PricingOutcome> outcome;
    try {
      outcome = co_await applyPerimeterOperation(store, ref, op);
    } catch (const CloudException &error) {
      // Only a lost race is retried. Another error code leaves the loop as an exception, since
      // repeating would hide a real failure.
      if (error.code != "aborted")
        throw;
    }
    if (outcome)
      co_return *outcome;
  }
}

TEST_F(CloudRepositoriesTest, ConcurrentDevicesApplyEveryOperationOnce) {
  createPage("g1");
  auto other = device("b");
  signIn(*other);
  const QString ref = PerimeterPricingRepository::reference(uid, "p1", "g1");
  constexpr int kEach = 6;
  // The coroutine reads ref from the lambda object, so run must outlive the tasks it starts; it
  // does, as runTask waits for them within this scope.
  auto run = [ref](CloudApp *device, QString tag) -> QCoro::Task<int> {
    int applied = 0;
    for (int i = 0; i < kEach; ++i) {
      // The tag keeps the areas apart, a0 to a5 and b0 to b5, so the devices compete for the
      // shared document but never for an entry in it.
      const std::string area = tag.toStdString() + std::to_string(i);
      const Map wall = {{"kind", "wallCreate"},
                        {"areaId", area},
                        {"wallId", "w"},
                        {"heightFt", 8},
                        {"operationId", area + "-wall"}};
      applied += (co_await applyUntilCommitted(device->documents(), ref,
                                               rates(QString::fromStdString(area), i + 0.5,
                                                     QString::fromStdString(area + "-r"))))
                     .applied;
      applied += (co_await applyUntilCommitted(device->documents(), ref, wall)).applied;
      // Sends the same wall again under the same operation id. The repeat also reports applied, so
      // each round adds 3 to the count.
      applied += (co_await applyUntilCommitted(device->documents(), ref, wall)).applied;
    }
    co_return applied;
  };
  auto both = [&]() -> QCoro::Task<int> {
    // Both tasks are created before either is awaited, so their operations overlap; awaiting the
    // first before creating the second would remove the race.
    auto a = run(app.get(), "a");
    auto b = run(other.get(), "b");
    co_return co_await std::move(a) + co_await std::move(b);
  };
  // Two devices with 6 rounds of 3 applied replies each give 36.
  EXPECT_EQ(runTask(both(), std::chrono::seconds(60)), 2 * 3 * kEach);

  const Map stored = serverDocument(ref);
  const PerimeterPricingDoc doc = perimeterPricingFromMap(&stored);
  // The 36 replies leave 12 entries and 12 walls: no area was lost to a race, and no repeated wall
  // was added twice.
  EXPECT_EQ(doc.entries.size(), size_t{2 * kEach});
  EXPECT_EQ(doc.walls.size(), size_t{2 * kEach});
  // A second wall on an existing perimeter, under a fresh id, is a recorded no-op.
  const PricingOutcome again = runTask(applyPerimeterOperation(app->documents(), ref,
                                                               {{"kind", "wallCreate"},
                                                                {"areaId", "a0"},
                                                                {"wallId", "w2"},
                                                                {"heightFt", 9},
                                                                {"operationId", "late"}}));
  // Area a0 already has wall w, so w2 is declined. The id is new, which makes this a different
  // case from a repeat: the outcome is noop, and it is still recorded.
  EXPECT_FALSE(again.applied);
  EXPECT_EQ(serverDocument(ref + "/operations/late")["outcome"], "noop");
}

TEST_F(CloudRepositoriesTest, BuildItemsWatchDoesNotCreateButFetchDoes) {
  BuildItemsRepository items(*app);
  const QString path = FirebasePaths::userBuildItemsDoc(uid);
  std::vector<BuildItemDoc> seen;
  auto listener = items.watchBuildItems(uid, [&](BuildItemDoc doc) { seen.push_back(doc); });
  ASSERT_TRUE(test::waitUntil([&] { return !seen.empty(); }));
  EXPECT_TRUE(seen.back().items.empty());
  // The empty catalogue the watcher received stands for a missing document; watching must not
  // write one.
  EXPECT_TRUE(serverDocument(path).is_null());

  const BuildItemDoc fetched = runTask(items.fetchBuildItems(uid));
  EXPECT_TRUE(fetched.items.empty());
  // The fetch has to create the document, as the check above found none at this path.
  EXPECT_TRUE(isTimestamp(serverDocument(path)["lastServerEditedAt"]));
}

TEST_F(CloudRepositoriesTest, BuildItemsUpsertWritesTheWholeCatalogue) {
  BuildItemsRepository items(*app);
  BuildItemDoc first = BuildItemDoc::empty();
  first.items.set("i1", BuildMenuItem{.id = "i1", .name = "Drywall", .cost = 2});
  first.items.set("i2", BuildMenuItem{.id = "i2", .name = "Paint", .cost = 1});
  first.rootOrder = {"i1", "i2"};
  // Shares no item with the first catalogue, so a merge would leave i1 and i2 behind and fail the
  // comparison.
  BuildItemDoc second = BuildItemDoc::empty();
  second.items.set("i3", BuildMenuItem{.id = "i3", .name = "Studs", .cost = 4});
  second.rootOrder = {"i3"};
  second.version = 3;
  runTask(items.upsertBuildItems(uid, first));
  runTask(items.upsertBuildItems(uid, second));
  const Map stored = serverDocument(FirebasePaths::userBuildItemsDoc(uid));
  const BuildItemDoc read = BuildItemDoc::fromMap(stored);
  EXPECT_EQ(read.items, second.items);
  EXPECT_EQ(read.rootOrder, second.rootOrder);
  EXPECT_EQ(read.version, 3); // written as the caller set it
  // With a document in place, fetching returns the stored items and doesn't start an empty
  // catalogue over them.
  EXPECT_EQ(runTask(items.fetchBuildItems(uid)).items, second.items);
}

} // namespace
} // namespace tavrin
