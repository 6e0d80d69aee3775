// One change of a page's measurement list as the editor made it, handed to the page's writer as
// it is instead of the whole list.
#pragma once

#include "domain/canvas_measurement.h"

#include <QHash>
#include <QString>

#include <algorithm>
#include <limits>
#include <vector>

namespace tavrin {

// `measurement` added, or put in place of the stored one with its uid, or (remove) the stored
// one with its uid taken out; or (reorder) the list put in the order of `order`.
struct MeasurementEdit {
  enum class Kind { add, update, remove, reorder };
  Kind kind = Kind::add;
  CanvasMeasurement measurement;   // remove: only its uid is read; reorder: unread
  std::vector<QString> order = {}; // reorder: the measurement uids in their new order

  bool operator==(const MeasurementEdit &) const = default;
};

// Puts the entries of `list` (anything with a `uid`) in the order of `order`; entries it does
// not name keep their order after the named ones.
template <typename T> void putInOrder(std::vector<T> &list, const std::vector<QString> &order) {
  QHash<QString, size_t> place;
  for (size_t i = 0; i < order.size(); ++i)
    place.insert(order[i], i);
  const auto rank = [&](const T &entry) {
    return place.value(entry.uid, std::numeric_limits<size_t>::max());
  };
  std::stable_sort(list.begin(), list.end(),
                   [&](const T &a, const T &b) { return rank(a) < rank(b); });
}

} // namespace tavrin
