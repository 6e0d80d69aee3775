/*
 * Builds and recognises the tagged one-key objects that stand for timestamps and write transforms,
 * and guards the way between text and maps. A tag counts only when it is the object's sole key;
 * with other keys beside it the object is ordinary data. parseMap measures the nesting of the text
 * before it builds anything, and encodeMap checks the numbers before it writes anything.
 */
#include "support/json_map.h"

#include <cmath>
#include <stdexcept>
#include <utility>
#include <vector>

namespace tavrin {

namespace {

bool isSingleKeyObject(const Map &value, const char *key) {
  return value.is_object() && value.size() == 1 && value.contains(key);
}

void checkFinite(const Map &value) {
  switch (value.type()) {
  case Map::value_t::number_float:
    if (!std::isfinite(value.get<double>()))
      throw std::domain_error("JSON cannot encode NaN or infinity");
    break;
  case Map::value_t::object:
  case Map::value_t::array:
    for (const auto &item : value)
      checkFinite(item);
    break;
  default:
    break;
  }
}

} // namespace

Map timestampValue(const DateTime &at) {
  Map m = Map::object();
  m[kTimestampTag] = at.toUtc().toIso8601String();
  return m;
}

// The key must be known to exist before it is read: operator[] on a const map may not be given a
// missing key.
bool isTimestamp(const Map &value) {
  return isSingleKeyObject(value, kTimestampTag) && value[kTimestampTag].is_string();
}

std::optional<DateTime> timestampOf(const Map &value) {
  if (!isTimestamp(value))
    return std::nullopt;
  auto parsed = DateTime::tryParse(value[kTimestampTag].get_ref<const std::string &>());
  // isTimestamp looks only at the shape, so a tagged text that is no date ends here as none.
  if (!parsed)
    return std::nullopt;
  return parsed->toUtc();
}

Map serverTimestampValue() {
  Map m = Map::object();
  m[kServerTimestampTag] = true;
  return m;
}

Map incrementValue(const Map &by) {
  if (!by.is_number())
    throw std::invalid_argument("an increment takes a number");
  Map m = Map::object();
  m[kIncrementTag] = by;
  return m;
}

Map deleteFieldValue() {
  Map m = Map::object();
  m[kDeleteFieldTag] = true;
  return m;
}

bool isServerTimestamp(const Map &value) { return isSingleKeyObject(value, kServerTimestampTag); }
bool isIncrement(const Map &value) {
  return isSingleKeyObject(value, kIncrementTag) && value[kIncrementTag].is_number();
}
bool isDeleteField(const Map &value) { return isSingleKeyObject(value, kDeleteFieldTag); }

bool jsonNestingExceeds(std::string_view text, int limit) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      // The escaped character is skipped, so the quote in "a\"[" does not end the string and the
      // bracket stays uncounted.
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit)
        return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

bool mapNestingExceeds(const Map &value, int limit) {
  std::vector<std::pair<const Map *, int>> pending{{&value, 0}}; // a container and its depth
  while (!pending.empty()) {
    const auto [container, depth] = pending.back();
    pending.pop_back();
    if (!container->is_structured())
      continue;
    // With limit 1, {"a": [1]} exceeds it: the object counts as 1 and the array inside as 2.
    if (depth + 1 > limit)
      return true;
    for (const Map &item : *container)
      if (item.is_structured())
        pending.emplace_back(&item, depth + 1);
  }
  return false;
}

Map parseMap(std::string_view text) {
  if (jsonNestingExceeds(text))
    throw Map::parse_error::create(
        101, 0, "nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels", nullptr);
  return Map::parse(text);
}

std::string encodeMap(const Map &value) {
  // dump would write NaN and infinity as null without an error.
  checkFinite(value);
  return value.dump();
}

} // namespace tavrin
