// The user's catalogue of build items: a tree of groups and items kept as a flat map by id,
// with the tree expressed by the root order and each group's child order.
#pragma once

#include "support/date_time.h"
#include "support/json_map.h"
#include "support/ordered_map.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace tavrin {

enum class BuildMenuItemType { group, item };

// A group or item of the catalogue.
struct BuildMenuItem {
  // Equal to its key in the catalogue's items.
  QString id;
  BuildMenuItemType type = BuildMenuItemType::item;
  QString name;
  // Children of a group, in order; always empty for an item.
  std::vector<QString> childOrder;
  double cost = 0;
  double markup = 0;

  // The id comes from `id`, never from the map. Throws TypeError for a non-text "type" or a
  // non-number rate.
  static BuildMenuItem fromMap(const Map &map, const QString &id);
  Map toMap() const;

  struct Changes {
    std::optional<std::vector<QString>> childOrder;
    std::optional<double> cost;
    std::optional<double> markup;
    std::optional<QString> name;
  };
  BuildMenuItem copyWith(const Changes &c = {}) const;

  bool operator==(const BuildMenuItem &) const = default;
};

struct BuildItemDoc {
  std::vector<QString> rootOrder;
  OrderedMap<BuildMenuItem> items;
  int64_t version = 0;
  DateTime lastEdited;
  std::optional<DateTime> lastServerEditedAt;

  // Without a root order the groups, in map order, are the roots.
  static BuildItemDoc fromMap(const Map &map);
  // Always the whole catalogue.
  Map toMap() const;
  static BuildItemDoc empty();

  struct Changes {
    std::optional<OrderedMap<BuildMenuItem>> items;
    std::optional<DateTime> lastEdited;
    std::optional<std::vector<QString>> rootOrder;
    std::optional<int64_t> version;
  };
  BuildItemDoc copyWith(const Changes &c = {}) const;

  bool operator==(const BuildItemDoc &) const = default;
};

} // namespace tavrin
