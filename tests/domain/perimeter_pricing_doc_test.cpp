/*
 * Covers the pricing document attached to perimeters: strict reading from a map, writing back, the
 * schema version that follows the content, and lookups of active walls. Malformed documents are
 * expected to be refused as a whole with a message naming the level that failed, while a wrongly
 * typed value inside an accepted shape raises a different error. Documents are built from JSON
 * text for the reading tests and through copyWith for the others, and the round trips tie both
 * sides together.
 */
#include "domain/perimeter_pricing_doc.h"
#include "support/map_read.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tavrin;

namespace {

// A complete active wall without clearedBy, which the reader accepts.
const char *const kWall =
    R"({"wallId":"w1","state":"active","heightFt":8,"rateUnit":"sqft","pricing":{}})";

// Everything around the wall is valid for version 2, so a rejection can only come from the wall
// itself. The argument is pasted in as raw JSON and must be one complete value.
std::string withWall(const std::string &wall) {
  return R"({"schemaVersion":2,"rateUnit":"ft","entries":{},"walls":{"a1":)" + wall + "}}";
}

// Version 3 carries both walls and parts, so an empty walls object is included to keep the outer
// document valid.
std::string withPart(const std::string &part) {
  return R"({"schemaVersion":3,"rateUnit":"ft","entries":{},"walls":{},"parts":{"a1":)" + part +
         "}}";
}

} // namespace

// A null pointer means that nothing is stored and gives the default document at version 1. The
// stored form of an empty document must read back as that same value.
TEST(PerimeterPricingDoc, AbsentMapIsTheEmptyDocument) {
  const auto doc = perimeterPricingFromMap(nullptr);
  EXPECT_EQ(doc, PerimeterPricingDoc{});
  EXPECT_EQ(doc.schemaVersion, 1);
  EXPECT_EQ(emptyPerimeterPricingJson(), R"({"schemaVersion":1,"rateUnit":"ft","entries":{}})");
  const Map stored = parseMap(emptyPerimeterPricingJson());
  EXPECT_EQ(perimeterPricingFromMap(&stored), doc);
}

