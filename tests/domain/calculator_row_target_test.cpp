/*
 * Checks the text ids that tie calculator rows to a measurement, its perimeter, its wall or one of
 * its parts, and the messages shown when a pricing change fails or is superseded. An id is a
 * prefix followed by percent-encoded fields joined with colons; rowId writes it and the two parse
 * functions read it back. PartTarget reads ids that carry a part and DerivedTarget those that
 * don't, so an id accepted by one is refused by the other.
 */
#include "domain/calculator_row_target.h"
#include "domain/pricing_notice.h"
#include "support/json_map.h"

#include <gtest/gtest.h>

using namespace tavrin;

TEST(CalculatorRowTarget, RowIdsRoundTrip) {
  // The second and third sets hold characters that would upset the format if written raw: a colon
  // would add a field, and a bare percent sign would look like the start of an escape.
  const struct {
    QString page, measurement, part;
  } idSets[] = {
      {"p1", "m1", "m1#p0"},
      {"p:1", "m:1", "m:1#p:0"},
      {"p 1/ü", "m%1", "50%#"},
  };
  for (const auto &ids : idSets) {
    // Wrapped in an optional because parse returns one, so a failed parse shows up as a plain
    // mismatch.
    const auto derived = [&](DerivedKind kind) {
      return std::optional(DerivedTarget{kind, ids.page, ids.measurement});
    };
    const QString perimeter = PerimeterTarget{ids.page, ids.measurement}.rowId();
    const QString wall = WallTarget{ids.page, ids.measurement}.rowId();
    EXPECT_EQ(DerivedTarget::parse(perimeter), derived(DerivedKind::perimeter))
        << perimeter.toStdString();
    EXPECT_EQ(DerivedTarget::parse(wall), derived(DerivedKind::wall)) << wall.toStdString();
    EXPECT_FALSE(PartTarget::parse(perimeter));
    // With an empty part, WallAt names the measurement's own wall; with a part, as checked further
    // down, it names that part's wall.
    EXPECT_EQ((WallAt{ids.page, ids.measurement, {}}.wallRowId()), wall);

    for (PartSlot slot : {PartSlot::qty, PartSlot::perimeter, PartSlot::wall}) {
      const PartTarget target{slot, ids.page, ids.measurement, ids.part};
      EXPECT_EQ(PartTarget::parse(target.rowId()), target) << target.rowId().toStdString();
      EXPECT_FALSE(DerivedTarget::parse(target.rowId()));
    }
    // A component row and the qty slot of a part are the same row, so both types must write the
    // same id.
    EXPECT_EQ((ComponentTarget{ids.page, ids.measurement, ids.part}.rowId()),
              (PartTarget{PartSlot::qty, ids.page, ids.measurement, ids.part}.rowId()));
    EXPECT_EQ((WallAt{ids.page, ids.measurement, ids.part}.wallRowId()),
              (PartTarget{PartSlot::wall, ids.page, ids.measurement, ids.part}.rowId()));
  }
}

TEST(CalculatorRowTarget, ExactIdTexts) {
  EXPECT_EQ((PerimeterTarget{"p1", "m1"}.rowId()), "perimeter:p1:m1");
  EXPECT_EQ((WallTarget{"p1", "m1"}.rowId()), "wall:p1:m1");
  // The hash sign is byte 0x23, hence m1%23p0; a colon inside a field becomes %3A in the same way.
  EXPECT_EQ((ComponentTarget{"p1", "m1", "m1#p0"}.rowId()), "component:p1:m1:m1%23p0");
  EXPECT_EQ((PartTarget{PartSlot::perimeter, "p1", "m1", "m1#p0"}.rowId()),
            "partPerimeter:p1:m1:m1%23p0");
  EXPECT_EQ((PartTarget{PartSlot::wall, "p1", "m:1", "m1#p0"}.rowId()),
            "partWall:p1:m%3A1:m1%23p0");
  EXPECT_EQ(PartTarget::parse("component:p1:m1:x"), (PartTarget{PartSlot::qty, "p1", "m1", "x"}));
}

TEST(CalculatorRowTarget, ForeignIdsParseAsNeither) {
  // Refused for different reasons: too few or too many fields, an unknown prefix, or a bad escape.
  // In the last group "%" has no digits, "%zz" is not hexadecimal, and %E9 alone is an incomplete
  // UTF-8 sequence.
  const char *ids[] = {"m1",
                       "manual_1",
                       "perimeter:p1",
                       "perimeter:p1:m1:x:y",
                       "room:p1:m1",
                       "partWall:p1:m1",
                       "component:p:m:%",
                       "perimeter:p:%E9",
                       "wall:p1:%zz",
                       ""};
  for (const char *id : ids) {
    EXPECT_FALSE(PartTarget::parse(id)) << id;
    EXPECT_FALSE(DerivedTarget::parse(id)) << id;
  }
}

TEST(PricingNotice, MessagesByOperationAndOutcome) {
  // A failed save takes its text from the operation's kind and target, and rates without a target
  // counts as perimeter pricing. When the save did not fail, the reason matters too: wallCreate
  // gives one text for wall-exists and another for invalid-height.
  const struct {
    const char *operation;
    bool failed;
    std::optional<QString> reason;
    const char *message;
  } cases[] = {
      {R"({"kind":"wallCreate"})", true, {}, "Couldn't save the wall change. It was not applied."},
      {R"({"kind":"rates","target":"wall"})",
       true,
       {},
       "Couldn't save the wall change. It was not applied."},
      {R"({"kind":"rates"})",
       true,
       {},
       "Couldn't save the perimeter pricing change. It was not applied."},
      {R"({"kind":"rates","target":"part","partId":"a#p0"})",
       true,
       {},
       "Couldn't save the part's pricing change. It was not applied."},
      {R"({"kind":"wallRestore"})", false, "clear-superseded",
       "Couldn't undo \u2014 the wall changed on another device."},
      {R"({"kind":"wallCreate"})", false, "wall-exists",
       "Another device set this wall height first, so theirs is kept."},
      {R"({"kind":"wallCreate"})", false, "invalid-height",
       "Your wall height wasn't saved because the wall was removed on another device."},
      {R"({"kind":"wallHeight"})", false, "wall-missing",
       "Your wall height wasn't saved because the wall was removed or replaced on another device."},
      {R"({"kind":"wallClear"})", false, "wall-cleared",
       "The wall height was already changed on another device."},
      {R"({"kind":"rates","target":"wall"})", false, "wall-replaced",
       "Your wall pricing change wasn't saved because the wall was removed or replaced on another "
       "device."},
  };
  for (const auto &c : cases) {
    const auto notice = PricingNotice::fromOperation(parseMap(c.operation), c.failed, c.reason);
    EXPECT_EQ(notice.message(), QString::fromUtf8(c.message)) << c.operation;
  }
  // A missing kind reads as empty text and a numeric partId as no part, so a malformed operation
  // still yields a notice.
  const auto notice = PricingNotice::fromOperation(parseMap(R"({"partId":4})"), true, {});
  EXPECT_EQ(notice.kind, "");
  EXPECT_FALSE(notice.isWall);
  EXPECT_FALSE(notice.partId);
}
