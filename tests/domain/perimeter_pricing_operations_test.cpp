/*
 * Feeds JSON operations to the perimeter pricing functions and compares the resulting document,
 * outcome or exception with fixed expectations. Operations start from an empty document or from
 * one built by earlier operations; run() hands back both the new document and its outcome, while
 * applyAll() keeps just the document. Three results are told apart: an applied change, a noop that
 * names a reason and leaves the document as it was, and a FormatError or TypeError for a malformed
 * operation. Later tests cover the map form of outcomes, replay through stored text and the
 * conversion of rates for display.
 */
#include "domain/perimeter_pricing_operations.h"
#include "support/map_read.h"

#include <gtest/gtest.h>

using namespace tavrin;

namespace {

// Takes the operation as JSON text so that tests can leave keys out or give them the wrong kind.
// Exceptions pass through to the caller, which the malformed-operation test relies on.
PricingOpResult run(const PerimeterPricingDoc &doc, const std::string &operation) {
  return applyPerimeterPricingOperationWithOutcome(doc, parseMap(operation));
}

// Folds the operations over an empty document, each one seeing the result of those before it.
// Outcomes are dropped here, so a setup operation that ends as a noop shows up only through later
// expectations.
PerimeterPricingDoc applyAll(std::initializer_list<const char *> operations) {
  PerimeterPricingDoc doc;
  for (const char *operation : operations)
    doc = applyPerimeterPricingOperation(doc, parseMap(operation));
  return doc;
}

std::vector<QString> ids(std::initializer_list<const char *> list) {
  return std::vector<QString>(list.begin(), list.end());
}

// Finds the wall of area "a1" in one of its two places: doc.walls for the measurement itself, or
// the part's row inside doc.parts when partId is given. The pointer leads into doc, so doc must
// outlive it.
const WallEntry *wallOf(const PerimeterPricingDoc &doc, const std::optional<QString> &partId) {
  if (!partId)
    return doc.walls.find("a1");
  const auto *record = doc.parts.find("a1");
  const auto *part = record ? record->rows.find(*partId) : nullptr;
  // A missing record, a missing row and a row without a wall all end as nullptr, so callers have
  // one case to check.
  return part && part->wall ? &*part->wall : nullptr;
}

} // namespace

// The schema version follows what the document holds: 1 with measurement rates alone, 3 once part
// rows exist. The wall table below adds 2 for a wall on a measurement.
TEST(PerimeterPricingOperations, RatesOnPerimeterAndPartRows) {
  const auto rates = run({}, R"({"kind":"rates","areaId":"a1","cost":2.5,"operationId":"x"})");
  EXPECT_TRUE(rates.outcome.applied);
  EXPECT_EQ(rates.doc.entries.find("a1")->cost, 2.5);
  EXPECT_EQ(rates.doc.entries.find("a1")->markup, 0.0);
  EXPECT_EQ(rates.doc.schemaVersion, 1);
  // Only the keys present in a rates operation are written: this one carries markup alone, so the
  // cost of 2.5 from the step before must survive.
  const auto markup = run(rates.doc, R"({"kind":"rates","areaId":"a1","markup":1})");
  EXPECT_EQ(markup.doc.entries.find("a1")->cost, 2.5);

  // Pricing a part of an empty document creates both the area's record and the part's row, and the
  // new record is in parts mode without a separate mode operation.
  const auto part = run(
      {},
      R"({"kind":"rates","areaId":"a1","target":"part","partId":"a1#p0","slot":"qty","cost":4})");
  EXPECT_EQ(part.doc.schemaVersion, 3);
  const auto &record = *part.doc.parts.find("a1");
  EXPECT_EQ(record.mode, PricingMode::parts);
  EXPECT_EQ(record.rows.find("a1#p0")->qty.cost, 4.0);
  // The slots of one part are priced independently: setting the perimeter markup to 3 must leave
  // the qty cost at 4. The line break inside the raw string is plain JSON whitespace.
  const auto perimeter = run(part.doc, R"({"kind":"rates","areaId":"a1","target":"part",
      "partId":"a1#p0","slot":"perimeter","markup":3})");
  EXPECT_EQ(perimeter.doc.parts.find("a1")->rows.find("a1#p0")->perimeter.markup, 3.0);
  EXPECT_EQ(perimeter.doc.parts.find("a1")->rows.find("a1#p0")->qty.cost, 4.0);

  // Unlike rates, copy sets the row as a whole, so the result is compared with a complete
  // CalculatorRow whose only given value is the cost of 9.
  const auto copied = run(rates.doc, R"({"kind":"copy","areaId":"a1","row":{"cost":9}})");
  EXPECT_EQ(*copied.doc.entries.find("a1"), CalculatorRow{9});
}