TEST(PerimeterPricingDoc, StrictReaderRejectsWholeDocuments) {
  struct Case {
    std::string text;
    const char *message;
  };
  const char *const document = "Unsupported perimeter pricing data";
  const char *const wall = "Unsupported wall pricing data";
  const char *const part = "Unsupported part pricing data";
  // The version decides which sections may appear: version 1 refuses walls even when empty, and
  // version 2 refuses a document without them. In the last two rows, a part whose wall is the
  // number 2 fails as a part, but one whose wall is an object lacking its fields fails as a wall.
  const Case cases[] = {
      {"{}", document},
      {"[]", document},
      {R"({"schemaVersion":4,"rateUnit":"ft"})", document},
      {R"({"schemaVersion":"3","rateUnit":"ft"})", document},
      {R"({"schemaVersion":2.5,"rateUnit":"ft"})", document},
      {R"({"schemaVersion":1,"rateUnit":"m"})", document},
      {R"({"schemaVersion":1})", document},
      {R"({"schemaVersion":1,"rateUnit":"ft","entries":{},"walls":{}})", document},
      {R"({"schemaVersion":1,"rateUnit":"ft","walls":null})", document},
      {R"({"schemaVersion":2,"rateUnit":"ft","entries":{}})", document},
      {R"({"schemaVersion":2,"rateUnit":"ft","walls":[]})", document},
      {R"({"schemaVersion":2,"rateUnit":"ft","walls":{},"parts":{}})", document},
      {R"({"schemaVersion":3,"rateUnit":"ft","walls":{}})", document},
      {withWall("5"), wall},
      {withWall(R"({"wallId":"","state":"active","heightFt":8,"rateUnit":"sqft","pricing":{}})"),
       wall},
      {withWall(R"({"wallId":"w","state":"gone","heightFt":8,"rateUnit":"sqft","pricing":{}})"),
       wall},
      {withWall(R"({"wallId":"w","state":"active","heightFt":0,"rateUnit":"sqft","pricing":{}})"),
       wall},
      {withWall(R"({"wallId":"w","state":"active","heightFt":-2,"rateUnit":"sqft","pricing":{}})"),
       wall},
      {withWall(R"({"wallId":"w","state":"active","heightFt":"8","rateUnit":"sqft","pricing":{}})"),
       wall},
      {withWall(R"({"wallId":"w","state":"active","heightFt":8,"pricing":{}})"), wall},
      {withWall(R"({"wallId":"w","state":"active","heightFt":8,"rateUnit":"sqft"})"), wall},
      {withWall(R"({"wallId":"w","state":"cleared","heightFt":8,"rateUnit":"sqft","pricing":{},)"
                R"("clearedBy":3})"),
       wall},
      {withPart("[]"), part},
      {withPart(R"({"mode":"Parts","rows":{}})"), part},
      {withPart(R"({"mode":"parts"})"), part},
      {withPart(R"({"mode":"parts","rows":{"p":1}})"), part},
      {withPart(R"({"mode":"parts","rows":{"p":{"qty":{}}}})"), part},
      {withPart(R"({"mode":"parts","rows":{"p":{"qty":{},"perimeter":{},"wall":2}}})"), part},
      {withPart(R"({"mode":"parts","rows":{"p":{"qty":{},"perimeter":{},"wall":{}}}})"), wall},
  };
  for (const auto &c : cases) {
    const Map map = parseMap(c.text);
    try {
      perimeterPricingFromMap(&map);
      // Reached only when the reader returns normally. The failure is not fatal, so the remaining
      // cases still run; an exception other than FormatError leaves the loop and fails the test.
      ADD_FAILURE() << "accepted " << c.text;
    } catch (const FormatError &error) {
      EXPECT_STREQ(error.what(), c.message) << c.text;
    }
  }
  // The document's shape is fine here and only a cost inside an entry has the wrong type, so the
  // error is TypeError instead of FormatError.
  const Map badRate =
      parseMap(R"({"schemaVersion":1,"rateUnit":"ft","entries":{"a":{"cost":"1"}}})");
  EXPECT_THROW(perimeterPricingFromMap(&badRate), TypeError);
  const Map badVersion = parseMap(R"({"schemaVersion":1.0,"rateUnit":"ft","version":"x"})");
  EXPECT_THROW(perimeterPricingFromMap(&badVersion), TypeError);
}

TEST(PerimeterPricingDoc, WritesAndReadsBackEveryVersion) {
  const CalculatorRow rate{1.5, 0.5, {"abi_1"}, {{"abi_1", {"abi_1", "Trim", 2, 0, true, {}}}}};
  const WallEntry cleared{"w1", WallState::cleared, 8.5, rate, "c1"};
  const PartPricing part{rate, {}, WallEntry{"w2", WallState::active, 9, {}, {}}};
  const auto doc = PerimeterPricingDoc{}.copyWith({
      .entries = OrderedMap<CalculatorRow>{{"b", rate}, {"a", {}}},
      .parts = OrderedMap<MeasurementPartsPricing>{{"a", {PricingMode::whole, {{"a#p0", part}}}}},
      .walls = OrderedMap<WallEntry>{{"z", cleared}, {"a", {"w3", WallState::active, 8, {}, {}}}},
  });
  // The version was not set by hand: copyWith raised it from 1 to 3 because parts are present.
  EXPECT_EQ(doc.schemaVersion, 3);
  const Map map = perimeterPricingMap(doc);
  // Comparing dumped text also pins the key order and number format. The rateUnit of "sqft"
  // appears although the entry was built without one, and clearedBy comes last.
  EXPECT_EQ(map["walls"]["z"].dump(),
            R"({"wallId":"w1","state":"cleared","heightFt":8.5,"rateUnit":"sqft","pricing":)" +
                rate.toMap().dump() + R"(,"clearedBy":"c1"})");
  EXPECT_EQ(perimeterPricingFromMap(&map), doc);

  // With walls but no parts, the parts key has to be left out entirely, not written as an empty
  // object.
  const auto walls = PerimeterPricingDoc{}.copyWith({.walls = doc.walls});
  const Map wallsMap = perimeterPricingMap(walls);
  EXPECT_FALSE(wallsMap.contains("parts"));
  EXPECT_EQ(perimeterPricingFromMap(&wallsMap), walls);
  // A whole number written as 2.0 counts as version 2, while 2.5 and the text "3" are refused
  // above.
  const Map readsNumberVersion =
      parseMap(R"({"schemaVersion":2.0,"rateUnit":"ft","entries":{},"walls":{"a1":)" +
               std::string(kWall) + "}}");
  EXPECT_EQ(perimeterPricingFromMap(&readsNumberVersion).schemaVersion, 2);
}

