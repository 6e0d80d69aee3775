/*
 * Builds calculator rows by hand and checks the money and quantity totals computed from them,
 * along with the texts that show them. Small builders produce measured, derived and manual rows,
 * and the cases pass these to the totals functions with an optional CalculatorDoc that holds
 * attached items under the row's id. The resulting CalculatorTotals then goes through the
 * formatters, so one set of figures covers both the sums and their display. The cases share no
 * state, and each builds its own rows and document.
 */
#include "geometry/calculator_totals.h"
#include "geometry/measurement_utils.h"

#include <gtest/gtest.h>

using namespace tavrin;

namespace {

// Puts the row on page "p1" with no measurement, derived info or manual flag set. The unit is
// decoded from UTF-8 because some cases pass "²".
CalculatorItem row(const char *id, double qty, const char *unit, double cost, double markup = 0) {
  CalculatorItem item;
  item.id = id;
  item.pageUid = "p1";
  item.qty = qty;
  item.unit = QString::fromUtf8(unit);
  item.cost = cost;
  item.markup = markup;
  return item;
}

// The parent measurement has uid "a1", the same as the id given to the main area row, which is
// what lets the room totals pair the two. The default perimeter is ready, so a row counts unless a
// case passes another state.
CalculatorItem derivedRow(const char *id, DerivedKind kind, double qty, const char *unit,
                          double cost, AreaPerimeter perimeter = AreaPerimeter::ready(1),
                          bool priced = true) {
  CalculatorItem item = row(id, qty, unit, cost);
  CanvasMeasurement parent;
  parent.uid = "a1";
  item.measurement = parent;
  item.derived = DerivedInfo{.kind = kind, .priced = priced};
  // Component rows are left without a perimeter, so they also check that a missing perimeter does
  // not keep a row out of the money.
  if (kind != DerivedKind::component)
    item.derived->perimeter = perimeter;
  return item;
}

CalculatorItem manual(const char *id, double qty, const char *unit, double cost, double markup,
                      bool hidden = false) {
  CalculatorItem item = row(id, qty, unit, cost, markup);
  item.isManual = true;
  item.isHidden = hidden;
  return item;
}

QString utf8(const char *text) { return QString::fromUtf8(text); }

} // namespace

TEST(CalculatorTotals, EmptyRows) {
  EXPECT_EQ(calculateCalculatorTotals({}, nullptr), CalculatorTotals{});
  // The third argument alone marks the result incomplete, even with no rows to add up.
  EXPECT_TRUE(calculateCalculatorTotals({}, nullptr, true).incomplete);
}

TEST(CalculatorTotals, MoneyQuantitiesAndAttachedItems) {
  CalculatorDoc doc;
  // Attached items are priced per unit of their row: "on" adds 100 × 1 of cost and 100 × 0.5 of
  // markup. The entry whose flag is false adds nothing.
  doc.entries.set("a1",
                  CalculatorRow{.attachedItems = {{"on", {"on", "Paint", 1, 0.5, true, {}}},
                                                  {"off", {"off", "Trim", 9, 9, false, {}}}}});
  doc.entries.set("parts",
                  CalculatorRow{.attachedItems = {{"on", {"on", "Paint", 1, 1, true, {}}}}});
  // This row has an enabled item in the document, which would add 10 × (1 + 1) = 20 if it were
  // counted. Pricing by parts must keep that out of the money while the quantity of 10 still
  // counts.
  auto partPriced = row("parts", 10, "sq ft", 0);
  partPriced.isPricedByParts = true;
  const std::vector<CalculatorItem> rows = {
      row("a1", 100, "sq ft", 2, 1),                                // 300 + attached 150
      manual("x1", 3, "LOADS", 2, 0.5),                             // 7.5 under "loads"
      manual("x2", 5, "ea", 100, 0, true),                          // hidden: nothing
      row("a2", 20, "FT²", 1),                                      // 20, same key as sq ft
      row("l1", 40, "ft", 0.5),                                     // 20
      row("l2", 4, " ft", 0),                                       // a key of its own
      row("m", 2, "SQ M", 1),                                       // 2 under m²
      derivedRow("wall:p1:a1", DerivedKind::wall, 320, "sq ft", 1), // 320, wall area
      derivedRow("component:p1:a1:c", DerivedKind::component, -12, "sq ft", 2), // money only
      derivedRow("component:p1:a1:d", DerivedKind::component, 12, "sq ft", 7,
                 AreaPerimeter::ready(1), false), // reference
      partPriced,                                 // no items
  };
  const auto totals = calculateCalculatorTotals(rows, &doc);
  // Compared as a vector, so the order matters too: units come out in the order the rows first
  // used them. The 130 sq ft are 100 + 20 from the areas and 10 from the row priced by parts.
  // Neither the hidden row nor the component rows add a quantity.
  const std::vector<std::pair<QString, double>> quantities = {
      {"sq ft", 130}, {"loads", 3}, {"ft", 40}, {" ft", 4}, {utf8("m²"), 2}};
  EXPECT_EQ(std::vector(totals.quantities.begin(), totals.quantities.end()), quantities);
  // Wall area has a map of its own, so 320 sq ft of wall is never mixed into the 130 sq ft
  // measured.
  EXPECT_EQ(totals.wallQuantities.keys(), std::vector<QString>{"sq ft"});
  EXPECT_EQ(*totals.wallQuantities.find("sq ft"), 320);
  // The terms follow the rows: a1, its attached item, x1, a2, l1, m, the wall, and the deduction
  // of 12 × 2. The unpriced component would have added 84.
  EXPECT_DOUBLE_EQ(totals.totalCost, 200 + 100 + 6 + 20 + 20 + 2 + 320 - 24);
  EXPECT_DOUBLE_EQ(totals.totalMarkup, 100 + 50 + 1.5);
  EXPECT_DOUBLE_EQ(totals.grandTotal, totals.totalCost + totals.totalMarkup);
  EXPECT_FALSE(totals.incomplete);
  // The unit " ft" is printed with its leading space, hence the two spaces after 4.00.
  EXPECT_EQ(formatQuantityTotals(totals),
            utf8("130.00 sq ft / 3.00 loads / 40.00 ft / 4.00  ft / 2.00 m² / "
                 "320.00 sq ft wall area"));
}

