// Pricing derived and part rows: the operations stored for each row and unit system, walls
// raised, cleared and restored, the refusals, and the page controllers' flush and notices.
#include "calculator_fixture.h"

#include "calculator/model/pricing_actions.h"
#include "calculator/model/pricing_overlay.h"
#include "storage/local_queries.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using namespace test;

// An area of two parts with stable ids: a 10 × 5 ft main part and a 2 × 5 ft addition.
CanvasMeasurement partedArea(const QString &uid) {
  // The rectangles share the edge at x = 100. Their sizes give 50 and 10 square feet, and the
  // stored area of 60 set below has to agree with that sum.
  CanvasMeasurement m = areaOfParts({part(MeasurementRelation::main, rectPoints(0, 0, 100, 50), "pm"),
                                     part(MeasurementRelation::add, rectPoints(100, 0, 20, 50), "pa")});
  m.uid = uid;
  m.label = "Floor";
  m.area = 60;
  return m;
}

// Builds the pricing actions over two loaded pages and a pair of controllers. The tests call an
// action and then read the queued task or the controller's document.
class PricingTest : public CalculatorTest {
protected:
  PricingTest() {
    // Goes offline before any page or controller exists, since the tests inspect the tasks left in
    // the outbox.
    connectivity.online = false;
    addPage("p1", "g1", false);
    addPage("p1", "g2", false);
    overlay = pricingController(grouped(pages));
    // The calculator's own listens keep the pages' controllers running.
    first = registry.listen({"g1", "p1", uid});
    second = registry.listen({"g2", "p1", uid});
  }

  // Built anew for each call, so a test can replace the overlay or clear the user id and the next
  // action sees it. The overlay is lent as a raw pointer; the fixture keeps ownership.
  PricingContext context() const {
    return {.uid = contextUid,
            .projectId = QString("p1"),
            .activePage = std::nullopt,
            .pricingPages = pages,
            .overlay = overlay.get()};
  }
  // The operation of the newest perimeter task, without its operation id.
  QString lastOperation() {
    auto tasks = outboxTasksOfType(*db, OutboxTaskType::updatePerimeterPricing).findAll();
    if (tasks.empty())
      return {};
    Map operation = tasks.back().payloadMap()["operation"];
    // The operation id differs from run to run and would spoil the comparison. What remains is
    // compared as text, so key order and number form matter: 10 is expected as 10.0.
    operation.erase("operationId");
    return QString::fromStdString(operation.dump());
  }
  // Counts the tasks of this type whatever their status. Comparing it before and after a call
  // shows that nothing was written.
  size_t taskCount() {
    return outboxTasksOfType(*db, OutboxTaskType::updatePerimeterPricing).findAll().size();
  }
  // The lookup result is used without a check, so the page must already have a controller, as g1
  // and g2 do from the constructor.
  const PerimeterPricingDoc &docOf(const QString &pageId) {
    return registry.find({pageId, "p1", uid})->state().doc;
  }
  // Returns the message of a refusal, or an empty string if the task went through. Only
  // logic_error is caught, so an exception of another family still fails the test.
  template <typename T> QString failureOf(QCoro::Task<T> task) {
    try {
      runTask(std::move(task));
    } catch (const std::logic_error &error) {
      return QString::fromUtf8(error.what());
    }
    return {};
  }

  // g1 is metric and g2 keeps the fixture's default system, so the same typed price can be checked
  // with and without conversion.
  std::vector<ProjectPage> pages{
      pageWith("g1", {areaMeasurement("a1"), partedArea("pa1")}, MeasurementSystem::metric),
      pageWith("g2", {areaMeasurement("b1"), linearMeasurement("l1")})};
  // Kept apart from uid so that one test can clear the user in the context while the registry
  // still knows its own.
  std::optional<QString> contextUid = uid;
  PricingNoticesNotifier notices;
  PerimeterPricingRegistry registry{{perimeterStore, perimeterRemote, timers, notices},
                                    [this] { return std::optional(uid); }};
  std::unique_ptr<CalculatorOverlayController> overlay;
  PricingActions actions{[this] { return context(); }, registry};
  // Declared after the registry on purpose: members are destroyed in reverse order, so both
  // listens are released before the registry they came from.
  PerimeterPricingRegistry::Listen first;
  PerimeterPricingRegistry::Listen second;
};

