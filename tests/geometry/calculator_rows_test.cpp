/*
 * Checks which measurements get calculator rows, in what order they appear on one page and in the
 * list joined over all pages, which page owns a row, and whether an area is priced as a whole or
 * by part. The stored order is treated as a wish: it is reconciled with the rows that really exist
 * before use. In the joined list a marker with the page's uid opens each section, and the rows up
 * to the next marker belong to that page.
 */
#include "geometry/calculator_rows.h"
#include "measurement_fixtures.h"

#include "domain/perimeter_pricing_operations.h"

#include <gtest/gtest.h>

using namespace tavrin;

namespace {

using Ids = std::vector<QString>;

CanvasMeasurement measurement(const char *uid, CanvasMeasurmentType type) {
  CanvasMeasurement m;
  m.uid = uid;
  m.measurementType = type;
  return m;
}

ProjectPage page(const char *uid, std::vector<CanvasMeasurement> measurements) {
  ProjectPage p;
  p.uid = uid;
  p.measurements = std::move(measurements);
  return p;
}

// Order and entries are set independently, so a test can store an order that names missing rows,
// or entries that no order mentions. Manual ids become hand-added rows; measurement ids get a
// plain entry with cost 1.
CalculatorDoc doc(Ids rowOrder, std::initializer_list<const char *> manualIds,
                  std::initializer_list<const char *> measurementRowIds = {}) {
  CalculatorDoc d;
  d.rowOrder = std::move(rowOrder);
  for (const char *id : manualIds)
    d.entries.set(id, CalculatorRow{.isManual = true});
  for (const char *id : measurementRowIds)
    d.entries.set(id, CalculatorRow{.cost = 1});
  return d;
}

} // namespace

TEST(CalculatorRows, OnlyRunsAreasAndCountsGetRows) {
  const std::vector<CanvasMeasurement> all = {
      measurement("l", CanvasMeasurmentType::linearMeasurement),
      measurement("s", CanvasMeasurmentType::setScale),
      measurement("a", CanvasMeasurmentType::areaMeasurement),
      measurement("add", CanvasMeasurmentType::addAreaMeasurement),
      measurement("rm", CanvasMeasurmentType::removeAreaMeasurement),
      measurement("c", CanvasMeasurmentType::countMarker),
      measurement("n", CanvasMeasurmentType::note),
      measurement("i", CanvasMeasurmentType::idle),
  };
  // The input order is kept; scale lines, added and removed areas, notes and idle entries are left
  // out.
  EXPECT_EQ(calculatorMeasurementIds(all), (Ids{"l", "a", "c"}));
  EXPECT_EQ(calculatorMeasurementsFor(all).size(), 3u);
  // Row l has an entry too, but isn't marked manual.
  EXPECT_EQ(manualCalculatorRowIds(doc({}, {"x", "y"}, {"l"}).entries), (Ids{"x", "y"}));
}

