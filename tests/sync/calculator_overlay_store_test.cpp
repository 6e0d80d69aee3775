// The local side of the calculator documents: rows kept in the page row, saves queued and sent,
// cloud copies that never erase a queued edit, and two devices pricing one page at once, online
// and offline, whose edits merge row by row and field by field.
#include "sync_engine_fixture.h"

#include "storage/local_queries.h"
#include "support/map_read.h"
#include "sync/calculator_overlay_store.h"
#include "sync/firebase_paths.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using test::runTask;

OrderedMap<CalculatorRow> pricedRows(double cost) {
  OrderedMap<CalculatorRow> rows;
  rows.set("m1",
           CalculatorRow{.cost = cost,
                         .markup = 0.5,
                         .attachedItemsOrder = {"i1"},
                         .attachedItems = {{"i1", AttachedBuildItem{.id = "i1",
                                                                    .name = "Nails",
                                                                    .cost = 2,
                                                                    .markup = 1,
                                                                    .enabled = false,
                                                                    .sourceBuildItemId = "b7"}}},
                         .hidden = true});
  rows.set("manual_x", CalculatorRow{.isManual = true, .name = "Labour", .qty = 3, .unit = "h"});
  return rows;
}

OrderedMap<VolumeCalculatorRow> volumeRows(double depth) {
  OrderedMap<VolumeCalculatorRow> rows;
  rows.set("m1", VolumeCalculatorRow{.materialType = VolumeMaterialType::concrete,
                                     .depthValue = depth,
                                     .depthUnit = VolumeInputUnit::inches,
                                     .widthValue = 2,
                                     .widthUnit = VolumeInputUnit::feet});
  return rows;
}

// The rows' map form, as the cloud document holds them.
template <typename Row> Map mapOf(const OrderedMap<Row> &rows) {
  return OverlayRepository<Row>::entriesAndOrder(rows, {})["entries"];
}

class OverlayStoreTest : public test::SyncEngineTest {
protected:
  OverlayStoreTest() {
    addProject("p1");
    addPage("p1", "g1");
  }

  PageEntity page() { return db->pageEntitys().getByKey("g1").value(); }
  void editPage(const std::function<void(PageEntity &)> &edit) {
    db->writeTxn([&] {
      PageEntity row = page();
      edit(row);
      db->pageEntitys().put(row);
    });
  }
  std::vector<OutboxTaskEntity> overlayTasks() {
    return outboxTasksOfType(*db, OutboxTaskType::updateCalculatorOverlay).findAll();
  }
  std::optional<CalculatorDoc> cloudPricing() {
    return runTask(pricingRemote.fetchOverlay("g1", "p1", uid));
  }

  CalculatorOverlayRepository pricingRemote{*app, clock};
  VolumeCalculatorOverlayRepository volumeRemote{*app, clock};
  CalculatorOverlayStore pricing{*db, *engine, clock};
  VolumeCalculatorOverlayStore volume{*db, *engine, clock};
};