TEST(PerimeterPricingOperations, AttachedItemOperations) {
  const auto doc = applyAll({
      R"({"kind":"attach","areaId":"a1","item":{"id":"a","cost":1}})",
      R"({"kind":"attach","areaId":"a1","item":{"id":"b","cost":2}})",
      R"({"kind":"attach","areaId":"a1","item":{"id":"c","cost":3}})",
  });
  const CalculatorRow &row = *doc.entries.find("a1");
  EXPECT_EQ(row.attachedItemsOrder, ids({"a", "b", "c"}));

  // The requested order is tidied before use. "b" is taken once, the unknown "x" is dropped, and
  // the items left out, "a" and "c", follow in their earlier order, which gives b, a, c.
  const auto reordered = run(doc, R"({"kind":"order","areaId":"a1","order":["b","x","b"]})");
  EXPECT_EQ(reordered.doc.entries.find("a1")->attachedItemsOrder, ids({"b", "a", "c"}));

  // Attaching an id that is already there replaces the item and moves it to the end: a, b, c
  // becomes b, c, a, still with three items and with the new cost of 7.
  const auto reattached = run(doc, R"({"kind":"attach","areaId":"a1","item":{"id":"a","cost":7}})");
  const CalculatorRow &replaced = *reattached.doc.entries.find("a1");
  EXPECT_EQ(replaced.attachedItemsOrder, ids({"b", "c", "a"}));
  EXPECT_EQ(replaced.attachedItems.find("a")->cost, 7.0);
  EXPECT_EQ(replaced.attachedItems.size(), 3u);

  const auto disabled =
      run(doc, R"({"kind":"enabled","areaId":"a1","itemId":"b","enabled":false})");
  EXPECT_FALSE(disabled.doc.entries.find("a1")->attachedItems.find("b")->enabled);
  // An unknown item id counts as applied and changes nothing, whereas wall operations report a
  // noop with a reason when their wall does not match.
  const auto unknown = run(doc, R"({"kind":"enabled","areaId":"a1","itemId":"q","enabled":false})");
  EXPECT_TRUE(unknown.outcome.applied);
  EXPECT_EQ(unknown.doc, doc);

  // Removal has to touch both the order list and the item map; an id left in just one of them
  // would make the two disagree.
  const auto removed = run(doc, R"({"kind":"remove","areaId":"a1","itemId":"b"})");
  EXPECT_EQ(removed.doc.entries.find("a1")->attachedItemsOrder, ids({"a", "c"}));
  EXPECT_FALSE(removed.doc.entries.find("a1")->attachedItems.contains("b"));
}

TEST(PerimeterPricingOperations, PricingMode) {
  // Setting a mode is enough to create the area's record, even "whole" on an empty document, and
  // this already raises the schema version to 3.
  const auto parts = run({}, R"({"kind":"mode","areaId":"a1","mode":"whole"})");
  EXPECT_EQ(parts.doc.schemaVersion, 3);
  EXPECT_EQ(parts.doc.parts.find("a1")->mode, PricingMode::whole);
  const auto back = run(parts.doc, R"({"kind":"mode","areaId":"a1","mode":"parts"})");
  EXPECT_EQ(back.doc.parts.find("a1")->mode, PricingMode::parts);
}