// Rates are stored per foot or square foot. On the metric page, 10 per metre becomes 10 × 0.3048 =
// 3.048, and 10 per square metre becomes 10 × 0.09290304 = 0.9290304.
TEST_F(PricingTest, RowsStoreOperationsInStoredUnits) {
  awaitLoaded(*overlay, {"g1", "g2"});
  const QString metricWall = WallTarget{"g1", "a1"}.rowId();
  runTask(actions.setWallHeight(metricWall, 8));
  // Wall ids are created at run time, so they are read back here to build the expected operations.
  const QString wallId = docOf("g1").activeWall("a1")->wallId;
  runTask(actions.setWallHeight(WallTarget{"g2", "b1"}.rowId(), 9));
  const QString imperialWallId = docOf("g2").activeWall("b1")->wallId;

  struct Case {
    QString rowId;
    std::optional<double> cost;
    std::optional<double> markup;
    QString operation;
  };
  // A rate that was not typed is left out of the operation instead of being sent as zero.
  // Perimeters use the length factor, while walls and part quantities use the area factor.
  const Case cases[] = {
      {PerimeterTarget{"g1", "a1"}.rowId(), 10, std::nullopt,
       R"({"kind":"rates","cost":3.048,"areaId":"a1"})"},
      {metricWall, 10, 1,
       R"({"kind":"rates","cost":0.9290304,"markup":0.09290304,"target":"wall","areaId":"a1","wallId":")" +
           wallId + R"("})"},
      {PartTarget{PartSlot::qty, "g1", "pa1", "pa"}.rowId(), 10, std::nullopt,
       R"({"kind":"rates","cost":0.9290304,"target":"part","slot":"qty","areaId":"pa1","partId":"pa"})"},
      {PartTarget{PartSlot::perimeter, "g1", "pa1", "pm"}.rowId(), std::nullopt, 10,
       R"({"kind":"rates","markup":3.048,"target":"part","slot":"perimeter","areaId":"pa1","partId":"pm"})"},
      {PerimeterTarget{"g2", "b1"}.rowId(), 10, std::nullopt,
       R"({"kind":"rates","cost":10.0,"areaId":"b1"})"},
      {WallTarget{"g2", "b1"}.rowId(), std::nullopt, 2,
       R"({"kind":"rates","markup":2.0,"target":"wall","areaId":"b1","wallId":")" +
           imperialWallId + R"("})"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.rowId.toStdString());
    runTask(actions.upsertEntry(c.rowId, c.cost, c.markup));
    EXPECT_EQ(lastOperation(), c.operation);
  }
  // The page's document already holds the stored values at this point, with the tasks still
  // queued.
  EXPECT_DOUBLE_EQ(docOf("g1").entries.find("a1")->cost, 3.048);
  EXPECT_DOUBLE_EQ(docOf("g1").activeWall("a1")->pricing.cost, 0.9290304);

  // Shown again per metre: 10 to two decimals. Measurement rows keep the typed value.
  const auto derived = derivedMeasurements(pages, [&](const ProjectPage &page) {
    return &registry.find({page.uid, "p1", uid})->state();
  });
  // Turns the stored rates back into the page's unit for display. 3.048 / 0.3048 may miss 10 by a
  // rounding error, hence the check at two decimals.
  const auto shown = pricingOverlay(overlay->state(), derived);
  ASSERT_TRUE(shown.value());
  EXPECT_EQ(QString::number(shown.value()->entries.find(PerimeterTarget{"g1", "a1"}.rowId())->cost,
                            'f', 2),
            "10.00");
  // A measurement's own price goes into the overlay's document without conversion, so it is
  // exactly 10 even on the metric page.
  runTask(actions.upsertEntry("a1", 10, std::nullopt));
  EXPECT_EQ(overlay->docsByPage().at("g1").entries.find("a1")->cost, 10);
}

