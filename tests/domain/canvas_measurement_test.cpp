/*
 * Checks how a canvas measurement is created, copied, and converted to and from a map, together
 * with its segments, label settings and note settings. create fills in what the caller leaves out,
 * namely segments and a default part, while fromMap fills in segments but no part. Reading mixes
 * two policies: some bad values fall back to a default or are dropped, others raise TypeError, and
 * the tests fix which field follows which. Written maps have a fixed key order.
 */
#include "domain/canvas_measurement.h"

#include "measurement_test_support.h"
#include "support/map_read.h"

#include <gtest/gtest.h>

using namespace tavrin;
using tavrin::test::keysOf;
using tavrin::test::Ring;
using tavrin::test::ringOf;

namespace {

// Three points are enough to tell a closed outline (three segments) from an open one (two).
const std::vector<QPointF> kTriangle{{0, 0}, {10, 0}, {10, 10}};

CanvasMeasurement measurement(CanvasMeasurmentType type, std::vector<QPointF> points) {
  // Counted before the points are moved, since the size of a moved-from vector can't be relied on.
  const int count = static_cast<int>(points.size());
  return CanvasMeasurement::create({.uid = "m1",
                                    .fileId = "page",
                                    .label = "A",
                                    .measurementType = type,
                                    .pointCount = count,
                                    .points = std::move(points)});
}

// A measurement map with `json` merged over the required keys.
CanvasMeasurement read(const char *json) {
  Map map = parseMap(R"({"uid":"m1","fileId":"page","label":"A"})");
  // Keys already present are replaced, so a case such as {"uid":1} can put a bad value over a
  // required key.
  map.update(parseMap(json));
  return CanvasMeasurement::fromMap(map);
}

} // namespace

TEST(CanvasMeasurement, DefaultSegmentsFollowTheType) {
  // Only areaMeasurement closes the outline with a segment from the last point back to the first;
  // addAreaMeasurement stays open like a line. A single point or none gives no segments, so no
  // segment joins a point to itself.
  const struct {
    CanvasMeasurmentType type;
    std::vector<QPointF> points;
    Ring ring;
  } cases[] = {
      {CanvasMeasurmentType::areaMeasurement, kTriangle, {{0, 1}, {1, 2}, {2, 0}}},
      {CanvasMeasurmentType::linearMeasurement, kTriangle, {{0, 1}, {1, 2}}},
      {CanvasMeasurmentType::addAreaMeasurement, kTriangle, {{0, 1}, {1, 2}}},
      {CanvasMeasurmentType::areaMeasurement, {{0, 0}}, {}},
      {CanvasMeasurmentType::linearMeasurement, {}, {}},
  };
  for (const auto &c : cases) {
    const auto m = measurement(c.type, c.points);
    EXPECT_EQ(ringOf(m.segments), c.ring) << canvasMeasurmentTypeName(c.type).toStdString();
    for (const auto &segment : m.segments) {
      EXPECT_EQ(segment.type, CanvasMeasurementSegmentType::line);
      EXPECT_FALSE(segment.controlPoint);
    }
  }
}

TEST(CanvasMeasurement, DefaultPartFollowsTheMeasurementsOwnOutline) {
  const auto plain = measurement(CanvasMeasurmentType::areaMeasurement, kTriangle);
  ASSERT_EQ(plain.parts.size(), 1u);
  EXPECT_EQ(plain.parts[0].segments, plain.segments);
  EXPECT_EQ(plain.parts[0].points, kTriangle);
  EXPECT_EQ(plain.parts[0].relation, MeasurementRelation::main);
  EXPECT_EQ(plain.parts[0].metric, 0);
  EXPECT_EQ(plain.parts[0].name, std::nullopt);
  // The part id is generated anew by each create call: the same uid and points give a different id
  // the second time, as the next check shows.
  EXPECT_EQ(plain.parts[0].id.size(), 36);
  EXPECT_NE(measurement(CanvasMeasurmentType::areaMeasurement, kTriangle).parts[0].id,
            plain.parts[0].id);

  // An area drawn with an arc: its only part must keep the arc, or the part's area and
  // perimeter come out as those of the chord.
  const std::vector<CanvasMeasurementSegment> withArc{{.startIndex = 0, .endIndex = 1},
                                                      CanvasMeasurementSegment::arc(1, 2, {14, 5}),
                                                      {.startIndex = 2, .endIndex = 0}};
  // The second edge runs from (10, 0) to (10, 10), and its control point (14, 5) lies 4 to the
  // right of the edge's midpoint (10, 5), so losing the arc would change the shape.
  const auto arced =
      CanvasMeasurement::create({.uid = "m2",
                                 .fileId = "page",
                                 .label = "B",
                                 .measurementType = CanvasMeasurmentType::areaMeasurement,
                                 .pointCount = 3,
                                 .points = kTriangle,
                                 .segments = withArc});
  ASSERT_EQ(arced.parts.size(), 1u);
  EXPECT_EQ(arced.parts[0].segments, withArc);

  // An empty parts list given on purpose is kept; the default part is made only when parts is left
  // out.
  const auto given =
      CanvasMeasurement::create({.points = kTriangle, .parts = std::vector<MeasurementPart>{}});
  EXPECT_TRUE(given.parts.empty());
}

