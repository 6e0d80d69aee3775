/*
 * Applies one operation, given as a map, to a perimeter pricing document and returns a new
 * document with an outcome. The operation's kind, target and part id route it to the pricing mode,
 * a wall, a part's row or the measurement's own row. Malformed operations throw, while wall
 * operations that no longer fit the current wall return the document unchanged with a reason. The
 * functions at the end scale stored per-foot rates for display in metric.
 */
#include "domain/perimeter_pricing_operations.h"

#include "domain/document_reading.h"
#include "support/map_read.h"

#include <algorithm>

namespace tavrin {

namespace {

bool is(const Map &operation, const char *key, const char *text) {
  return isText(valueAt(operation, key), text);
}

// The value under `key` when it is non-empty text; otherwise FormatError `message`.
QString requireId(const Map &operation, const char *key, const char *message) {
  const Map *value = valueAt(operation, key);
  if (!isNonEmptyText(value))
    throw FormatError(message);
  return textValue(*value);
}

std::optional<QString> partIdOf(const Map &operation) {
  // No part id means the operation concerns the measurement itself. A present but empty one
  // throws, so it is not mistaken for that case.
  if (!valueAt(operation, "partId"))
    return std::nullopt;
  return requireId(operation, "partId", "Part pricing with an invalid part id");
}

// Drops every occurrence of the id and keeps the order of the others; an id that is not listed
// changes nothing.
std::vector<QString> without(const std::vector<QString> &ids, const QString &id) {
  std::vector<QString> kept;
  std::copy_if(ids.begin(), ids.end(), std::back_inserter(kept),
               [&](const QString &other) { return other != id; });
  return kept;
}

std::vector<QString> requireTextList(const Map &operation, const char *key) {
  const Map *value = valueAt(operation, key);
  // An empty list is accepted; a missing one is a TypeError.
  if (!value || !value->is_array())
    throw TypeError(std::string(key) + ": expected a list of text");
  std::vector<QString> list;
  for (const auto &element : *value)
    list.push_back(textValue(element, key));
  return list;
}

// Listed ids that name attached items (first occurrence), then the unlisted items.
std::vector<QString> reorderedItems(const CalculatorRow &row, const std::vector<QString> &wanted) {
  std::vector<QString> order;
  // Looks in the order built so far, which drops repeats in the request. With a, b and c attached
  // and "c, x, a, c" wanted, the first loop gives c, a and the second adds b.
  const auto listed = [&](const QString &id) {
    return std::find(order.begin(), order.end(), id) != order.end();
  };
  for (const QString &id : wanted)
    if (row.attachedItems.contains(id) && !listed(id))
      order.push_back(id);
  for (const auto &[id, item] : row.attachedItems)
    if (!listed(id))
      order.push_back(id);
  return order;
}

// Shared by measurement, wall and part rows. It does not know "copy", which callers handle or
// refuse beforehand.
CalculatorRow applyRowOp(const CalculatorRow &row, const Map &operation) {
  if (is(operation, "kind", "rates")) {
    return row.copyWith({.cost = readOptionalDouble(operation, "cost"),
                         .markup = readOptionalDouble(operation, "markup")});
  }
  if (is(operation, "kind", "attach")) {
    const Map *item = valueAt(operation, "item");
    if (!item || !item->is_object())
      throw TypeError("item: expected a map");
    const AttachedBuildItem attached = AttachedBuildItem::fromMap(*item);
    // The id is taken out before being appended, so attaching an item again replaces it and moves
    // it to the end without listing it twice: a, b, c with a attached again becomes b, c, a.
    std::vector<QString> order = without(row.attachedItemsOrder, attached.id);
    order.push_back(attached.id);
    return row.copyWith({.attachedItemsOrder = order,
                         .attachedItems = row.attachedItems.with(attached.id, attached)});
  }
  if (is(operation, "kind", "enabled")) {
    const QString id = readRequiredText(operation, "itemId");
    const AttachedBuildItem *item = row.attachedItems.find(id);
    // An unknown item leaves the row as it is; the callers still report the operation as applied.
    if (!item)
      return row;
    return row.copyWith(
        {.attachedItems = row.attachedItems.with(
             id, item->copyWith({.enabled = readOptionalBool(operation, "enabled")}))});
  }
  if (is(operation, "kind", "remove")) {
    const QString id = readRequiredText(operation, "itemId");
    OrderedMap<AttachedBuildItem> items = row.attachedItems;
    items.erase(id);
    // The order and the items change in the same copy, so the order does not go on naming the
    // removed item.
    return row.copyWith(
        {.attachedItemsOrder = without(row.attachedItemsOrder, id), .attachedItems = items});
  }
  if (is(operation, "kind", "order"))
    return row.copyWith(
        {.attachedItemsOrder = reorderedItems(row, requireTextList(operation, "order"))});
  throw FormatError("Unknown perimeter pricing operation");
}

// The empty braces give the default outcome, the one PricingOutcome::fromMap also returns for
// anything but a no-op.
PricingOpResult applied(PerimeterPricingDoc doc) { return {std::move(doc), {}}; }

// Where an operation's wall lives: the measurement's entry of `walls`, or the wall of one of
// its parts.
struct WallSlot {
  // A reference, so a slot must not outlive the document it was made from. The wall below is a
  // copy, and changes reach a document through put.
  const PerimeterPricingDoc &doc;
  QString areaId;
  std::optional<QString> partId;
  std::optional<WallEntry> wall;

