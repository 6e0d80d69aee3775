#include "sync/calculator_overlay_changes.h"

#include "support/map_read.h"

#include <algorithm>

namespace tavrin {
namespace {

Map objectAt(const Map &map, std::string_view key) {
  const Map *value = map.is_object() ? valueAt(map, key) : nullptr;
  return value != nullptr && value->is_object() ? *value : Map::object();
}

Map arrayAt(const Map &map, std::string_view key) {
  const Map *value = map.is_object() ? valueAt(map, key) : nullptr;
  return value != nullptr && value->is_array() ? *value : Map::array();
}

bool holds(const Map &list, const Map &id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

// The fields in which `to` differs from `from`: a field `to` lacks is null (removed).
Map fieldChanges(const Map &from, const Map &to) {
  Map out = Map::object();
  for (const auto &[key, value] : to.items())
    if (!from.contains(key) || from[key] != value)
      out[key] = value;
  for (const auto &[key, value] : from.items())
    if (!to.contains(key))
      out[key] = nullptr;
  return out;
}

void setFields(Map &row, const Map &fields) {
  for (const auto &[key, value] : fields.items()) {
    if (value.is_null())
      row.erase(key);
    else
      row[key] = value;
  }
}

// A row's copy to measure `now` from, given the copies it started from and on its way: each field
// that `now` differs from in either is measured from one that it differs from.
Map rowBeside(const Map &base, const Map &sending, const Map &now) {
  Map out = base;
  for (const auto &[key, value] : sending.items()) {
    const bool unchanged = now.contains(key) && base.contains(key) && now[key] == base[key];
    if ((unchanged && value != now[key]) || (!now.contains(key) && !base.contains(key)))
      out[key] = value;
  }
  for (const auto &[key, value] : base.items())
    if (now.contains(key) && !sending.contains(key) && now[key] == value)
      out.erase(key);
  return out;
}

} // namespace

Map baseBesideSending(const Map &base, const Map &sending, const Map &current) {
  const Map baseRows = objectAt(base, "entries");
  const Map sendingRows = objectAt(sending, "entries");
  const Map rows = objectAt(current, "entries");
  Map entries = Map::object();
  for (const auto &[id, row] : baseRows.items()) {
    if (!rows.contains(id))
      entries[id] = row; // taken out: sent as such
    else if (sendingRows.contains(id))
      entries[id] = rowBeside(row, objectAt(sendingRows, id), objectAt(rows, id));
    // else taken out on its way and back now: created again
  }
  for (const auto &[id, row] : sendingRows.items())
    if (!baseRows.contains(id) && !rows.contains(id))
      entries[id] = row; // created on its way and taken out now
  const Map baseOrder = arrayAt(base, "rowOrder");
  const Map sendingOrder = arrayAt(sending, "rowOrder");
  const Map order = arrayAt(current, "rowOrder");
  return {{"entries", std::move(entries)},
          {"rowOrder", order == baseOrder && order != sendingOrder ? sendingOrder : baseOrder}};
}

Map withOverlayChanges(const Map &target, const OverlayChanges &changes, const Map &defaultRow) {
  Map out = target.is_object() ? target : Map::object();
  const Map baseRows = objectAt(changes.base, "entries");
  const Map rows = objectAt(changes.current, "entries");
  Map entries = objectAt(out, "entries");
  for (const auto &[id, before] : baseRows.items())
    if (!rows.contains(id))
      entries.erase(id);
  for (const auto &[id, now] : rows.items()) {
    const bool created = !baseRows.contains(id);
    const Map before = created ? defaultRow : objectAt(baseRows, id);
    const Map fields = fieldChanges(before, now.is_object() ? now : Map::object());
    if (!entries.contains(id)) {
      if (!created)
        continue;
      entries[id] = defaultRow;
    } else if (!entries[id].is_object()) {
      entries[id] = defaultRow;
    }
    setFields(entries[id], fields);
  }
  out["entries"] = std::move(entries);

  const Map baseOrder = arrayAt(changes.base, "rowOrder");
  const Map order = arrayAt(changes.current, "rowOrder");
  if (baseOrder == order) {
    out["rowOrder"] = arrayAt(out, "rowOrder");
    return out;
  }
  const Map held = arrayAt(out, "rowOrder");
  Map merged = Map::array();
  for (const Map &id : order)
    if (holds(held, id) || !holds(baseOrder, id)) // not taken out elsewhere meanwhile
      merged.push_back(id);
  for (const Map &id : held)
    if (!holds(order, id) && !holds(baseOrder, id))
      merged.push_back(id);
  out["rowOrder"] = std::move(merged);
  return out;
}

} // namespace tavrin
