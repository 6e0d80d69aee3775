/*
 * Checks how the pricing, volume and catalogue documents are read from maps, copied and written
 * back, and how a measurement turns into a quantity and unit. Most tests parse JSON text, build
 * the typed object with fromMap, then compare fields or the dumped toMap text, so key order and
 * number format count as well as values. Reading forgives missing keys and some wrong containers,
 * but a scalar of the wrong kind raises TypeError.
 */
#include "domain/build_item_doc.h"
#include "domain/calculator_doc.h"
#include "domain/volume_calculator_item.h"
#include "support/map_read.h"

#include <gtest/gtest.h>

using namespace tavrin;

namespace {

std::vector<QString> ids(std::initializer_list<const char *> list) {
  return std::vector<QString>(list.begin(), list.end());
}

} // namespace

TEST(CalculatorRow, MeasurementRowDropsManualFieldsWhenWritten) {
  // The manual fields are read even though isManual is false; only writing leaves them out.
  const auto row = CalculatorRow::fromMap(
      Map::parse(R"({"cost":2,"markup":0.5,"isManual":false,"name":"n","qty":3,"unit":"ft"})"));
  EXPECT_EQ(row.cost, 2.0);
  EXPECT_EQ(row.name, "n");
  EXPECT_EQ(row.qty, 3.0);
  EXPECT_EQ(row.toMap().dump(),
            R"({"cost":2.0,"markup":0.5,"attachedItemsOrder":[],"attachedItems":{}})");

  // Switching the same row to manual brings name, qty and unit back into the output, which shows
  // they were kept in memory. A copy that lost them would write a manual row without its text.
  const auto manual = row.copyWith({.isManual = true, .hidden = true});
  EXPECT_EQ(manual.toMap().dump(),
            R"({"cost":2.0,"markup":0.5,"attachedItemsOrder":[],"attachedItems":{},)"
            R"("isManual":true,"name":"n","qty":3.0,"unit":"ft","hidden":true})");
  EXPECT_EQ(CalculatorRow::fromMap(manual.toMap()), manual);
}

TEST(CalculatorRow, AttachedItemsKeysOrderAndDefaults) {
  const Map items = Map::parse(R"({"a":{"name":"A","cost":1},"b":{"id":"other","markup":2}})");
  // With no attachedItemsOrder in the map, the order is taken from the keys of attachedItems, here
  // a then b.
  const auto filled = CalculatorRow::fromMap({{"attachedItems", items}});
  EXPECT_EQ(filled.attachedItemsOrder, ids({"a", "b"}));
  EXPECT_EQ(filled.attachedItems.find("b")->id, "b"); // the key wins over the item's own id
  EXPECT_TRUE(filled.attachedItems.find("a")->enabled);
  EXPECT_FALSE(filled.attachedItems.find("a")->sourceBuildItemId.has_value());

  // A given order is taken as it stands: item a is still in the map but is not appended to the
  // order.
  const auto partial =
      CalculatorRow::fromMap({{"attachedItems", items}, {"attachedItemsOrder", {"b"}}});
  EXPECT_EQ(partial.attachedItemsOrder, ids({"b"}));

  const auto item = AttachedBuildItem{"abi_1", "Paint", 1.5, 0.25, false, "bi_9"};
  EXPECT_EQ(item.toMap().dump(),
            R"({"id":"abi_1","name":"Paint","cost":1.5,"markup":0.25,"enabled":false,)"
            R"("sourceBuildItemId":"bi_9"})");
  EXPECT_EQ(AttachedBuildItem::fromMap(item.toMap()), item);
}