  PricingOpResult noop(const QString &reason) const { return {doc, PricingOutcome::noop(reason)}; }

  // Stores the wall where the slot was found. For a part, withPart creates missing records and the
  // part's quantity and perimeter rates stay as they were; both ways raise the schema version when
  // needed.
  PricingOpResult put(const WallEntry &newWall) const {
    if (!partId)
      return applied(doc.copyWith({.walls = doc.walls.with(areaId, newWall)}));
    return applied(doc.withPart(areaId, *partId, [&](const PartPricing &part) {
      return part.copyWith({.wall = newWall});
    }));
  }
};

WallSlot wallSlot(const PerimeterPricingDoc &doc, const QString &areaId,
                  const std::optional<QString> &partId) {
  WallSlot slot{doc, areaId, partId, std::nullopt};
  // With a part id the measurement's own wall is not consulted. A missing record, a missing part
  // and a part without a wall all leave the slot empty.
  if (!partId) {
    if (const WallEntry *wall = doc.walls.find(areaId))
      slot.wall = *wall;
  } else if (const MeasurementPartsPricing *record = doc.parts.find(areaId)) {
    if (const PartPricing *part = record->rows.find(*partId))
      slot.wall = part->wall;
  }
  return slot;
}

// Why the slot's wall is not the active wall `wallId`; none when it is.
std::optional<QString> activeMismatch(const std::optional<WallEntry> &wall, const QString &wallId) {
  if (!wall)
    return QStringLiteral("wall-missing");
  // The id is compared before the state, so a cleared wall with another id is reported as
  // replaced, not as cleared. After a result of none, callers may dereference the wall.
  if (wall->wallId != wallId)
    return QStringLiteral("wall-replaced");
  if (wall->state == WallState::cleared)
    return QStringLiteral("wall-cleared");
  return std::nullopt;
}

// Missing ids throw because the operation itself is malformed. A wall that has changed since the
// operation was made gives a no-op instead.
PricingOpResult applyWallLifecycle(const WallSlot &slot, const Map &operation) {
  const QString wallId = requireId(operation, "wallId", "Wall operation without a wall id");
  const std::optional<WallEntry> &wall = slot.wall;
  const Map *height = valueAt(operation, "heightFt");

  if (is(operation, "kind", "wallCreate")) {
    if (!isValidWallHeight(height))
      return slot.noop("invalid-height");
    const std::optional<QString> expected = readOptionalText(operation, "expectedWallId");
    // A wall may be created where none exists and none is expected, or over a cleared wall that
    // the operation names. If w1 is cleared, expecting "w1" lets w2 take its place, while
    // expecting nothing gives "wall-replaced"; so does expecting "w1" when there is no wall.
    const bool creates = wall ? wall->state == WallState::cleared && wall->wallId == expected
                              : !expected.has_value();
    if (!creates)
      return slot.noop(wall && wall->state == WallState::active ? "wall-exists" : "wall-replaced");
    // The new wall starts with an empty pricing row; rates of a cleared predecessor are not
    // carried over.
    return slot.put({wallId, WallState::active, height->get<double>(), {}, std::nullopt});
  }
  if (is(operation, "kind", "wallHeight")) {
    // Checked before the height, so a bad height sent for a replaced wall reports the replacement.
    if (const auto reason = activeMismatch(wall, wallId))
      return slot.noop(*reason);
    if (!isValidWallHeight(height))
      return slot.noop("invalid-height");
    return slot.put(wall->copyWith({.heightFt = height->get<double>()}));
  }
  if (is(operation, "kind", "wallClear")) {
    const QString clearId = requireId(operation, "clearId", "Wall clear without a clear id");
    if (const auto reason = activeMismatch(wall, wallId))
      return slot.noop(*reason);
    // Height and pricing stay in the entry so that a restore can bring them back, and the clear id
    // records which clear may be undone.
    return slot.put(wall->copyWith({.state = WallState::cleared, .clearedBy = clearId}));
  }
  // wallRestore
  const QString clearId = requireId(operation, "clearId", "Wall restore without a clear id");
  // Only the clear that is still in force can be undone. If clear c1 was restored and the wall
  // cleared again by c2, restoring with c1 is a no-op. A wall without a clear id fails the
  // comparison too.
  if (!wall || wall->state == WallState::active || wall->wallId != wallId ||
      wall->clearedBy != clearId)
    return slot.noop("clear-superseded");
  // The flag is needed because leaving clearedBy out of the changes would keep the old clear id on
  // an active wall.
  return slot.put(wall->copyWith({.state = WallState::active, .clearClearedBy = true}));
}

PricingOpResult applyWallPricing(const WallSlot &slot, const Map &operation) {
  const QString wallId = requireId(operation, "wallId", "Wall pricing without a wall id");
  // Refused before the wall is looked at, so a copy throws even where the wall is missing.
  if (is(operation, "kind", "copy"))
    throw FormatError("Walls cannot be copied");
  if (const auto reason = activeMismatch(slot.wall, wallId))
    return slot.noop(*reason);
  // Changes the wall's rates alone; its id, height and state are kept.
  return slot.put(slot.wall->copyWith({.pricing = applyRowOp(slot.wall->pricing, operation)}));
}

PricingOpResult applyPartRow(const PerimeterPricingDoc &doc, const QString &areaId,
                             const QString &partId, const Map &operation) {
  if (is(operation, "kind", "copy"))
    throw FormatError("Part rows cannot be copied");
  const bool qtySlot = is(operation, "slot", "qty");
  // The slot name is checked before the document is touched; after this, anything that is not
  // "qty" must be "perimeter".
  if (!qtySlot && !is(operation, "slot", "perimeter"))
    throw FormatError("Unknown part pricing slot");
  return applied(doc.withPart(areaId, partId, [&](const PartPricing &part) {
    return qtySlot ? part.copyWith({.qty = applyRowOp(part.qty, operation)})
                   : part.copyWith({.perimeter = applyRowOp(part.perimeter, operation)});
  }));
}

PricingOpResult applyMode(const PerimeterPricingDoc &doc, const QString &areaId,
                          const Map &operation) {
  PricingMode mode;
  if (is(operation, "mode", "parts"))
    mode = PricingMode::parts;
  else if (is(operation, "mode", "whole"))
    mode = PricingMode::whole;
  else
    throw FormatError("Unknown pricing mode");
  const MeasurementPartsPricing *found = doc.parts.find(areaId);
  const MeasurementPartsPricing record = found ? *found : MeasurementPartsPricing{};
  // The rows are kept, so switching to whole and back to parts finds the old part rates again. A
  // measurement without a record gets one even for whole, which brings the document to version 3.
  return applied(doc.copyWith({.parts = doc.parts.with(areaId, record.copyWith({.mode = mode}))}));
}

// Markup is scaled like cost, for the row and its attached items alike, so it is treated as an
// amount per unit and not as a percentage.
CalculatorRow scaleRow(const CalculatorRow &row, double factor) {
  OrderedMap<AttachedBuildItem> items;
  for (const auto &[id, item] : row.attachedItems)
    items.set(id, item.copyWith({.cost = item.cost * factor, .markup = item.markup * factor}));
  return row.copyWith(
      {.cost = row.cost * factor, .markup = row.markup * factor, .attachedItems = items});
}

// applyWallLifecycle treats whatever is not create, height or clear as a restore, so a kind added
// here needs its own branch there.
bool isWallLifecycle(const Map &operation) {
  return is(operation, "kind", "wallCreate") || is(operation, "kind", "wallHeight") ||
         is(operation, "kind", "wallClear") || is(operation, "kind", "wallRestore");
}

} // namespace

Map PricingOutcome::toMap() const {
  Map map = {{"outcome", applied ? "applied" : "noop"}};
  if (reason)
    map["reason"] = toStd(*reason);
  return map;
}

PricingOutcome PricingOutcome::fromMap(const Map *map) {
  // A null map, or an outcome other than "noop", reads as applied.
  if (!map || !isText(valueAt(*map, "outcome"), "noop"))
    return {};
  const Map *reason = valueAt(*map, "reason");
  // A no-op whose reason is absent or not text still keeps its status, with the reason "unknown".
  return noop(reason && reason->is_string() ? textValue(*reason) : QStringLiteral("unknown"));
}

QString PricingOutcome::toString() const {
  return applied ? QStringLiteral("applied") : "noop(" + reason.value_or(QString()) + ")";
}

PricingOpResult applyPerimeterPricingOperationWithOutcome(const PerimeterPricingDoc &doc,
                                                          const Map &operation) {
  const QString areaId = readRequiredText(operation, "areaId");
  // Read before the routing, so an invalid part id is refused for every kind of operation.
  const std::optional<QString> partId = partIdOf(operation);

  if (is(operation, "kind", "mode")) {
    if (partId)
      throw FormatError("A pricing mode belongs to a measurement");
    return applyMode(doc, areaId, operation);
  }
  // Decided by kind before the target is read, so a target in a wall lifecycle operation has no
  // effect.
  if (isWallLifecycle(operation))
    return applyWallLifecycle(wallSlot(doc, areaId, partId), operation);

  const Map *target = valueAt(operation, "target");
  if (isText(target, "wall"))
    return applyWallPricing(wallSlot(doc, areaId, partId), operation);
  if (isText(target, "part")) {
    if (!partId)
      throw FormatError("Part pricing without a part id");
    return applyPartRow(doc, areaId, *partId, operation);
  }
  if (target)
    throw FormatError("Unknown perimeter pricing target");
  // Without this check, an operation meant for a part would fall through and change the
  // measurement's own row.
  if (partId)
    throw FormatError("Part pricing without a target");

  CalculatorRow row;
  // A copy replaces the whole row with the given one, while the other kinds start from the current
  // row, or an empty one if the measurement has no entry.
  if (is(operation, "kind", "copy")) {
    const Map *copied = valueAt(operation, "row");
    if (!copied || !copied->is_object())
      throw TypeError("row: expected a map");
    row = CalculatorRow::fromMap(*copied);
  } else {
    const CalculatorRow *old = doc.entries.find(areaId);
    row = applyRowOp(old ? *old : CalculatorRow{}, operation);
  }
  return applied(doc.copyWith({.entries = doc.entries.with(areaId, row)}));
}

PerimeterPricingDoc applyPerimeterPricingOperation(const PerimeterPricingDoc &doc,
                                                   const Map &operation) {
  // Drops the outcome, so a no-op shows itself here just as an unchanged document.
  return applyPerimeterPricingOperationWithOutcome(doc, operation).doc;
}

// A unit that is longer costs more: 10 per foot becomes about 32.81 per metre. Imperial uses the
// factor 1 and keeps the values.
CalculatorRow perimeterRowForSystem(const CalculatorRow &row, MeasurementSystem system) {
  // Per foot to per metre: 1 / 0.3048.
  return scaleRow(row, system == MeasurementSystem::metric ? 3.280839895013123 : 1.0);
}

// Areas need the squared factor: 2 per square foot becomes about 21.53 per square metre.
CalculatorRow wallRowForSystem(const CalculatorRow &row, MeasurementSystem system) {
  // Per square foot to per square metre: 1 / 0.09290304.
  return scaleRow(row, system == MeasurementSystem::metric ? 10.763910416709722 : 1.0);
}

} // namespace tavrin
