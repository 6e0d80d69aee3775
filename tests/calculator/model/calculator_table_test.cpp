// The pricing table without a screen: sections and row tree, the cells' texts and states, the
// typed values, moves, wall-height commits, mode confirmations, column widths and tour steps.
#include "calculator/model/build_item_drag.h"
#include "calculator/model/calculator_table_model.h"
#include "calculator/model/calculator_table_rules.h"
#include "calculator_table_fixtures.h"

#include <gtest/gtest.h>

#include <numeric>

namespace tavrin {
namespace {

using namespace test;
using Kind = CalculatorTableRow::Kind;

// The page without a third argument is the plain case. pageB passes 3, and in the grouped test it
// gets a section although no item belongs to it.
const ProjectPage pageA = tablePage("g1", "Ground floor");
const ProjectPage pageB = tablePage("g2", "First floor", 3);

// One page marker in the row order is enough to switch the model to grouped mode, so this document
// needs no entries.
CalculatorDoc groupedDoc() {
  CalculatorDoc doc = CalculatorDoc::empty();
  doc.rowOrder = {groupedCalculatorPageMarker("g1")};
  return doc;
}

// The text comes through toString(), so a role that returns nothing reads as an empty string.
// Tests of numbers and flags call data() directly to keep the type.
QString cell(const CalculatorTableModel &model, int row, int column, int role = Qt::DisplayRole) {
  return model.data(model.index(row, column), role).toString();
}

// Comparing the list of kinds checks the row count, the order and the nesting of a table in one
// expectation.
std::vector<Kind> kinds(const CalculatorTableModel &model) {
  std::vector<Kind> out;
  for (const CalculatorTableRow &row : model.rows())
    out.push_back(row.kind);
  return out;
}

// The headers must work before there is a single row, and a page marker alone must not produce a
// header row: with no pages and no items the table is grouped and still empty.
TEST(CalculatorTableModel, EmptyTablesHaveNoRows) {
  CalculatorTableModel model;
  model.setInputs({});
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_EQ(model.headerData(5, Qt::Horizontal).toString(), "Total Price");
  model.setInputs({.doc = groupedDoc()});
  EXPECT_TRUE(model.grouped());
  EXPECT_EQ(model.rowCount(), 0);
}

// The singlePage flag wins over the markers. The order here is the marker of g1 followed by a1,
// which would otherwise group the table and put a page header above the one item.
TEST(CalculatorTableModel, SinglePageTablesStayUngroupedWhateverTheOrderHolds) {
  // A price edit on a phone leaves page markers in the overlay's order.
  CalculatorDoc doc = groupedDoc();
  doc.rowOrder.push_back("a1");
  CalculatorTableModel model;
  model.setInputs({.items = {measurementRow(tableArea("a1", "g1"), pageA, 50, 2)},
                   .doc = doc,
                   .singlePage = true});
  EXPECT_FALSE(model.grouped());
  EXPECT_EQ(kinds(model), (std::vector<Kind>{Kind::item}));
}

// Rows that come or go are inserted or removed, never a reset: a row that stays keeps its
// persistent index (and with it an open editor or a field being typed in), wherever it moves.
TEST(CalculatorTableModel, RowsThatStayKeepTheirPlaceAcrossChangesWithoutAReset) {
  const CalculatorTableInputs sample = sampleCalculatorInputs();
  // Returns a copy of the sample without the given items. Pages and document stay as they are, so
  // the case differs from the sample in its rows alone.
  const auto without = [&](std::vector<QString> ids) {
    CalculatorTableInputs inputs = sample;
    std::erase_if(inputs.items, [&](const CalculatorItem &item) {
      return std::find(ids.begin(), ids.end(), item.id) != ids.end();
    });
    return inputs;
  };
  CalculatorTableInputs reordered = sample;
  std::swap(reordered.items[6], reordered.items[8]); // the run and the manual row
  // Each case goes from one set of inputs to another on the same model. "a page goes" passes no
  // items at all, so the run followed below loses its row; in the other cases it stays.
  const struct {
    const char *name;
    CalculatorTableInputs before;
    CalculatorTableInputs after;
  } cases[] = {
      {"a preview row appears", without({sample.items[2].id}), sample},
      {"rows go above and below", sample, without({"a1", "manual_1"})},
      {"a page goes", sample, CalculatorTableInputs{.pages = {sample.pages[0]}, .doc = sample.doc}},
      {"rows swap places", sample, reordered},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    CalculatorTableModel model;
    model.setInputs(c.before);
    const QString kept = "l1"; // the run
    // Qt moves a persistent index along with inserted and removed rows and invalidates it when its
    // own row is removed, so it shows whether the model announced its changes correctly.
    QPersistentModelIndex field(model.index(model.rowOf(kept), CalculatorTableModel::cost));
    int resets = 0;
    // Connected after the first setInputs, so that only the change under test can count as a
    // reset.
    QObject::connect(&model, &QAbstractItemModel::modelAboutToBeReset, [&] { ++resets; });
    EXPECT_TRUE(model.setInputs(c.after));
    EXPECT_EQ(resets, 0);
    // A model filled from scratch with the same inputs is the reference: the updated table must
    // end up with the same rows in the same order.
    CalculatorTableModel fresh;
    fresh.setInputs(c.after);
    // Stops the test on a mismatch, because the loop below reads both models by the same row
    // number.
    ASSERT_EQ(model.rowCount(), fresh.rowCount());
    for (int row = 0; row < fresh.rowCount(); ++row)
      EXPECT_EQ(cell(model, row, 0), cell(fresh, row, 0)) << row;
    // Three outcomes: a kept row must still carry the index, a row that went must leave it
    // invalid, and the swap is judged by the reset count and the cell texts.
    if (model.rowOf(kept) >= 0 && std::string(c.name) != "rows swap places")
      EXPECT_EQ(field.row(), model.rowOf(kept));
    else if (model.rowOf(kept) < 0)
      EXPECT_FALSE(field.isValid());
  }
}

TEST(CalculatorTableModel, GroupedPagesShowUnloadedPagesAndUnknownPagesLast) {
  const CanvasMeasurement area = tableArea("a1", "g1");
  // Its page g9 is absent from the pages passed below, so the section has to be built from the
  // page the item itself carries.
  CalculatorItem stray = manualRow("manual_x", tablePage("g9", "Old page"), 1, 2);
  CalculatorTableModel model;
  // The stray comes first in the items, which shows that the section order follows the known pages
  // and not the items.
  model.setInputs({.items = {stray, measurementRow(area, pageA, 50, 2)},
                   .pages = {pageA, pageB, tablePage("g3", "Empty page")},
                   .doc = groupedDoc()});
  // Four pages are involved but three get a section: g1 has an item, g2 expects measurements that
  // are not there, and g9 comes from the stray. g3 has nothing to show and is left out.
  ASSERT_EQ(model.sections().size(), 3u);
  EXPECT_EQ(model.sections()[1].page.uid, "g2");
  EXPECT_TRUE(model.sections()[1].unavailable);
  EXPECT_EQ(model.sections()[2].page.name, "Old page");
  // The count matches the one stray item found for the page.
  EXPECT_EQ(model.sections()[2].page.measurementsCount, 1);
  // Rows by index: 0 header of g1, 1 a1, 2 header of g2, 3 its unavailable line, 4 header of g9, 5
  // the stray. The cell checks below rely on these numbers.
  EXPECT_EQ(kinds(model), (std::vector<Kind>{Kind::pageHeader, Kind::item, Kind::pageHeader,
                                             Kind::unavailable, Kind::pageHeader, Kind::item}));
  EXPECT_EQ(cell(model, 3, 0), CalculatorTableModel::kUnavailableText);
  EXPECT_EQ(cell(model, 4, 0), "Old page");
}

TEST(CalculatorTableModel, HiddenManualRowsAndDisabledItemsShowZeroAtLowOpacity) {
  const CanvasMeasurement area = tableArea("a1", "g1");
  CalculatorDoc doc = CalculatorDoc::empty();
  // The last argument switches the attached item off; its row must stay in the table, struck
  // through and priced at zero.
  doc.entries.set("a1", entryWith({attached("i1", "Paint", 3, false)}));
  CalculatorTableModel model;
  // Without a page marker there are no header rows, so row 0 is the manual row, row 1 the area and
  // row 2 the attached item.
  model.setInputs(
      {.items = {manualRow("manual_1", pageA, 4, 5, true), measurementRow(area, pageA, 50, 2)},
       .pages = {pageA},
       .doc = doc});
  // The row would come to 4 × 5 = 20.00 if it were shown. Hiding it zeroes the total but keeps the
  // row.
  EXPECT_EQ(cell(model, 0, CalculatorTableModel::total), "0.00");
  EXPECT_DOUBLE_EQ(model.data(model.index(0, 0), CalculatorTableModel::OpacityRole).toDouble(),
                   0.45);
  EXPECT_EQ(cell(model, 2, 0), "Paint");
  EXPECT_EQ(cell(model, 2, CalculatorTableModel::total), "0.00");
  EXPECT_TRUE(model.data(model.index(2, 0), CalculatorTableModel::StruckRole).toBool());
  EXPECT_DOUBLE_EQ(model.data(model.index(2, 0), CalculatorTableModel::OpacityRole).toDouble(),
                   0.45);

  // The same row with the hidden flag off gives the full 20.00, so the zero above came from the
  // flag and not from the numbers.
  model.setInputs({.items = {manualRow("manual_1", pageA, 4, 5, false)}, .pages = {pageA}});
  EXPECT_EQ(cell(model, 0, CalculatorTableModel::total), "20.00");
}

// Walks the stored order: i3 is taken, "gone" has no item and is skipped, i1 is taken, the second
// i3 is a duplicate and is dropped. i2 is missing from the order, so it is appended at the end.
TEST(CalculatorTableModel, AttachedItemsFollowTheirOrderSkippingGapsAndOmissionsLast) {
  CalculatorRow entry =
      entryWith({attached("i1", "One", 1), attached("i2", "Two", 1), attached("i3", "Three", 1)},
                {"i3", "gone", "i1", "i3"});
  EXPECT_EQ(resolveAttachedOrder(entry), (std::vector<QString>{"i3", "i1", "i2"}));
}

TEST(CalculatorTableModel, DerivedRowsSitUnderTheirParentThenAttachedItems) {
  const CanvasMeasurement area = tableArea("a1", "g1");
  const CalculatorItem parent = measurementRow(area, pageA, 50, 2);
  CalculatorDoc doc = CalculatorDoc::empty();
  doc.entries.set("a1", entryWith({attached("i1", "Paint", 3)}));
  // The area has a priced perimeter of 30 at 1 and a part of 20 that is not priced on its own. The
  // attached item is multiplied by the area's quantity of 50.
  const std::vector<CalculatorItem> items{parent, perimeterRow(parent, 30, 1),
                                          componentRow(parent, "p1", 20, false)};
  CalculatorTableModel model;
  model.setInputs({.items = items, .pages = {pageA}, .doc = doc});
  EXPECT_EQ(kinds(model),
            (std::vector<Kind>{Kind::item, Kind::item, Kind::component, Kind::attached}));
  // The role reads 1 while the breakdown is open and 2 once it is collapsed, as the end of this
  // test shows.
  EXPECT_EQ(model.data(model.index(0, 0), CalculatorTableModel::BreakdownRole).toInt(), 1);
  // The parent has a priced child: its total is the room subtotal with its caption.
  EXPECT_EQ(cell(model, 0, CalculatorTableModel::total), "330.00"); // 100 + 30 + (3+1)×50
  EXPECT_EQ(cell(model, 0, CalculatorTableModel::total, CalculatorTableModel::CaptionRole),
            "Room subtotal");
  // The part's 20 is already inside the 50 above. It shows a dash and adds nothing to the 330.00,
  // otherwise it would be counted twice.
  EXPECT_EQ(cell(model, 2, CalculatorTableModel::cost), "—");
  EXPECT_EQ(cell(model, 2, 0, Qt::ToolTipRole),
            "Part p1. For reference — already in the quantity above");

  // Collapsing a1 hides the component row alone. The perimeter and the attached item carry money
  // of their own and stay visible.
  model.setInputs({.items = items, .pages = {pageA}, .doc = doc, .collapsed = {"a1"}});
  EXPECT_EQ(kinds(model), (std::vector<Kind>{Kind::item, Kind::item, Kind::attached}));
  EXPECT_EQ(model.data(model.index(0, 0), CalculatorTableModel::BreakdownRole).toInt(), 2);
}

TEST(CalculatorTableModel, PartPricedAreasShowDashesAndTakeNoDrops) {
  // The row builder zeroes the rates of a measurement priced by parts.
  CalculatorItem parent = measurementRow(tableArea("a1", "g1"), pageA, 50);
  parent.isPricedByParts = true;
  CalculatorTableModel model;
  // The part is priced on its own: 20 × 4 = 80.00, which is also the parent's whole total because
  // the parent has no rate. The incomplete flag changes the caption and leaves the figure alone.
  model.setInputs({.items = {parent, componentRow(parent, "p1", 20, true, 4)},
                   .pages = {pageA},
                   .perimeterIncomplete = true});
  EXPECT_EQ(cell(model, 0, CalculatorTableModel::cost), "—");
  EXPECT_EQ(cell(model, 0, CalculatorTableModel::markup), "—");
  EXPECT_EQ(cell(model, 0, CalculatorTableModel::total), "80.00");
  EXPECT_EQ(cell(model, 0, CalculatorTableModel::total, CalculatorTableModel::CaptionRole),
            "Incomplete room subtotal");
  // With parts priced, the parent takes neither a dropped item nor a typed cost. The part's row
  // below it stays editable, so there is still a place to enter the price.
  EXPECT_FALSE(model.data(model.index(0, 0), CalculatorTableModel::AcceptsDropRole).toBool());
  EXPECT_FALSE(model.flags(model.index(0, CalculatorTableModel::cost)) & Qt::ItemIsEditable);
  EXPECT_TRUE(model.flags(model.index(1, CalculatorTableModel::cost)) & Qt::ItemIsEditable);
}

TEST(CalculatorTableModel, UnreadyPerimetersAndWallPreviewsShowWhy) {
  const CalculatorItem parent = measurementRow(tableArea("a1", "g1"), pageA, 50);
  // No quantity is given, so there is nothing to multiply: the quantity cell gives the reason and
  // the total is a dash instead of 0.00.
  const CalculatorItem perimeter = perimeterRow(parent, std::nullopt);
  const CalculatorItem preview = wallRow(parent, 240, std::nullopt);
  CalculatorTableModel model;
  // The callback refuses the wall preview alone. It holds preview by reference, so preview must
  // live as long as the model may call it.
  model.setInputs({.items = {parent, perimeter, preview},
                   .pages = {pageA},
                   .targetReady = [&](const QString &id) { return id != preview.id; }});
  EXPECT_EQ(cell(model, 1, CalculatorTableModel::qty), "Needs scale calibration");
  EXPECT_EQ(cell(model, 1, CalculatorTableModel::total), "—");
  // The wall has a quantity of 240, yet none of the price columns may show a figure until its
  // target is ready.
  for (int column :
       {CalculatorTableModel::cost, CalculatorTableModel::markup, CalculatorTableModel::total})
    EXPECT_EQ(cell(model, 2, column), "—");
  EXPECT_EQ(cell(model, 2, 0, Qt::ToolTipRole), "Save the wall height to price this wall");
  EXPECT_DOUBLE_EQ(model.data(model.index(2, 0), CalculatorTableModel::OpacityRole).toDouble(),
                   0.55);
  EXPECT_FALSE(model.data(model.index(2, 0), CalculatorTableModel::AcceptsDropRole).toBool());
}

// Refused text gives nullopt, which is different from the 0 that an emptied cell gives. A caller
// can then tell "set to zero" from "could not read this".
TEST(CalculatorTableRules, TypedValuesArePlainDecimalsOrNothingAtAll) {
  // Outer spaces and exponents are accepted. "3.5x0" must not be cut down to 3.5, "1,200" must not
  // become 1, and "inf" is refused although number parsers often accept it.
  const std::vector<std::pair<QString, std::optional<double>>> cases{{"12.5", 12.5},
                                                                     {" 7 ", 7},
                                                                     {"1e2", 100},
                                                                     {"", 0},
                                                                     {"$12", std::nullopt},
                                                                     {"1,200", std::nullopt},
                                                                     {"3.5x0", std::nullopt},
                                                                     {"abc15", std::nullopt},
                                                                     {"inf", std::nullopt}};
  for (const auto &[text, value] : cases)
    EXPECT_EQ(parseCalculatorCellValue(text), value) << text.toStdString();
}

// This check is looser than the parser above: " 0,0 " counts as zero although a comma is refused
// there. "1,000" holds a digit other than zero, and "abc" is not a number at all.
TEST(CalculatorTableRules, ZeroValuesAreSelectedWhole) {
  const std::vector<std::pair<QString, bool>> cases{
      {"0", true}, {"0.00", true}, {"", true}, {" 0,0 ", true}, {"1,000", false}, {"abc", false}};
  for (const auto &[text, zero] : cases)
    EXPECT_EQ(isZeroValue(text), zero) << text.toStdString();
}

// Positions count table rows, derived ones included, while the result lists top-level ids alone,
// since a derived row goes where its parent goes.
TEST(CalculatorTableRules, TopLevelRowsMoveOnePlaceSkippingDerivedRows) {
  const CalculatorItem a = measurementRow(tableArea("a1", "g1"), pageA, 1);
  const CalculatorItem b = manualRow("manual_b", pageA, 1, 1);
  const std::vector<CalculatorItem> rows{a, perimeterRow(a, 3), b};
  // Row 1 is the perimeter of a1, so moving the manual row from 2 to 1 has to carry it past the
  // whole group, ahead of a1.
  EXPECT_EQ(moveTopLevelRow(rows, 2, 1), (std::vector<QString>{"manual_b", "a1"}));
  EXPECT_EQ(moveTopLevelRow(rows, 0, 2), (std::vector<QString>{"manual_b", "a1"}));
  EXPECT_EQ(moveTopLevelRow(rows, 0, -1), std::nullopt);
  EXPECT_EQ(moveTopLevelRow(rows, 1, 0), std::nullopt); // derived
  EXPECT_EQ(moveTopLevelRow(rows, 2, 3), std::nullopt); // outside
  // The item is taken out first and then inserted: i3 leaves position 2 and lands at 0, pushing i1
  // and i2 down.
  EXPECT_EQ(moveAttachedItem({"i1", "i2", "i3"}, 2, 0), (std::vector<QString>{"i3", "i1", "i2"}));
  EXPECT_EQ(moveAttachedItem({"i1"}, 0, 1), std::nullopt);
}

using Action = WallHeightAction;

// The field performs no writes itself. Each call returns the actions its owner has to carry out,
// so the tests can compare plain lists.
TEST(WallHeightFieldTest, ABareNumberShowsItsUnitAndEqualHeightsWriteOnce) {
  WallHeightField field(MeasurementSystem::imperial, std::nullopt);
  EXPECT_EQ(field.hint(), "e.g. 8'6\"");
  // Typing stores a draft and does not save. The false marks the draft as valid text.
  EXPECT_EQ(field.type("8", std::nullopt),
            (std::vector<Action>{{Action::Kind::storeDraft, 8.0, false}}));
  EXPECT_EQ(field.suffix(), "ft");
  EXPECT_EQ(field.commit(), (std::vector<Action>{{Action::Kind::saveHeight, 8.0}}));
  // The height of the first commit is remembered while its save is under way, so a second commit
  // of the same value returns no action.
  EXPECT_TRUE(field.commit().empty()); // Enter, then focus loss
  EXPECT_EQ(field.saveSucceeded(), (std::vector<Action>{{Action::Kind::clearDraft}}));
  // The saved height is now 8. The next text differs from it by 1e-10, which counts as equal, so
  // committing drops the draft and writes no height.
  field.setSaved(8.0, true, false);
  field.type("8.0000000001", WallHeightDraft{8.0, false});
  EXPECT_EQ(field.commit(), (std::vector<Action>{{Action::Kind::clearDraft}}));
  EXPECT_EQ(WallHeightField(MeasurementSystem::metric, {}).hint(), "e.g. 2.4 m");
}

TEST(WallHeightFieldTest, InvalidTextShowsAnErrorAndEscapeRestores) {
  WallHeightField field(MeasurementSystem::imperial, 8.0);
  const QString saved = field.text();
  field.type("abc", std::nullopt);
  EXPECT_EQ(field.suffix(), "");
  // Text that cannot be read is kept as a draft with no value and the invalid flag set; no save is
  // asked for, and the error appears at this point.
  EXPECT_EQ(field.commit(), (std::vector<Action>{{Action::Kind::storeDraft, {}, true}}));
  EXPECT_FALSE(field.error().isEmpty());
  EXPECT_EQ(field.revert(), (std::vector<Action>{{Action::Kind::clearDraft}}));
  EXPECT_EQ(field.text(), saved);
  EXPECT_TRUE(field.error().isEmpty());
}

// Emptying the field means two things. Over a saved height it removes the wall; without one there
// is nothing to remove, so only the draft goes. A field of blanks counts as empty.
TEST(WallHeightFieldTest, EmptyingClearsTheWallOnlyUnderASavedHeight) {
  WallHeightField saved(MeasurementSystem::imperial, 8.0);
  saved.type("", std::nullopt);
  EXPECT_EQ(saved.commit(), (std::vector<Action>{{Action::Kind::clearWall}}));
  WallHeightField none(MeasurementSystem::imperial, std::nullopt);
  none.type("9", std::nullopt);
  none.type(" ", WallHeightDraft{9.0, false});
  EXPECT_EQ(none.commit(), (std::vector<Action>{{Action::Kind::clearDraft}}));
  WallHeightField failing(MeasurementSystem::imperial, std::nullopt);
  failing.type("9", std::nullopt);
  failing.commit();
  // A failed save forgets the pending height. Without that, the next commit of 9 would be taken
  // for a repeat and return nothing, and the user could not try again.
  failing.saveFailed();
  EXPECT_TRUE(failing.error().isEmpty()); // said in the snackbar, not under the field
  EXPECT_EQ(failing.commit(), (std::vector<Action>{{Action::Kind::saveHeight, 9.0}}));
}

// The question depends on what the switch would leave behind: whole pricing when going to parts,
// part pricing when going to the whole. With nothing held, no question is asked.
TEST(CalculatorTableRules, SwitchingModeAsksOnlyWhenPricingWouldBeSetAside) {
  CalculatorDoc doc = CalculatorDoc::empty();
  EXPECT_EQ(pricingModeConfirmation(PricingMode::parts, pricingModeHoldings("g1", "a1", &doc, {})),
            std::nullopt);
  doc.entries.set("a1", CalculatorRow{.cost = 2});
  const auto ask =
      pricingModeConfirmation(PricingMode::parts, pricingModeHoldings("g1", "a1", &doc, {}));
  ASSERT_TRUE(ask);
  EXPECT_EQ(ask->title, "Price by part?");
  EXPECT_EQ(ask->cancelLabel, "No, Go back");

  // A wall of one part is enough to count as part pricing, even with default contents. The id in
  // the key ties it to a1, so the measurement "other" holds nothing.
  std::map<QString, WallView> walls{
      {PartTarget{PartSlot::wall, "g1", "a1", "p1"}.rowId(), WallView{}}};
  // A null document is accepted and means there is no whole pricing.
  const auto holds = pricingModeHoldings("g1", "a1", nullptr, walls);
  EXPECT_FALSE(holds.wholePricing);
  EXPECT_EQ(pricingModeConfirmation(PricingMode::whole, holds)->confirmLabel, "Yes, As a whole");
  EXPECT_FALSE(pricingModeHoldings("g1", "other", nullptr, walls).partPricing);
}

// The 0.0 start value keeps the sum in double; an integer 0 would cut off the fraction at every
// step.
double sum(const CalculatorColumnWidths &widths) {
  return std::accumulate(widths.begin(), widths.end(), 0.0);
}

// With the flag true, a drag moves width between the column and the one after it, and the result
// is fitted to the available 700.
TEST(CalculatorColumnWidthsTest, AWideDragTradesWithTheNeighbourThenFillsTheArea) {
  const auto widths = dragColumn(kCalculatorStartWidths, 3, 50, true, 700);
  EXPECT_NEAR(sum(widths), 700, 1e-9);
  // A plain rescale of 80 by 700/720 would give 77.8. Markup is held at 80 even so, while Cost
  // ends at about 136.1.
  EXPECT_DOUBLE_EQ(widths[4], 80); // Markup stops at 80
  // Cost took only what Markup gave up (140 of a 720 total), then everything was rescaled.
  EXPECT_NEAR(widths[3], 140 * 700.0 / 720, 1e-9);
}

// With the flag false no neighbour pays: column 2 keeps its 90. The 300 available does not cap the
// result either; column 0 grows until it meets its bound of 2000.
TEST(CalculatorColumnWidthsTest, ANarrowDragChangesOneColumnWithinItsBounds) {
  auto widths = dragColumn(kCalculatorStartWidths, 1, -100, false, 300);
  EXPECT_EQ(widths[1], 80);
  EXPECT_EQ(widths[2], 90);
  widths = dragColumn(kCalculatorStartWidths, 0, 5000, false, 300);
  EXPECT_EQ(widths[0], 2000);
}

// A phone's columns below the desktop's minimum: a one-pixel drag moves one pixel, and the table
// stays as wide as the screen it cannot scroll sideways.
TEST(CalculatorColumnWidthsTest, APhoneDragOfANarrowColumnMovesOnlyWhatWasDragged) {
  const CalculatorColumnWidths phone{106, 60, 50, 52, 64, 56};
  const double screen = sum(phone);
  // The least width of 44 is passed in because most of these columns are already under 80. Cost
  // goes from 52 to 53, Markup pays with 64 to 63, and the sum stays 388.
  const auto widths = wholePixelWidths(dragColumn(phone, 3, 1, true, screen, 44));
  EXPECT_EQ(widths[3], 53);
  EXPECT_EQ(widths[4], 63);
  EXPECT_EQ(sum(widths), screen);
  // Fractional widths come out whole, summing to the rounded total.
  const CalculatorColumnWidths fractions{100.4, 60.4, 50.4, 52.4, 64.4, 60.4};
  const auto whole = wholePixelWidths(fractions);
  EXPECT_EQ(sum(whole), std::round(sum(fractions)));
  for (double width : whole)
    EXPECT_EQ(width, std::round(width));
}

// A difference of 0.4 returns the widths exactly as they were, so tiny layout changes do not shift
// the columns. At 0.6 the gain is spread over every column.
TEST(CalculatorColumnWidthsTest, AvailableWidthRescalesOnlyPastHalfAPixel) {
  const double total = sum(kCalculatorStartWidths);
  EXPECT_EQ(normalizeWidthsForAvailable(kCalculatorStartWidths, total + 0.4),
            kCalculatorStartWidths);
  const auto widths = normalizeWidthsForAvailable(kCalculatorStartWidths, total + 0.6);
  EXPECT_NEAR(sum(widths), total + 0.6, 1e-9);
  for (size_t i = 0; i < widths.size(); ++i)
    EXPECT_GT(widths[i], kCalculatorStartWidths[i]);
}

// Six columns at 80 need 480. An area of 500 leaves 20 to share out, so the sum can be met with no
// column under the minimum.
TEST(CalculatorColumnWidthsTest, NarrowAreasNeverPushTheLastColumnUnderTheMinimum) {
  // One drag in the smallest desktop window.
  const auto dragged = dragColumn(kCalculatorStartWidths, 0, 40, true, 500);
  EXPECT_NEAR(sum(dragged), 500, 1e-9);
  for (double width : dragged)
    EXPECT_GE(width, 80 - 1e-9);
  // Both targets are under 480. The minimum wins over the target, and the result stays 480 wide.
  for (double target : {473.0, 60.0}) {
    const auto widths = normalizeWidthsSumTo(kCalculatorStartWidths, target, 80);
    for (double width : widths)
      EXPECT_DOUBLE_EQ(width, 80) << target;
  }
}

// Each column its own least width (what its figures need): a drag stops where the neighbour
// would go under its own, and a narrower area raises a column under its minimum, taking from the
// others above theirs.
TEST(CalculatorColumnWidthsTest, EachColumnKeepsItsOwnMinimum) {
  // The widths sum to 388 and the minimums to 354. The third column already sits at its minimum of
  // 44, so it has nothing to give.
  const CalculatorColumnWidths widths{120, 50, 44, 50, 60, 64};
  const CalculatorColumnMinimums minimums{100, 48, 44, 46, 57, 59};
  // The drag asks for 40, but Qty has only 50 − 48 = 2 to spare, so the first column stops at 122.
  const auto dragged = dragColumn(widths, 0, 40, true, sum(widths), minimums);
  EXPECT_DOUBLE_EQ(dragged[0], 122); // Qty gave up what it had above 48
  EXPECT_DOUBLE_EQ(dragged[1], 48);
  // 360 is 6 above the sum of the minimums. Scaling alone would take the third column from 44 to
  // about 40.8, so it has to be held and the others reduced further.
  const auto narrower = normalizeWidthsForAvailable(widths, 360, minimums);
  EXPECT_NEAR(sum(narrower), 360, 1e-9);
  for (size_t i = 0; i < narrower.size(); ++i)
    EXPECT_GE(narrower[i], minimums[i] - 1e-9) << i;
  // Too narrow for them all: every column at its minimum, and the table scrolls.
  EXPECT_EQ(normalizeWidthsForAvailable(widths, 300, minimums), minimums);
}

// Looks up the part behind a table row in the parent's breakdown. The sample rows are picked by
// position: 3 is the hall, 4 its original part and 5 the addition p2.
TEST(CalculatorTableRules, EveryRowOfAPartTheBreakdownHoldsStandsForThatPart) {
  const CalculatorTableInputs inputs = sampleCalculatorInputs();
  const std::optional<Scale> scale = inputs.pages[0].scale;
  const CalculatorItem &hall = inputs.items[3];
  const auto addition = calculatorRowComponent(inputs.items[5], scale);
  ASSERT_TRUE(addition);
  EXPECT_EQ(addition->partId, "p2");
  EXPECT_EQ(addition->kind, MeasurementComponentKind::addition);
  // An addition can be deleted, while the original part cannot.
  EXPECT_TRUE(addition->canDelete());
  const auto original = calculatorRowComponent(inputs.items[4], scale);
  ASSERT_TRUE(original);
  EXPECT_FALSE(original->canDelete());
  // The part's perimeter and wall rows address it too.
  for (const DerivedKind kind : {DerivedKind::perimeter, DerivedKind::wall}) {
    // A copy of the addition's row with another derived kind: the part is found by its id,
    // whatever kind of row points to it.
    CalculatorItem partRow = inputs.items[5];
    partRow.derived->kind = kind;
    const auto part = calculatorRowComponent(partRow, scale);
    ASSERT_TRUE(part) << int(kind);
    EXPECT_EQ(part->partId, "p2");
  }
  // The hall's breakdown has no p9, so a row naming it finds no part. The hall's own row and a row
  // that is not of a part give nothing either.
  const CalculatorItem gone = componentRow(hall, "p9", 1, true);
  for (const CalculatorItem &row : {hall, inputs.items[1], gone})
    EXPECT_EQ(calculatorRowComponent(row, scale), std::nullopt) << row.id.toStdString();
}

// Without the share button the third step has to close the tour: its label becomes "Done", it has
// no next step, and a tap on the overlay ends it too. The first label still counts to 14.
TEST(CalculatorTourStepsTest, TheShareStepComesOnlyWhenItsButtonWasFound) {
  const auto withShare = calculatorTourSteps(true);
  ASSERT_EQ(withShare.size(), 4u);
  EXPECT_EQ(withShare[2].buttonLabel, "Next");
  EXPECT_EQ(withShare[3].title, "Export to excel");
  EXPECT_TRUE(withShare[3].finishAfterNext);
  const auto without = calculatorTourSteps(false);
  ASSERT_EQ(without.size(), 3u);
  EXPECT_EQ(without[2].buttonLabel, "Done");
  EXPECT_TRUE(without[2].nextOnOverlayTap);
  EXPECT_EQ(without[2].nextStep, std::nullopt);
  EXPECT_EQ(without[0].progressLabel, "11/14");
}

// The caller gives the total, and the labels count from 11 towards it. The third step leads on to
// step 14 and never turns into the closing one.
TEST(CalculatorTourStepsTest, PhonesAndTabletsAlwaysEndAtTheShareButtonCountingTheirTotal) {
  const auto tablet = calculatorTouchTourSteps(14);
  ASSERT_EQ(tablet.size(), 4u);
  QStringList labels;
  for (const CalculatorTourStep &step : tablet)
    labels << step.progressLabel;
  EXPECT_EQ(labels, QStringList({"11/14", "12/14", "13/14", "14/14"}));
  EXPECT_EQ(tablet[2].buttonLabel, "Next");
  EXPECT_FALSE(tablet[2].nextOnOverlayTap);
  EXPECT_EQ(tablet[2].nextStep, 14);
  EXPECT_EQ(tablet[3].imageAsset, "assets/images/overlay/calculator_export_excel.png");
  EXPECT_EQ(calculatorTouchTourSteps(12)[0].progressLabel, "11/12");
}

// Quotes and a comma in the name check the escaping. The whole item is compared, so a field lost
// on the way would show.
TEST(BuildItemDragTest, PayloadsRoundTripAndMalformedOnesAreRefused) {
  const BuildItem item{.id = "bi1", .name = "Paint, \"white\"", .cost = 2.5, .markup = 1};
  const auto back = decodeBuildItemDrag(encodeBuildItemDrag(item));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, item);
  // Refused in turn: text that is not JSON, an array instead of an object, an object without cost
  // and markup, a number as the id, and 70 KiB of blanks. The failure message prints the first 40
  // bytes only.
  for (const QByteArray &bad :
       {QByteArray("not json"), QByteArray("[1]"), QByteArray(R"({"id":"a","name":"b"})"),
        QByteArray(R"({"id":1,"name":"b","cost":1,"markup":1})"), QByteArray(70 * 1024, ' ')})
    EXPECT_FALSE(decodeBuildItemDrag(bad)) << bad.left(40).toStdString();
}

} // namespace
} // namespace tavrin