TEST(CanvasMeasurement, RoundTripsEveryFieldInKeyOrder) {
  // No parts are given here, so the default part built from these points and segments has to go
  // through the round trip as well.
  auto m = CanvasMeasurement::create({
      .uid = "m1",
      .fileId = "page",
      .label = "Deck",
      .measurementType = CanvasMeasurmentType::areaMeasurement,
      .pointCount = 3,
      .points = kTriangle,
      .parentUid = "m0",
      .relation = MeasurementRelation::add,
      .outlineColor = QColor::fromRgba(0xFF112233),
      .fillColor = QColor::fromRgba(0x80FFFFFF),
      .fillColorOpacity = 0.5,
      .outlineWidth = 2,
      .unit = MeasurementUnit::meters,
      .segments = std::vector{CanvasMeasurementSegment::arc(0, 1, {5, -2}),
                              CanvasMeasurementSegment{.startIndex = 1, .endIndex = 2}},
      .area = 50,
      .linearDistance = 34.1,
      .precision = 0.25,
      .counterDotRadius = 6,
      .labelConfig = {.show = true,
                      .position = QPointF(3, 4),
                      .scale = 1.5,
                      .fontSize = 12,
                      .textColor = QColor::fromRgba(0xFF000000),
                      .hidePerimeter = true},
      .noteConfig = CanvasMeasurementNoteConfig{}.copyWith(
          {.content = "Check", .position = QPointF(1, 2), .textAlign = "center"}),
      .version = 7,
      .lastServerEditedAt = DateTime::fromMillisecondsSinceEpoch(1'700'000'000'123),
  });
  const Map map = m.toMap();
  EXPECT_EQ(keysOf(map), (std::vector<std::string>{"uid",
                                                   "fileId",
                                                   "label",
                                                   "parentUid",
                                                   "relation",
                                                   "parts",
                                                   "outlineColor",
                                                   "fillColor",
                                                   "fillColorOpacity",
                                                   "outlineWidth",
                                                   "measurementType",
                                                   "unit",
                                                   "points",
                                                   "segments",
                                                   "pointCount",
                                                   "area",
                                                   "linearDistance",
                                                   "precision",
                                                   "counterDotRadius",
                                                   "labelConfig",
                                                   "noteConfig",
                                                   "version",
                                                   "lastServerEditedAt"}));
  // Colours are written as one ARGB integer: alpha FF, red 11, green 22, blue 33.
  EXPECT_EQ(map["outlineColor"], 0xFF112233u);
  EXPECT_EQ(map["measurementType"], "areaMeasurement");
  // A width of 2 is still written as a floating-point number, so the stored kind does not depend
  // on whether the value is whole.
  EXPECT_TRUE(map["outlineWidth"].is_number_float());
  EXPECT_TRUE(isTimestamp(map["lastServerEditedAt"]));
  EXPECT_EQ(
      keysOf(map["noteConfig"]),
      (std::vector<std::string>{"content", "position", "size", "backgroundColor",
                                "backgroundOpacity", "textColor", "textOpacity", "fontSize",
                                "textSizePreset", "textAlign", "showContent", "showBackground"}));
  // No background colour was set above; the note writes its default out explicitly.
  EXPECT_EQ(map["noteConfig"]["backgroundColor"], 0xFF96E637u);
  // Goes through encoded text and back, so the test covers the text form and not just the map in
  // memory.
  EXPECT_EQ(CanvasMeasurement::fromMap(parseMap(encodeMap(map))), m);

  // Absent optional fields: nulls, except version and the server time, which are left out.
  const auto bare = measurement(CanvasMeasurmentType::note, {});
  const Map bareMap = bare.toMap();
  EXPECT_FALSE(bareMap.contains("version"));
  EXPECT_FALSE(bareMap.contains("lastServerEditedAt"));
  // hidePerimeter is left out of the label map while it is false.
  EXPECT_FALSE(bareMap["labelConfig"].contains("hidePerimeter"));
  for (const char *key : {"parentUid", "outlineColor", "unit", "area", "counterDotRadius"})
    EXPECT_TRUE(bareMap[key].is_null()) << key;
  const auto back = CanvasMeasurement::fromMap(bareMap);
  // A missing version must come back as absent, not as 0.
  EXPECT_EQ(back.version, std::nullopt);
  EXPECT_EQ(back, bare);
}

