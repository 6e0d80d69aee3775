// The calculator's scope: controllers rebuilt when the open page changes, rows rebuilt from the
// stored edits, and a row edit that replaces the very row list it came from.
#include "calculator_fixture.h"
#include "fake_snackbar.h"

#include "app/model/snackbar_service.h"
#include "calculator/model/calculator_providers.h"
#include "calculator/model/calculator_table_source.h"
#include "canvas/model/canvas_providers.h"
#include "projects/model/project_pages_controller.h"
#include "sync/build_items_repository.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using namespace test;

// The providers work on holders, stores and repositories owned by this fixture and its bases. They
// are built last, in the constructor body, and released first.
class ProvidersTest : public CalculatorTest {
protected:
  ProvidersTest() {
    // Offline before anything is built, so saves stay queued and no cloud copy of an earlier save
    // comes between a test's edits.
    connectivity.online = false;
    addPage("p1", "g1", false);
    addPage("p1", "g2", false);
    Project project;
    project.uid = "p1";
    // The project and the open page are set before the providers exist, so their first controllers
    // are already built for g1.
    projectActive.set(project);
    activePage.set(first);
    providers = std::make_unique<CalculatorProviders>(
        uid, false,
        CalculatorServices{pricingRemote, pricingStore, volumeRemote, volumeStore, perimeterStore,
                           perimeterRemote, buildItemsRemote, pageLists, projectActive,
                           activePage, &snackbar, timers, clock});
  }
  // Ends the providers while the holders, snackbar and stores they were given are still alive.
  ~ProvidersTest() override { providers.reset(); }

  // Fetches the notifier anew on each call, so the ids are those of the current row list even
  // after a page change has rebuilt it.
  std::vector<QString> rowIds() {
    std::vector<QString> ids;
    for (const CalculatorItem &row : providers->calculatorLocal().state())
      ids.push_back(row.id);
    return ids;
  }

  ProjectPage first = pageWith("g1", {areaMeasurement("a1")});
  ProjectPage second = pageWith("g2", {linearMeasurement("l1")});
  BuildItemsRepository buildItemsRemote{*app};
  ProjectActiveHolder projectActive;
  StateHolder<std::optional<ProjectPage>> activePage;
  FakeSnackbar snackbar;
  ProjectPagesControllers pageLists{{*db, *engine, timers, projectActive}};
  std::unique_ptr<CalculatorProviders> providers;
};

TEST_F(ProvidersTest, RowsFollowTheOpenPageAndTheStoredEdits) {
  ASSERT_TRUE(runTask(providers->calculatorOverlay().awaitPageLoaded("g1")));
  // The area brings a derived perimeter row directly after its own, although nothing has been
  // priced.
  EXPECT_EQ(rowIds(), (std::vector<QString>{"a1", PerimeterTarget{"g1", "a1"}.rowId()}));
  EXPECT_TRUE(providers->pricingTargetReady(PerimeterTarget{"g1", "a1"}.rowId()));
  // No wall height has been set for a1, so there is no wall that could take a price.
  EXPECT_FALSE(providers->pricingTargetReady(WallTarget{"g1", "a1"}.rowId()));

  // The edit's own save rebuilds the row list it was made on.
  runTask(providers->calculatorLocal().updateCost("a1", 5));
  // Looked up again and not kept from before the edit, because the save has replaced the list.
  EXPECT_EQ(providers->calculatorLocal().state()[0].cost, 5);
  // The derived row is addressed by its own row id but edited through the same call as a
  // measurement row.
  runTask(providers->calculatorLocal().updateCost(PerimeterTarget{"g1", "a1"}.rowId(), 2));
  EXPECT_EQ(providers->calculatorLocal().state()[1].cost, 2);
  EXPECT_FALSE(providers->perimeterPricingIncomplete());

  // The wall row has no wall yet; the measurement's own row takes the item.
  const BuildItem item{.id = "bi1", .name = "Paint", .cost = 3, .markup = 1};
  // The list holds no wall row to copy, so the perimeter row at index 1 is turned into one by
  // changing its id and kind. That row must be a derived one, since `derived` is dereferenced.
  CalculatorItem wallRow = providers->calculatorLocal().state()[1];
  wallRow.id = WallTarget{"g1", "a1"}.rowId();
  wallRow.derived->kind = DerivedKind::wall;
  EXPECT_FALSE(runTask(providers->attachBuildItem(wallRow, item)));
  EXPECT_TRUE(runTask(providers->attachBuildItem(providers->calculatorLocal().state()[0], item)));
  // One message for each attempt, in order: the refused wall row, then the area that took the
  // item.
  EXPECT_EQ(snackbar.messages(), (std::vector<QString>{"Wait for wall pricing to finish loading.",
                                                       "Build item added to Area a1."}));
  EXPECT_EQ(providers->calculatorOverlay().docsByPage().at("g1").entries.find("a1")
                ->attachedItems.size(),
            1u);

  // Setting the holder is all it takes to switch pages. The overlay is asked for again afterwards,
  // since the controllers are rebuilt for g2, and a linear run brings no perimeter row.
  activePage.set(second);
  ASSERT_TRUE(runTask(providers->calculatorOverlay().awaitPageLoaded("g2")));
  EXPECT_EQ(rowIds(), (std::vector<QString>{"l1"}));
  EXPECT_EQ(providers->volumeCalculatorItems().size(), 1u);
}

