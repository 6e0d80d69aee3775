// The pricing calculator's rows: order, derived perimeter, wall and part rows, units, and the
// edits that change them.
#include "calculator_fixture.h"

#include "calculator/model/calculator_local_notifier.h"
#include "calculator/model/pricing_actions.h"
#include "geometry/calculator_rows.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using namespace test;

// A linear run of two stable parts: a 10 ft original and a 4 ft addition.
CanvasMeasurement partedRun(const QString &uid) {
  // At 0.1 ft per unit the parts measure 100 and 40 units, so the total set below is 10 + 4 = 14
  // ft. The part ids r1 and r2 go into the row ids that the tests expect.
  CanvasMeasurement m = linearRun({{0, 0}, {100, 0}},
                                  {part(MeasurementRelation::main, {{0, 0}, {100, 0}}, "r1"),
                                   part(MeasurementRelation::add, {{0, 10}, {40, 10}}, "r2")});
  m.uid = uid;
  m.label = "Fence";
  m.linearDistance = 14;
  return m;
}

// A 10 × 5 ft area with a 2 × 2 ft hole cut as a part.
CanvasMeasurement areaWithHole(const QString &uid) {
  // The hole is 20 × 20 units, or 4 sq ft, and the net area set below is 50 − 4 = 46. Each part
  // carries its own positive area; the sign comes from its relation.
  CanvasMeasurement m =
      areaOfParts({part(MeasurementRelation::main, rectPoints(0, 0, 100, 50), "am", 50),
                   part(MeasurementRelation::subtract, rectPoints(10, 10, 20, 20), "as", 4)});
  m.uid = uid;
  m.label = "Slab";
  m.area = 46;
  return m;
}

// The fields of a CalculatorItem that the table of cases checks. The defaulted comparison is
// exact, which is why summary() rounds the quantity first.
struct Row {
  QString id;
  QString name;
  double qty;
  QString unit;
  double cost;
  std::optional<double> wallHeightFt;

