/*
 * Turns the page calculator documents into structs from JSON maps, and rows and items back into
 * maps. Reading runs top down: the document hands each entry to its row type's fromMap, and a
 * pricing row hands each attached item to AttachedBuildItem::fromMap. The name tables serve both
 * directions of the enum conversion, so reading and writing agree on spelling. The copyWith
 * methods leave their source untouched and treat an absent change as "keep".
 */
#include "domain/calculator_doc.h"

#include "domain/document_reading.h"
#include "support/map_read.h"

#include <algorithm>
#include <array>

namespace tavrin {

namespace {

// The position of the matching name becomes the enumerator's value, so "feet" at index 1 of
// kInputUnitNames gives VolumeInputUnit::feet. The comparison is case-sensitive: "Feet" gives
// none.
template <typename E, std::size_t N>
std::optional<E> enumFromName(const std::array<const char *, N> &names,
                              const std::optional<QString> &text) {
  if (!text || text->isEmpty())
    return std::nullopt;
  for (std::size_t i = 0; i < N; ++i)
    if (*text == QLatin1String(names[i]))
      return static_cast<E>(i);
  return std::nullopt;
}

// Must follow the declaration order of VolumeMaterialType, because the position is cast to the
// enum and back. A new enumerator needs its name at the same position here.
constexpr std::array<const char *, 2> kMaterialNames = {"concrete", "asphalt"};
// Tied in the same way to the order of VolumeInputUnit.
constexpr std::array<const char *, 4> kInputUnitNames = {"inches", "feet", "centimeters", "meters"};

std::optional<QString> readOptionalTextForm(const Map &map, std::string_view key) {
  const Map *value = valueAt(map, key);
  return value ? std::optional(textForm(*value)) : std::nullopt;
}

} // namespace

AttachedBuildItem AttachedBuildItem::fromMap(const Map &map, const std::optional<QString> &id) {
  AttachedBuildItem item;
  // The given id wins over the stored one: an item kept under key "a" whose map says "id": "b" is
  // read as "a".
  item.id = id ? *id : readTextForm(map, "id");
  item.name = readTextForm(map, "name");
  item.cost = readDouble(map, "cost");
  item.markup = readDouble(map, "markup");
  item.enabled = readBool(map, "enabled", true);
  item.sourceBuildItemId = readOptionalTextForm(map, "sourceBuildItemId");
  return item;
}

Map AttachedBuildItem::toMap() const {
  Map map = {{"id", toStd(id)},
             {"name", toStd(name)},
             {"cost", cost},
             {"markup", markup},
             {"enabled", enabled}};
  // Left out rather than written as null when the item has no source.
  if (sourceBuildItemId)
    map["sourceBuildItemId"] = toStd(*sourceBuildItemId);
  return map;
}

// Only cost, enabled and markup can change; id, name and source come from the copy. Zero and false
// are real changes: a cost of 0 replaces 5.
AttachedBuildItem AttachedBuildItem::copyWith(const Changes &c) const {
  AttachedBuildItem copy = *this;
  copy.cost = c.cost.value_or(cost);
  copy.enabled = c.enabled.value_or(enabled);
  copy.markup = c.markup.value_or(markup);
  return copy;
}

CalculatorRow CalculatorRow::fromMap(const Map &map) {
  CalculatorRow row;
  row.cost = readDouble(map, "cost");
  row.markup = readDouble(map, "markup");
  // The key in the stored map becomes the item's id, which keeps the two in step.
  row.attachedItems = readEntries<AttachedBuildItem>(
      valueAt(map, "attachedItems"),
      [](const QString &id, const Map &item) { return AttachedBuildItem::fromMap(item, id); });
  row.attachedItemsOrder = readTextList(valueAt(map, "attachedItemsOrder"));
  // Without a stored order the items take the key order of the map. An order that is not empty is
  // kept as it stands, even if it misses some items.
  if (row.attachedItemsOrder.empty())
    row.attachedItemsOrder = row.attachedItems.keys();
  // The manual-row fields are read whatever isManual says, but toMap drops them for other rows, so
  // there they do not survive a round trip.
  row.isManual = readBool(map, "isManual");
  row.name = readTextForm(map, "name");
  row.qty = readDouble(map, "qty");
  row.unit = readTextForm(map, "unit");
  row.hidden = readBool(map, "hidden");
  return row;
}

Map CalculatorRow::toMap() const {
  Map map = {{"cost", cost},
             {"markup", markup},
             {"attachedItemsOrder", textListMap(attachedItemsOrder)},
             {"attachedItems", writeEntries(attachedItems, [](const AttachedBuildItem &item) {
                return item.toMap();
              })}};
  if (isManual) {
    map["isManual"] = true;
    map["name"] = toStd(name);
    map["qty"] = qty;
    map["unit"] = toStd(unit);
    map["hidden"] = hidden;
  }
  return map;
}

CalculatorRow CalculatorRow::copyWith(const Changes &c) const {
  // Filled by position, so the values must follow the member order of CalculatorRow. Swapping cost
  // and markup would still compile, as both are doubles.
  return {c.cost.value_or(cost),
          c.markup.value_or(markup),
          c.attachedItemsOrder.value_or(attachedItemsOrder),
          c.attachedItems.value_or(attachedItems),
          c.isManual.value_or(isManual),
          c.name.value_or(name),
          c.qty.value_or(qty),
          c.unit.value_or(unit),
          c.hidden.value_or(hidden)};
}

// Indexes the table without a range check, so the type must be a declared enumerator.
QString volumeMaterialTypeName(VolumeMaterialType type) {
  return QLatin1String(kMaterialNames[static_cast<std::size_t>(type)]);
}

QString volumeInputUnitName(VolumeInputUnit unit) {
  return QLatin1String(kInputUnitNames[static_cast<std::size_t>(unit)]);
}

std::optional<VolumeMaterialType> volumeMaterialTypeFromString(const std::optional<QString> &text) {
  return enumFromName<VolumeMaterialType>(kMaterialNames, text);
}

std::optional<VolumeInputUnit> volumeInputUnitFromString(const std::optional<QString> &text) {
  return enumFromName<VolumeInputUnit>(kInputUnitNames, text);
}

// Filled by position as well. An unknown material or unit name reads as none, the same as a field
// not chosen yet.
VolumeCalculatorRow VolumeCalculatorRow::fromMap(const Map &map) {
  return {volumeMaterialTypeFromString(readOptionalTextForm(map, "materialType")),
          readOptionalDouble(map, "depthValue"),
          volumeInputUnitFromString(readOptionalTextForm(map, "depthUnit")),
          readOptionalDouble(map, "widthValue"),
          volumeInputUnitFromString(readOptionalTextForm(map, "widthUnit"))};
}

Map VolumeCalculatorRow::toMap() const {
  // Starts as an object so that a row with nothing chosen is written as {} and not as null.
  Map map = Map::object();
  if (materialType)
    map["materialType"] = toStd(volumeMaterialTypeName(*materialType));
  if (depthValue)
    map["depthValue"] = *depthValue;
  if (depthUnit)
    map["depthUnit"] = toStd(volumeInputUnitName(*depthUnit));
  if (widthValue)
    map["widthValue"] = *widthValue;
  if (widthUnit)
    map["widthUnit"] = toStd(volumeInputUnitName(*widthUnit));
  return map;
}

VolumeCalculatorRow VolumeCalculatorRow::copyWith(const Changes &c) const {
  // None in a change means "keep", so it cannot also mean "remove"; that is what the clear flags
  // are for.
  VolumeCalculatorRow copy{
      c.materialType ? c.materialType : materialType, c.depthValue ? c.depthValue : depthValue,
      c.depthUnit ? c.depthUnit : depthUnit, c.widthValue ? c.widthValue : widthValue,
      c.widthUnit ? c.widthUnit : widthUnit};
  // The flags are applied after the merge and therefore win: a depthValue of 4 given together with
  // clearDepth still ends as none.
  if (c.clearDepth)
    copy.depthValue.reset();
  if (c.clearWidth) {
    copy.widthValue.reset();
    copy.widthUnit.reset();
  }
  return copy;
}

template <typename Row> CalculatorDocument<Row> CalculatorDocument<Row>::fromMap(const Map &map) {
  CalculatorDocument doc;
  // The row id is ignored here because rows do not store it; it lives only as the key in entries.
  doc.entries = readEntries<Row>(valueAt(map, "entries"),
                                 [](const QString &, const Map &row) { return Row::fromMap(row); });
  // Unlike a pricing row's item order, an empty row order is not filled from the keys.
  doc.rowOrder = readTextList(valueAt(map, "rowOrder"));
  doc.version = readTruncatedInt(map, "version");
  // Without a readable time the document counts as edited now, so two reads of the same map can
  // compare unequal. The server time below stays none instead.
  doc.lastEdited = readLenientTimestamp(map, "lastEdited").value_or(DateTime::now());
  doc.lastServerEditedAt = readLenientTimestamp(map, "lastServerEditedAt");
  return doc;
}

template <typename Row> CalculatorDocument<Row> CalculatorDocument<Row>::empty() {
  CalculatorDocument doc;
  doc.lastEdited = DateTime::now();
  return doc;
}

template <typename Row>
CalculatorDocument<Row> CalculatorDocument<Row>::copyWith(const Changes &c) const {
  // The server edit time has no field in Changes and is carried over as it is.
  return {c.entries.value_or(entries), c.rowOrder.value_or(rowOrder), c.version.value_or(version),
          c.lastEdited.value_or(lastEdited), lastServerEditedAt};
}

// The member bodies are in this source file, so each row type needs an instantiation here to match
// its extern declaration in the header.
template struct CalculatorDocument<CalculatorRow>;
template struct CalculatorDocument<VolumeCalculatorRow>;

QString overlayOutboxKey(CalculatorMode mode, const QString &pageId) {
  const QString prefix = QStringLiteral("updateCalculatorOverlay:");
  return mode == CalculatorMode::pricing ? prefix + pageId : prefix + "volume:" + pageId;
}

} // namespace tavrin
