/*
 * Turns loosely typed document values into text, lists and time stamps, with a fallback or empty
 * result where a value is absent.
 */
#include "domain/document_reading.h"

#include "support/number_format.h"

namespace tavrin {

QString textForm(const Map &value) {
  // Text is taken directly because dump() would add quotes and escapes.
  if (value.is_string())
    return toQString(value.get_ref<const std::string &>());
  if (value.is_number_float())
    return toQString(doubleToString(value.get<double>()));
  return toQString(value.dump());
}

QString readTextForm(const Map &map, std::string_view key, const QString &fallback) {
  const Map *value = valueAt(map, key);
  return value ? textForm(*value) : fallback;
}

std::vector<QString> readTextList(const Map *value) {
  std::vector<QString> list;
  if (!value || !value->is_array())
    return list;
  // A null element is kept as the text "null", unlike a null under a key, which gives
  // readTextForm's fallback.
  for (const auto &element : *value)
    list.push_back(textForm(element));
  return list;
}

std::optional<DateTime> readLenientTimestamp(const Map &map, std::string_view key) {
  try {
    return readTimestamp(map, key);
  } catch (const TypeError &) {
    // Only a TypeError becomes "none"; other exceptions still reach the caller.
    return std::nullopt;
  }
}

Map textListMap(const std::vector<QString> &list) {
  Map array = Map::array();
  for (const auto &text : list)
    array.push_back(toStd(text));
  return array;
}

// Exact, case-sensitive comparison; a number never matches, even if its text form would.
bool isText(const Map *value, const char *text) {
  return value && value->is_string() && value->get_ref<const std::string &>() == text;
}

bool isNonEmptyText(const Map *value) {
  return value && value->is_string() && !value->get_ref<const std::string &>().empty();
}

} // namespace tavrin
