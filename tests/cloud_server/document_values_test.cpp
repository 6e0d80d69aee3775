/*
 * Checks how applyWrite combines a write with the previous document and how compareValues ranks
 * JSON values, without a server or a database. The cases are JSON texts that go through parse.
 * Valid writes are compared with an expected document, malformed ones have to throw a CloudError,
 * and the ranking is checked on neighbours of one ascending list.
 */
#include "cloud_server/cloud_error.h"
#include "cloud_server/document_values.h"

#include "cloud_test_client.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using test::parse;

// A fixed time stands in for the server's clock, so a resolved $serverTimestamp can be compared as
// text, down to its microseconds.
const Map kNow = parse(R"({"$timestamp": "2026-01-02T03:04:05.000006Z"})");

// The modes differ in what survives. Replace drops fields that the data does not name, yet its
// increments still read the old document: {"v": 4, "x": 1} with an increment of 1 on v gives {"v":
// 5}. Update swaps a nested map as a whole, while merge goes into it and keeps the keys not named.
TEST(ApplyWriteTest, TransformsResolveAgainstThePreviousDocument) {
  struct Case {
    const char *name;
    const char *previous; // null: no document
    const char *data;
    WriteMode mode;
    const char *expected;
  };
  const Case cases[] = {
      {"replace keeps only the new fields", R"({"a": 1, "b": 2})", R"({"b": 3})",
       WriteMode::replace, R"({"b": 3})"},
      {"increment inside a replacing set adds to the previous value", R"({"v": 4, "x": 1})",
       R"({"v": {"$increment": 1}})", WriteMode::replace, R"({"v": 5})"},
      {"integer plus float is a float", R"({"v": 4})", R"({"v": {"$increment": 0.5}})",
       WriteMode::update, R"({"v": 4.5})"},
      {"float plus integer stays a float", R"({"v": 4.0})", R"({"v": {"$increment": 1}})",
       WriteMode::merge, R"({"v": 5.0})"},
      {"increment of a missing or non-number field is the increment", R"({"v": "x"})",
       R"({"v": {"$increment": 2}, "w": {"$increment": 3}})", WriteMode::merge,
       R"({"v": 2, "w": 3})"},
      {"increment of a new document", nullptr, R"({"n": {"$increment": 7}})", WriteMode::replace,
       R"({"n": 7})"},
      {"nested increment in a replacing set", R"({"m": {"c": 10}})",
       R"({"m": {"c": {"$increment": -1}}})", WriteMode::replace, R"({"m": {"c": 9}})"},
      {"merge keeps order and merges nested maps", R"({"a": 1, "m": {"x": 1, "y": 2}})",
       R"({"m": {"y": 3, "z": 4}, "b": 2})", WriteMode::merge,
       R"({"a": 1, "m": {"x": 1, "y": 3, "z": 4}, "b": 2})"},
      {"update replaces a nested map whole", R"({"m": {"x": 1, "y": 2}})", R"({"m": {"y": 3}})",
       WriteMode::update, R"({"m": {"y": 3}})"},
      {"delete-field removes in merge and update, is absent in replace", R"({"a": 1, "b": 2})",
       R"({"a": {"$delete": true}, "c": {"$delete": true}})", WriteMode::merge, R"({"b": 2})"},
      {"delete-field in a replacing set", R"({"a": 1})", R"({"a": {"$delete": true}, "b": 1})",
       WriteMode::replace, R"({"b": 1})"},
      {"nested delete-field in merge", R"({"m": {"x": 1, "y": 2}})",
       R"({"m": {"x": {"$delete": true}}})", WriteMode::merge, R"({"m": {"y": 2}})"},
      {"server timestamp, also inside lists", nullptr,
       R"({"t": {"$serverTimestamp": true}, "l": [{"$serverTimestamp": true}]})",
       WriteMode::replace,
       R"({"t": {"$timestamp": "2026-01-02T03:04:05.000006Z"},
           "l": [{"$timestamp": "2026-01-02T03:04:05.000006Z"}]})"},
      {"timestamps and 3 versus 3.0 are kept", nullptr,
       R"({"t": {"$timestamp": "2020-01-01T00:00:00.000Z"}, "i": 3, "f": 3.0})", WriteMode::replace,
       R"({"t": {"$timestamp": "2020-01-01T00:00:00.000Z"}, "i": 3, "f": 3.0})"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const Map previous = c.previous ? parse(c.previous) : Map();
    // A null pointer says that there is no document, which is not the same as passing an empty
    // one.
    const Map result = applyWrite(c.previous ? &previous : nullptr, parse(c.data), c.mode, kNow);
    // JSON equality takes 5 and 5.0 as the same, so the texts are compared as well.
    EXPECT_EQ(result, parse(c.expected)) << result.dump();
    EXPECT_EQ(result.dump(), parse(c.expected).dump()); // same order and number kinds
  }
}

// $serverTimestamp and $delete accept only true, and $increment only a number. An increment inside
// a list is refused although a server timestamp there is allowed, and the data itself has to be an
// object.
TEST(ApplyWriteTest, MalformedTaggedValuesAreRejected) {
  for (const char *data : {R"({"v": {"$increment": "1"}})", R"({"v": {"$serverTimestamp": false}})",
                           R"({"v": {"$timestamp": "yesterday"}})", R"({"v": {"$delete": 1}})",
                           R"({"l": [{"$increment": 1}]})", R"([1, 2])"}) {
    SCOPED_TRACE(data);
    try {
      applyWrite(nullptr, parse(data), WriteMode::merge, kNow);
      // Reached only when applyWrite returned without throwing; the loop then goes on with the
      // next input.
      ADD_FAILURE() << "accepted";
    } catch (const CloudError &e) {
      EXPECT_EQ(e.code(), "invalid-argument");
    }
  }
}

TEST(CompareValuesTest, OrdersKindsThenValues) {
  const char *ascending[] = {"null",
                             "false",
                             "true",
                             "-1",
                             "1",
                             "1.5",
                             R"({"$timestamp": "2020-01-01T00:00:00.000Z"})",
                             R"({"$timestamp": "2021-01-01T00:00:00.000Z"})",
                             R"("a")",
                             R"("b")",
                             "[1]",
                             "[1, 2]",
                             R"({"a": 1})"};
  // Each pair is compared both ways, so a comparison that gives the same sign for swapped
  // arguments fails too.
  for (size_t i = 0; i + 1 < std::size(ascending); ++i) {
    SCOPED_TRACE(std::string(ascending[i]) + " < " + ascending[i + 1]);
    EXPECT_LT(compareValues(parse(ascending[i]), parse(ascending[i + 1])), 0);
    EXPECT_GT(compareValues(parse(ascending[i + 1]), parse(ascending[i])), 0);
  }
  // Integers and floats share one scale, so these rank as equal although they are written
  // differently.
  EXPECT_EQ(compareValues(parse("1"), parse("1.0")), 0);
}

} // namespace
} // namespace tavrin