// The overlay is rebuilt when its inputs change; a price typed while the old one still loaded
// its page reaches the new one instead of being dropped.
TEST_F(PricingTest, AnEditWaitingWhenTheOverlayIsRebuiltLandsInTheNewOne) {
  // The coroutine starts running here and waits for the page to load. It is not finished until
  // runTask() further down.
  QCoro::Task<void> edit = actions.upsertEntry("a1", 10, std::nullopt);
  // Replaces the controller while the edit is still waiting, so the edit must look up the current
  // overlay again when it resumes.
  overlay = pricingController(grouped(pages));
  awaitLoaded(*overlay, {"g1", "g2"});
  runTask(std::move(edit));
  const CalculatorRow *row = overlay->docsByPage().at("g1").entries.find("a1");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->cost, 10);
}

TEST_F(PricingTest, WallsClearRestoreAndRecreate) {
  awaitLoaded(*overlay, {"g1", "g2"});
  const QString row = "l1"; // a linear measurement's own row carries its wall
  runTask(actions.setWallHeight(row, 8));
  const size_t created = taskCount();
  // A height that differs by 1e-10 is treated as the same, and no second task is queued.
  runTask(actions.setWallHeight(row, 8 + 1e-10));
  EXPECT_EQ(taskCount(), created);

  // Clearing returns a token that names the cleared wall. A second clear finds no wall and returns
  // nothing, and the token brings the wall back.
  const auto token = runTask(actions.clearWall(row));
  ASSERT_TRUE(token);
  EXPECT_FALSE(docOf("g2").activeWall("l1"));
  EXPECT_FALSE(runTask(actions.clearWall(row)));
  EXPECT_TRUE(runTask(actions.restoreWall(*token)));
  EXPECT_TRUE(docOf("g2").activeWall("l1"));

  const auto second = runTask(actions.clearWall(row));
  ASSERT_TRUE(second);
  // A stale token (an earlier clear) restores nothing and writes nothing.
  const size_t before = taskCount();
  EXPECT_FALSE(runTask(actions.restoreWall(*token)));
  EXPECT_EQ(taskCount(), before);

  // A height set after a clear creates a new wall and names the cleared one as the expected id.
  // The cleared wall's token is then useless, because another wall has taken its place.
  runTask(actions.setWallHeight(row, 10));
  EXPECT_NE(lastOperation().indexOf(R"("kind":"wallCreate")"), -1);
  EXPECT_NE(lastOperation().indexOf(R"("expectedWallId":")" + second->wallId + "\""), -1);
  EXPECT_FALSE(runTask(actions.restoreWall(*second)));
}

TEST_F(PricingTest, PartRowsOfAWholePricedMeasurementStoreNothing) {
  awaitLoaded(*overlay, {"g1", "g2"});
  // The perimeter price makes pa1 priced as a whole. The later price on one of its parts is
  // dropped quietly, without an exception and without a task.
  runTask(actions.upsertEntry(PerimeterTarget{"g1", "pa1"}.rowId(), 5, std::nullopt));
  const size_t before = taskCount();
  runTask(actions.upsertEntry(PartTarget{PartSlot::qty, "g1", "pa1", "pa"}.rowId(), 5,
                              std::nullopt));
  EXPECT_EQ(taskCount(), before);
}

TEST_F(PricingTest, RefusalsSayWhy) {
  awaitLoaded(*overlay, {"g1", "g2"});
  EXPECT_EQ(failureOf(actions.upsertEntry(WallTarget{"g2", "b1"}.rowId(), 1, std::nullopt)),
            "Save the wall height before pricing the wall");
  // No page "zz" was ever listened to, so the lookup fails before the measurement matters.
  EXPECT_EQ(failureOf(actions.upsertEntry(PerimeterTarget{"zz", "b1"}.rowId(), 1, std::nullopt)),
            "Pricing page is not loaded");
  // This comes after the checks that need a user, because from here on each call through actions
  // is refused.
  contextUid.reset();
  EXPECT_EQ(failureOf(actions.upsertEntry(PerimeterTarget{"g2", "b1"}.rowId(), 1, std::nullopt)),
            "No active project");

  // A controller of another user's key never loads.
  PerimeterPricingRegistry foreign{{perimeterStore, perimeterRemote, timers, notices},
                                   [] { return std::optional<QString>("someone-else"); }};
  // Takes uid and not contextUid, which was cleared above; otherwise the refusal would be about
  // the missing project and not about loading.
  PricingActions refused{[this] { return PricingContext{.uid = uid, .projectId = QString("p1"),
                                                        .pricingPages = pages}; },
                         foreign};
  EXPECT_EQ(failureOf(refused.upsertEntry(PerimeterTarget{"g2", "b1"}.rowId(), 1, std::nullopt)),
            "Perimeter pricing is still loading");
}