TEST(CalculatorTotals, RowsWithoutAPerimeterAreLeftOut) {
  CalculatorDoc doc;
  // The wall row below costs 0 itself, so this attached item is the only thing that gives it a
  // price.
  doc.entries.set("wall:p1:a1",
                  CalculatorRow{.attachedItems = {{"i", {"i", "Board", 3, 0, true, {}}}}});
  const auto calibration = AreaPerimeter::needsCalibration();
  // A total is incomplete only when the row left out would have cost something: 5 per foot in the
  // first case, nothing in the second, and the attached board at 3 in the third.
  const struct {
    CalculatorItem row;
    bool incomplete;
  } cases[] = {
      {derivedRow("perimeter:p1:a1", DerivedKind::perimeter, 0, "ft", 5, calibration), true},
      {derivedRow("perimeter:p1:a1", DerivedKind::perimeter, 0, "ft", 0, calibration), false},
      {derivedRow("wall:p1:a1", DerivedKind::wall, 0, "sq ft", 0, AreaPerimeter::needsReview()),
       true},
  };
  for (const auto &c : cases) {
    const auto totals = calculateCalculatorTotals({c.row}, &doc);
    EXPECT_EQ(totals.incomplete, c.incomplete) << c.row.id.toStdString();
    // No entry may appear at all, not even one holding 0.
    EXPECT_TRUE(totals.quantities.empty());
    EXPECT_TRUE(totals.wallQuantities.empty());
    EXPECT_EQ(totals.grandTotal, 0);
  }
}

TEST(CalculatorTotals, RoomTotalsTakeTheParentAndItsDerivedRows) {
  // Its parent uid is also "a1", so only the page tells it apart from the room on "p1".
  auto otherPage = derivedRow("perimeter:p2:a1", DerivedKind::perimeter, 30, "ft", 1);
  otherPage.pageUid = "p2";
  const std::vector<CalculatorItem> rows = {
      row("a1", 100, "sq ft", 1),
      derivedRow("perimeter:p1:a1", DerivedKind::perimeter, 40, "ft", 2),
      row("b1", 50, "sq ft", 1),
      otherPage,
  };
  const auto totals = calculateRoomTotals(rows[0], rows, nullptr);
  // 100 × 1 for the parent and 40 × 2 for its perimeter. The unrelated row b1 would add 50 and the
  // row on the other page 30.
  EXPECT_EQ(totals.grandTotal, 180);
  EXPECT_EQ(totals.quantities.keys(), (std::vector<QString>{"sq ft", "ft"}));
}

TEST(CalculatorTotals, TotalsBarLines) {
  CalculatorTotals totals;
  totals.quantities = {{"ea", 3}, {"ft", 40}, {"pallets", 2}, {"sq ft", 120.5}, {utf8("m²"), 1}};
  totals.wallQuantities = {{"sq ft", 300}};
  // Lines are grouped by kind of unit, not by the order stored: areas, walls, lengths, counts,
  // then units of no known kind under plain "Total". Two area units stay on two lines because they
  // are not converted into each other.
  const std::vector<QuantityTotalLine> expected = {
      {"Measured area", "120.50 sq ft"}, {"Measured area", utf8("1.00 m²")},
      {"Wall area", "300.00 sq ft"},     {"Total length", "40.00 ft"},
      {"Total count", "3.00 ea"},        {"Total", "2.00 pallets"},
  };
  EXPECT_EQ(quantityTotalLines(totals), expected);

  CalculatorTotals wallsOnly;
  wallsOnly.wallQuantities = {{utf8("m²"), 12}};
  EXPECT_EQ(quantityTotalLines(wallsOnly),
            (std::vector<QuantityTotalLine>{{"Wall area", utf8("12.00 m²")}}));
  CalculatorTotals areasOnly;
  areasOnly.quantities = {{"sq ft", 1}};
  areasOnly.wallQuantities = {{"sq ft", 2}};
  EXPECT_EQ(quantityTotalLines(areasOnly).back().label, "Wall area");
}

