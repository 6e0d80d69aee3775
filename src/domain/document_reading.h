// Lenient reading rules shared by the calculator, volume and build-item documents: text
// forms of any value, lists of text, nested maps by key and time stamps that may be unreadable.
#pragma once

#include "support/date_time.h"
#include "support/json_map.h"
#include "support/map_read.h"
#include "support/ordered_map.h"

#include <QString>

#include <optional>
#include <string_view>
#include <vector>

namespace tavrin {

// The text form of any value: text as it is, numbers and booleans as written ("7", "2.5",
// "true"), anything else as its JSON text.
QString textForm(const Map &value);

// Text form of the value under `key`; `fallback` when it is missing or null.
QString readTextForm(const Map &map, std::string_view key, const QString &fallback = {});

// The text form of every element of a list value; an empty list for anything else.
std::vector<QString> readTextList(const Map *value);

// A time stamp in any of its forms; none when missing or unreadable (also out of range).
std::optional<DateTime> readLenientTimestamp(const Map &map, std::string_view key);

// Reads every entry of a map value with `read(key, value coerced to a map)`, in order;
// anything but a map gives no entries.
template <typename V, typename Read> OrderedMap<V> readEntries(const Map *value, Read read) {
  OrderedMap<V> entries;
  if (!value || !value->is_object())
    return entries;
  for (const auto &[key, item] : value->items()) {
    const QString id = toQString(key);
    entries.set(id, read(id, coerceMap(&item)));
  }
  return entries;
}

// The map of every entry written with `write(value)`, in order.
template <typename V, typename Write> Map writeEntries(const OrderedMap<V> &entries, Write write) {
  Map map = Map::object();
  for (const auto &[key, value] : entries)
    map[toStd(key)] = write(value);
  return map;
}

Map textListMap(const std::vector<QString> &list);

// True when the value is text equal to `text`.
bool isText(const Map *value, const char *text);
bool isNonEmptyText(const Map *value);

} // namespace tavrin