TEST(CalculatorDoc, ReadsLenientlyButRejectsWrongKinds) {
  // Each odd value has its own outcome: the entry 5 is not a map and becomes a default row, the
  // order id 7 becomes the text "7", version 3.9 is cut to 3, and a server time that is not a time
  // is treated as absent.
  const auto doc = CalculatorDoc::fromMap(Map::parse(
      R"({"entries":{"m1":5,"m2":{"cost":1}},"rowOrder":[7,"m1"],"version":3.9,
          "lastEdited":1700000000000,"lastServerEditedAt":"yesterday"})"));
  EXPECT_EQ(doc.entries.keys(), ids({"m1", "m2"}));
  EXPECT_EQ(*doc.entries.find("m1"), CalculatorRow{});
  EXPECT_EQ(doc.rowOrder, ids({"7", "m1"}));
  EXPECT_EQ(doc.version, 3);
  EXPECT_EQ(doc.lastEdited.millisecondsSinceEpoch(), 1'700'000'000'000);
  EXPECT_FALSE(doc.lastServerEditedAt.has_value());

  // A list where the entries map belongs counts as no entries and does not throw.
  EXPECT_TRUE(CalculatorDoc::fromMap(Map::parse(R"({"entries":[1]})")).entries.empty());
  // A missing lastEdited is filled with the current time. The clock is read first, so the
  // comparison holds however quickly the next line runs.
  const DateTime before = DateTime::now();
  EXPECT_GE(CalculatorDoc::fromMap(Map::object()).lastEdited, before);

  // Scalars are not converted between kinds: "3" is not read as 3, nor 1 as true. The error also
  // has to come out of nested rows and attached items, not just the top level.
  const char *wrongKinds[] = {
      R"({"version":"3"})",
      R"({"entries":{"m":{"cost":"1"}}})",
      R"({"entries":{"m":{"isManual":1}}})",
      R"({"entries":{"m":{"attachedItems":{"a":{"enabled":"yes"}}}}})",
      R"({"entries":{"m":{"qty":true}}})",
  };
  for (const char *text : wrongKinds)
    EXPECT_THROW(CalculatorDoc::fromMap(Map::parse(text)), TypeError) << text;
  EXPECT_THROW(VolumeCalculatorDoc::fromMap(Map::parse(R"({"entries":{"m":{"depthValue":"4"}}})")),
               TypeError);
}

TEST(CalculatorDoc, CopyKeepsServerTimeAndOutboxKeysNameTheDocument) {
  auto doc = CalculatorDoc::empty();
  // The server time is set here and not named in copyWith, so the copy has to carry it over by
  // itself.
  doc.lastServerEditedAt = DateTime::utc(2024, 1, 2);
  const auto copy = doc.copyWith({.rowOrder = ids({"m1"}), .version = 4});
  EXPECT_EQ(copy.rowOrder, ids({"m1"}));
  EXPECT_EQ(copy.version, 4);
  EXPECT_EQ(copy.lastServerEditedAt, doc.lastServerEditedAt);

  // The volume key has an extra "volume:" segment, so the pricing and volume documents of the same
  // p1 get different outbox keys.
  EXPECT_EQ(overlayOutboxKey(CalculatorMode::pricing, "p1"), "updateCalculatorOverlay:p1");
  EXPECT_EQ(overlayOutboxKey(CalculatorMode::volume, "p1"), "updateCalculatorOverlay:volume:p1");
}

TEST(VolumeCalculatorRow, WritesPresentFieldsAndReadsExactNames) {
  // Unset optional fields are left out of the map, not written as null.
  EXPECT_EQ(VolumeCalculatorRow{VolumeMaterialType::asphalt}.toMap().dump(),
            R"({"materialType":"asphalt"})");
  const auto row = VolumeCalculatorRow::fromMap(
      Map::parse(R"({"materialType":"concrete","depthValue":4,"depthUnit":"Meters",)"
                 R"("widthValue":2.5,"widthUnit":"feet"})"));
  EXPECT_EQ(row.materialType, VolumeMaterialType::concrete);
  EXPECT_EQ(row.depthValue, 4.0);
  // Unit names match by exact case, so "Meters" gives no unit while "feet" does. The depth value 4
  // stays, now without a unit, and the round trip below must preserve that state.
  EXPECT_FALSE(row.depthUnit.has_value());
  EXPECT_EQ(row.widthUnit, VolumeInputUnit::feet);
  EXPECT_EQ(VolumeCalculatorRow::fromMap(row.toMap()), row);
  EXPECT_FALSE(volumeInputUnitFromString(QString()).has_value());
}

TEST(VolumeCalculatorRow, ClearingWidthDropsItsUnitClearingDepthKeepsIt) {
  const VolumeCalculatorRow row{VolumeMaterialType::concrete, 4.0, VolumeInputUnit::inches, 4.0,
                                VolumeInputUnit::feet};
  // The clear flag beats a value passed in the same call: 9.0 is ignored, and the width unit goes
  // with the value.
  const auto noWidth = row.copyWith({.widthValue = 9.0, .clearWidth = true});
  EXPECT_FALSE(noWidth.widthValue.has_value());
  EXPECT_FALSE(noWidth.widthUnit.has_value());
  // Depth differs from width here: clearing it removes the value but leaves inches in place.
  const auto noDepth = row.copyWith({.clearDepth = true});
  EXPECT_FALSE(noDepth.depthValue.has_value());
  EXPECT_EQ(noDepth.depthUnit, VolumeInputUnit::inches);
  EXPECT_EQ(row.copyWith({.depthValue = 6.0}).depthValue, 6.0);
}