TEST_F(PricingTest, FlushesEveryFifteenSecondsAndTellsEachNoticeOnce) {
  awaitLoaded(*overlay, {"g1", "g2"});
  runTask(actions.upsertEntry(PerimeterTarget{"g2", "b1"}.rowId(), 1, std::nullopt));
  // Marks the newest task as failed by hand, standing in for a refused send, so that the next
  // flush has something to report.
  db->writeTxn([&] {
    auto task = outboxTasksOfType(*db, OutboxTaskType::updatePerimeterPricing).findAll().back();
    task.status = OutboxTaskStatus::failed;
    db->outboxTaskEntitys().put(task);
  });
  // At 14 seconds nothing is reported yet, and the 15th brings the notice.
  clock.advance(std::chrono::seconds(14));
  EXPECT_TRUE(notices.state().empty());
  clock.advance(std::chrono::seconds(1));
  ASSERT_EQ(notices.state().size(), 1u);
  // Two more flush periods pass with the failed task still there, and the list must hold the one
  // notice. takeAll() then empties it.
  clock.advance(std::chrono::seconds(30));
  EXPECT_EQ(notices.takeAll().size(), 1u);
  EXPECT_TRUE(notices.state().empty());
}

TEST_F(PricingTest, UnlistenedControllersPauseAndReloadOnTheNextListen) {
  const PerimeterPricingKey key{"g2", "p1", uid};
  // Dropping the last listen pauses the controller but does not remove it: the registry still
  // finds it, and a new listen on the same key wakes it up and loads it.
  second.reset();
  EXPECT_TRUE(registry.find(key)->isPaused());
  second = registry.listen(key);
  EXPECT_FALSE(registry.find(key)->isPaused());
  EXPECT_TRUE(registry.find(key)->state().loaded);
}

TEST(PricingTargets, ReadinessFollowsLoadAndWalls) {
  PerimeterPricingState loaded{.loaded = true};
  // Only m1 has a wall. This separates rows that need the page's pricing to be loaded from rows
  // that also need a wall of their own.
  loaded.doc.walls.set("m1", WallEntry{.wallId = "w1", .heightFt = 8});
  const PerimeterPricingState loading;
  struct Case {
    QString rowId;
    const PerimeterPricingState *state;
    bool ready;
  };
  // A measurement's own row is ready without any state. A wall row needs its own wall: m2 has
  // none, and the wall of m1 does not serve its part p.
  const Case cases[] = {
      {"m1", nullptr, true},
      {PerimeterTarget{"g", "m1"}.rowId(), &loading, false},
      {PerimeterTarget{"g", "m1"}.rowId(), &loaded, true},
      {WallTarget{"g", "m1"}.rowId(), &loaded, true},
      {WallTarget{"g", "m2"}.rowId(), &loaded, false},
      {PartTarget{PartSlot::qty, "g", "m1", "p"}.rowId(), &loaded, true},
      {PartTarget{PartSlot::wall, "g", "m1", "p"}.rowId(), &loaded, false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(pricingTargetReady(c.rowId, true, c.state), c.ready) << c.rowId.toStdString();
  // With the second argument false, a perimeter that was ready above is refused although its state
  // is loaded.
  EXPECT_FALSE(pricingTargetReady(PerimeterTarget{"g", "m1"}.rowId(), false, &loaded));
}

} // namespace
} // namespace tavrin

