/*
 * Feeds calculator rows to buildPricingExportRows and compares the resulting table cell by cell,
 * including labels, indents and number formats. Small builders make the input: a measured or
 * manual row comes first, derived rows are copied from it, and a document attaches priced items by
 * row id. The tests then follow how amounts roll up from lines to a room subtotal and the final
 * total, and which rows are shown without being counted. Derived rows must be built after their
 * parent is fully set, since they take a copy of it.
 */
#include "export/model/pricing_export_rows.h"

#include "export_test_support.h"

#include <gtest/gtest.h>

using namespace tavrin;
using tavrin::test::exportMeasurement;

namespace {

using Table = std::vector<CsvRow>;

// Stands first in each expected table. The tests that look at single cells rely on this order:
// index 0 is the label and index 5 the total.
const CsvRow kHeader{"Item", "Qty", "Units", "Cost", "Markup", "Total Price"};

ProjectPage page(const QString &uid, const QString &name) {
  ProjectPage p;
  p.uid = uid;
  p.name = name;
  return p;
}

// The row id equals the measurement's uid, so docWith can attach items with the same short id. The
// page name comes from the page id without its first character: "P1" gives "Level 1".
CalculatorItem ownRow(const QString &uid, CanvasMeasurmentType type, const QString &name,
                      double qty, const QString &unit, double cost = 0, double markup = 0,
                      const QString &pageId = "P1") {
  CalculatorItem row;
  row.id = uid;
  row.measurement = exportMeasurement(uid, type, name);
  row.pageUid = pageId;
  row.pageName = "Level " + pageId.mid(1);
  row.name = name;
  row.qty = qty;
  row.unit = unit;
  row.cost = cost;
  row.markup = markup;
  return row;
}

CalculatorItem areaRow(const QString &uid, const QString &name, double qty, double cost = 0,
                       double markup = 0, const QString &pageId = "P1") {
  return ownRow(uid, CanvasMeasurmentType::areaMeasurement, name, qty, "sq ft", cost, markup,
                pageId);
}

// No measurement is set here, which together with isManual sets such a row apart from one made by
// ownRow.
CalculatorItem manualRow(const QString &id, const QString &name, double qty, const QString &unit,
                         double cost, const QString &pageId = "P1") {
  CalculatorItem row;
  row.id = id;
  row.pageUid = pageId;
  row.pageName = "Level " + pageId.mid(1);
  row.isManual = true;
  row.name = name;
  row.qty = qty;
  row.unit = unit;
  row.cost = cost;
  return row;
}

// Starting from a copy keeps the parent's measurement and page, which tie the row to its room.
// Everything that is priced or shown is then overwritten.
CalculatorItem derivedRow(const CalculatorItem &parent, DerivedInfo info, const QString &id,
                          const QString &name, double qty, const QString &unit, double cost = 0,
                          double markup = 0) {
  CalculatorItem row = parent;
  row.id = id;
  row.derived = std::move(info);
  row.name = name;
  row.qty = qty;
  row.unit = unit;
  row.cost = cost;
  row.markup = markup;
  // The copy would otherwise inherit the flag from a parent priced by parts, and a part would
  // itself look like a row without a price.
  row.isPricedByParts = false;
  return row;
}

// A length that is not ready has no value, so the quantity becomes 0; its status survives only in
// the derived info, which is where the export has to read it from.
CalculatorItem perimeterRow(const CalculatorItem &parent, AreaPerimeter length, double cost,
                            double markup) {
  return derivedRow(parent, {.kind = DerivedKind::perimeter, .perimeter = length, .priced = true},
                    "perimeter:" + parent.pageUid + ":" + parent.id, "Total perimeter",
                    length.value.value_or(0), "ft", cost, markup);
}

// Without a wallId the row is only a preview and is not exported. The quantity is the wall's area:
// 40 ft by 8 ft gives 320 sq ft.
CalculatorItem wallRow(const CalculatorItem &parent, double lengthFt, double heightFt,
                       std::optional<QString> wallId, double cost) {
  return derivedRow(parent,
                    {.kind = DerivedKind::wall,
                     .perimeter = AreaPerimeter::ready(lengthFt),
                     .heightFt = heightFt,
                     .wallId = std::move(wallId),
                     .priced = true},
                    "wall:" + parent.pageUid + ":" + parent.id, "Wall area", lengthFt * heightFt,
                    "sq ft", cost);
}

// The priced flag decides how the part is written: true gives a normal line with cost and total,
// false an informational one. partPerimeter only adds to the label.
CalculatorItem componentRow(const CalculatorItem &parent, const QString &name, double qty,
                            bool priced, std::optional<AreaPerimeter> partPerimeter = {},
                            double cost = 0) {
  return derivedRow(parent,
                    {.kind = DerivedKind::component,
                     .partId = QStringLiteral("part-") + name,
                     .componentKind = MeasurementComponentKind::original,
                     .partPerimeter = partPerimeter,
                     .priced = priced},
                    "component:" + parent.pageUid + ":" + parent.id + ":" + name, name, qty,
                    parent.unit, cost);
}

AttachedBuildItem item(const QString &id, double cost, double markup, bool enabled = true) {
  return {.id = id, .name = "Item " + id, .cost = cost, .markup = markup, .enabled = enabled};
}

// The rowId must equal the id of the row that carries the items, which for a derived row is the
// long form such as "perimeter:P1:a1". The order list is independent of the items and may name
// missing ones or repeat itself.
CalculatorDoc docWith(const QString &rowId, std::vector<QString> order,
                      std::vector<AttachedBuildItem> items) {
  CalculatorRow row;
  row.attachedItemsOrder = std::move(order);
  for (const AttachedBuildItem &i : items)
    row.attachedItems.set(i.id, i);
  CalculatorDoc doc;
  doc.entries.set(rowId, row);
  return doc;
}

// The page list stays empty because it only matters for grouping.
Table ungrouped(const std::vector<CalculatorItem> &rows, const CalculatorDoc *doc = nullptr,
                bool hasMorePages = false, bool pricingIncomplete = false) {
  return buildPricingExportRows(false, hasMorePages, pricingIncomplete, {}, rows, doc);
}

// Line totals are quantity times the sum of cost and markup, so markup is an amount per unit and
// not a percentage: Room A gives 100 * (2 + 1) = 300.
TEST(PricingExportRows, UngroupedTableWithAttachedItemsDerivedRowsAndSubtotal) {
  const CalculatorItem room = areaRow("a1", "Room A", 100, 2, 1);
  // Would add 5 * 10 = 50 and 5 hours if it were counted; the expected table has neither its line
  // nor its amounts.
  CalculatorItem hidden = manualRow("manual_2", "Old", 5, "hr", 10);
  hidden.isHidden = true;
  const std::vector<CalculatorItem> rows{
      room,
      perimeterRow(room, AreaPerimeter::ready(40), 1, 0.5),
      wallRow(room, 40, 9, std::nullopt, 3), // a preview: never written
      wallRow(room, 40, 8, QStringLiteral("w1"), 0.25),
      ownRow("l1", CanvasMeasurmentType::linearMeasurement, "Run B", 20, "FT"),
      manualRow("manual_1", "Labour", 2, "hr", 50),
      hidden,
  };
  // The order list gives b, then a: "gone" has no item and is skipped, and the second b is not
  // repeated. The enabled item c is missing from the list and follows at the end, while the
  // disabled d is dropped.
  const CalculatorDoc doc =
      docWith("a1", {"b", "gone", "a", "b"},
              {item("a", 1, 0), item("b", 0.5, 0.5), item("c", 2, 0), item("d", 9, 9, false)});
  // The subtotal covers the room, its items and its derived rows: 300 + 100 + 100 + 200 + 60 + 80
  // = 840. The total adds Labour's 100 to reach 940, split into 770 cost and 170 markup. Units are
  // matched without regard to case, so 40 ft and 20 FT make 60.00 ft. Wall area is kept apart from
  // floor area, and attached items add money but no quantity.
  const Table expected{
      kHeader,
      {"Room A", "100.00", "sq ft", "2.00", "1.00", "300.00"},
      {"  - Item b", "100.00", "sq ft", "0.50", "0.50", "100.00"},
      {"  - Item a", "100.00", "sq ft", "1.00", "0.00", "100.00"},
      {"  - Item c", "100.00", "sq ft", "2.00", "0.00", "200.00"},
      {"  └─ Total perimeter", "40.00", "ft", "1.00", "0.50", "60.00"},
      {"  └─ Wall area (40 ft × 8 ft)", "320.00", "sq ft", "0.25", "0.00", "80.00"},
      {"Room A — Room subtotal", "", "", "", "", "840.00"},
      {"Run B", "20.00", "FT", "0.00", "0.00", "0.00"},
      {"Labour", "2.00", "hr", "50.00", "0.00", "100.00"},
      {"Total", "100.00 sq ft / 60.00 ft / 2.00 hr / 320.00 sq ft wall area", "", "770.00",
       "170.00", "940.00"},
  };
  EXPECT_EQ(ungrouped(rows, &doc), expected);
}

// A cut-out priced at nothing is written 0.00, as the calculator shows it.
TEST(PricingExportRows, AnUnpricedCutOutIsWrittenAsZeroWithoutASign) {
  const CalculatorItem room = areaRow("a1", "Room A", 100, 2, 1);
  // A negative quantity times a zero price is negative zero in floating point, which plain
  // formatting would print as "-0.00".
  const CalculatorItem cutOut =
      ownRow("r1", CanvasMeasurmentType::removeAreaMeasurement, "Stair void", -12, "sq ft");
  const Table table = ungrouped({room, cutOut, componentRow(room, "Void", -12, true)});
  int cutOuts = 0;
  for (const CsvRow &row : table) {
    // Ignoring case lets one test find both the measured "Stair void" and the part named "Void".
    if (row[0].contains("void", Qt::CaseInsensitive)) {
      ++cutOuts;
      EXPECT_EQ(row[5], "0.00") << row[0].toStdString();
    }
    // Only a signed zero is refused; the quantity "-12.00" is a real negative and passes.
    for (const QString &cell : row)
      EXPECT_FALSE(cell.startsWith("-0.00")) << row[0].toStdString();
  }
  // Without this count the loop would also pass if the cut-outs were missing from the table.
  EXPECT_EQ(cutOuts, 2);
}

TEST(PricingExportRows, GroupedSectionsFollowThePagesThenPagesMissingFromTheList) {
  // The rows arrive in reverse page order, so the sections can only come out right if the page
  // list decides. Within a page the incoming order stays: Second before Second again.
  const std::vector<CalculatorItem> rows{
      manualRow("m3", "Third", 1, "ea", 1, "P3"),
      manualRow("m2", "Second", 1, "ea", 2, "P2"),
      manualRow("m1", "First", 1, "ea", 3, "P1"),
      manualRow("m2b", "Second again", 1, "ea", 4, "P2"),
  };
  // P0 has no rows and gets no heading. P3 is not listed, so its section comes last and takes its
  // title from the row's own page name.
  const std::vector<ProjectPage> pages{page("P0", "Empty page"), page("P1", "Level 1"),
                                       page("P2", "Level 2")};
  const Table expected{
      kHeader,
      {"Level 1", "", "", "", "", ""},
      {"First", "1.00", "ea", "3.00", "0.00", "3.00"},
      {"Level 2", "", "", "", "", ""},
      {"Second", "1.00", "ea", "2.00", "0.00", "2.00"},
      {"Second again", "1.00", "ea", "4.00", "0.00", "4.00"},
      {"Level 3", "", "", "", "", ""},
      {"Third", "1.00", "ea", "1.00", "0.00", "1.00"},
      {"Total", "4.00 ea", "", "10.00", "0.00", "10.00"},
  };
  EXPECT_EQ(buildPricingExportRows(true, false, false, pages, rows, nullptr), expected);
}

struct StatusCase {
  AreaPerimeter length;
  const char *text;
};

class PricingExportStatus : public testing::TestWithParam<StatusCase> {};

// The perimeter has a price but no usable length, so it adds neither money nor feet: the subtotal
// and total stay at the room's 100. Both labels then say that the sum is incomplete.
TEST_P(PricingExportStatus, UnreadyLengthShowsItsStatusInQtyTotalAndAttachedItems) {
  const char *text = GetParam().text;
  const CalculatorItem room = areaRow("a1", "Room A", 100, 1);
  const CalculatorItem perimeter = perimeterRow(room, GetParam().length, 1, 1);
  // The item hangs on the perimeter row, not on the room. It therefore repeats the status text and
  // is indented one level deeper.
  const CalculatorDoc doc = docWith(perimeter.id, {}, {item("x", 3, 0)});
  const Table expected{
      kHeader,
      {"Room A", "100.00", "sq ft", "1.00", "0.00", "100.00"},
      {"  └─ Total perimeter", text, "ft", "1.00", "1.00", text},
      {"    - Item x", text, "ft", "3.00", "0.00", text},
      {"Room A — Incomplete room subtotal", "", "", "", "", "100.00"},
      {"Incomplete subtotal", "100.00 sq ft", "", "100.00", "0.00", "100.00"},
  };
  EXPECT_EQ(ungrouped({room, perimeter}, &doc), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, PricingExportStatus,
    testing::Values(StatusCase{AreaPerimeter::needsCalibration(), "Needs scale calibration"},
                    StatusCase{AreaPerimeter::needsReview(), "Perimeter needs review"}));

// The parts' 60 and 40 sq ft are already inside the room's 100, so counting them would double the
// area. No subtotal line appears either, as nothing priced hangs on the room. Only a ready
// perimeter is added to the label.
TEST(PricingExportRows, ReferenceRowIsInformationalAndLeftOutOfTotals) {
  const CalculatorItem room = areaRow("a1", "Room A", 100, 1);
  const std::vector<CalculatorItem> rows{
      room,
      componentRow(room, "Area-1", 60, false, AreaPerimeter::ready(32)),
      componentRow(room, "Area-2", 40, false, AreaPerimeter::needsReview()),
  };
  const Table expected{
      kHeader,
      {"Room A", "100.00", "sq ft", "1.00", "0.00", "100.00"},
      {"  ± Area-1 (32.00 ft perimeter)", "60.00", "sq ft", "", "", "informational"},
      {"  ± Area-2", "40.00", "sq ft", "", "", "informational"},
      {"Total", "100.00 sq ft", "", "100.00", "0.00", "100.00"},
  };
  EXPECT_EQ(ungrouped(rows), expected);
}

// The price moves from the room to its parts: 60 * 2 + 40 * 1 = 160. The room still supplies the
// quantity, so the total shows 100 + 10 = 110 sq ft and the parts' areas are not added again.
TEST(PricingExportRows, PricedByPartsRowHasNoPriceNoItemsAndPartsCarryTheSubtotal) {
  CalculatorItem room = areaRow("a1", "Room A", 100);
  room.isPricedByParts = true;
  const std::vector<CalculatorItem> rows{
      room,
      componentRow(room, "Area-1", 60, true, {}, 2),
      componentRow(room, "Area-2", 40, true, {}, 1),
      areaRow("a2", "Room C", 10, 1),
  };
  // Attached to the room itself, this item would cost 100 * 5 = 500; a row priced by parts drops
  // it from both lines and sums.
  const CalculatorDoc doc = docWith("a1", {}, {item("x", 5, 0)});
  const Table expected{
      kHeader,
      {"Room A", "100.00", "sq ft", "", "", ""},
      {"  └─ Area-1", "60.00", "sq ft", "2.00", "0.00", "120.00"},
      {"  └─ Area-2", "40.00", "sq ft", "1.00", "0.00", "40.00"},
      {"Room A — Room subtotal", "", "", "", "", "160.00"},
      {"Room C", "10.00", "sq ft", "1.00", "0.00", "10.00"},
      {"Total", "110.00 sq ft", "", "170.00", "0.00", "170.00"},
  };
  EXPECT_EQ(ungrouped(rows, &doc), expected);
}

// The two flags act on different labels: pricingIncomplete changes subtotal and total,
// hasMorePages the total alone, since a single room can be complete while the project is not.
struct LabelCase {
  const char *name;
  CanvasMeasurmentType type;
  bool hasMorePages;
  bool pricingIncomplete;
  const char *subtotal;
  const char *total;
};

class PricingExportLabels : public testing::TestWithParam<LabelCase> {};

TEST_P(PricingExportLabels, SubtotalAndTotalLabels) {
  const LabelCase &c = GetParam();
  const CalculatorItem room = ownRow("r1", c.type, "Room", 10, "ft", 1);
  const std::vector<CalculatorItem> rows{room, perimeterRow(room, AreaPerimeter::ready(4), 1, 0)};
  const Table table = ungrouped(rows, nullptr, c.hasMorePages, c.pricingIncomplete);
  // Header, room, perimeter, subtotal and total. The check must stop the test here, because the
  // fixed indexes below would run past a shorter table.
  ASSERT_EQ(table.size(), 5u);
  // The labels contain an em dash, so the bytes have to be decoded as UTF-8.
  EXPECT_EQ(table[3][0], QString::fromUtf8(c.subtotal));
  EXPECT_EQ(table[4][0], QString::fromUtf8(c.total));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PricingExportLabels,
    testing::Values(LabelCase{"area_complete", CanvasMeasurmentType::areaMeasurement, false, false,
                              "Room — Room subtotal", "Total"},
                    LabelCase{"run_complete", CanvasMeasurmentType::linearMeasurement, false, false,
                              "Room — Subtotal", "Total"},
                    LabelCase{"area_pricing_incomplete", CanvasMeasurmentType::areaMeasurement,
                              false, true, "Room — Incomplete room subtotal",
                              "Incomplete subtotal"},
                    LabelCase{"run_pricing_incomplete", CanvasMeasurmentType::linearMeasurement,
                              false, true, "Room — Incomplete subtotal", "Incomplete subtotal"},
                    LabelCase{"more_pages", CanvasMeasurmentType::areaMeasurement, true, false,
                              "Room — Room subtotal", "Incomplete subtotal"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PricingExportRows, NoRoomRowNoSubtotal) {
  // The measurement's own row is on another page than its derived row's section.
  const CalculatorItem room = areaRow("a1", "Room A", 100, 1, 0, "P2");
  CalculatorItem perimeter = perimeterRow(room, AreaPerimeter::ready(40), 1, 0);
  // Moves the perimeter into the section of P1 while its measurement still points to the room on
  // P2. A subtotal needs the room's own row in the same section.
  perimeter.pageUid = "P1";
  const Table table = buildPricingExportRows(
      true, false, false, {page("P1", "One"), page("P2", "Two")}, {room, perimeter}, nullptr);
  for (const CsvRow &row : table)
    EXPECT_FALSE(row[0].contains(QStringLiteral("subtotal"))) << row[0].toStdString();
}

} // namespace