TEST_F(OverlayStoreTest, RowsRoundTripThroughThePageRow) {
  connectivity.online = false;
  pricing.saveEntries(pricedRows(4), "g1", "p1", {"manual_x", "m1"});
  volume.saveEntries(volumeRows(6), "g1", "p1", {"m1"});

  const PageEntity row = page();
  ASSERT_EQ(row.calculatorEntries.size(), 2u);
  EXPECT_EQ(row.calculatorEntries[0].measurementUid, "m1");
  EXPECT_TRUE(row.calculatorEntries[0].attachedItemsJson);
  // A row without attached items is stored without their JSON.
  EXPECT_EQ(row.calculatorEntries[1].attachedItemsJson, std::nullopt);
  EXPECT_EQ(row.calculatorRowOrder, (std::vector<QString>{"manual_x", "m1"}));
  EXPECT_TRUE(row.volumeCalculatorEntriesJson);

  const auto pricingDoc = pricing.loadOverlay("g1");
  ASSERT_TRUE(pricingDoc);
  EXPECT_EQ(pricingDoc->entries, pricedRows(4));
  EXPECT_EQ(pricingDoc->rowOrder, row.calculatorRowOrder);
  EXPECT_EQ(pricingDoc->version, 0);
  EXPECT_EQ(pricingDoc->lastServerEditedAt, std::nullopt);
  const auto volumeDoc = volume.loadOverlay("g1");
  ASSERT_TRUE(volumeDoc);
  EXPECT_EQ(volumeDoc->entries, volumeRows(6));

  // No rows at all: no JSON text, and no document while there is no order either.
  volume.saveEntries({}, "g1", "p1", {});
  EXPECT_EQ(page().volumeCalculatorEntriesJson, std::nullopt);
  EXPECT_EQ(volume.loadOverlay("g1"), std::nullopt);
  volume.saveEntries({}, "g1", "p1", {"m1"});
  ASSERT_TRUE(volume.loadOverlay("g1"));
  EXPECT_TRUE(volume.loadOverlay("g1")->entries.empty());
  EXPECT_EQ(pricing.loadOverlay("nope"), std::nullopt);
}

TEST_F(OverlayStoreTest, StoredTextIsReadWholeOrNotAtAll) {
  struct Case {
    const char *json;
    size_t items; // attached items of the pricing row, rows of the volume document
  };
  const Case cases[] = {
      {"not json", 0},
      {"[1, 2]", 0},
      {R"({"i1": {"cost": "dear"}, "i2": {"cost": 1}})", 0},
      {R"({"i1": 5})", 1},
      {R"({"i1": {"name": "Nails", "cost": 2}, "i2": {}})", 2},
  };
  for (const Case &c : cases) {
    editPage([&](PageEntity &row) {
      row.calculatorEntries = {{.attachedItemsJson = QString(c.json), .measurementUid = "m1"}};
      row.volumeCalculatorEntriesJson = QString(c.json).replace("cost", "depthValue");
    });
    const auto doc = pricing.loadOverlay("g1");
    ASSERT_TRUE(doc) << c.json;
    EXPECT_EQ(doc->entries.find("m1")->attachedItems.size(), c.items) << c.json;
    const auto volumeDoc = volume.loadOverlay("g1");
    EXPECT_EQ(volumeDoc ? volumeDoc->entries.size() : 0, c.items) << c.json;
  }
  const auto items = pricing.loadOverlay("g1")->entries.find("m1")->attachedItems;
  EXPECT_EQ(items.find("i1")->id, "i1"); // named by its key
  EXPECT_EQ(items.find("i1")->name, "Nails");

  // Two entries of one measurement read back as one row, the later one.
  editPage([](PageEntity &row) {
    row.calculatorEntries = {{.cost = 1, .measurementUid = "m1"},
                             {.cost = 2, .measurementUid = "m1"}};
  });
  const auto doc = pricing.loadOverlay("g1");
  ASSERT_EQ(doc->entries.size(), 1u);
  EXPECT_EQ(doc->entries.find("m1")->cost, 2);
  EXPECT_EQ(doc->entries.find("m1")->name, ""); // a missing name reads as empty text
}

