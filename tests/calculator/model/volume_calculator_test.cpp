// The volume calculator: documents kept to the page's measurements and units, typed widths and
// depths turned into row changes, and the table's rows, sections and column widths.
#include "calculator_fixture.h"

#include "geometry/calculator_rows.h"
#include "geometry/volume_calculator.h"

#include <gtest/gtest.h>

#include <numeric>

namespace tavrin {
namespace {

using namespace test;

class VolumeTest : public CalculatorTest {
protected:
  VolumeTest() { addPage("p1", "g1"); }

  // Looks the row up in the controller's document for g1, which must have loaded first. Null means
  // there is no such row. Ask again after each edit, since an edit may replace the entry.
  const VolumeCalculatorRow *row(VolumeCalculatorOverlayController &controller,
                                 const QString &id) {
    return controller.docsByPage().at("g1").entries.find(id);
  }
  // Sends what the field would for each text typed, then the commit of the last.
  void type(VolumeCalculatorOverlayController &controller, VolumeField field,
            const std::vector<QString> &texts, VolumeInputUnit shownUnit, bool commit) {
    // A text for which volumeFieldEdit returns nothing is skipped, so the row keeps what the text
    // before it left. Each upsert runs to its end before the next text is tried.
    for (const QString &text : texts) {
      if (auto changes = volumeFieldEdit(field, VolumeFieldEvent::textChanged, text, shownUnit,
                                         true))
        runTask(controller.upsertRow("l1", *changes));
    }
    if (commit) {
      if (auto changes =
              volumeFieldEdit(field, VolumeFieldEvent::committed, texts.back(), shownUnit, true))
        runTask(controller.upsertRow("l1", *changes));
    }
  }
};

TEST_F(VolumeTest, TypingAFractionKeepsTheChosenUnit) {
  // Saves stay queued, so no cloud copy of an earlier save comes between the edits.
  connectivity.online = false;
  const ProjectPage page = pageWith("g1", {linearMeasurement("l1")});
  auto controller = volumeController(single(page));
  awaitLoaded(*controller, {"g1"});
  runTask(controller->upsertRow(
      "l1", {.widthValue = 3, .widthUnit = VolumeInputUnit::inches, .clearDepth = false,
             .clearWidth = false}));

  // A typed zero sends no change, so the row does not lose its width on the way to 0.5. The commit
  // flag is off, so only the typing itself is tried.
  type(*controller, VolumeField::width, {"", "0", "0.", "0.5"}, VolumeInputUnit::inches, false);
  ASSERT_TRUE(row(*controller, "l1"));
  EXPECT_EQ(row(*controller, "l1")->widthValue, 0.5);
  EXPECT_EQ(row(*controller, "l1")->widthUnit, VolumeInputUnit::inches);

  // Committing an empty field clears the width, unit included; the emptied row goes.
  type(*controller, VolumeField::width, {""}, VolumeInputUnit::inches, true);
  EXPECT_EQ(row(*controller, "l1"), nullptr);
  // The width was the row's only value and the row the only one, so the stored overlay goes too
  // instead of staying behind as an empty document.
  EXPECT_EQ(volumeStore.loadOverlay("g1"), std::nullopt);
}

TEST_F(VolumeTest, FieldEventsBecomeRowChanges) {
  struct Case {
    VolumeField field;
    VolumeFieldEvent event;
    const char *text;
    bool isLinear;
    std::optional<VolumeCalculatorRow> expected; // applied to a full row; none: nothing sent
  };
  // The full row's width is in feet while every case shows inches, so a change that left out the
  // unit would fail the comparison.
  const VolumeCalculatorRow full{.materialType = VolumeMaterialType::concrete,
                                 .depthValue = 4,
                                 .depthUnit = VolumeInputUnit::inches,
                                 .widthValue = 2,
                                 .widthUnit = VolumeInputUnit::feet};
  auto with = [&](std::function<void(VolumeCalculatorRow &)> edit) {
    VolumeCalculatorRow row = full;
    edit(row);
    return std::optional(row);
  };
  const Case cases[] = {
      {VolumeField::width, VolumeFieldEvent::textChanged, " 0 ", true, std::nullopt},
      {VolumeField::width, VolumeFieldEvent::textChanged, "abc", true, std::nullopt},
      {VolumeField::width, VolumeFieldEvent::textChanged, "-2", true, std::nullopt},
      {VolumeField::width, VolumeFieldEvent::committed, "", true, with([](auto &r) {
         r.widthValue.reset();
         r.widthUnit.reset();
       })},
      {VolumeField::width, VolumeFieldEvent::textChanged, "7", true, with([](auto &r) {
         // The shown unit travels with the number: 2 feet becomes 7 inches, with no conversion of
         // either.
         r.widthValue = 7;
         r.widthUnit = VolumeInputUnit::inches;
       })},
      // Depth clears keep the unit; an area row never keeps a width.
      {VolumeField::depth, VolumeFieldEvent::committed, "x", true,
       with([](auto &r) { r.depthValue.reset(); })},
      {VolumeField::depth, VolumeFieldEvent::committed, "6", false, with([](auto &r) {
         // This commit is for an area row (isLinear false), so besides setting the depth to 6 it
         // clears the 2 feet of width the full row had.
         r.depthValue = 6;
         r.depthUnit = VolumeInputUnit::inches;
         r.widthValue.reset();
         r.widthUnit.reset();
       })},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    const auto changes =
        volumeFieldEdit(c.field, c.event, c.text, VolumeInputUnit::inches, c.isLinear);
    ASSERT_EQ(changes.has_value(), c.expected.has_value());
    if (changes)
      EXPECT_EQ(full.copyWith(*changes), *c.expected);
  }
}

TEST_F(VolumeTest, LoadKeepsOnlyLiveMeasurementsInThePagesUnits) {
  CalculatorDocument<VolumeCalculatorRow> local = VolumeCalculatorDoc::empty();
  local.entries = {{"a1", {.depthValue = 1, .depthUnit = VolumeInputUnit::feet}},
                   {"gone", {.depthValue = 2}}};
  // Holds one row in feet for a measurement the page has and one for a measurement it lacks.
  // Storing comes before the controller is made, so its load has to sort them out.
  volumeStore.storeOverlay(local, "g1");
  const ProjectPage page =
      pageWith("g1", {areaMeasurement("a1")}, MeasurementSystem::metric);
  auto controller = volumeController(single(page));
  awaitLoaded(*controller, {"g1"});
  const VolumeCalculatorDoc *doc = controller->state().value();
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->entries.size(), 1u);
  // The saved depth was in feet and the page is metric, so the unit must have been changed on
  // load; the number itself is not checked.
  EXPECT_TRUE(isVolumeUnitSupportedForSystem(*doc->entries.find("a1")->depthUnit,
                                             MeasurementSystem::metric));