TEST_F(ProvidersTest, TheTableSourceShowsTheRowsAndTakesTheirEdits) {
  ASSERT_TRUE(runTask(providers->calculatorOverlay().awaitPageLoaded("g1")));
  OpenProjectPage openProjectPage;
  CanvasProviders canvas{openProjectPage};
  ProvidersTableSource source(*providers, canvas);
  int changes = 0;
  QObject::connect(&source, &NotifierSignals::stateChanged, [&] { ++changes; });
  CalculatorTableModel model;
  // The model works on the inputs it was last given. After an edit through the source it needs
  // setInputs again before its rows can be checked.
  model.setInputs(source.tableInputs());
  EXPECT_FALSE(model.grouped());
  EXPECT_EQ(model.rowOf("a1"), 0);

  // A typed wall height shows a preview row under the perimeter.
  const QString perimeter = PerimeterTarget{"g1", "a1"}.rowId();
  source.setWallHeightDraft(perimeter, WallHeightDraft{8.0, false});
  EXPECT_EQ(source.wallHeightDraft(perimeter), (WallHeightDraft{8.0, false}));
  model.setInputs(source.tableInputs());
  EXPECT_GE(model.rowOf(WallTarget{"g1", "a1"}.rowId()), 0);
  source.clearWallHeightDrafts();
  EXPECT_FALSE(source.wallHeightDraft(perimeter));

  // A committed height makes a wall but gives it no price, so the wall does not yet count as
  // priced.
  runTask(source.setWallHeight(perimeter, 8));
  EXPECT_FALSE(source.wallIsPriced(perimeter));
  runTask(source.updateCost("a1", 3));
  // The cost on the measurement's own row is what counts as whole pricing, as opposed to prices on
  // its parts.
  EXPECT_TRUE(source.modeHoldings("g1", "a1").wholePricing);
  EXPECT_TRUE(runTask(source.attachBuildItem("a1", {.id = "bi1", .name = "Paint", .cost = 2})));
  model.setInputs(source.tableInputs());
  ASSERT_EQ(model.attachedIds("a1").size(), 1u);
  // The cell shows the row's own cost with two decimals; the attached item's cost of 2 is not
  // added to it.
  EXPECT_EQ(model.index(model.rowOf("a1"), CalculatorTableModel::cost).data().toString(), "3.00");

  source.setCollapsed({"a1"});
  EXPECT_EQ(source.tableInputs().collapsed, std::set<QString>{"a1"});
  // Asks only for some notification, so the test does not depend on how many signals one edit
  // sends.
  EXPECT_GT(changes, 0);
}

} // namespace
} // namespace tavrin
