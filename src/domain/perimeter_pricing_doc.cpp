/*
 * Reads, writes and copies the perimeter pricing document, whose schema version decides which maps
 * it holds: entries from 1, walls from 2, parts from 3. Reading checks shape and version first and
 * throws at the first mismatch, so a caller gets a whole document or none. Copies go through
 * copyWith, which raises the version when walls or parts appear, and the writer emits the maps
 * that the reader demands for that version.
 */
#include "domain/perimeter_pricing_doc.h"

#include "domain/document_reading.h"
#include "support/map_read.h"

#include <algorithm>
#include <cmath>

namespace tavrin {

namespace {

const char *const kDocumentError = "Unsupported perimeter pricing data";
const char *const kWallError = "Unsupported wall pricing data";
const char *const kPartError = "Unsupported part pricing data";

// The message tells a caller which level failed: the document, a wall or a part.
void require(bool ok, const char *message) {
  if (!ok)
    throw FormatError(message);
}

// The schema version 1, 2 or 3 as either kind of number; 0 for anything else.
int schemaVersionOf(const Map *value) {
  if (!value || !value->is_number())
    return 0;
  const double version = value->get<double>();
  // Comparing as a double accepts both 2 and 2.0, while 2.5 gives 0, which the reader refuses.
  return version == 1 || version == 2 || version == 3 ? static_cast<int>(version) : 0;
}

// Reads every value of a map that must itself be a map, each value being a map too.
template <typename V, typename Read>
OrderedMap<V> readStrictEntries(const Map *value, const char *mapError, const char *valueError,
                                Read read) {
  // A missing map is an error here, not an empty one. One bad value throws and drops the entries
  // read so far.
  require(value && value->is_object(), mapError);
  OrderedMap<V> entries;
  for (const auto &[key, item] : value->items()) {
    require(item.is_object(), valueError);
    entries.set(toQString(key), read(item));
  }
  return entries;
}

Map rowMap(const CalculatorRow &row) { return row.toMap(); }

int requiredVersion(const OrderedMap<WallEntry> &walls,
                    const OrderedMap<MeasurementPartsPricing> &parts) {
  // Parts are tested first because they need version 3 whether or not there are walls. Such a
  // document without walls is still written with an empty "walls" map.
  if (!parts.empty())
    return 3;
  return walls.empty() ? 1 : 2;
}

} // namespace

QString wallStateName(WallState state) {
  return state == WallState::active ? QStringLiteral("active") : QStringLiteral("cleared");
}

QString pricingModeName(PricingMode mode) {
  return mode == PricingMode::whole ? QStringLiteral("whole") : QStringLiteral("parts");
}

bool isValidWallHeight(const Map *value) {
  if (!value || !value->is_number())
    return false;
  const double height = value->get<double>();
  // Rejects infinity and NaN as well as 0 and negative heights.
  return std::isfinite(height) && height > 0;
}

// The checks come before any field is filled, so the pointers dereferenced below are known to be
// present and of the right kind. The rate unit is checked but not stored; toMap writes the same
// constant back.
WallEntry WallEntry::fromMap(const Map &map) {
  const Map *wallId = valueAt(map, "wallId");
  require(isNonEmptyText(wallId), kWallError);
  const Map *state = valueAt(map, "state");
  require(isText(state, "active") || isText(state, "cleared"), kWallError);
  const Map *height = valueAt(map, "heightFt");
  require(isValidWallHeight(height), kWallError);
  require(isText(valueAt(map, "rateUnit"), "sqft"), kWallError);
  const Map *pricing = valueAt(map, "pricing");
  require(pricing && pricing->is_object(), kWallError);
  const Map *clearedBy = valueAt(map, "clearedBy");
  // clearedBy may be absent, but a present value must be text.
  require(!clearedBy || clearedBy->is_string(), kWallError);

  WallEntry wall;
  wall.wallId = textValue(*wallId);
  wall.state = isText(state, "active") ? WallState::active : WallState::cleared;
  wall.heightFt = height->get<double>();
  wall.pricing = CalculatorRow::fromMap(*pricing);
  if (clearedBy)
    wall.clearedBy = textValue(*clearedBy);
  return wall;
}

Map WallEntry::toMap() const {
  Map map = {{"wallId", toStd(wallId)},
             {"state", toStd(wallStateName(state))},
             {"heightFt", heightFt},
             {"rateUnit", "sqft"},
             {"pricing", pricing.toMap()}};
  if (clearedBy)
    map["clearedBy"] = toStd(*clearedBy);
  return map;
}

WallEntry WallEntry::copyWith(const Changes &c) const {
  // The values follow the declaration order of the members. wallId is not among the changes, so a
  // copy stays the same wall.
  WallEntry copy{wallId, c.state.value_or(state), c.heightFt.value_or(heightFt),
                 c.pricing.value_or(pricing), c.clearedBy ? c.clearedBy : clearedBy};
  // An absent clearedBy in the changes means "keep the old one", so erasing it takes this separate
  // flag. It is applied last and wins over a clearedBy given in the same call.
  if (c.clearClearedBy)
    copy.clearedBy.reset();
  return copy;
}

PartPricing PartPricing::fromMap(const Map &map) {
  const Map *qty = valueAt(map, "qty");
  const Map *perimeter = valueAt(map, "perimeter");
  const Map *wall = valueAt(map, "wall");
  require(qty && qty->is_object() && perimeter && perimeter->is_object(), kPartError);
  // A wall that is not a map is reported as a part error; faults inside it come from
  // WallEntry::fromMap with the wall message.
  require(!wall || wall->is_object(), kPartError);
  PartPricing part;
  part.qty = CalculatorRow::fromMap(*qty);
  part.perimeter = CalculatorRow::fromMap(*perimeter);
  if (wall)
    part.wall = WallEntry::fromMap(*wall);
  return part;
}

Map PartPricing::toMap() const {
  Map map = {{"qty", qty.toMap()}, {"perimeter", perimeter.toMap()}};
  if (wall)
    map["wall"] = wall->toMap();
  return map;
}

PartPricing PartPricing::copyWith(const Changes &c) const {
  // An absent wall keeps the current one, so this copy can replace a wall but not take it away.
  return {c.qty.value_or(qty), c.perimeter.value_or(perimeter), c.wall ? c.wall : wall};
}

std::optional<WallEntry> PartPricing::activeWall() const {
  return wall && wall->state == WallState::active ? wall : std::nullopt;
}

MeasurementPartsPricing MeasurementPartsPricing::fromMap(const Map &map) {
  const Map *mode = valueAt(map, "mode");
  require(isText(mode, "whole") || isText(mode, "parts"), kPartError);
  MeasurementPartsPricing record;
  record.mode = isText(mode, "whole") ? PricingMode::whole : PricingMode::parts;
  // "rows" must be present even when it is empty, and each row must be a map.
  record.rows = readStrictEntries<PartPricing>(valueAt(map, "rows"), kPartError, kPartError,
                                               PartPricing::fromMap);
  return record;
}

Map MeasurementPartsPricing::toMap() const {
  return {{"mode", toStd(pricingModeName(mode))},
          {"rows", writeEntries(rows, [](const PartPricing &part) { return part.toMap(); })}};
}

MeasurementPartsPricing MeasurementPartsPricing::copyWith(const Changes &c) const {
  return {c.mode.value_or(mode), c.rows.value_or(rows)};
}

PerimeterPricingDoc PerimeterPricingDoc::copyWith(const Changes &c) const {
  PerimeterPricingDoc copy{schemaVersion, c.entries.value_or(entries), c.walls.value_or(walls),
                           c.parts.value_or(parts)};
  // The maximum keeps the version from falling. A version 1 document given its first wall becomes
  // 2, and a version 3 document whose parts are emptied stays 3.
  copy.schemaVersion = std::max(schemaVersion, requiredVersion(copy.walls, copy.parts));
  return copy;
}

std::optional<WallEntry> PerimeterPricingDoc::activeWall(const QString &measurementId) const {
  const WallEntry *wall = walls.find(measurementId);
  return wall && wall->state == WallState::active ? std::optional(*wall) : std::nullopt;
}

PerimeterPricingDoc
PerimeterPricingDoc::withPart(const QString &measurementId, const QString &partId,
                              const std::function<PartPricing(const PartPricing &)> &update) const {
  const MeasurementPartsPricing *found = parts.find(measurementId);
  // Works on a copy of the record, or on a fresh one in parts mode, so this document stays as it
  // was even if update throws.
  const MeasurementPartsPricing record = found ? *found : MeasurementPartsPricing{};
  const PartPricing *part = record.rows.find(partId);
  const PartPricing updated = update(part ? *part : PartPricing{});
  // The new row goes into the record, the record into the parts map, and copyWith then raises the
  // version to 3 if it was lower.
  return copyWith(
      {.parts = parts.with(measurementId,
                           record.copyWith({.rows = record.rows.with(partId, updated)}))});
}

Map perimeterPricingMap(const PerimeterPricingDoc &doc) {
  Map map = {{"schemaVersion", doc.schemaVersion},
             {"rateUnit", "ft"},
             {"entries", writeEntries(doc.entries, rowMap)}};
  // The version decides, not whether the map is empty: the reader requires "walls" from version 2
  // and rejects it in version 1. The same split holds for "parts" at version 3 against version 2.
  if (doc.schemaVersion >= 2)
    map["walls"] = writeEntries(doc.walls, [](const WallEntry &wall) { return wall.toMap(); });
  if (doc.schemaVersion >= 3)
    map["parts"] = writeEntries(
        doc.parts, [](const MeasurementPartsPricing &record) { return record.toMap(); });
  return map;
}

PerimeterPricingDoc perimeterPricingFromMap(const Map *map) {
  if (!map)
    return {};
  // A null pointer means no document, but a JSON null is not an object and is refused here.
  require(map->is_object(), kDocumentError);
  const int version = schemaVersionOf(valueAt(*map, "schemaVersion"));
  require(version != 0, kDocumentError);
  require(isText(valueAt(*map, "rateUnit"), "ft"), kDocumentError);

  PerimeterPricingDoc doc;
  doc.schemaVersion = version;
  doc.entries = CalculatorDoc::fromMap(*map).entries;
  if (version == 1) {
    // A version 1 document that carries walls is rejected instead of losing them silently.
    require(!map->contains("walls"), kDocumentError);
    return doc;
  }
  doc.walls = readStrictEntries<WallEntry>(valueAt(*map, "walls"), kDocumentError, kWallError,
                                           WallEntry::fromMap);
  if (version == 2) {
    // Likewise, parts in a version 2 document are an error, not ignored data.
    require(!map->contains("parts"), kDocumentError);
    return doc;
  }
  doc.parts = readStrictEntries<MeasurementPartsPricing>(
      valueAt(*map, "parts"), kDocumentError, kPartError, MeasurementPartsPricing::fromMap);
  return doc;
}

// Written through the same writer as other documents, so it holds schemaVersion 1, rateUnit "ft"
// and empty entries.
std::string emptyPerimeterPricingJson() { return encodeMap(perimeterPricingMap({})); }

} // namespace tavrin
