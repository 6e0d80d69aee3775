#include "support/json_map.h"

#include <cmath>
#include <stdexcept>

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

bool isTimestamp(const Map &value) {
  return isSingleKeyObject(value, kTimestampTag) && value[kTimestampTag].is_string();
}

std::optional<DateTime> timestampOf(const Map &value) {
  if (!isTimestamp(value))
    return std::nullopt;
  auto parsed = DateTime::tryParse(value[kTimestampTag].get_ref<const std::string &>());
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

Map parseMap(std::string_view text) { return Map::parse(text); }

std::string encodeMap(const Map &value) {
  checkFinite(value);
  return value.dump();
}

} // namespace tavrin