TEST(CanvasMeasurement, ReadsLenientlyWithDefaults) {
  // Even the identifying keys may be missing: an empty map reads as a linear measurement with an
  // empty uid and relation main.
  const auto empty = CanvasMeasurement::fromMap(Map::object());
  EXPECT_EQ(empty.uid, "");
  EXPECT_EQ(empty.relation, MeasurementRelation::main);
  EXPECT_EQ(empty.measurementType, CanvasMeasurmentType::linearMeasurement);
  EXPECT_TRUE(empty.parts.empty()) << "a map without parts gives no default part";
  EXPECT_EQ(empty.labelConfig, CanvasMeasurementLabelConfig{});
  EXPECT_EQ(empty.noteConfig, CanvasMeasurementNoteConfig{});

  // Type names ignore case but must be whole: "area" is not short for areaMeasurement. An unknown
  // name or a number falls back to linear, so 2 is not used as an enum index.
  const struct {
    const char *json;
    CanvasMeasurmentType type;
  } types[] = {
      {R"({"measurementType":"AREAMEASUREMENT"})", CanvasMeasurmentType::areaMeasurement},
      {R"({"measurementType":"area"})", CanvasMeasurmentType::linearMeasurement},
      {R"({"measurementType":2})", CanvasMeasurmentType::linearMeasurement},
      {R"({"measurementType":"countmarker"})", CanvasMeasurmentType::countMarker},
  };
  for (const auto &c : types)
    EXPECT_EQ(read(c.json).measurementType, c.type) << c.json;

  const struct {
    const char *json;
    MeasurementRelation relation;
  } relations[] = {
      {R"({"relation":"Main"})", MeasurementRelation::main},
      {R"({"relation":"subtract"})", MeasurementRelation::subtract},
      {R"({"relation":"none"})", MeasurementRelation::none},
      {R"({"relation":1})", MeasurementRelation::main},
  };
  for (const auto &c : relations)
    EXPECT_EQ(read(c.json).relation, c.relation) << c.json;

  // Unlike the measurement type, the unit is matched by exact case, and anything else leaves it
  // unset.
  EXPECT_EQ(read(R"({"unit":"meters"})").unit, MeasurementUnit::meters);
  EXPECT_EQ(read(R"({"unit":"Meters"})").unit, std::nullopt);
  EXPECT_EQ(read(R"({"unit":3})").unit, std::nullopt);

  const auto points = read(R"({"measurementType":"areaMeasurement",
      "points":[{"dx":1,"dy":2.5},[1,2],{"dx":1},{"dx":3,"dy":4},{"dx":0,"dy":0}]})");
  // The list [1,2] and the point without dy are dropped, leaving three of five.
  EXPECT_EQ(points.points, (std::vector<QPointF>{{1, 2.5}, {3, 4}, {0, 0}}));
  // With no pointCount in the map, the kept points are counted, giving 3 and not 5. The default
  // segments must also index this shortened list, or they would point past its end.
  EXPECT_EQ(points.pointCount, 3);
  EXPECT_EQ(ringOf(points.segments), (Ring{{0, 1}, {1, 2}, {2, 0}})) << "missing segments";
  EXPECT_TRUE(points.parts.empty());
  // Default segments are made only when the key is missing. An empty list stays empty, and a value
  // of the wrong kind, as in the next check, also gives none.
  EXPECT_TRUE(
      read(R"({"points":[{"dx":1,"dy":2},{"dx":3,"dy":4}],"segments":[]})").segments.empty());
  EXPECT_TRUE(
      read(R"({"points":[{"dx":1,"dy":2},{"dx":3,"dy":4}],"segments":"x"})").segments.empty());
  // A stored pointCount wins over the length of the points list, even when they disagree.
  EXPECT_EQ(read(R"({"pointCount":9,"points":[]})").pointCount, 9);
  EXPECT_EQ(read(R"({"version":3.9})").version, 3);
  // A plain number is taken as milliseconds since the epoch.
  EXPECT_EQ(read(R"({"lastServerEditedAt":1700000000000})").lastServerEditedAt,
            DateTime::fromMillisecondsSinceEpoch(1'700'000'000'000));

  // The entry "x" is dropped, so the rest have positions 0, 1 and 2. A part without an id gets
  // uid#p plus its position. The first would be m7#p0, but the second already owns that id, so it
  // becomes m7#p0~1. The last has an empty id, which counts as missing, and gets m7#p2.
  const auto parts = read(R"({"uid":"m7","parts":[{"points":[]},"x",{"id":"m7#p0"},{"id":""}]})");
  ASSERT_EQ(parts.parts.size(), 3u);
  EXPECT_EQ(parts.parts[0].id, "m7#p0~1");
  EXPECT_EQ(parts.parts[1].id, "m7#p0");
  EXPECT_EQ(parts.parts[2].id, "m7#p2");
}