TEST_F(OverlayStoreTest, StoreOverlayWritesOnlyADifferentDocument) {
  connectivity.online = false;
  pricing.saveEntries(pricedRows(4), "g1", "p1", {"m1", "manual_x"});
  db->writeTxn([&] { db->outboxTaskEntitys().clear(); });
  const PageEntity before = page();
  int pageWrites = 0;
  QObject::connect(db->pageEntitys().watchLazy(engine.get()), &DatabaseWatcher::changed,
                   [&] { ++pageWrites; });

  // The same rows in another key order: equal.
  CalculatorDoc cloud;
  cloud.entries.set("manual_x", *pricedRows(4).find("manual_x"));
  cloud.entries.set("m1", *pricedRows(4).find("m1"));
  cloud.rowOrder = {"m1", "manual_x"};
  pricing.storeOverlay(cloud, "g1");
  EXPECT_EQ(pageWrites, 0);

  cloud.rowOrder = {"manual_x", "m1"};
  pricing.storeOverlay(cloud, "g1");
  EXPECT_EQ(pageWrites, 1);
  const PageEntity after = page();
  EXPECT_EQ(after.calculatorRowOrder, cloud.rowOrder);
  EXPECT_EQ(after.lastEdited, before.lastEdited);
  EXPECT_EQ(after.syncState, before.syncState);
  EXPECT_TRUE(overlayTasks().empty());
}

// A calculator save takes one road: the outbox. Online too, the document client holds no write
// of it (its reads would show one at once) until the engine sends the task, behind the page's
// other open work.
TEST_F(OverlayStoreTest, OnlineSavesGoOutThroughTheOutboxAlone) {
  pricing.saveEntries(pricedRows(4), "g1", "p1", {"m1"});
  ASSERT_EQ(overlayTasks().size(), 1u);
  EXPECT_EQ(cloudPricing(), std::nullopt);
  const ProjectEntity project = db->projectEntitys().getByKey("p1").value();
  EXPECT_EQ(project.lastEdited.microsecondsSinceEpoch, clock.now().microsecondsSinceEpoch);
  EXPECT_TRUE(project.hasPendingOutbox);
  EXPECT_TRUE(engine->wakeDue());
  settle();
  EXPECT_EQ(task("updateCalculatorOverlay:g1").status, OutboxTaskStatus::done);
  EXPECT_EQ(mapOf(cloudPricing()->entries), mapOf(pricedRows(4)));

  queue("updateMeasurements:g1", OutboxTaskType::updateMeasurements, "p1", "g1",
        Map{{"operations", Map::array({measurementOp("m1", "Wall")})}});
  pricing.saveEntries(pricedRows(9), "g1", "p1", {"m1"});
  EXPECT_EQ(task("updateCalculatorOverlay:g1").status, OutboxTaskStatus::pending);
  EXPECT_EQ(mapOf(cloudPricing()->entries), mapOf(pricedRows(4)));
  settle();
  EXPECT_EQ(mapOf(cloudPricing()->entries), mapOf(pricedRows(9)));
}

TEST_F(OverlayStoreTest, OfflineSavesOfAPageShareOneTaskPerKind) {
  connectivity.online = false;
  pricing.saveEntries(pricedRows(1), "g1", "p1", {"m1"});
  db->writeTxn([&] {
    OutboxTaskEntity row = task("updateCalculatorOverlay:g1");
    row.attemptCount = 3;
    row.lastError = "earlier";
    db->outboxTaskEntitys().put(row);
  });
  pricing.saveEntries(pricedRows(2), "g1", "p1", {"manual_x", "m1"});
  volume.saveEntries(volumeRows(6), "g1", "p1", {"m1"});

  ASSERT_EQ(overlayTasks().size(), 2u);
  const OutboxTaskEntity priced = task("updateCalculatorOverlay:g1");
  EXPECT_EQ(priced.attemptCount, 3);
  EXPECT_EQ(priced.lastError, "earlier");
  EXPECT_EQ(priced.status, OutboxTaskStatus::pending);
  const Map payload = priced.payloadMap();
  EXPECT_EQ(payload["mode"], "main");
  EXPECT_EQ(payload["rowOrder"], Map::array({"manual_x", "m1"}));
  EXPECT_EQ(payload["entries"]["m1"]["cost"], 2);
  EXPECT_EQ(task("updateCalculatorOverlay:volume:g1").payloadMap()["mode"], "volume");

  connectivity.set(true);
  engine->wake();
  settle();
  EXPECT_EQ(mapOf(cloudPricing()->entries), mapOf(pricedRows(2)));
  EXPECT_EQ(cloudPricing()->rowOrder, (std::vector<QString>{"manual_x", "m1"}));
  EXPECT_EQ(runTask(volumeRemote.fetchOverlay("g1", "p1", uid))->entries, volumeRows(6));
}

