/*
 * Checks the table that buildVolumeExportRows makes from calculator items, then the CSV text and
 * the file names that go with it. The helpers build items whose name, page name and unit follow
 * from their arguments, plus an optional document of stored inputs keyed by item id. The tests
 * then compare whole rows, or single cells by column position, so the column order of
 * kVolumeHeader is part of what they fix. The first argument turns grouping by page on, and a null
 * document leaves the items with quantities alone.
 */
#include "export/model/volume_export_rows.h"

#include "export_test_support.h"

#include <gtest/gtest.h>

using namespace tavrin;
using tavrin::test::exportMeasurement;

namespace {

// Tests index cells by this order: 3 is material, 4 width, 5 depth.
const CsvRow kVolumeHeader{"Item",  "Qty",   "Units",  "Material",
                           "Width", "Depth", "Volume", "Weight"};

// The unit is resolved from the type and the system, so these two decide whether a row prints FT,
// SQ FT or EA. The page name drops the first letter of the page id: "P2" gives "Level 2".
VolumeCalculatorItem volumeItem(const QString &id, CanvasMeasurmentType type, double qty,
                                const QString &pageId = "P1",
                                MeasurementSystem system = MeasurementSystem::imperial) {
  VolumeCalculatorItem it;
  it.id = id;
  it.pageUid = pageId;
  it.pageName = "Level " + pageId.mid(1);
  it.measurement = exportMeasurement(id, type, "Row " + id);
  it.system = system;
  it.name = "Row " + id;
  it.qty = qty;
  it.unit = VolumeCalculatorItem::resolveUnit(it.measurement, system);
  return it;
}

VolumeCalculatorItem volumeRun(const QString &id, double qty, const QString &pageId = "P1") {
  return volumeItem(id, CanvasMeasurmentType::linearMeasurement, qty, pageId);
}

VolumeCalculatorItem volumeArea(const QString &id, double qty, const QString &pageId = "P1",
                                MeasurementSystem system = MeasurementSystem::imperial) {
  return volumeItem(id, CanvasMeasurmentType::areaMeasurement, qty, pageId, system);
}

// Each key must equal the id of an item, as that is what joins stored inputs to a row.
VolumeCalculatorDoc volumeDoc(std::vector<std::pair<QString, VolumeCalculatorRow>> rows) {
  VolumeCalculatorDoc doc;
  for (auto &[id, row] : rows)
    doc.entries.set(id, row);
  return doc;
}

// Builds the same name as volumeItem does for that page id, so a section heading reads alike for
// listed and unlisted pages.
ProjectPage volumePage(const QString &uid) {
  ProjectPage p;
  p.uid = uid;
  p.name = "Level " + uid.mid(1);
  return p;
}

CsvRow volumeTotal(const QString &volume, const QString &weight) {
  return {"Total", "", "", "", "", "", volume, weight};
}

} // namespace

TEST(VolumeExportRows, WithoutDocumentEveryItemHasOnlyItsQuantity) {
  // 3.456 has one decimal too many and must round to 3.46. The total still prints zeros with units
  // when no row has a result.
  const auto rows =
      buildVolumeExportRows(false, {}, {volumeRun("a", 12), volumeArea("b", 3.456)}, nullptr);
  const std::vector<CsvRow> expected{kVolumeHeader,
                                     {"Row a", "12.00", "FT", "", "", "", "", ""},
                                     {"Row b", "3.46", "SQ FT", "", "", "", "", ""},
                                     volumeTotal("0.00 yd³", "0.00 tons")};
  EXPECT_EQ(rows, expected);
}

