// Reading and writing lists of records inside maps.
#pragma once

#include "support/json_map.h"
#include "support/map_read.h"

#include <string_view>
#include <vector>

namespace tavrin {

// The records of a list value: each map element read with `read`, other elements dropped;
// a value that is not a list gives no records.
template <typename Read>
auto readMapElements(const Map &list, Read read)
    -> std::vector<decltype(read(std::declval<const Map &>()))> {
  std::vector<decltype(read(std::declval<const Map &>()))> records;
  if (!list.is_array())
    return records;
  for (const Map &element : list) {
    if (element.is_object())
      records.push_back(read(element));
  }
  return records;
}

// The records of the list under `key`, read as readMapElements does; a missing key gives none.
template <typename Read> auto readMapList(const Map &map, std::string_view key, Read read) {
  const Map *list = valueAt(map, key);
  return readMapElements(list ? *list : Map(), read);
}

// The maps of `records`, in order.
template <typename T> Map toMapList(const std::vector<T> &records) {
  Map list = Map::array();
  for (const T &record : records)
    list.push_back(record.toMap());
  return list;
}

} // namespace tavrin
