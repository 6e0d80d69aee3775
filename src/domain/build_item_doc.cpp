/*
 * Converts the build catalogue between its typed form and stored maps, and makes changed copies.
 * Reading fills gaps with defaults, so a map that is read and written back can differ from the
 * original.
 */
#include "domain/build_item_doc.h"

#include "domain/document_reading.h"
#include "support/map_read.h"

namespace tavrin {

BuildMenuItem BuildMenuItem::fromMap(const Map &map, const QString &id) {
  BuildMenuItem node;
  node.id = id;
  // Anything but "group", a missing type included, reads as an item.
  node.type = readOptionalText(map, "type") == QStringLiteral("group") ? BuildMenuItemType::group
                                                                       : BuildMenuItemType::item;
  node.name = readTextForm(map, "name");
  // A child list stored on an item is dropped, which keeps an item's order empty.
  if (node.type == BuildMenuItemType::group)
    node.childOrder = readTextList(valueAt(map, "childOrder"));
  node.cost = readDouble(map, "cost");
  node.markup = readDouble(map, "markup");
  return node;
}

Map BuildMenuItem::toMap() const {
  return {{"id", toStd(id)},     {"type", type == BuildMenuItemType::group ? "group" : "item"},
          {"name", toStd(name)}, {"childOrder", textListMap(childOrder)},
          {"cost", cost},        {"markup", markup}};
}

// Id and type have no entry in Changes, so a copy keeps both. The values are positional and must
// follow the field order of the struct.
BuildMenuItem BuildMenuItem::copyWith(const Changes &c) const {
  return {id,
          type,
          c.name.value_or(name),
          c.childOrder.value_or(childOrder),
          c.cost.value_or(cost),
          c.markup.value_or(markup)};
}

BuildItemDoc BuildItemDoc::fromMap(const Map &map) {
  BuildItemDoc doc;
  doc.items =
      readEntries<BuildMenuItem>(valueAt(map, "items"), [](const QString &id, const Map &node) {
        return BuildMenuItem::fromMap(node, id);
      });
  doc.rootOrder = readTextList(valueAt(map, "rootOrder"));
  // An empty stored order counts as missing too: groups A and B with item C give the roots A, B.
  if (doc.rootOrder.empty())
    for (const auto &[id, node] : doc.items)
      if (node.type == BuildMenuItemType::group)
        doc.rootOrder.push_back(id);
  // A missing time becomes the moment of reading, so two reads of the same map can compare
  // unequal.
  doc.lastEdited = readLenientTimestamp(map, "lastEdited").value_or(DateTime::now());
  doc.version = readTruncatedInt(map, "version");
  doc.lastServerEditedAt = readLenientTimestamp(map, "lastServerEditedAt");
  return doc;
}

Map BuildItemDoc::toMap() const {
  Map map = {{"rootOrder", textListMap(rootOrder)},
             {"items", writeEntries(items, [](const BuildMenuItem &node) { return node.toMap(); })},
             {"version", version},
             {"lastEdited", timestampValue(lastEdited)}};
  // Left out when absent, not written as null.
  if (lastServerEditedAt)
    map["lastServerEditedAt"] = timestampValue(*lastServerEditedAt);
  return map;
}

BuildItemDoc BuildItemDoc::empty() {
  BuildItemDoc doc;
  doc.lastEdited = DateTime::now();
  return doc;
}

// Changes cannot set lastServerEditedAt, so the copy carries over the current one.
BuildItemDoc BuildItemDoc::copyWith(const Changes &c) const {
  return {c.rootOrder.value_or(rootOrder), c.items.value_or(items), c.version.value_or(version),
          c.lastEdited.value_or(lastEdited), lastServerEditedAt};
}

} // namespace tavrin