// A malformed operation must throw instead of ending as a noop. The document holds wall "w1", so
// operations naming it address an existing wall.
TEST(PerimeterPricingOperations, MalformedOperationsRaise) {
  const auto doc = applyAll({R"({"kind":"wallCreate","areaId":"a1","wallId":"w1","heightFt":8})"});
  const struct {
    const char *operation;
    // The exact FormatError text expected, or null when the operation must raise a TypeError
    // instead.
    const char *message;
  } cases[] = {
      {R"({"kind":"rates","areaId":"a1","partId":""})", "Part pricing with an invalid part id"},
      {R"({"kind":"rates","areaId":"a1","partId":3})", "Part pricing with an invalid part id"},
      {R"({"kind":"mode","areaId":"a1","partId":"p","mode":"parts"})",
       "A pricing mode belongs to a measurement"},
      {R"({"kind":"mode","areaId":"a1","mode":"Parts"})", "Unknown pricing mode"},
      {R"({"kind":"rates","areaId":"a1","target":"part","slot":"qty"})",
       "Part pricing without a part id"},
      {R"({"kind":"rates","areaId":"a1","target":"room"})", "Unknown perimeter pricing target"},
      {R"({"kind":"rates","areaId":"a1","target":7})", "Unknown perimeter pricing target"},
      {R"({"kind":"rates","areaId":"a1","partId":"p"})", "Part pricing without a target"},
      {R"({"kind":"copy","areaId":"a1","target":"part","partId":"p","slot":"qty","row":{}})",
       "Part rows cannot be copied"},
      {R"({"kind":"rates","areaId":"a1","target":"part","partId":"p","slot":"wall"})",
       "Unknown part pricing slot"},
      {R"({"kind":"rates","areaId":"a1","target":"wall","wallId":""})",
       "Wall pricing without a wall id"},
      {R"({"kind":"copy","areaId":"a1","target":"wall","wallId":"w1","row":{}})",
       "Walls cannot be copied"},
      {R"({"kind":"wallHeight","areaId":"a1","heightFt":8})", "Wall operation without a wall id"},
      {R"({"kind":"wallClear","areaId":"a1","wallId":"w1"})", "Wall clear without a clear id"},
      {R"({"kind":"wallRestore","areaId":"a1","wallId":"w1","clearId":""})",
       "Wall restore without a clear id"},
      {R"({"kind":"discount","areaId":"a1"})", "Unknown perimeter pricing operation"},
      {R"({"areaId":"a1"})", "Unknown perimeter pricing operation"},
      {R"({"kind":"copy","areaId":"a1","target":"part","partId":"p","slot":"perimeter"})",
       "Part rows cannot be copied"},
      {R"({"kind":"order","areaId":"a1","target":"wall","wallId":"w1"})", nullptr},
  };
  // Some rows also fix the order of the checks. A copy to a part without "row" must report that
  // part rows cannot be copied, although a copy to a measurement without "row" is a TypeError, so
  // the target is judged before the row is read.
  for (const auto &c : cases) {
    if (!c.message) {
      EXPECT_THROW(run(doc, c.operation), TypeError) << c.operation;
      continue;
    }
    try {
      run(doc, c.operation);
      // Reached only if run() returned normally. An exception of another type is not caught below
      // and fails the test through the framework.
      ADD_FAILURE() << "applied " << c.operation;
    } catch (const FormatError &error) {
      EXPECT_STREQ(error.what(), c.message) << c.operation;
    }
  }
  // Missing or wrongly typed values raise TypeError: an absent or numeric areaId, a cost given as
  // text, an item that is not a map, a number within the order list, and an expectedWallId that is
  // not text.
  const char *typeErrors[] = {
      R"({"kind":"rates"})",
      R"({"kind":"rates","areaId":5})",
      R"({"kind":"rates","areaId":"a1","cost":"2"})",
      R"({"kind":"attach","areaId":"a1","item":"abi_1"})",
      R"({"kind":"order","areaId":"a1","order":["a",1]})",
      R"({"kind":"copy","areaId":"a1"})",
      R"({"kind":"remove","areaId":"a1"})",
      R"({"kind":"wallCreate","areaId":"a1","wallId":"w2","heightFt":8,"expectedWallId":1})",
  };
  for (const char *operation : typeErrors)
    EXPECT_THROW(run(doc, operation), TypeError) << operation;
}