  // A reorder on a fresh controller keeps the moved order.
  const ProjectPage two = pageWith("g1", {areaMeasurement("a1"), areaMeasurement("a2")});
  auto again = volumeController(single(two));
  awaitLoaded(*again, {"g1"});
  runTask(again->reorderRows({"a2", "a1"}));
  // The page lists a1 first, so a2 can lead only if the reordered document wins over the page's
  // own order.
  EXPECT_EQ(volumeCalculatorItems({two}, again->state().value(), false)[0].id, "a2");
}

TEST(VolumeTable, SectionsShowPagesWithRowsOrUnloadedMeasurements) {
  ProjectPage empty = pageWith("e", {});
  ProjectPage unloaded = pageWith("u", {});
  // Counts three measurements while its list is empty, which is how a page not yet loaded looks.
  // The page "e" has neither, so it gets no section.
  unloaded.measurementsCount = 3;
  const ProjectPage withRows = pageWith("w", {areaMeasurement("a1"), linearMeasurement("l1")});
  const std::vector<ProjectPage> pages{empty, unloaded, withRows};
  const auto items = volumeCalculatorItems(pages, nullptr, true);
  const auto sections = volumeTableSections(items, pages);
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_TRUE(sections[0].unavailable);
  EXPECT_EQ(sections[0].title, "Page u");
  EXPECT_EQ(sections[1].items.size(), 2u);
  EXPECT_EQ(volumeTableSections(items, {}).size(), 1u);
}

TEST(VolumeTable, ColumnWidthsFitTheAvailableWidth) {
  // The seven widths add up to 1100, so the first check fits exactly and must leave them as they
  // are.
  const std::vector<double> base{180, 100, 90, 170, 170, 170, 220};
  EXPECT_EQ(resolveVolumeCalculatorColumnWidths(true, 1100), base);
  EXPECT_EQ(resolveVolumeCalculatorColumnWidths(true, std::nullopt), base);
  // Six equal shares of 400 would be about 67 each, below the least width of 80, so the columns
  // stop at 80 and total 480, wider than the space.
  EXPECT_EQ(resolveVolumeCalculatorColumnWidths(false, 400), std::vector<double>(6, 80));
  // One width stretches the base and one squeezes it. At 700 the fit is still possible because
  // seven columns at the least width need 560.
  for (double available : {1500.0, 700.0}) {
    const auto widths = resolveVolumeCalculatorColumnWidths(true, available);
    EXPECT_NEAR(std::accumulate(widths.begin(), widths.end(), 0.0), available, 1e-9);
    for (double width : widths)
      EXPECT_GE(width, 80);
  }
  EXPECT_EQ(resolveVolumeCalculatorColumnWidths(false, std::nullopt, true)[0], 150);
}

TEST(VolumeTable, InputValuesShowWholeNumbersPlain) {
  EXPECT_EQ(formatVolumeInputValue(12), "12");
  EXPECT_EQ(formatVolumeInputValue(12.5), "12.50");
  EXPECT_EQ(formatVolumeInputValue(std::nullopt), "");
}

} // namespace
} // namespace tavrin