TEST(PerimeterPricingDoc, VersionRisesWithContentAndNeverFalls) {
  const WallEntry wall{"w1", WallState::active, 8, {}, {}};
  const auto withWalls =
      PerimeterPricingDoc{}.copyWith({.walls = OrderedMap<WallEntry>{{"a", wall}}});
  EXPECT_EQ(withWalls.schemaVersion, 2);
  // The callback returns its argument unchanged, yet the row is still created, and a measurement
  // that had no part pricing starts in parts mode.
  const auto withParts = withWalls.withPart("a", "a#p0", [](const PartPricing &p) { return p; });
  EXPECT_EQ(withParts.schemaVersion, 3);
  EXPECT_EQ(withParts.parts.find("a")->mode, PricingMode::parts);
  EXPECT_TRUE(withParts.parts.find("a")->rows.contains("a#p0"));
  // Emptying both sections leaves the version at 3; it follows content upwards only.
  EXPECT_EQ(withParts
                .copyWith({.parts = OrderedMap<MeasurementPartsPricing>{},
                           .walls = OrderedMap<WallEntry>{}})
                .schemaVersion,
            3);
}

TEST(PerimeterPricingDoc, ActiveWallsIgnoreClearedOnes) {
  const WallEntry active{"w1", WallState::active, 8, {}, {}};
  const WallEntry cleared = active.copyWith({.state = WallState::cleared, .clearedBy = "c1"});
  const auto doc = PerimeterPricingDoc{}.copyWith(
      {.walls = OrderedMap<WallEntry>{{"a", active}, {"b", cleared}}});
  // A cleared wall and an unknown key look the same to the caller: both give no value.
  EXPECT_EQ(doc.activeWall("a"), active);
  EXPECT_FALSE(doc.activeWall("b").has_value());
  EXPECT_FALSE(doc.activeWall("c").has_value());
  EXPECT_FALSE((PartPricing{{}, {}, cleared}.activeWall().has_value()));
  // When one call both sets clearedBy and asks to clear it, clearing wins.
  EXPECT_FALSE(cleared.copyWith({.clearedBy = "c2", .clearClearedBy = true}).clearedBy);

  // JSON text has no literal for NaN, so the value is built directly instead of being parsed.
  const Map nan = std::nan("");
  // Only numbers above zero pass, so 0.5 is valid but 0 is not. The text "8" and true are not
  // converted to numbers. The expected results below are matched by position, so both lists must
  // change together.
  const Map values = Map::array({8, 0.5, 0, -2, "8", nullptr, true});
  const bool expected[] = {true, true, false, false, false, false, false};
  for (std::size_t i = 0; i < values.size(); ++i)
    EXPECT_EQ(isValidWallHeight(&values[i]), expected[i]) << values[i].dump();
  EXPECT_FALSE(isValidWallHeight(&nan));
  // A null pointer stands for an absent height and must give false without being read.
  EXPECT_FALSE(isValidWallHeight(nullptr));
}
