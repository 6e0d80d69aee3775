// The calculator's scope: controllers rebuilt when the open page changes, rows rebuilt from the
// stored edits, and a row edit that replaces the very row list it came from.
#include "calculator_fixture.h"

#include "calculator/model/calculator_providers.h"
#include "projects/model/project_pages_controller.h"
#include "sync/build_items_repository.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using namespace test;

class ProvidersTest : public CalculatorTest {
protected:
  ProvidersTest() {
    connectivity.online = false;
    addPage("p1", "g1", false);
    addPage("p1", "g2", false);
    Project project;
    project.uid = "p1";
    projectActive.set(project);
    activePage.set(first);
    providers = std::make_unique<CalculatorProviders>(
        uid, false,
        CalculatorServices{pricingRemote, pricingStore, volumeRemote, volumeStore, perimeterStore,
                           perimeterRemote, buildItemsRemote, pageLists, projectActive,
                           activePage, nullptr, timers, clock});
  }
  ~ProvidersTest() override { providers.reset(); }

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
  ProjectPagesControllers pageLists{{*db, *engine, timers, projectActive}};
  std::unique_ptr<CalculatorProviders> providers;
};

TEST_F(ProvidersTest, RowsFollowTheOpenPageAndTheStoredEdits) {
  ASSERT_TRUE(runTask(providers->calculatorOverlay().awaitPageLoaded("g1")));
  EXPECT_EQ(rowIds(), (std::vector<QString>{"a1", PerimeterTarget{"g1", "a1"}.rowId()}));
  EXPECT_TRUE(providers->pricingTargetReady(PerimeterTarget{"g1", "a1"}.rowId()));
  EXPECT_FALSE(providers->pricingTargetReady(WallTarget{"g1", "a1"}.rowId()));

  // The edit's own save rebuilds the row list it was made on.
  runTask(providers->calculatorLocal().updateCost("a1", 5));
  EXPECT_EQ(providers->calculatorLocal().state()[0].cost, 5);
  runTask(providers->calculatorLocal().updateCost(PerimeterTarget{"g1", "a1"}.rowId(), 2));
  EXPECT_EQ(providers->calculatorLocal().state()[1].cost, 2);
  EXPECT_FALSE(providers->perimeterPricingIncomplete());

  activePage.set(second);
  ASSERT_TRUE(runTask(providers->calculatorOverlay().awaitPageLoaded("g2")));
  EXPECT_EQ(rowIds(), (std::vector<QString>{"l1"}));
  EXPECT_EQ(providers->volumeCalculatorItems().size(), 1u);
}

} // namespace
} // namespace tavrin