TEST(CanvasMeasurement, ColoursAreArgbIntegers) {
  // 4278190335 is 0xFF0000FF, which is opaque blue.
  const auto blue = read(R"({"outlineColor":4278190335})").outlineColor;
  ASSERT_TRUE(blue);
  EXPECT_EQ(*blue, QColor(0, 0, 255, 255));
  // The outline colour must be an integer, and the same number written with .0 throws. The label's
  // text colour is looser: it takes the floating-point form, and a string there just leaves the
  // colour unset.
  EXPECT_THROW(read(R"({"outlineColor":4278190335.0})"), TypeError);
  EXPECT_EQ(read(R"({"labelConfig":{"textColor":4278190335.0}})").labelConfig.textColor,
            QColor(0, 0, 255));
  EXPECT_EQ(read(R"({"labelConfig":{"textColor":"blue"}})").labelConfig.textColor, std::nullopt);
  // The same blue as a signed 32-bit number: 4278190335 - 4294967296 = -16776961.
  EXPECT_EQ(read(R"({"fillColor":-16776961})").fillColor, QColor(0, 0, 255));
}

TEST(CanvasMeasurement, WrongKindsFail) {
  // These fields throw instead of falling back, including those nested in parts, noteConfig and
  // labelConfig and the flat label keys. Note pointCount: 2.5 is refused, whereas version 3.9 is
  // cut to 3.
  for (const char *json : {
           R"({"uid":1})",
           R"({"fileId":true})",
           R"({"label":[]})",
           R"({"parentUid":3})",
           R"({"noteConfig":{"content":3}})",
           R"({"outlineColor":"red"})",
           R"({"fillColor":1.5})",
           R"({"pointCount":2.5})",
           R"({"fillColorOpacity":"0.5"})",
           R"({"outlineWidth":"2"})",
           R"({"area":"1"})",
           R"({"linearDistance":"1"})",
           R"({"precision":"1"})",
           R"({"counterDotRadius":"1"})",
           R"({"version":"1"})",
           R"({"labelConfig":{"fontSize":"12"}})",
           R"({"labelConfig":{"backgroundOpacity":"1"}})",
           R"({"labelFontSize":"12"})",
           R"({"labelBackgroundOpacity":"1"})",
           R"({"parts":[{"area":"1"}]})",
       })
    EXPECT_THROW(read(json), TypeError) << json;
}

