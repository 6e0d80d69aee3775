/*
 * Checks reading typed values out of JSON-like maps, and writing such maps as text. The readers
 * share one sample that holds each kind of value: a missing key or null gives the default, while a
 * value of the wrong kind throws. The later tests cover timestamps in their several forms, the
 * special field values, and the nesting limit of the parser.
 */
#include "support/map_read.h"

#include <gtest/gtest.h>

using namespace tavrin;

namespace {
const Map kSample = Map::parse(R"({"text":"a","int":3,"float":3.0,"half":2.5,"flag":true,
  "nul":null,"list":[1],"obj":{"k":1}})");
}

TEST(MapRead, DefaultsForMissingOrNull) {
  EXPECT_EQ(readText(kSample, "missing", "dflt"), "dflt");
  EXPECT_EQ(readText(kSample, "nul", "dflt"), "dflt");
  EXPECT_EQ(readDouble(kSample, "missing", 1.5), 1.5);
  EXPECT_EQ(readInt(kSample, "nul", 7), 7);
  EXPECT_FALSE(readOptionalDouble(kSample, "missing").has_value());
  EXPECT_FALSE(readBool(kSample, "missing"));
  // A list is not a map, so it is coerced to an empty object instead of throwing.
  EXPECT_EQ(coerceMap(valueAt(kSample, "list")), Map::object());
  EXPECT_EQ(coerceMap(valueAt(kSample, "obj"))["k"], 1);
}

TEST(MapRead, AcceptsAndRejectsByKind) {
  EXPECT_EQ(readText(kSample, "text"), "a");
  EXPECT_EQ(readDouble(kSample, "int"), 3.0);
  // 2.5 loses its fraction here, while the plain integer readers refuse any float.
  EXPECT_EQ(readTruncatedInt(kSample, "half"), 2);
  EXPECT_EQ(readInt(kSample, "int"), 3);
  EXPECT_TRUE(readBool(kSample, "flag"));

  using Reader = void (*)();
  // Lambdas without captures convert to plain function pointers, so they fit one array. The
  // strictness runs one way: the integer 3 reads as a double, but 3.0 does not read as an integer
  // even though it is whole.
  const Reader wrongKinds[] = {
      [] { readText(kSample, "int"); },         [] { readDouble(kSample, "text"); },
      [] { readInt(kSample, "float"); },        [] { readTruncatedInt(kSample, "text"); },
      [] { readBool(kSample, "int"); },         [] { readRequiredText(kSample, "missing"); },
      [] { readOptionalInt(kSample, "half"); },
  };
  for (const auto &read : wrongKinds)
    EXPECT_THROW(read(), TypeError);
}

TEST(MapRead, TimestampForms) {
  const int64_t ms = 1'700'000'000'000;
  // Four spellings of one moment: an integer, a float whose 0.7 ms is dropped, ISO text, and the
  // map form, which is built from microseconds and hence the factor of 1000.
  const Map forms = Map::array({ms, static_cast<double>(ms) + 0.7, "2023-11-14T22:13:20.000Z",
                                timestampValue(DateTime{ms * 1000, true})});
  for (const auto &form : forms) {
    const auto at = parseTimestamp(&form);
    ASSERT_TRUE(at.has_value()) << form.dump();
    EXPECT_EQ(at->millisecondsSinceEpoch(), ms) << form.dump();
  }
  // Values that are no timestamp at all give an empty result. The number below is of a right kind
  // but too large, and that throws.
  const Map none = Map::array({"yesterday", true, Map::array(), nullptr});
  for (const auto &form : none)
    EXPECT_FALSE(parseTimestamp(&form).has_value()) << form.dump();
  const Map tooFar = 8.64e15 + 1e6;
  EXPECT_THROW(parseTimestamp(&tooFar), TypeError);
}

TEST(JsonMap, KeepsOrderKindsAndTimestamps) {
  const std::string text = R"({"z":1,"a":3.0,"m":{"$timestamp":"2023-11-14T22:13:20.000123Z"}})";
  const Map m = parseMap(text);
  // Byte-for-byte equality needs "z" to stay ahead of "a" and 3.0 to keep its decimal part.
  EXPECT_EQ(encodeMap(m), text);
  EXPECT_TRUE(m["z"].is_number_integer());
  EXPECT_TRUE(m["a"].is_number_float());
  EXPECT_EQ(timestampOf(m["m"])->microsecondsSinceEpoch, 1'700'000'000'000'123);
  // The UTC flag is false here and the map is still the same: only the instant is written, as UTC
  // text.
  EXPECT_EQ(timestampValue(DateTime{1'700'000'000'000'123, false}), m["m"]);

  Map bad = Map::object();
  // JSON has no way to write NaN, so encoding must fail.
  bad["x"] = std::numeric_limits<double>::quiet_NaN();
  EXPECT_THROW(encodeMap(bad), std::domain_error);
  EXPECT_TRUE(isIncrement(incrementValue(2)));
  EXPECT_TRUE(isServerTimestamp(serverTimestampValue()));
  EXPECT_TRUE(isDeleteField(deleteFieldValue()));
}

TEST(JsonMap, RefusesNestingPastTheLimit) {
  // Depth 2 gives "[[]]".
  const auto nested = [](int depth) {
    return std::string(depth, '[') + std::string(depth, ']');
  };
  EXPECT_NO_THROW(parseMap(nested(kMaxJsonDepth)));
  EXPECT_THROW(parseMap(nested(kMaxJsonDepth + 1)), Map::parse_error);
  // Far past the limit the result must be the same parse error, not an exhausted stack.
  EXPECT_THROW(parseMap(nested(100'000)), Map::parse_error);
  // Brackets inside strings, escaped quotes included, are not nesting.
  const std::string inString = "[\"\\\"" + std::string(1000, '[') + "\"]";
  // The text holds 1001 opening brackets, but only the first opens a list.
  EXPECT_NO_THROW(parseMap(inString));
}