TEST(CalculatorTotals, UnitAndQuantityTexts) {
  // Known units are trimmed and brought to one spelling, while an unknown one such as " Loads" is
  // shown exactly as typed.
  const struct {
    const char *unit;
    const char *shown;
  } units[] = {{" FT ", "ft"}, {"M", "m"},   {"Sq Ft", "sq ft"},   {"ft²", "sq ft"},
               {"SQ M", "m²"}, {"EA", "ea"}, {" Loads", " Loads"}, {"", ""}};
  for (const auto &u : units)
    EXPECT_EQ(displayUnitLabel(utf8(u.unit)), utf8(u.shown)) << u.unit;

  EXPECT_EQ(formatQty(row("a", 12.345, "SQ FT", 0)), "12.35 sq ft");
  // One space is the separator and the other belongs to the unit. With an empty unit, as in the
  // next check, no separator is left at the end.
  EXPECT_EQ(formatQty(manual("x", 2, " Loads ", 0, 0)), "2.00  Loads ");
  EXPECT_EQ(formatQty(row("c", 3, "", 0)), "3.00");
  // When the perimeter is not ready its message replaces the number and the unit, so the stored 0
  // is never shown as a length.
  const auto review =
      derivedRow("p", DerivedKind::perimeter, 0, "ft", 0, AreaPerimeter::needsReview());
  EXPECT_EQ(formatQtyValue(review), "Perimeter needs review");
  EXPECT_EQ(formatQty(review), "Perimeter needs review");
  EXPECT_EQ(formatQtyValue(row("a", 7, "ft", 0)), "7.00");
}

// An amount that rounds to zero (a cut-out priced at nothing is a negative zero) has no sign.
TEST(CalculatorTotals, AmountsThatRoundToZeroCarryNoSign) {
  // The sign goes only when the rounded amount is zero: -0.004 loses it, while -0.005 rounds away
  // from zero to -0.01 and keeps it.
  const struct {
    double value;
    const char *text;
  } cases[] = {
      {-0.0, "0.00"}, {-0.004, "0.00"}, {0.004, "0.00"}, {-0.005, "-0.01"}, {-12.5, "-12.50"}};
  for (const auto &c : cases)
    EXPECT_EQ(twoDecimals(c.value), c.text) << c.value;
  EXPECT_EQ(twoDecimals(calculatorLinePrice(0, 0, -12)), "0.00");
}

// Totals add the cent-rounded amounts shown above them, never a rounding of their own.
TEST(CalculatorTotals, TotalsAddTheRoundedFiguresTheySitUnder) {
  const struct {
    std::vector<CalculatorItem> rows;
    double cost, markup, total;
  } cases[] = {
      // Exactly 3439.4556: the columns show 3000.00 and 439.45.
      {{row("a1", 1, "ea", 3000.004, 439.4516)}, 3000, 439.45, 3439.45},
      // Three lines of 0.01 each (0.005 rounds up) make 0.03, not 0.015 rounded.
      {{row("a1", 1, "ea", 0.005), row("a2", 1, "ea", 0.005), row("a3", 1, "ea", 0.005)},
       0.03,
       0,
       0.03},
  };
  for (const auto &c : cases) {
    const CalculatorTotals totals = calculateCalculatorTotals(c.rows, nullptr);
    // The tolerance only absorbs binary error in sums such as 0.01 + 0.01 + 0.01. It is far below
    // a cent, so a total rounded the wrong way still fails.
    EXPECT_NEAR(totals.totalCost, c.cost, 1e-9);
    EXPECT_NEAR(totals.totalMarkup, c.markup, 1e-9);
    EXPECT_NEAR(totals.grandTotal, c.total, 1e-9);
    double shown = 0;
    // The line prices must add up to the same total, so a line rounds cost and markup separately
    // before adding them. Rounding 3439.4556 in one go would give 3439.46 and miss by a cent.
    for (const CalculatorItem &line : c.rows)
      shown += calculatorLinePrice(line.cost, line.markup, line.qty);
    EXPECT_NEAR(shown, c.total, 1e-9);
  }
}