// Every wall operation in every state of its slot, on a measurement and on a part.
TEST(PerimeterPricingOperations, WallLifecycleStateTable) {
  // The values serve as indexes into both states[] and each row's expect[], so the order here must
  // match the order of the columns in the table.
  enum State { none, activeW, clearedByC };
  // The result of one operation in one state. When noop is set the other members are ignored,
  // because the document must then equal its input.
  struct Expect {
    const char *noop;             // reason, or null when applied
    const char *wallId = nullptr; // the resulting wall when applied
    WallState state = WallState::active;
    // The default equals the height used to build the states, so a row names a height only where
    // the operation changes it.
    double heightFt = 8;
    const char *clearedBy = nullptr;
    double cost = 0;
  };
  // Operations are fragments without braces or area, completed by op() below, so that the same
  // rows run for a measurement and for a part. The cells also show which check wins: an invalid
  // height is reported first for wallCreate, but for wallHeight only once the wall is known to be
  // present, the same one and active.
  const struct {
    const char *operation;
    Expect expect[3];
  } rows[] = {
      {R"("kind":"wallCreate","wallId":"N","heightFt":9)",
       {{nullptr, "N", WallState::active, 9}, {"wall-exists"}, {"wall-replaced"}}},
      {R"("kind":"wallCreate","wallId":"N","heightFt":9,"expectedWallId":"W")",
       {{"wall-replaced"}, {"wall-exists"}, {nullptr, "N", WallState::active, 9}}},
      {R"("kind":"wallCreate","wallId":"N","heightFt":9,"expectedWallId":"W2")",
       {{"wall-replaced"}, {"wall-exists"}, {"wall-replaced"}}},
      {R"("kind":"wallCreate","wallId":"N","heightFt":0)",
       {{"invalid-height"}, {"invalid-height"}, {"invalid-height"}}},
      {R"("kind":"wallHeight","wallId":"W","heightFt":10)",
       {{"wall-missing"}, {nullptr, "W", WallState::active, 10}, {"wall-cleared"}}},
      {R"("kind":"wallHeight","wallId":"W2","heightFt":10)",
       {{"wall-missing"}, {"wall-replaced"}, {"wall-replaced"}}},
      {R"("kind":"wallHeight","wallId":"W","heightFt":0)",
       {{"wall-missing"}, {"invalid-height"}, {"wall-cleared"}}},
      {R"("kind":"wallClear","wallId":"W","clearId":"C")",
       {{"wall-missing"}, {nullptr, "W", WallState::cleared, 8, "C"}, {"wall-cleared"}}},
      {R"("kind":"wallRestore","wallId":"W","clearId":"C")",
       {{"clear-superseded"}, {"clear-superseded"}, {nullptr, "W", WallState::active, 8}}},
      {R"("kind":"wallRestore","wallId":"W","clearId":"C2")",
       {{"clear-superseded"}, {"clear-superseded"}, {"clear-superseded"}}},
      {R"("kind":"wallRestore","wallId":"W2","clearId":"C")",
       {{"clear-superseded"}, {"clear-superseded"}, {"clear-superseded"}}},
      {R"("kind":"rates","target":"wall","wallId":"W","cost":3)",
       {{"wall-missing"}, {nullptr, "W", WallState::active, 8, nullptr, 3}, {"wall-cleared"}}},
      {R"("kind":"rates","target":"wall","wallId":"W2","cost":3)",
       {{"wall-missing"}, {"wall-replaced"}, {"wall-replaced"}}},
  };
  for (const std::optional<QString> &partId :
       {std::optional<QString>{}, std::optional<QString>{"a1#p0"}}) {
    // Gives "areaId":"a1" for the measurement and adds "partId":"a1#p0" for the part, which is all
    // that differs between the two passes.
    const std::string where =
        R"("areaId":"a1")" + (partId ? R"(,"partId":")" + partId->toStdString() + '"' : "");
    const auto op = [&](const std::string &body) { return "{" + where + "," + body + "}"; };
    // states[none] stays the empty document. The cleared state is derived from the active one, so
    // both carry the same wall, height and markup.
    PerimeterPricingDoc states[3];
    states[activeW] = run({}, op(R"("kind":"wallCreate","wallId":"W","heightFt":8)")).doc;
    // The markup of 1 makes kept rates distinguishable from the zero rates of a newly created
    // wall.
    states[activeW] =
        run(states[activeW], op(R"("kind":"rates","target":"wall","wallId":"W","markup":1)")).doc;
    states[clearedByC] =
        run(states[activeW], op(R"("kind":"wallClear","wallId":"W","clearId":"C")")).doc;

    for (const auto &row : rows) {
      for (int state : {none, activeW, clearedByC}) {
        const Expect &e = row.expect[state];
        // Each cell starts again from its prepared state, so the rows do not affect one another
        // and can be reordered.
        const auto result = run(states[state], op(row.operation));
        const std::string label = op(row.operation) + " in state " + std::to_string(state);
        if (e.noop) {
          EXPECT_EQ(result.outcome, PricingOutcome::noop(e.noop)) << label;
          EXPECT_EQ(result.doc, states[state]) << label;
          continue;
        }
        EXPECT_EQ(result.outcome, PricingOutcome{}) << label;
        const WallEntry *wall = wallOf(result.doc, partId);
        // Must stop the test here, since the lines below dereference wall.
        ASSERT_NE(wall, nullptr) << label;
        EXPECT_EQ(wall->wallId, e.wallId) << label;
        EXPECT_EQ(wall->state, e.state) << label;
        EXPECT_EQ(wall->heightFt, e.heightFt) << label;
        EXPECT_EQ(wall->clearedBy, e.clearedBy ? std::optional<QString>(e.clearedBy) : std::nullopt)
            << label;
        // A new wall starts with empty rates; the others keep theirs.
        const bool isNew = QString(e.wallId) == "N";
        // Creating "N" over the cleared "W" shows why both rates are checked: the old markup of 1
        // must not carry over to the new wall, while height, clear, restore and rates operations
        // on "W" keep it.
        EXPECT_EQ(wall->pricing.cost, isNew ? 0 : e.cost) << label;
        EXPECT_EQ(wall->pricing.markup, isNew ? 0 : 1) << label;
        EXPECT_EQ(result.doc.schemaVersion, partId ? 3 : 2) << label;
      }
    }
  }
}