TEST_F(OverlayStoreTest, NoOlderCloudCopyErasesAQueuedSave) {
  pricing.saveEntries(pricedRows(1), "g1", "p1", {"m1"});
  settle();
  const CalculatorDoc older = cloudPricing().value();

  pricing.saveEntries(pricedRows(2), "g1", "p1", {"manual_x", "m1"});
  const OutboxTaskEntity queued = task("updateCalculatorOverlay:g1");
  EXPECT_EQ(queued.payloadMap()["rowOrder"], Map::array({"manual_x", "m1"}));

  // The calculator reopens and hands over the cloud copy, older than the queued save.
  pricing.storeOverlay(older, "g1");
  EXPECT_EQ(mapOf(pricing.loadOverlay("g1")->entries), mapOf(pricedRows(2)));

  settle();
  EXPECT_EQ(task("updateCalculatorOverlay:g1").status, OutboxTaskStatus::done);
  const CalculatorDoc sent = cloudPricing().value();
  EXPECT_EQ(mapOf(sent.entries), mapOf(pricedRows(2)));
  EXPECT_EQ(sent.rowOrder, (std::vector<QString>{"manual_x", "m1"}));
  // Once sent, a cloud copy is stored again.
  pricing.storeOverlay(older, "g1");
  EXPECT_EQ(mapOf(pricing.loadOverlay("g1")->entries), mapOf(pricedRows(1)));
}

// The user's tablet beside the fixture's desktop: the same account, its own database, engine
// and stores, on the same virtual clock.
struct Tablet {
  Tablet(std::unique_ptr<CloudApp> signedIn, VirtualClock &clock, VirtualTimerFactory &timers,
         const PageEntity &page)
      : app(std::move(signedIn)), db(LocalDatabase::open(dir.path())),
        engine(std::make_unique<SyncEngine>(
            SyncEngineServices{*db, *app, connectivity, clock, timers, random})),
        pricing(*db, *engine, clock), volume(*db, *engine, clock) {
    ProjectEntity project;
    project.uid = "p1";
    project.name = "Project p1";
    project.measurementSystem = "imperial";
    db->writeTxn([&] {
      db->projectEntitys().put(project);
      PageEntity copy = page;
      copy.id = kNewRecordId;
      copy.calculatorEntries.clear();
      copy.calculatorRowOrder.clear();
      copy.volumeCalculatorEntriesJson.reset();
      db->pageEntitys().put(copy);
    });
  }
  ~Tablet() { engine.reset(); }

  std::unique_ptr<CloudApp> app;
  QTemporaryDir dir;
  std::unique_ptr<LocalDatabase> db;
  test::FakeConnectivity connectivity;
  SeededRandomSource random{11};
  std::unique_ptr<SyncEngine> engine;
  CalculatorOverlayStore pricing;
  VolumeCalculatorOverlayStore volume;
};

// A field of a row of a document; none when the row is missing.
template <typename T>
std::optional<T> field(const CalculatorDoc &doc, const QString &row, T CalculatorRow::*member) {
  const CalculatorRow *found = doc.entries.find(row);
  return found ? std::optional<T>(found->*member) : std::nullopt;
}

