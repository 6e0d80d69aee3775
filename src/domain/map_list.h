// Reading and writing lists of records inside maps.
#pragma once

#include "support/json_map.h"
#include "support/map_read.h"

#include <string_view>
#include <vector>

namespace tavrin {

// The records of the list under `key`: each map element read with `read`, other elements
// dropped; a missing key or a value that is not a list gives no records.
template <typename Read>
auto readMapList(const Map &map, std::string_view key, Read read)
    -> std::vector<decltype(read(std::declval<const Map &>()))> {
  std::vector<decltype(read(std::declval<const Map &>()))> records;
  const Map *list = valueAt(map, key);
  if (!list || !list->is_array())
    return records;
  for (const Map &element : *list) {
    if (element.is_object())
      records.push_back(read(element));
  }
  return records;
}

// The maps of `records`, in order.
template <typename T> Map toMapList(const std::vector<T> &records) {
  Map list = Map::array();
  for (const T &record : records)
    list.push_back(record.toMap());
  return list;
}

} // namespace tavrin