TEST(PerimeterPricingOperations, ClearAgainKeepsTheFirstClear) {
  const auto cleared = applyAll({
      R"({"kind":"wallCreate","areaId":"a1","wallId":"w1","heightFt":8})",
      R"({"kind":"wallClear","areaId":"a1","wallId":"w1","clearId":"c1"})",
  });
  // The second clear is refused and "c1" stays as the clear id. Were it overwritten by "c2", a
  // restore that names "c1" would be answered with "clear-superseded".
  const auto again =
      run(cleared, R"({"kind":"wallClear","areaId":"a1","wallId":"w1","clearId":"c2"})");
  EXPECT_EQ(again.outcome, PricingOutcome::noop("wall-cleared"));
  EXPECT_EQ(again.doc.walls.find("a1")->clearedBy, "c1");
  const auto restored =
      run(cleared, R"({"kind":"wallRestore","areaId":"a1","wallId":"w1","clearId":"c1"})");
  EXPECT_EQ(restored.doc.activeWall("a1")->clearedBy, std::nullopt);
}

TEST(PerimeterPricingOperations, OutcomeMaps) {
  EXPECT_EQ(PricingOutcome{}.toMap().dump(), R"({"outcome":"applied"})");
  EXPECT_EQ(PricingOutcome::noop("wall-exists").toMap().dump(),
            R"({"outcome":"noop","reason":"wall-exists"})");
  EXPECT_EQ(PricingOutcome::noop("wall-exists").toString(), "noop(wall-exists)");
  EXPECT_EQ(PricingOutcome{}.toString(), "applied");
  // Reading is lenient: a noop without a reason gets "unknown", while an unrecognised outcome, an
  // empty map and, below, a null pointer all read as applied.
  const struct {
    const char *map;
    PricingOutcome outcome;
  } cases[] = {
      {R"({"outcome":"noop"})", PricingOutcome::noop("unknown")},
      {R"({"outcome":"noop","reason":"wall-cleared"})", PricingOutcome::noop("wall-cleared")},
      {R"({"outcome":"skipped"})", {}},
      {R"({})", {}},
  };
  for (const auto &c : cases) {
    const Map map = parseMap(c.map);
    EXPECT_EQ(PricingOutcome::fromMap(&map), c.outcome) << c.map;
  }
  EXPECT_EQ(PricingOutcome::fromMap(nullptr), PricingOutcome{});
}