TEST(VolumeExportRows, RowsShowInputsResultsAndTotal) {
  // 100 ft × 1 ft × 1/3 ft = 33.33 ft³ = 1.23 yd³, at 150 lb/ft³ 5,000 lb = 2.50 tons.
  const auto doc = volumeDoc({
      {"a", VolumeCalculatorRow{VolumeMaterialType::concrete, 4, VolumeInputUnit::inches, 12,
                                VolumeInputUnit::inches}},
      {"b", VolumeCalculatorRow{VolumeMaterialType::asphalt, 2.5, VolumeInputUnit::inches, 12.5,
                                VolumeInputUnit::feet}},
      {"c", VolumeCalculatorRow{VolumeMaterialType::concrete, std::nullopt, std::nullopt,
                                std::nullopt, std::nullopt}},
  });
  // The area has quantity 0, so the total below is the result of item a alone.
  const std::vector<VolumeCalculatorItem> items{
      volumeRun("a", 100), volumeArea("b", 0),
      volumeItem("c", CanvasMeasurmentType::countMarker, 3)};
  const auto rows = buildVolumeExportRows(false, {}, items, &doc);
  ASSERT_EQ(rows.size(), 5u);
  // The stored row holds depth before width, the columns the other way round: 4 in then 12 in
  // comes out as "12 in", "4 in". Whole inputs print without decimals.
  EXPECT_EQ(rows[1], (CsvRow{"Row a", "100.00", "FT", "Concrete", "12 in", "4 in", "1.23 yd³",
                             "2.50 tons"}));
  // An area row never writes a width, even a stored one.
  EXPECT_EQ(rows[2][3], "Asphalt");
  EXPECT_EQ(rows[2][4], "");
  EXPECT_EQ(rows[2][5], "2.50 in");
  // A count marker writes its quantity and material only.
  EXPECT_EQ(rows[3], (CsvRow{"Row c", "3.00", "EA", "Concrete", "", "", "", ""}));
  EXPECT_EQ(rows[4], volumeTotal("1.23 yd³", "2.50 tons"));
}

TEST(VolumeExportRows, FractionalWidthHasTwoDecimals) {
  const auto doc = volumeDoc({{"a", VolumeCalculatorRow{std::nullopt, std::nullopt, std::nullopt,
                                                        12.5, VolumeInputUnit::inches}}});
  EXPECT_EQ(buildVolumeExportRows(false, {}, {volumeRun("a", 1)}, &doc)[1][4], "12.50 in");
}

TEST(VolumeExportRows, DepthWithoutUnitOnMetricPageIsInCentimetres) {
  // Only the number 15 is stored, so the unit has to come from the item's measurement system.
  const auto doc = volumeDoc(
      {{"a", VolumeCalculatorRow{std::nullopt, 15, std::nullopt, std::nullopt, std::nullopt}}});
  const auto rows = buildVolumeExportRows(
      false, {}, {volumeArea("a", 10, "P1", MeasurementSystem::metric)}, &doc);
  EXPECT_EQ(rows[1][5], "15 cm");
}

TEST(VolumeExportRows, GroupedSectionsFollowPagesThenUnlistedPages) {
  // The item on P9 comes first here but last in the result, because P9 is not in the page list.
  // Its heading "Level 9" can only come from the item itself.
  const std::vector<VolumeCalculatorItem> items{volumeRun("x", 1, "P9"), volumeRun("a", 2, "P2"),
                                                volumeRun("b", 3, "P2")};
  const auto rows =
      buildVolumeExportRows(true, {volumePage("P1"), volumePage("P2")}, items, nullptr);
  std::vector<QString> firstCells;
  for (const CsvRow &row : rows) {
    ASSERT_EQ(row.size(), 8u);
    firstCells.push_back(row[0]);
  }
  // Page 1 has no items and gets no section; the total counts every item.
  EXPECT_EQ(firstCells, (std::vector<QString>{"Item", "Level 2", "Row a", "Row b", "Level 9",
                                              "Row x", "Total"}));
  EXPECT_EQ(rows[1], (CsvRow{"Level 2", "", "", "", "", "", "", ""}));
}

TEST(VolumeExportRows, FileTextHasByteOrderMarkAndQuotesNames) {
  VolumeCalculatorItem named = volumeRun("a", 1);
  named.name = "Slab, \"east\"";
  const QString text = csvFileText(buildVolumeExportRows(false, {}, {named}, nullptr));
  // The mark lets spreadsheet programs read the text as UTF-8, which the ³ in the units needs.
  EXPECT_TRUE(text.startsWith(QChar(0xFEFF)));
  // A name with a comma or quotes is wrapped in quotes and its own quotes are doubled, while plain
  // cells stay bare. The leading line break shows that the name starts a row.
  EXPECT_TRUE(text.contains("\r\n\"Slab, \"\"east\"\"\",1.00,FT,"));
  EXPECT_FALSE(text.endsWith("\r\n"));
  EXPECT_TRUE(text.endsWith("tons"));
}

TEST(CalculatorCsvFile, NamesFollowTheMode) {
  EXPECT_EQ(calculatorCsvFile(CalculatorMode::volume).fileName, "volume_export.csv");
  EXPECT_EQ(calculatorCsvFile(CalculatorMode::volume).dialogTitle, "Save Volume Export");
  EXPECT_EQ(calculatorCsvFile(CalculatorMode::pricing).fileName, "calculator_export.csv");
  EXPECT_EQ(calculatorCsvFile(CalculatorMode::pricing).dialogTitle, "Save Calculator Export");
}