TEST(BuildItemDoc, RootOrderGroupsAndNodeTypes) {
  const auto doc = BuildItemDoc::fromMap(Map::parse(
      R"({"items":{"g1":{"type":"group","childOrder":["i1"]},"i1":{"type":"item","cost":3,
          "childOrder":["x"]},"g2":{"type":"Group","childOrder":["y"]}},"version":2})"));
  // Without a rootOrder in the map, the roots are the nodes of type group, in map order. g2 is not
  // among them because "Group" with a capital is read as an item, and items lose their childOrder,
  // as i1 and g2 show below.
  EXPECT_EQ(doc.rootOrder, ids({"g1"}));
  EXPECT_EQ(doc.items.find("g1")->childOrder, ids({"i1"}));
  EXPECT_TRUE(doc.items.find("i1")->childOrder.empty());
  EXPECT_EQ(doc.items.find("g2")->type, BuildMenuItemType::item);
  EXPECT_TRUE(doc.items.find("g2")->childOrder.empty());

  const auto roots = BuildItemDoc::fromMap(
      Map::parse(R"({"items":{"g1":{"type":"group"},"i1":{},"g2":{"type":"group"}}})"));
  // i1 belongs to no group and still does not become a root, so a derived order lists groups only.
  EXPECT_EQ(roots.rootOrder, ids({"g1", "g2"}));
  // An unknown type name falls back to item, but a type that is not a string throws.
  EXPECT_THROW(BuildItemDoc::fromMap(Map::parse(R"({"items":{"n":{"type":1}}})")), TypeError);
}

TEST(BuildItemDoc, WritesTheWholeCatalogue) {
  auto doc = BuildItemDoc::empty().copyWith(
      {.items = OrderedMap<BuildMenuItem>{{"g", {"g", BuildMenuItemType::group, "Walls", {"i"}}},
                                          {"i", {"i", BuildMenuItemType::item, "Paint", {}, 2, 1}}},
       .rootOrder = ids({"g"}),
       .version = 5});
  const Map map = doc.toMap();
  // The whole numbers 2 and 1 are written as 2.0 and 1.0, and an item still writes its empty
  // childOrder.
  EXPECT_EQ(map["items"]["i"].dump(),
            R"({"id":"i","type":"item","name":"Paint","childOrder":[],"cost":2.0,"markup":1.0})");
  EXPECT_FALSE(map.contains("lastServerEditedAt"));
  const auto back = BuildItemDoc::fromMap(map);
  EXPECT_EQ(back.items, doc.items);
  EXPECT_EQ(back.rootOrder, doc.rootOrder);
  EXPECT_EQ(back.version, 5);
  EXPECT_TRUE(back.lastEdited.isAtSameMomentAs(doc.lastEdited));
}

TEST(VolumeCalculatorItem, QuantityAndUnitByType) {
  const struct {
    CanvasMeasurmentType type;
    MeasurementSystem system;
    double expectedQty;
    const char *unit;
  } cases[] = {
      {CanvasMeasurmentType::linearMeasurement, MeasurementSystem::imperial, 10, "FT"},
      {CanvasMeasurmentType::linearMeasurement, MeasurementSystem::metric, 3.048, "M"},
      {CanvasMeasurmentType::areaMeasurement, MeasurementSystem::imperial, 20, "SQ FT"},
      {CanvasMeasurmentType::areaMeasurement, MeasurementSystem::metric, 20 * 0.092903, "SQ M"},
      {CanvasMeasurmentType::removeAreaMeasurement, MeasurementSystem::metric, 0, "SQ M"},
      {CanvasMeasurmentType::countMarker, MeasurementSystem::imperial, 12, "EA"},
      {CanvasMeasurmentType::countMarker, MeasurementSystem::metric, 12, "EA"},
      {CanvasMeasurmentType::note, MeasurementSystem::imperial, 0, ""},
  };
  // Distance, area and count are all set to different numbers, so reading the wrong field shows up
  // as a wrong quantity. Metric length is 10 x 0.3048 = 3.048 and metric area 20 x 0.092903 =
  // 1.85806. A removed area gives 0 despite its area of 20, yet keeps its unit.
  for (const auto &c : cases) {
    CanvasMeasurement m;
    m.measurementType = c.type;
    m.linearDistance = 10;
    m.area = 20;
    m.pointCount = 12;
    EXPECT_DOUBLE_EQ(VolumeCalculatorItem::resolveQty(m, c.system), c.expectedQty) << c.unit;
    EXPECT_EQ(VolumeCalculatorItem::resolveUnit(m, c.system), c.unit);
  }
  // The area is never set here, and the quantity must come out as 0.
  CanvasMeasurement uncached;
  uncached.measurementType = CanvasMeasurmentType::areaMeasurement;
  EXPECT_EQ(VolumeCalculatorItem::resolveQty(uncached, MeasurementSystem::metric), 0);
}