// The cloud applies the same operations to a stored copy: the result must not depend on
// whether the document went through its stored form in between.
TEST(PerimeterPricingOperations, SameResultOnAStoredCopy) {
  // The values are picked for their text form: 0.1, 8.333333333333334 and 1e-7 come back equal
  // only if doubles are written with enough digits. Together the operations fill a row, a wall
  // with an attached item and a part row.
  const char *operations[] = {
      R"({"kind":"rates","areaId":"a1","cost":0.1,"markup":0.2})",
      R"({"kind":"wallCreate","areaId":"a1","wallId":"w1","heightFt":8.333333333333334})",
      R"({"kind":"attach","areaId":"a1","target":"wall","wallId":"w1","item":{"id":"i","cost":1e-7}})",
      R"({"kind":"rates","areaId":"a1","target":"part","partId":"a1#p0","slot":"qty","cost":3.3})",
  };
  PerimeterPricingDoc local;
  PerimeterPricingDoc cloud;
  for (const char *operation : operations) {
    local = applyPerimeterPricingOperation(local, parseMap(operation));
    // The cloud copy goes through text before every operation, starting with the empty document,
    // while the local one stays in memory throughout.
    const Map stored = parseMap(encodeMap(perimeterPricingMap(cloud)));
    cloud = applyPerimeterPricingOperation(perimeterPricingFromMap(&stored), parseMap(operation));
  }
  EXPECT_EQ(encodeMap(perimeterPricingMap(local)), encodeMap(perimeterPricingMap(cloud)));
  EXPECT_EQ(local, cloud);
}

TEST(PerimeterPricingOperations, DisplayRatesPerMetre) {
  const CalculatorRow row{1, 0, {"i"}, {{"i", {"i", "Trim", 0, 2, false, {}}}}};
  const auto metric = perimeterRowForSystem(row, MeasurementSystem::metric);
  EXPECT_EQ(metric.cost, 3.280839895013123);
  EXPECT_EQ(metric.attachedItems.find("i")->markup, 6.561679790026246);
  EXPECT_FALSE(metric.attachedItems.find("i")->enabled);
  EXPECT_EQ(metric.attachedItemsOrder, row.attachedItemsOrder);
  EXPECT_EQ(perimeterRowForSystem(row, MeasurementSystem::imperial), row);
  EXPECT_EQ(wallRowForSystem(row, MeasurementSystem::metric).cost, 10.763910416709722);
  EXPECT_EQ(wallRowForSystem(row, MeasurementSystem::imperial), row);
}
