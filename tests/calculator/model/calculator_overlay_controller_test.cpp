// The pricing overlay: first documents from the cloud, the local copy or legacy prices; edits
// that never build on a stand-in document; queued saves that outlive older cloud copies; pages
// the cloud cannot answer for open from this device.
#include "calculator_fixture.h"

#include "geometry/calculator_rows.h"
#include "storage/local_queries.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using namespace test;

class OverlayTest : public CalculatorTest {
protected:
  OverlayTest() { addPage("p1", "g1"); }
};

TEST_F(OverlayTest, WithoutUserOrProjectTheDocumentIsEmpty) {
  const ProjectPage page = pageWith("g1", {areaMeasurement("m1")});
  putCloudPricing("g1", {{"m1", priced(5)}});
  CalculatorInputs noUser = single(page);
  noUser.uid.reset();
  const CalculatorInputs noProject{.uid = uid};
  for (CalculatorInputs inputs : {noUser, noProject}) {
    auto controller = pricingController(inputs);
    ASSERT_TRUE(controller->state().hasData());
    EXPECT_TRUE(controller->state().value()->entries.empty());
    runTask(controller->upsertEntry("m1", 9, std::nullopt));
    EXPECT_TRUE(controller->state().value()->entries.empty());
  }
}

TEST_F(OverlayTest, LegacyPricesMigrateOnceForLiveMeasurements) {
  ProjectPage page = pageWith("g1", {areaMeasurement("m1")});
  page.calculatorEntries = {{"m1", 3, 1}, {"gone", 9, 9}};
  auto controller = pricingController(single(page));
  awaitLoaded(*controller, {"g1"});
  const CalculatorDoc *doc = controller->state().value();
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->version, 1);
  EXPECT_EQ(doc->entries, (OrderedMap<CalculatorRow>{{"m1", priced(3, 1)}}));
  settle();
  const auto stored = cloudPricing("g1");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->entries, doc->entries);
}

TEST_F(OverlayTest, LocalRowsWinOverLegacyPricesWhichOnlyAddMissingRows) {
  CalculatorRow withItem = priced(4);
  withItem.attachedItems.set("abi_1", {.id = "abi_1", .name = "Nails", .cost = 2});
  withItem.attachedItemsOrder = {"abi_1"};
  const CalculatorRow manual{.isManual = true, .name = "Labour", .qty = 2, .unit = "h"};
  CalculatorDoc local = CalculatorDoc::empty();
  local.entries = {{"m1", withItem}, {"manual_x", manual}};
  local.rowOrder = {"manual_x", "m1"};
  pricingStore.storeOverlay(local, "g1");

  ProjectPage page = pageWith("g1", {areaMeasurement("m1"), areaMeasurement("m2")});
  page.calculatorEntries = {{"m1", 4, 0}, {"m2", 6, 0}};
  auto controller = pricingController(single(page));
  awaitLoaded(*controller, {"g1"});

  const OrderedMap<CalculatorRow> expected{{"m1", withItem}, {"manual_x", manual},
                                           {"m2", priced(6)}};
  EXPECT_EQ(controller->state().value()->entries, expected);
  // An edit saves every row, the kept ones included.
  runTask(controller->upsertEntry("m2", 7, std::nullopt));
  settle();
  const auto stored = cloudPricing("g1");
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored->entries.find("m1"), withItem);
  EXPECT_EQ(*stored->entries.find("manual_x"), manual);
  EXPECT_EQ(stored->entries.find("m2")->cost, 7);
}

TEST_F(OverlayTest, CloudCopyWinsAtStartUnlessASaveIsQueued) {
  const ProjectPage page = pageWith("g1", {areaMeasurement("m1"), areaMeasurement("m2")});
  CalculatorDoc local = CalculatorDoc::empty();
  local.entries = {{"m1", priced(2)}};
  pricingStore.storeOverlay(local, "g1");
  putCloudPricing("g1", {{"m1", priced(5)}});
  {
    auto controller = pricingController(single(page));
    awaitLoaded(*controller, {"g1"});
    EXPECT_EQ(controller->state().value()->entries.find("m1")->cost, 5);
  }

  // A measurement save of the page is waiting, so the next price is queued behind it.
  connectivity.online = false;
  queue("updateMeasurements:g1", OutboxTaskType::updateMeasurements, "p1", "g1", Map::object());
  {
    auto controller = pricingController(single(page));
    awaitLoaded(*controller, {"g1"});
    runTask(controller->upsertEntry("m1", 8, std::nullopt));
  }
  ASSERT_EQ(task("updateCalculatorOverlay:g1").status, OutboxTaskStatus::pending);

  // Rebuilt (a page change elsewhere), the queued price stays and the next one builds on it.
  auto controller = pricingController(single(page));
  awaitLoaded(*controller, {"g1"});
  EXPECT_EQ(controller->state().value()->entries.find("m1")->cost, 8);
  runTask(controller->upsertEntry("m2", 3, std::nullopt));
  const auto stored = pricingStore.loadOverlay("g1");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->entries.find("m1")->cost, 8);
  EXPECT_EQ(cloudPricing("g1")->entries.find("m1")->cost, 5);
}