TEST(CanvasMeasurement, LabelSettingsNestedAndFlat) {
  // Label settings can also arrive as flat keys on the measurement itself. The scale is not given
  // and becomes 1.0, and 4278190080 is 0xFF000000, opaque black.
  const auto flat = read(R"({"showLabel":true,"labelPosition":{"dx":10,"dy":20},
      "labelFontSize":11,"labelBorderColor":4278190080,"labelBackgroundOpacity":0.4})");
  EXPECT_EQ(flat.labelConfig, (CanvasMeasurementLabelConfig{.show = true,
                                                            .position = QPointF(10, 20),
                                                            .scale = 1.0,
                                                            .fontSize = 11,
                                                            .borderColor = QColor(0, 0, 0),
                                                            .backgroundOpacity = 0.4}));
  // Flat keys are only read; writing uses the nested labelConfig, so a measurement changes form
  // once it is saved again.
  EXPECT_FALSE(flat.toMap().contains("showLabel"));
  // The nested map wins over the flat keys.
  EXPECT_FALSE(read(R"({"showLabel":true,"labelConfig":{}})").labelConfig.show);
  // The string "true" is not a boolean, so it counts as false without throwing.
  EXPECT_FALSE(read(R"({"showLabel":"true"})").labelConfig.show);

  const struct {
    const char *json;
    double scale;
    bool hidePerimeter;
  } cases[] = {
      {R"({"scale":2,"hidePerimeter":true})", 2, true},
      {R"({"scale":0,"hidePerimeter":"true"})", 1, false},
      {R"({"scale":-1})", 1, false},
      {R"({"scale":"2"})", 1, false},
  };
  // The scale must be above zero; 0, -1 and the string "2" all become 1, so a label can't vanish
  // or be mirrored. The string is tolerated here, though one in fontSize throws.
  for (const auto &c : cases) {
    const auto label = CanvasMeasurementLabelConfig::fromMap(parseMap(c.json));
    EXPECT_EQ(label.scale, c.scale) << c.json;
    EXPECT_EQ(label.hidePerimeter, c.hidePerimeter) << c.json;
  }
  // One bad coordinate discards the whole position, with no half-read point.
  EXPECT_EQ(
      CanvasMeasurementLabelConfig::fromMap(parseMap(R"({"position":{"dx":1,"dy":"2"}})")).position,
      std::nullopt);
}

TEST(CanvasMeasurement, NoteSettingsClampAndDefault) {
  // Sizes are raised to at least 96 by 72, side by side, so 50 by 50 becomes exactly that. If
  // either side is missing, the whole default of 220 by 140 is used and the given 300 is dropped.
  const struct {
    const char *json;
    QSizeF size;
  } sizes[] = {
      {R"({"size":{"width":50,"height":50}})", {96, 72}},
      {R"({"size":{"width":300,"height":80.5}})", {300, 80.5}},
      {R"({})", {220, 140}},
      {R"({"size":{"width":300}})", {220, 140}},
      {R"({"size":[300,200]})", {220, 140}},
  };
  for (const auto &c : sizes)
    EXPECT_EQ(CanvasMeasurementNoteConfig::fromMap(parseMap(c.json)).size, c.size) << c.json;

  // Opacities are clamped to the range 0 to 1, so 3 becomes 1 and -1 becomes 0. The other bad
  // values are replaced by defaults: the string "false" leaves showContent on, a font size of 0
  // becomes 14, and "Center" fails the exact-case match and becomes left.
  const auto odd = CanvasMeasurementNoteConfig::fromMap(parseMap(R"({"showContent":"false",
      "showBackground":false,"backgroundOpacity":3,"textOpacity":-1,"fontSize":0,
      "textSizePreset":"huge","textAlign":"Center","backgroundColor":"red","textColor":255})"));
  EXPECT_TRUE(odd.showContent);
  EXPECT_FALSE(odd.showBackground);
  EXPECT_EQ(odd.backgroundOpacity, 1.0);
  EXPECT_EQ(odd.textOpacity, 0.0);
  EXPECT_EQ(odd.fontSize, 14.0);
  EXPECT_EQ(odd.textSizePreset, "medium");
  EXPECT_EQ(odd.textAlign, "left");
  EXPECT_EQ(odd.backgroundColor, QColor::fromRgba(0xFF96E637));
  // 255 is 0x000000FF, blue with zero alpha. It is kept as given, so a colour stored without its
  // alpha byte is fully transparent.
  EXPECT_EQ(odd.textColor, QColor::fromRgba(0x000000FF));
  // Valid values pass through unchanged, including a font size of 9.5, which is below the default
  // of 14.
  const auto kept = CanvasMeasurementNoteConfig::fromMap(
      parseMap(R"({"textSizePreset":"large","textAlign":"right","fontSize":9.5})"));
  EXPECT_EQ(kept.textSizePreset, "large");
  EXPECT_EQ(kept.textAlign, "right");
  EXPECT_EQ(kept.fontSize, 9.5);
  EXPECT_EQ(read(R"({"noteConfig":"x"})").noteConfig, CanvasMeasurementNoteConfig{});
}

