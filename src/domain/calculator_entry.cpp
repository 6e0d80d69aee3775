/*
 * Converts a price entry from and to a map with the same three keys; toMap writes all of them, a
 * zero cost or markup included.
 */
#include "domain/calculator_entry.h"

#include "support/map_read.h"

namespace tavrin {

CalculatorEntry CalculatorEntry::fromMap(const Map &map) {
  return {
      .measurementUid = readText(map, "measurementUid"),
      .cost = readDouble(map, "cost"),
      .markup = readDouble(map, "markup"),
  };
}

Map CalculatorEntry::toMap() const {
  Map map = Map::object();
  map["measurementUid"] = toStd(measurementUid);
  map["cost"] = cost;
  map["markup"] = markup;
  return map;
}

} // namespace tavrin