TEST_F(OverlayTest, AnEarlyEditWaitsForThePagesCloudRows) {
  addPage("p1", "g2");
  putCloudPricing("g2", {{"m1", priced(1)}, {"m2", priced(2)}, {"m3", priced(3)}});
  const ProjectPage first = pageWith("g1", {areaMeasurement("a1")});
  const ProjectPage second = pageWith("g2", {areaMeasurement("m1"), areaMeasurement("m2"),
                                             areaMeasurement("m3"), areaMeasurement("m4")});
  // The reads of the first documents are held back, so the edit comes before them.
  server().injectFault({"/v1/documents", std::chrono::milliseconds(300), "", 2});
  auto controller = pricingController(grouped({first, second}));
  runTask(controller->upsertEntry("m4", 4, std::nullopt));
  settle();
  const auto stored = cloudPricing("g2");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->entries.size(), 4u);
  EXPECT_EQ(stored->entries.find("m3")->cost, 3);
}

// A price typed on a page the cloud cannot answer for (a project made offline, the cloud down)
// is stored at once and queued; it reaches the cloud once the cloud is back.
TEST_F(OverlayTest, APageTheCloudCannotAnswerForOpensFromThisDeviceAndKeepsItsEdits) {
  addPage("p1", "g9", false);
  const ProjectPage page = pageWith("g9", {areaMeasurement("m1")});
  server().injectFault({"/v1/documents", std::chrono::milliseconds(0), "unavailable", -1});
  auto controller = pricingController(single(page));
  EXPECT_TRUE(runTask(controller->awaitPageLoaded("g9")));
  EXPECT_TRUE(controller->state().hasData());
  runTask(controller->upsertEntry("m1", 4, std::nullopt));
  EXPECT_EQ(controller->state().value()->entries.find("m1")->cost, 4);
  EXPECT_EQ(pricingStore.loadOverlay("g9")->entries.find("m1")->cost, 4);
  EXPECT_EQ(task("updateCalculatorOverlay:g9").status, OutboxTaskStatus::pending);
  server().clearFaults();
  settle();
  const auto stored = cloudPricing("g9");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->entries.find("m1")->cost, 4);
}

TEST_F(OverlayTest, GroupedEditsStayWithTheirPage) {
  addPage("p1", "g2");
  // Saves stay queued, so no cloud copy of an earlier save comes between the edits.
  connectivity.online = false;
  const ProjectPage first = pageWith("g1", {areaMeasurement("a1"), areaMeasurement("a2")});
  const ProjectPage second = pageWith("g2", {areaMeasurement("b1")});
  auto controller = pricingController(grouped({first, second, first}));
  awaitLoaded(*controller, {"g1", "g2"});
  EXPECT_TRUE(controller->hasLoadedPricing());

  runTask(controller->addManualRowForPage("g1"));
  const CalculatorDoc afterAdd = controller->docsByPage().at("g1");
  EXPECT_EQ(afterAdd.version, 1);
  ASSERT_EQ(afterAdd.rowOrder.size(), 3u);
  const QString manualId = afterAdd.rowOrder[2];
  EXPECT_TRUE(manualId.startsWith("manual_"));
  EXPECT_EQ(afterAdd.entries.find(manualId)->name, "New Input");

  // Ids of another page and markers drop out; the page's own order is kept.
  runTask(controller->reorderRows(
      {manualId, groupedCalculatorPageMarker("g2"), "b1", "a2", "a1"}));
  EXPECT_EQ(controller->docsByPage().at("g1").rowOrder,
            (std::vector<QString>{manualId, "a2", "a1"}));
  EXPECT_EQ(controller->docsByPage().at("g2").version, 0);

  runTask(controller->addAttachedItem("b1", "Paint", QString("bi1"), 2, 1));
  const CalculatorRow row = *controller->docsByPage().at("g2").entries.find("b1");
  ASSERT_EQ(row.attachedItemsOrder.size(), 1u);
  const QString itemId = row.attachedItemsOrder[0];
  EXPECT_TRUE(itemId.startsWith("abi_"));
  // An item the row does not hold changes nothing, not even the version.
  runTask(controller->removeAttachedItem("b1", "abi_missing"));
  EXPECT_EQ(controller->docsByPage().at("g2").version, 1);
  runTask(controller->setAttachedItemEnabled("b1", itemId, false));
  EXPECT_FALSE(controller->docsByPage().at("g2").entries.find("b1")->attachedItems.find(itemId)
                   ->enabled);

  const CalculatorDoc *merged = controller->state().value();
  ASSERT_TRUE(merged);
  EXPECT_EQ(merged->version, 4);
  EXPECT_EQ(merged->rowOrder,
            (std::vector<QString>{groupedCalculatorPageMarker("g1"), manualId, "a2", "a1",
                                  groupedCalculatorPageMarker("g2"), "b1"}));
}

} // namespace
} // namespace tavrin