TEST(CanvasMeasurement, CopyWithOverridesAndClearsOnlyTheLabelPosition) {
  // These fields are set by hand so that the copies below have something to lose if copyWith
  // forgets to carry a field over.
  auto m = measurement(CanvasMeasurmentType::areaMeasurement, kTriangle);
  m.labelConfig.position = QPointF(5, 5);
  m.parentUid = "m0";
  m.precision = 0.5;

  // The argument has the opposite sense to the stored field: showing false means hidePerimeter
  // true.
  const auto hidden = m.copyWith({.showLabelPerimeter = false});
  EXPECT_TRUE(hidden.labelConfig.hidePerimeter);
  EXPECT_EQ(hidden.labelConfig.position, QPointF(5, 5));
  EXPECT_FALSE(hidden.copyWith({.showLabelPerimeter = true}).labelConfig.hidePerimeter);

  // An empty optional passed explicitly clears the position, while leaving the argument out keeps
  // it, as the hidden copy above did.
  const auto automatic = m.copyWith({.labelPosition = std::optional<QPointF>{}});
  EXPECT_EQ(automatic.labelConfig.position, std::nullopt);
  EXPECT_EQ(m.copyWith({}), m);

  const std::vector<QPointF> moved{{1, 1}, {11, 1}, {11, 11}};
  // Passing new points does not rebuild anything else. The segments are index pairs and still fit
  // three points, but the part keeps its own copy of the old triangle starting at (0, 0).
  const auto reshaped = m.copyWith({.points = moved, .version = 4, .labelScale = 2});
  EXPECT_EQ(reshaped.points, moved);
  EXPECT_EQ(reshaped.segments, m.segments);
  EXPECT_EQ(reshaped.parts, m.parts);
  EXPECT_EQ(reshaped.labelConfig.scale, 2);
  EXPECT_EQ(reshaped.version, 4);
  EXPECT_EQ(reshaped.parentUid, "m0");
  EXPECT_EQ(reshaped.precision, 0.5);
}

TEST(CanvasMeasurementSegment, ReadsWritesAndCopies) {
  // The fractional start index 1.9 is cut to 1, not rounded to 2.
  const auto arc = CanvasMeasurementSegment::fromMap(
      parseMap(R"({"type":"arc","startIndex":1.9,"endIndex":2,"controlPoint":{"dx":3,"dy":4}})"));
  EXPECT_EQ(arc, CanvasMeasurementSegment::arc(1, 2, {3, 4}));
  EXPECT_EQ(CanvasMeasurementSegment::fromMap(arc.toMap()), arc);
  EXPECT_EQ(keysOf(arc.toMap()),
            (std::vector<std::string>{"type", "startIndex", "endIndex", "controlPoint"}));

  // Segment fields never throw for these inputs: a type in the wrong case, string or list indices
  // and a control point given as a list each fall back to the default.
  for (const char *json : {R"({"type":"Arc"})", R"({"type":1})", R"({})",
                           R"({"startIndex":"2","endIndex":[1],"controlPoint":[3,4]})"}) {
    const auto segment = CanvasMeasurementSegment::fromMap(parseMap(json));
    EXPECT_EQ(segment, CanvasMeasurementSegment{}) << json;
  }
  // The entries 3 and "x" are skipped, while the empty map counts as a default segment, so two of
  // four remain.
  EXPECT_EQ(CanvasMeasurementSegment::fromMaps(parseMap(R"([{"endIndex":1},3,"x",{}])")).size(),
            2u);
  // A single segment map in place of a list is not treated as a list of one.
  EXPECT_TRUE(CanvasMeasurementSegment::fromMaps(parseMap(R"({"endIndex":1})")).empty());

  // Clearing the control point does not turn the arc into a line, so code that handles arcs has to
  // allow for a missing control point.
  const auto cleared = arc.copyWith({.endIndex = 5, .controlPoint = std::optional<QPointF>{}});
  EXPECT_EQ(cleared.type, CanvasMeasurementSegmentType::arc);
  EXPECT_EQ(cleared.startIndex, 1);
  EXPECT_EQ(cleared.endIndex, 5);
  EXPECT_EQ(cleared.controlPoint, std::nullopt);
  EXPECT_EQ(arc.copyWith({}).controlPoint, QPointF(3, 4));
}
