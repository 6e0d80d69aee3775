// A page's price entry for one of its measurements.
#pragma once

#include "support/json_map.h"

#include <QString>

namespace tavrin {

struct CalculatorEntry {
  QString measurementUid; // `uid` of the priced measurement
  double cost = 0;        // price per unit
  double markup = 0;      // amount per unit added to the cost

  static CalculatorEntry fromMap(const Map &map);
  Map toMap() const;

  bool operator==(const CalculatorEntry &) const = default;
};

} // namespace tavrin