class TwoDevicePricingTest : public OverlayStoreTest {
protected:
  TwoDevicePricingTest() {
    auto signedIn = device("tablet");
    signIn(*signedIn);
    tablet = std::make_unique<Tablet>(std::move(signedIn), clock, timers, page());
  }
  // Both engines run until both are idle, the desktop's first.
  void settleBoth() {
    for (int i = 0; i < 6; ++i) {
      clock.advance(SyncEngine::kWakeDebounce);
      ASSERT_TRUE(
          test::waitUntil([&] { return !engine->isWorking() && !tablet->engine->isWorking(); }));
    }
  }
  // A device's calculator receiving the cloud's copy, as its live stream hands it over: what the
  // device then shows.
  CalculatorDoc receivePricing(CalculatorOverlayStore &store) {
    store.storeOverlay(cloudPricing().value(), "g1");
    return store.loadOverlay("g1").value();
  }
  // A device's local rows, edited by `edit` and saved.
  static void price(CalculatorOverlayStore &store,
                    const std::function<void(CalculatorDoc &)> &edit) {
    CalculatorDoc doc = store.loadOverlay("g1").value_or(CalculatorDoc::empty());
    edit(doc);
    store.saveEntries(doc.entries, "g1", "p1", doc.rowOrder);
  }
  static void setCost(CalculatorDoc &doc, const QString &row, double cost) {
    doc.entries.set(row, (doc.entries.contains(row) ? *doc.entries.find(row) : CalculatorRow{})
                             .copyWith({.cost = cost}));
  }
  static void setMarkup(CalculatorDoc &doc, const QString &row, double markup) {
    doc.entries.set(row, (doc.entries.contains(row) ? *doc.entries.find(row) : CalculatorRow{})
                             .copyWith({.markup = markup}));
  }

  std::unique_ptr<Tablet> tablet;
};

// Desktop Cost of "Linear 1" 12.5 while the tablet types Cost of "Fixtures" 40; then both type
// the markup of one row: both prices hold, the later markup wins, and each device shows the
// cloud's document once it has received it.
TEST_F(TwoDevicePricingTest, PricesOfDifferentRowsTypedAtOnceAllSurvive) {
  price(pricing, [](CalculatorDoc &doc) { setCost(doc, "linear1", 12.5); });
  price(tablet->pricing, [](CalculatorDoc &doc) { setCost(doc, "fixtures", 40); });
  settleBoth();
  const CalculatorDoc cloud = cloudPricing().value();
  ASSERT_TRUE(cloud.entries.contains("linear1"));
  ASSERT_TRUE(cloud.entries.contains("fixtures"));
  EXPECT_EQ(field(cloud, "linear1", &CalculatorRow::cost), 12.5);
  EXPECT_EQ(field(cloud, "fixtures", &CalculatorRow::cost), 40);

  for (CalculatorOverlayStore *store : {&pricing, &tablet->pricing})
    EXPECT_EQ(receivePricing(*store).entries, cloud.entries);
  // Typed together; the tablet's reaches the cloud later.
  tablet->connectivity.set(false);
  price(pricing, [](CalculatorDoc &doc) { setMarkup(doc, "linear1", 3); });
  price(tablet->pricing, [](CalculatorDoc &doc) { setMarkup(doc, "linear1", 4); });
  settleBoth();
  tablet->connectivity.set(true);
  settleBoth();
  const CalculatorDoc marked = cloudPricing().value();
  EXPECT_EQ(field(marked, "linear1", &CalculatorRow::markup), 4);
  EXPECT_EQ(field(marked, "linear1", &CalculatorRow::cost), 12.5);
  EXPECT_EQ(field(marked, "fixtures", &CalculatorRow::cost), 40);
  for (CalculatorOverlayStore *store : {&pricing, &tablet->pricing}) {
    receivePricing(*store);
    EXPECT_EQ(store->loadOverlay("g1")->entries, marked.entries);
  }
}