  bool operator==(const Row &) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Row.
void PrintTo(const Row &row, std::ostream *out) {
  *out << row.id.toStdString() << " " << row.name.toStdString() << " " << row.qty << " "
       << row.unit.toStdString() << " " << row.cost;
}

// Quantities are rounded to three decimals so that unit conversions can be written as short
// literals: 3.048 × 3.048 = 9.290304 becomes 9.29.
std::vector<Row> summary(const std::vector<CalculatorItem> &items) {
  std::vector<Row> rows;
  for (const CalculatorItem &item : items)
    rows.push_back({item.id, item.name, std::round(item.qty * 1000) / 1000, item.unit, item.cost,
                    item.wallHeightFt});
  return rows;
}

// A view of a single wall. The height is in feet whatever the page's units, and the cost is left
// at 0 where a case expects an unpriced wall.
WallView wall(const QString &id, double heightFt, double cost = 0) {
  return {WallEntry{.wallId = id, .heightFt = heightFt, .pricing = {.cost = cost}}};
}

TEST(CalculatorRows, BuildsEachKindOfRowInOrder) {
  // Row ids are built from targets and not spelled out, so the expectations follow the id format.
  // The slot keeps the quantity row and the wall row of the same part apart.
  const QString perimeter = PerimeterTarget{"g1", "a1"}.rowId();
  const QString wallRow = WallTarget{"g1", "a1"}.rowId();
  const QString runWall = WallTarget{"g1", "l1"}.rowId();
  const QString r1Qty = PartTarget{PartSlot::qty, "g1", "f1", "r1"}.rowId();
  const QString r1Wall = PartTarget{PartSlot::wall, "g1", "f1", "r1"}.rowId();
  const QString asRef = PartTarget{PartSlot::qty, "g1", "s1", "as"}.rowId();
  CalculatorDoc overlay = CalculatorDoc::empty();
  // Measurement, derived, part and manual rows share one map, keyed by row id. The blank name of
  // manual_b is there to bring out the fallback "New Input".
  overlay.entries = {{"a1", priced(2)},
                     {perimeter, priced(3)},
                     {wallRow, priced(4)},
                     {r1Qty, priced(5)},
                     {"manual_b", {.isManual = true, .name = "  ", .qty = 2, .unit = "h"}},
                     {"manual_a", {.isManual = true, .name = "Labour", .qty = 1}}};
  // "gone" has no row and is skipped. manual_a and a1 come first as listed, then the unlisted
  // measurements in page order, and the unlisted manual_b last. Derived rows need no listing, as
  // they follow their measurement.
  overlay.rowOrder = {"gone", "manual_a", "a1"};

  struct Case {
    const char *what;
    CalculatorRowInputs inputs;
    std::vector<Row> expected;
  };
  const ProjectPage page =
      pageWith("g1", {areaMeasurement("a1"), linearMeasurement("l1"), partedRun("f1"),
                      areaWithHole("s1")});
  // The perimeter of a1 is 2 × (10 + 5) = 30 ft, so its 8 ft wall has 240 sq ft. The drafted 9 ft
  // on l1 gives 10 × 9 = 90, and the 3 ft wall on r1 gives 10 × 3 = 30. The hole in s1 leaves its
  // perimeter at 30. In the metric case the quantities are converted, but the wall height stays at
  // 10 ft.
  const Case cases[] = {
      {"no open page", {.overlay = overlay}, {}},
      {"every kind",
       {.activePage = page,
        .overlay = overlay,
        .walls = {{wallRow, wall("w1", 8)}, {r1Wall, wall("w2", 3)}},
        .drafts = {{"l1", {.heightFt = 9}}},
        .partPriced = {"f1"}},
       {{"manual_a", "Labour", 1, "", 0, std::nullopt},
        {"a1", "Area a1", 50, "sq ft", 2, std::nullopt},
        {perimeter, "Total perimeter", 30, "ft", 3, 8},
        {wallRow, "Wall area", 240, "sq ft", 4, std::nullopt},
        // A drafted height shows a preview without a price.
        {"l1", "Run l1", 10, "FT", 0, std::nullopt},
        {runWall, "Wall area", 90, "sq ft", 0, std::nullopt},
        // Priced by part: the measurement's own row takes no price.
        {"f1", "Fence", 14, "FT", 0, std::nullopt},
        {r1Qty, "Linear-1", 10, "FT", 5, 3},
        {r1Wall, "Wall area", 30, "sq ft", 0, std::nullopt},
        {PartTarget{PartSlot::qty, "g1", "f1", "r2"}.rowId(), "Linear-2", 4, "FT", 0,
         std::nullopt},
        {"s1", "Slab", 46, "sq ft", 0, std::nullopt},
        {PartTarget{PartSlot::qty, "g1", "s1", "am"}.rowId(), "Area-1", 50, "sq ft", 0,
         std::nullopt},
        // A deduction shows a negative quantity.
        {asRef, "Area-2", -4, "sq ft", 0, std::nullopt},
        {PerimeterTarget{"g1", "s1"}.rowId(), "Total perimeter", 30, "ft", 0, std::nullopt},
        {"manual_b", "New Input", 2, "h", 0, std::nullopt}}},
      {"metric units",
       {.activePage = pageWith("g1", {linearMeasurement("l1")}, MeasurementSystem::metric),
        .walls = {{runWall, wall("w3", 10)}}},
       {{"l1", "Run l1", 3.048, "M", 0, 10}, {runWall, "Wall area", 9.29, "m²", 0, std::nullopt}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(summary(calculatorRows(std::make_shared<const CalculatorRowInputs>(c.inputs))),
              c.expected);
  }
}

TEST(CalculatorRows, GroupedRowsFollowEachPagesSection) {
  const ProjectPage first = pageWith("g1", {areaMeasurement("a1"), areaMeasurement("a2")});
  const ProjectPage second = pageWith("g2", {linearMeasurement("l1")});
  CalculatorDoc overlay = CalculatorDoc::empty();
  overlay.entries = {{"manual_x", {.isManual = true, .name = "Skip"}}};
  // The markers split the order into page sections and give no rows themselves. manual_x belongs
  // to g1 because it stands between that page's marker and the next.
  overlay.rowOrder = {groupedCalculatorPageMarker("g1"), "a2", "manual_x", "a1",
                      groupedCalculatorPageMarker("g2"), "l1"};
  // The first page is passed twice, yet its rows must appear once.
  const auto rows = calculatorRows(std::make_shared<const CalculatorRowInputs>(
      CalculatorRowInputs{.grouped = true, .overlay = overlay, .pages = {first, second, first}}));
  std::vector<QString> ids;
  for (const CalculatorItem &row : rows)
    ids.push_back(row.id);
  // Each perimeter row moves with its area, so it comes before manual_x and not at the end of the
  // section.
  EXPECT_EQ(ids, (std::vector<QString>{"a2", PerimeterTarget{"g1", "a2"}.rowId(), "manual_x",
                                       "a1", PerimeterTarget{"g1", "a1"}.rowId(), "l1"}));
}

class RowEditsTest : public CalculatorTest {};

TEST_F(RowEditsTest, CommittingAShownDerivedValueStoresNothing) {
  addPage("p1", "g1", false);
  const ProjectPage page = pageWith("g1", {areaMeasurement("a1")}, MeasurementSystem::metric);
  const QString perimeter = PerimeterTarget{"g1", "a1"}.rowId();
  PricingNoticesNotifier notices;
  PerimeterPricingRegistry registry{{perimeterStore, perimeterRemote, timers, notices},
                                    [this] { return std::optional(uid); }};
  // Opens the perimeter pricing of page g1 and keeps hold of it, so the test can read what an edit
  // really stored, apart from what the rows show.
  auto listen = registry.listen({"g1", "p1", uid});
  // The context is made anew by a callback that refers to the local `page`, so the page has to
  // outlive the actions.
  PricingActions actions{[&] { return PricingContext{.uid = uid, .projectId = QString("p1"),
                                                     .activePage = page,
                                                     .pricingPages = {page}}; },
                         registry};
  CalculatorDoc overlay = CalculatorDoc::empty();
  // 10.004 is shown as 10.00 with two decimals, so committing 10.0 only repeats what the user
  // already sees. Storing it would quietly change the exact price.
  overlay.entries = {{perimeter, priced(10.004)}};
  // The rows get the actions by pointer and pass the edits of derived rows on to them, so the
  // actions must outlive the notifier.
  CalculatorLocalNotifier rows({.activePage = page, .overlay = overlay},
                               {.actions = &actions});
  runTask(rows.updateCost(perimeter, 10.0));
  EXPECT_TRUE(listen->state().doc.entries.empty());
  runTask(rows.updateCost(perimeter, 12.0));
  // The price is stored under the measurement's id, not the row's, and converted from the page's
  // metric length unit. The row itself goes on showing the 12 that was typed.
  EXPECT_DOUBLE_EQ(listen->state().doc.entries.find("a1")->cost, 12 * kMetricLengthFactor);
  EXPECT_EQ(rows.state()[1].cost, 12);
  // Reference rows take no price.
  runTask(rows.updateCost("missing", 1));
}

} // namespace
} // namespace tavrin
