/*
 * Exercises the measurement part record: how missing ids are filled in, which defaults creation
 * applies, how a part is read from and written to a map, and how copies differ from renames. The
 * id cases go through small helpers that build parts from a list of ids and reduce the result to
 * ids again, so each table row can be compared as plain strings. Segments are compared as pairs of
 * point indexes.
 */
#include "domain/measurement_part.h"

#include "measurement_test_support.h"
#include "support/map_read.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace tavrin;
using tavrin::test::keysOf;
using tavrin::test::Ring;
using tavrin::test::ringOf;

namespace {

// The name is derived from the id, so parts with different ids also carry different names and a
// mix-up in order would show. An empty id gives "n ", which creation trims to "n".
MeasurementPart partWithId(const QString &id) {
  return MeasurementPart::create({.points = {{0, 0}, {1, 0}}, .id = id, .name = "n " + id});
}

std::vector<MeasurementPart> partsWithIds(const std::vector<QString> &ids) {
  std::vector<MeasurementPart> parts;
  for (const QString &id : ids)
    parts.push_back(partWithId(id));
  return parts;
}

std::vector<QString> idsOf(const std::vector<MeasurementPart> &parts) {
  std::vector<QString> ids;
  for (const MeasurementPart &part : parts)
    ids.push_back(part.id);
  return ids;
}

} // namespace

// A missing id becomes the prefix, "#p" and the part's index; if that is taken anywhere in the
// list, even later, "~1", "~2" and so on are tried. With {"m7#p1", "", "m7#p1~1"}, index 1 wants
// "m7#p1", finds it and "~1" in use, and gets "m7#p1~2". Ids already present stay as they are,
// even when repeated, as in {"x", "x"}.
TEST(MeasurementPart, StableIdsFillOnlyMissingIdsAndNeverCollide) {
  const struct {
    std::vector<QString> ids;
    std::vector<QString> stable;
    // True when two parts share an id before filling, and two empty ids count as shared. A single
    // empty id is not ambiguous.
    bool ambiguousBefore;
  } cases[] = {
      {{"a", "b"}, {"a", "b"}, false},
      {{"", "m7#p0", ""}, {"m7#p0~1", "m7#p0", "m7#p2"}, true},
      {{"m7#p1", "", "m7#p1~1"}, {"m7#p1", "m7#p1~2", "m7#p1~1"}, false},
      {{"", "m7#p0~1", "m7#p0"}, {"m7#p0~2", "m7#p0~1", "m7#p0"}, false},
      {{"x", "x"}, {"x", "x"}, true},
      {{"", ""}, {"m7#p0", "m7#p1"}, true},
      {{""}, {"m7#p0"}, false},
      {{}, {}, false},
  };
  for (const auto &c : cases) {
    const auto parts = partsWithIds(c.ids);
    const auto stable = partsWithStableIds(parts, "m7");
    EXPECT_EQ(idsOf(stable), c.stable) << c.stable.size();
    EXPECT_EQ(hasAmbiguousPartIds(parts), c.ambiguousBefore) << c.stable.size();
    // Filling must depend on the input alone, so a second run over the same parts has to give an
    // equal result.
    EXPECT_EQ(partsWithStableIds(parts, "m7"), stable) << "same data, same ids";
    for (std::size_t i = 0; i < parts.size(); ++i) {
      EXPECT_EQ(stable[i].name, parts[i].name);
      EXPECT_EQ(stable[i].points, parts[i].points);
    }
  }
}

