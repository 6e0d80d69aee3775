/*
 * Exercises how an outbox task turns its payload into stored JSON text and back. Cases go in
 * through setPayload, are checked as raw text in payloadJson, then read again through payloadMap.
 * Failure cases also check that a refused payload or unreadable text leaves payloadJson as it was.
 * Decoder-only cases assign payloadJson directly, bypassing the encoder.
 */
#include "storage/outbox_task_entity.h"
#include "support/map_read.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tavrin;

TEST(OutboxPayload, EncodesCompactlyKeepingOrderNumberKindsAndIsoDateTimes) {
  const DateTime utc = DateTime::utc(2024, 1, 2, 3, 4, 5, 6000);
  // Adding 7 to 6000 microseconds gives 6007, which milliseconds alone can't hold, so the text
  // must end in 7.
  const DateTime local = DateTime::fromMicrosecondsSinceEpoch(utc.microsecondsSinceEpoch + 7);
  Map localTag = Map::object();
  localTag[kTimestampTag] = local.toIso8601String();

  const struct {
    const char *name;
    std::optional<Map> payload;
    // An absent payload stays null in storage, unlike an empty object stored as "{}", yet both
    // decode to an empty map.
    std::optional<std::string> json;
  } cases[] = {
      {"none", std::nullopt, std::nullopt},
      {"empty", Map::object(), "{}"},
      {"order and kinds", Map{{"z", 3}, {"a", 3.0}, {"m", 1.0e-7}, {"t", "é\"\n"}, {"n", nullptr}},
       R"({"z":3,"a":3.0,"m":1e-07,"t":"é\"\n","n":null})"},
      {"utc date-time", Map{{"at", timestampValue(utc)}}, R"({"at":"2024-01-02T03:04:05.006Z"})"},
      {"nested",
       Map{{"list", Map::array({Map{{"at", timestampValue(utc)}}, 1, true})},
           {"map", Map{{"1", 2}}}},
       R"({"list":[{"at":"2024-01-02T03:04:05.006Z"},1,true],"map":{"1":2}})"},
  };
  for (const auto &c : cases) {
    OutboxTaskEntity task;
    task.setPayload(c.payload);
    EXPECT_EQ(task.payloadJson,
              c.json ? std::optional(QString::fromStdString(*c.json)) : std::nullopt)
        << c.name;
    // Comparing dumps also catches 3 turning into 3.0, which compare equal as JSON values.
    EXPECT_EQ(task.payloadMap().dump(), c.json ? parseMap(*c.json).dump() : "{}") << c.name;
  }

  OutboxTaskEntity task;
  task.setPayload(Map{{"at", localTag}});
  EXPECT_EQ(task.payloadMap()["at"], local.toIso8601String());
  EXPECT_EQ(local.toIso8601String().back(), '7'); // microseconds, no "Z"

  task.setPayload(Map{{"i", 3}, {"f", 3.0}});
  const Map back = task.payloadMap();
  EXPECT_TRUE(back["i"].is_number_integer());
  EXPECT_TRUE(back["f"].is_number_float());
}

TEST(OutboxPayload, NonFiniteNumberFailsAndKeepsTheStoredPayload) {
  OutboxTaskEntity task;
  task.setPayload(Map{{"a", 1}});
  for (double bad :
       {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    // The bad number sits inside an array, so a check of top-level values alone would not pass.
    EXPECT_THROW(task.setPayload(Map{{"a", Map::array({bad})}}), std::domain_error);
    EXPECT_EQ(task.payloadJson, QString(R"({"a":1})"));
  }
}

TEST(OutboxPayload, DecodingFailsOnTextThatIsNotAJsonObject) {
  const struct {
    const char *text;
    // True when the text doesn't parse at all; false when it is valid JSON whose root is not an
    // object.
    bool formatError; // otherwise a type error
  } cases[] = {{"[1,2]", false}, {"42", false}, {"null", false},
               {"\"x\"", false}, {"{", true},   {"nope", true}};
  for (const auto &c : cases) {
    OutboxTaskEntity task;
    task.payloadJson = c.text;
    if (c.formatError)
      EXPECT_THROW(task.payloadMap(), FormatError) << c.text;
    else
      EXPECT_THROW(task.payloadMap(), TypeError) << c.text;
    EXPECT_EQ(task.payloadJson, QString(c.text));
  }
  OutboxTaskEntity empty;
  empty.payloadJson = "";
  EXPECT_EQ(empty.payloadMap(), Map::object());
  // Changing a decoded map must not show up in the next decode.
  Map fresh = empty.payloadMap();
  fresh["x"] = 1;
  EXPECT_EQ(empty.payloadMap(), Map::object());
}

TEST(OutboxPayload, NestingDeeperThanTheLimitIsRefusedBothWays) {
  Map deep = Map::array();
  // Each pass wraps the previous value in a new array, building from the inside out without
  // recursion.
  for (int i = 0; i < 300'000; ++i) {
    Map outer = Map::array();
    outer.push_back(std::move(deep));
    deep = std::move(outer);
  }
  // Moved, never copied: a copy would recurse as deep as the value.
  std::optional<Map> payload(std::in_place, Map::object());
  (*payload)["a"] = std::move(deep);
  OutboxTaskEntity task;
  task.setPayload(Map{{"a", 1}});
  EXPECT_THROW(task.setPayload(payload), FormatError);
  EXPECT_EQ(task.payloadJson, QString(R"({"a":1})"));

  Map atLimit = 1;
  // The payload object counts as one level and the number as none: a limit of 3 would give
  // {"a":[[1]]}.
  for (int i = 0; i < kMaxJsonDepth - 1; ++i)
    atLimit = Map::array({std::move(atLimit)});
  task.setPayload(Map{{"a", atLimit}});
  EXPECT_EQ(task.payloadMap()["a"], atLimit);

  // The brackets balance, so only the depth can make decoding fail.
  task.payloadJson = QString::fromStdString(R"({"a":)" + std::string(300'000, '[') +
                                            std::string(300'000, ']') + "}");
  EXPECT_THROW(task.payloadMap(), FormatError);
}