// Offline, the desktop prices one row and adds a manual row while the tablet prices others and
// removes a row: after both reconnect every edit is in the cloud, and a cloud copy received while
// the desktop's edits still wait shows them over it.
TEST_F(TwoDevicePricingTest, OfflineEditsOfBothDevicesMergeAfterReconnecting) {
  price(pricing, [](CalculatorDoc &doc) {
    setCost(doc, "shared", 1);
    setCost(doc, "gone", 5);
    doc.rowOrder = {"shared", "gone"};
  });
  settle();
  for (CalculatorOverlayStore *store : {&pricing, &tablet->pricing})
    receivePricing(*store);

  connectivity.set(false);
  tablet->connectivity.set(false);
  price(pricing, [](CalculatorDoc &doc) {
    setCost(doc, "offDesk", 2);
    doc.entries.set("manual_d", CalculatorRow{.isManual = true, .name = "Labour", .qty = 2});
    doc.rowOrder.push_back("manual_d");
  });
  price(tablet->pricing, [](CalculatorDoc &doc) {
    setCost(doc, "offTab", 7);
    setMarkup(doc, "shared", 0.5);
    doc.entries.erase("gone");
    std::erase(doc.rowOrder, "gone");
  });
  tablet->connectivity.set(true);
  settleBoth();
  // The desktop, still offline, receives the tablet's edits: its own stay shown over them.
  const CalculatorDoc shown = receivePricing(pricing);
  EXPECT_EQ(field(shown, "offDesk", &CalculatorRow::cost), 2);
  EXPECT_EQ(field(shown, "offTab", &CalculatorRow::cost), 7);
  EXPECT_FALSE(shown.entries.contains("gone"));
  EXPECT_EQ(pricing.loadOverlay("g1")->entries, shown.entries);

  connectivity.set(true);
  settleBoth();
  EXPECT_EQ(task("updateCalculatorOverlay:g1").status, OutboxTaskStatus::done);
  const CalculatorDoc cloud = cloudPricing().value();
  EXPECT_EQ(field(cloud, "offDesk", &CalculatorRow::cost), 2);
  EXPECT_EQ(field(cloud, "offTab", &CalculatorRow::cost), 7);
  EXPECT_EQ(field(cloud, "shared", &CalculatorRow::cost), 1);
  EXPECT_EQ(field(cloud, "shared", &CalculatorRow::markup), 0.5);
  EXPECT_EQ(field(cloud, "manual_d", &CalculatorRow::name), "Labour");
  EXPECT_FALSE(cloud.entries.contains("gone"));
  EXPECT_EQ(cloud.rowOrder, (std::vector<QString>{"shared", "manual_d"}));
  for (CalculatorOverlayStore *store : {&pricing, &tablet->pricing}) {
    EXPECT_EQ(receivePricing(*store).entries, cloud.entries);
    EXPECT_EQ(store->loadOverlay("g1")->rowOrder, cloud.rowOrder);
  }
}

// The desktop prices a manual row of its own while the cloud holds a price the tablet just set;
// the server is slow to take it, and meanwhile the desktop's calculator receives the cloud's copy
// (the tablet's price, not yet the row) or prices another row, then takes the row out or prices it
// again. Whether the row's first price lands or fails, the cloud ends as the desktop's last edit
// left the row, with the tablet's price beside it, and both devices show the cloud's document.
struct EditBehindASend {
  const char *name;
  bool sendFails; // the slow answer is a failure: the first price never lands
  bool receives;  // the desktop receives the cloud's copy while the price is on its way; else it
                  // prices another row
  bool takesOut;  // then it takes the row out; else it sets the row's cost to 6
};

class EditBehindASendTest : public TwoDevicePricingTest,
                            public ::testing::WithParamInterface<EditBehindASend> {};