TEST(MeasurementPart, ConstructorDefaults) {
  const auto fresh = MeasurementPart::create({.points = {{0, 0}}});
  // The third group must start with 4 (the version) and the fourth with 8, 9, a or b (the
  // variant); letters are lower case and there are no braces.
  static const QRegularExpression uuidV4(
      "^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  EXPECT_TRUE(uuidV4.match(fresh.id).hasMatch()) << fresh.id.toStdString();
  EXPECT_NE(MeasurementPart::create({}).id, fresh.id);
  // Only an omitted id is generated. An empty one given explicitly is kept, which leaves it for
  // partsWithStableIds to fill.
  EXPECT_EQ(MeasurementPart::create({.id = ""}).id, "");
  EXPECT_EQ(MeasurementPart::create({.name = "  Kitchen "}).name, "Kitchen");
  EXPECT_EQ(MeasurementPart::create({.name = "   "}).name, std::nullopt);

  // Without explicit segments, creation joins neighbouring points and closes the ring from the
  // last back to the first. Two points give just one line, not a second one back, and a single
  // point gives none.
  const std::vector<QPointF> square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  EXPECT_EQ(ringOf(MeasurementPart::create({.points = square}).segments),
            (Ring{{0, 1}, {1, 2}, {2, 3}, {3, 0}}));
  EXPECT_EQ(ringOf(MeasurementPart::create({.points = {{0, 0}, {1, 0}}}).segments), (Ring{{0, 1}}));
  EXPECT_TRUE(MeasurementPart::create({.points = {{0, 0}}}).segments.empty());
}

TEST(MeasurementPart, ReadsLenientlyAndWritesInKeyOrder) {
  // Of the five point entries, "x" and the one with a text dx are dropped. Segments are absent, so
  // they are built over the three survivors, with indexes counted after the dropping: {0, 1}, {1,
  // 2}, {2, 0}.
  const Map map = parseMap(R"({"id":"  p1 ","relation":"subtract","area":12,"name":" Hall ",
      "points":[{"dx":0,"dy":0},{"dx":4,"dy":0},"x",{"dx":"1","dy":2},{"dx":4,"dy":3}]})");
  const MeasurementPart part = MeasurementPart::fromMap(map);
  EXPECT_EQ(part.id, "p1");
  EXPECT_EQ(part.relation, MeasurementRelation::subtract);
  EXPECT_EQ(part.metric, 12.0);
  EXPECT_EQ(part.name, "Hall");
  EXPECT_EQ(part.points, (std::vector<QPointF>{{0, 0}, {4, 0}, {4, 3}}));
  EXPECT_EQ(ringOf(part.segments), (Ring{{0, 1}, {1, 2}, {2, 0}}));

  const Map written = part.toMap();
  EXPECT_EQ(keysOf(written),
            (std::vector<std::string>{"id", "relation", "points", "segments", "area", "name"}));
  // The area was read as the integer 12 but is written back as a floating-point number.
  EXPECT_TRUE(written["area"].is_number_float());
  EXPECT_EQ(MeasurementPart::fromMap(written), part);

  // An explicit empty segment list is respected, although two points would otherwise produce {0,
  // 1}. A missing id reads as empty rather than as a fresh UUID, and a blank name counts as no
  // name, so its key is left out on writing.
  const auto bare = MeasurementPart::fromMap(parseMap(
      R"({"relation":"Add","name":"  ","segments":[],"points":[{"dx":0,"dy":0},{"dx":1,"dy":1}]})"));
  EXPECT_EQ(bare.id, "");
  EXPECT_EQ(bare.relation, MeasurementRelation::main);
  EXPECT_EQ(bare.name, std::nullopt);
  EXPECT_TRUE(bare.segments.empty());
  EXPECT_FALSE(bare.toMap().contains("name"));
  // A relation of the wrong type falls back to main, whereas a wrong type for id, name or area
  // throws.
  EXPECT_EQ(MeasurementPart::fromMap(parseMap(R"({"relation":3})")).relation,
            MeasurementRelation::main);

  for (const char *wrong : {R"({"id":5})", R"({"name":true})", R"({"area":"12"})"})
    EXPECT_THROW(MeasurementPart::fromMap(parseMap(wrong)), TypeError) << wrong;
}

TEST(MeasurementPart, CopyKeepsNameAndRenameClearsIt) {
  const auto part = MeasurementPart::create({.points = {{0, 0}}, .id = "p", .name = "Deck"});
  const auto copied = part.copyWith({.relation = MeasurementRelation::add, .metric = 3});
  EXPECT_EQ(copied.name, "Deck");
  EXPECT_EQ(copied.relation, MeasurementRelation::add);
  EXPECT_EQ(copied.id, "p");
  EXPECT_EQ(copied.metric, 3);
  // Renaming to nothing, or to blanks only, removes the name, while the copy above keeps it
  // because it does not mention one.
  EXPECT_EQ(part.withName(std::nullopt).name, std::nullopt);
  EXPECT_EQ(part.withName(" ").name, std::nullopt);
  EXPECT_EQ(part.withName(" Porch ").withName(std::nullopt).id, "p");
  EXPECT_EQ(part.withName(" Porch ").name, "Porch");
}

TEST(MeasurementPartRef, EqualityAndText) {
  const MeasurementPartRef ref{"m1", "p2"};
  EXPECT_EQ(ref, (MeasurementPartRef{"m1", "p2"}));
  EXPECT_NE(ref, (MeasurementPartRef{"m1", "p3"}));
  EXPECT_EQ(ref.toString(), "MeasurementPartRef(m1, p2)");
}