TEST(CalculatorRows, EffectiveOrder) {
  // In turn: a repeated id keeps its first place; an id that no longer exists is dropped; rows
  // missing from the stored order go to the end, measurements first and manual rows after them; an
  // empty order gives just that default; an id that is both manual and a measurement appears once.
  const struct {
    Ids stored, manual, measurements, expected;
  } cases[] = {
      {{"b", "a", "b"}, {}, {"a", "b"}, {"b", "a"}},
      {{"gone", "b", "x1", "a"}, {"x1"}, {"a", "b"}, {"b", "x1", "a"}},
      {{"x1", "a"}, {"x1", "x2"}, {"a", "new"}, {"x1", "a", "new", "x2"}},
      {{}, {"x1"}, {"a", "b"}, {"a", "b", "x1"}},
      {{"a"}, {"a"}, {"a"}, {"a"}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(normalizeCalculatorRowOrder(c.stored, c.manual, c.measurements), c.expected);
  // This variant knows no manual rows: zz matches no measurement and is dropped, and the missing a
  // is added at the end.
  EXPECT_EQ(normalizeMeasurementCalculatorRowOrder({"b", "zz"}, {"a", "b"}), (Ids{"b", "a"}));
}

TEST(CalculatorRows, JoinedOrderSectionsAndOwners) {
  const auto linear = CanvasMeasurmentType::linearMeasurement;
  // The uid ab starts with a, so a section lookup that compared just the beginning of a marker
  // would mix up the two pages.
  const std::vector<ProjectPage> pages = {
      page("a", {measurement("m1", linear), measurement("n1", CanvasMeasurmentType::note),
                 measurement("m2", linear)}),
      page("ab", {measurement("m3", linear)}),
      page("empty", {}),
  };
  const std::map<QString, CalculatorDoc> docs = {
      {"a", doc({"m2", "x1"}, {"x1"}, {"m3"})},
      {"ab", doc({}, {"x2"}, {"m9"})},
  };
  // On page a the stored m2 and x1 come first, then m1, which the order lacks; the note gets no
  // row. A page without rows or document still gets its marker. Entries for m3 on page a and m9 on
  // page ab add no rows there, because measurement rows come from the page's own measurements.
  const Ids joined = buildGroupedCalculatorRowOrder(docs, pages);
  EXPECT_EQ(joined,
            (Ids{"__page__:a", "m2", "x1", "m1", "__page__:ab", "m3", "x2", "__page__:empty"}));
  EXPECT_EQ(groupedCalculatorSectionIdsForPage(joined, "a"), (Ids{"m2", "x1", "m1"}));
  EXPECT_EQ(groupedCalculatorSectionIdsForPage(joined, "ab"), (Ids{"m3", "x2"}));
  EXPECT_TRUE(groupedCalculatorSectionIdsForPage(joined, "empty").empty());
  EXPECT_TRUE(groupedCalculatorSectionIdsForPage(joined, "zz").empty());
  // Rows ahead of the first marker belong to no page.
  EXPECT_EQ(groupedCalculatorSectionIdsForPage({"m0", "__page__:a", "m1"}, "a"), (Ids{"m1"}));
  // The prefix alone decides, even with no uid after it.
  EXPECT_TRUE(isGroupedCalculatorPageMarker("__page__:"));
  EXPECT_FALSE(isGroupedCalculatorPageMarker("_page__:a"));

  EXPECT_EQ(buildGroupedCalculatorRowOrder({}, {pages[0]}), (Ids{"__page__:a", "m1", "m2"}));
  // Manual row x1 is dropped although the stored order names it, and pages with no stored order
  // keep their measurement order.
  EXPECT_EQ(buildGroupedMeasurementCalculatorRowOrder(pages, {{"a", {"m2", "x1"}}}),
            (Ids{"__page__:a", "m2", "m1", "__page__:ab", "m3", "__page__:empty"}));

  // m3 is priced on page a's document but lives on page ab; m9 exists nowhere.
  const auto owners = buildGroupedCalculatorRowOwners(docs, pages);
  const std::map<QString, QString> expected = {
      {"m1", "a"}, {"m2", "a"}, {"x1", "a"}, {"m3", "ab"}, {"x2", "ab"}};
  EXPECT_EQ(owners, expected);
  // Both pages have a manual row x1; the later page, ab, becomes its owner.
  const auto later = buildGroupedCalculatorRowOwners(
      {{"ab", doc({}, {"x1"})}, {"a", doc({}, {"x1"})}}, {pages[0], pages[1]});
  EXPECT_EQ(later.at("x1"), "ab");
}

TEST(CalculatorRows, PricedRows) {
  // A disabled attached item doesn't make a row priced, whatever its numbers are, while an enabled
  // one does even at 0.
  const CalculatorRow disabled{.attachedItems = {{"i", {"i", "", 5, 5, false, {}}}}};
  const CalculatorRow enabledFree{.attachedItems = {{"i", {"i", "", 0, 0, true, {}}}}};
  EXPECT_FALSE(calculatorRowIsPriced(nullptr));
  EXPECT_FALSE(calculatorRowIsPriced(&disabled));
  EXPECT_TRUE(calculatorRowIsPriced(&enabledFree));
  // A negative markup counts as a price, since the test is for a value other than 0.
  const CalculatorRow markupOnly{.markup = -1};
  EXPECT_TRUE(calculatorRowIsPriced(&markupOnly));
  const CalculatorRow empty;
  EXPECT_FALSE(calculatorRowIsPriced(&empty));
}

TEST(CalculatorRows, PricingMode) {
  using test::part;
  const auto scale = test::uniformScale(1);
  const auto area =
      test::areaOfParts({part(MeasurementRelation::main, test::rectPoints(0, 0, 10, 10), "m1#p0"),
                         part(MeasurementRelation::add, test::rectPoints(10, 0, 5, 5), "m1#p1")});
  // With two parts under one id, a stored price could not be matched to its part, so pricing by
  // part is ruled out.
  auto ambiguous = area;
  ambiguous.parts[1].id = "m1#p0";
  EXPECT_TRUE(canPriceByPart(area, scale));
  EXPECT_FALSE(canPriceByPart(ambiguous, scale));
  EXPECT_FALSE(canPriceByPart(test::plainArea(test::rectPoints(0, 0, 10, 10)), scale));

  const CalculatorRow priced{.cost = 2};
  // The documents are built by applying operations to an empty one, so they have the form that
  // real edits leave behind.
  const auto storedParts = applyPerimeterPricingOperation(
      {}, parseMap(R"({"kind":"mode","areaId":"m1","mode":"parts"})"));
  const auto storedWhole = applyPerimeterPricingOperation(
      {}, parseMap(R"({"kind":"mode","areaId":"m1","mode":"whole"})"));
  const auto perimeterRate =
      applyPerimeterPricingOperation({}, parseMap(R"({"kind":"rates","areaId":"m1","markup":1})"));
  const auto wall = applyPerimeterPricingOperation(
      {}, parseMap(R"({"kind":"wallCreate","areaId":"m1","wallId":"w","heightFt":8})"));
  // Applied on top of the document with the wall and naming the same wall id, so it clears that
  // very wall.
  const auto clearedWall = applyPerimeterPricingOperation(
      wall, parseMap(R"({"kind":"wallClear","areaId":"m1","wallId":"w","clearId":"c"})"));
  // The rules apply in order. Parts that can't be told apart force whole; otherwise a stored
  // choice wins, even over an existing price; otherwise a price on the row, a perimeter rate or an
  // active wall keeps the area whole, so that prices already entered stay in use. With none of
  // these the mode is parts, and a cleared wall counts as none.
  const struct {
    const char *label;
    PerimeterPricingDoc doc;
    const CalculatorRow *row;
    CanvasMeasurement measurement;
    PricingMode expected;
  } cases[] = {
      {"nothing priced", {}, nullptr, area, PricingMode::parts},
      {"stored parts beats a priced row", storedParts, &priced, area, PricingMode::parts},
      {"stored whole", storedWhole, nullptr, area, PricingMode::whole},
      {"ambiguous ids beat a stored choice", storedParts, nullptr, ambiguous, PricingMode::whole},
      {"priced own row", {}, &priced, area, PricingMode::whole},
      {"priced perimeter", perimeterRate, nullptr, area, PricingMode::whole},
      {"active wall", wall, nullptr, area, PricingMode::whole},
      {"cleared wall", clearedWall, nullptr, area, PricingMode::parts},
  };
  for (const auto &c : cases)
    EXPECT_EQ(effectivePricingMode(c.doc, c.row, c.measurement, scale), c.expected) << c.label;
}