TEST_P(EditBehindASendTest, TheCloudEndsAsTheLastEditLeftTheRow) {
  const EditBehindASend c = GetParam();
  price(tablet->pricing, [](CalculatorDoc &doc) {
    setCost(doc, "fixtures", 40);
    doc.rowOrder = {"fixtures"};
  });
  settleBoth();
  // The cloud's copy, newer than any the desktop holds: its calculator is handed it later.
  const CalculatorDoc received = cloudPricing().value();

  server().injectFault({.pathPrefix = "/v1/commit",
                        .delay = std::chrono::milliseconds(300),
                        .errorCode = c.sendFails ? "unavailable" : "",
                        .times = 1});
  price(pricing, [](CalculatorDoc &doc) {
    doc.entries.set("manual_d", CalculatorRow{.cost = 5, .isManual = true, .name = "Labour"});
    doc.rowOrder.push_back("manual_d");
  });
  clock.advance(SyncEngine::kWakeDebounce);
  ASSERT_TRUE(test::waitUntil([&] {
    return task("updateCalculatorOverlay:g1").status == OutboxTaskStatus::processing;
  }));
  if (c.receives)
    pricing.storeOverlay(received, "g1");
  else
    price(pricing, [](CalculatorDoc &doc) { setCost(doc, "other", 3); });
  price(pricing, [&](CalculatorDoc &doc) {
    if (c.takesOut) {
      doc.entries.erase("manual_d");
      std::erase(doc.rowOrder, "manual_d");
    } else {
      setCost(doc, "manual_d", 6);
    }
  });
  for (int i = 0; i < 3; ++i) {
    settleBoth();
    clock.advance(std::chrono::seconds(61)); // past any back-off
  }
  settleBoth();
  EXPECT_EQ(task("updateCalculatorOverlay:g1").status, OutboxTaskStatus::done);

  const CalculatorDoc cloud = cloudPricing().value();
  EXPECT_EQ(field(cloud, "fixtures", &CalculatorRow::cost), 40);
  EXPECT_EQ(field(cloud, "manual_d", &CalculatorRow::cost),
            c.takesOut ? std::nullopt : std::optional<double>(6));
  for (CalculatorOverlayStore *store : {&pricing, &tablet->pricing}) {
    EXPECT_EQ(receivePricing(*store).entries, cloud.entries);
    EXPECT_EQ(store->loadOverlay("g1")->rowOrder, cloud.rowOrder);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Orders, EditBehindASendTest,
    ::testing::Values(EditBehindASend{"ReceivedThenTakenOut", false, true, true},
                      EditBehindASend{"AnotherRowPricedThenTakenOut", false, false, true},
                      EditBehindASend{"ReceivedThenPricedAgain", false, true, false},
                      EditBehindASend{"FailsReceivedThenPricedAgain", true, true, false},
                      EditBehindASend{"FailsReceivedThenTakenOut", true, true, true}),
    [](const auto &info) { return std::string(info.param.name); });

// Volume rows merge field by field too: a depth set on one device and a width on the other, for
// one measurement, both hold.
TEST_F(TwoDevicePricingTest, VolumeFieldsOfOneRowTypedOnTwoDevicesBothHold) {
  const auto set = [](VolumeCalculatorOverlayStore &store, VolumeCalculatorRow::Changes changes) {
    VolumeCalculatorDoc doc = store.loadOverlay("g1").value_or(VolumeCalculatorDoc::empty());
    doc.entries.set("m1",
                    (doc.entries.contains("m1") ? *doc.entries.find("m1") : VolumeCalculatorRow{})
                        .copyWith(changes));
    store.saveEntries(doc.entries, "g1", "p1", {"m1"});
  };
  set(volume, {.depthValue = 4, .depthUnit = VolumeInputUnit::inches});
  set(tablet->volume, {.widthValue = 3, .widthUnit = VolumeInputUnit::feet});
  settleBoth();
  const VolumeCalculatorDoc cloud = runTask(volumeRemote.fetchOverlay("g1", "p1", uid)).value();
  EXPECT_EQ(*cloud.entries.find("m1"), (VolumeCalculatorRow{.depthValue = 4,
                                                            .depthUnit = VolumeInputUnit::inches,
                                                            .widthValue = 3,
                                                            .widthUnit = VolumeInputUnit::feet}));
}

} // namespace
} // namespace tavrin
