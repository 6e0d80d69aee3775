#include "sync/calculator_overlay_store.h"

#include "support/map_read.h"
#include "sync/project_rows.h"
#include "sync/sync_engine.h"

namespace tavrin {
namespace {

// Equal when both hold the same keys with equal values, in any order.
template <typename T, typename Equal>
bool sameEntries(const OrderedMap<T> &a, const OrderedMap<T> &b, Equal equal) {
  if (a.size() != b.size())
    return false;
  for (const auto &[key, value] : a) {
    const T *other = b.find(key);
    if (other == nullptr || !equal(value, *other))
      return false;
  }
  return true;
}

// The members of a JSON object text, each read by `read` (its map, its name). None, empty
// text, text that is not an object or a member that cannot be read gives an empty map: a
// field is read whole or not at all.
template <typename T, typename Read>
OrderedMap<T> decodeObject(const std::optional<QString> &text, Read read) {
  if (!text || text->isEmpty())
    return {};
  try {
    const Map json = parseMap(text->toStdString());
    if (!json.is_object())
      return {};
    OrderedMap<T> out;
    for (const auto &[name, value] : json.items()) {
      const QString key = QString::fromStdString(name);
      out.set(key, read(value.is_object() ? value : Map::object(), key));
    }
    return out;
  } catch (const std::exception &) {
    return {};
  }
}

// The JSON object text of `values` by key; none when there are none.
template <typename T> std::optional<QString> encodeObject(const OrderedMap<T> &values) {
  if (values.empty())
    return std::nullopt;
  Map json = Map::object();
  for (const auto &[key, value] : values)
    json[key.toStdString()] = value.toMap();
  return QString::fromStdString(encodeMap(json));
}

// How each kind keeps its rows in the page row.
template <typename Row> struct PageRows;

template <> struct PageRows<CalculatorRow> {
  static constexpr CalculatorMode mode = CalculatorMode::pricing;
  static constexpr const char *payloadMode = "main";

  static std::vector<QString> &order(PageEntity &page) { return page.calculatorRowOrder; }

  static OrderedMap<CalculatorRow> read(const PageEntity &page) {
    OrderedMap<CalculatorRow> rows;
    for (const CalculatorEntryEmb &entry : page.calculatorEntries)
      rows.set(entry.measurementUid, CalculatorRow{.cost = entry.cost,
                                                   .markup = entry.markup,
                                                   .attachedItemsOrder = entry.attachedItemsOrder,
                                                   .attachedItems = decodeObject<AttachedBuildItem>(
                                                       entry.attachedItemsJson,
                                                       [](const Map &map, const QString &id) {
                                                         return AttachedBuildItem::fromMap(map, id);
                                                       }),
                                                   .isManual = entry.isManual,
                                                   .name = entry.name.value_or(QString()),
                                                   .qty = entry.qty,
                                                   .unit = entry.unit.value_or(QString()),
                                                   .hidden = entry.hidden});
    return rows;
  }

  static void write(PageEntity &page, const OrderedMap<CalculatorRow> &rows) {
    page.calculatorEntries.clear();
    for (const auto &[id, row] : rows)
      page.calculatorEntries.push_back({.attachedItemsJson = encodeObject(row.attachedItems),
                                        .attachedItemsOrder = row.attachedItemsOrder,
                                        .cost = row.cost,
                                        .hidden = row.hidden,
                                        .isManual = row.isManual,
                                        .markup = row.markup,
                                        .measurementUid = id,
                                        .name = row.name,
                                        .qty = row.qty,
                                        .unit = row.unit});
  }

  static bool rowEqual(const CalculatorRow &a, const CalculatorRow &b) {
    return a.cost == b.cost && a.markup == b.markup && a.isManual == b.isManual &&
           a.name == b.name && a.qty == b.qty && a.unit == b.unit && a.hidden == b.hidden &&
           a.attachedItemsOrder == b.attachedItemsOrder &&
           sameEntries(a.attachedItems, b.attachedItems, std::equal_to<AttachedBuildItem>());
  }
};

template <> struct PageRows<VolumeCalculatorRow> {
  static constexpr CalculatorMode mode = CalculatorMode::volume;
  static constexpr const char *payloadMode = "volume";

  static std::vector<QString> &order(PageEntity &page) { return page.volumeCalculatorRowOrder; }

  static OrderedMap<VolumeCalculatorRow> read(const PageEntity &page) {
    return decodeObject<VolumeCalculatorRow>(
        page.volumeCalculatorEntriesJson,
        [](const Map &map, const QString &) { return VolumeCalculatorRow::fromMap(map); });
  }

  static void write(PageEntity &page, const OrderedMap<VolumeCalculatorRow> &rows) {
    page.volumeCalculatorEntriesJson = encodeObject(rows);
  }

  static bool rowEqual(const VolumeCalculatorRow &a, const VolumeCalculatorRow &b) {
    return a == b;
  }
};

} // namespace

template <typename Row>
std::optional<typename OverlayStore<Row>::Doc>
OverlayStore<Row>::loadOverlay(const QString &pageId) const {
  auto page = m_db.pageEntitys().getByKey(pageId);
  if (!page)
    return std::nullopt;
  Doc doc;
  doc.entries = PageRows<Row>::read(*page);
  doc.rowOrder = PageRows<Row>::order(*page);
  if (doc.entries.empty() && doc.rowOrder.empty())
    return std::nullopt;
  doc.lastEdited = m_clock.now();
  return doc;
}

template <typename Row>
void OverlayStore<Row>::storeOverlay(const Doc &doc, const QString &pageId) {
  m_db.writeTxn([&] {
    auto page = m_db.pageEntitys().getByKey(pageId);
    if (!page)
      return;
    // A queued save holds the user's newer rows; the cloud copy would erase them.
    if (hasQueuedSave(pageId))
      return;
    if (sameEntries(PageRows<Row>::read(*page), doc.entries, PageRows<Row>::rowEqual) &&
        PageRows<Row>::order(*page) == doc.rowOrder)
      return;
    PageRows<Row>::write(*page, doc.entries);
    PageRows<Row>::order(*page) = doc.rowOrder;
    m_db.pageEntitys().put(*page);
  });
}

template <typename Row> bool OverlayStore<Row>::hasQueuedSave(const QString &pageId) const {
  const auto task =
      m_db.outboxTaskEntitys().getByKey(overlayOutboxKey(PageRows<Row>::mode, pageId));
  return task &&
         (task->status == OutboxTaskStatus::pending || task->status == OutboxTaskStatus::processing);
}

template <typename Row>
void OverlayStore<Row>::saveEntries(const OrderedMap<Row> &entries, const QString &pageId,
                                    const QString &projectId,
                                    const std::vector<QString> &rowOrder) {
  bool queued = false;
  m_db.writeTxn([&] {
    auto page = m_db.pageEntitys().getByKey(pageId);
    if (!page)
      return;
    const DateTime now = m_clock.now();
    PageRows<Row>::write(*page, entries);
    PageRows<Row>::order(*page) = rowOrder;
    page->lastEdited = now;
    page->updatedAt = now;
    m_db.pageEntitys().put(*page);
    touchProject(projectId);
    enqueueUpdateOverlayTask(entries, pageId, projectId, rowOrder);
    queued = true;
  });
  if (queued)
    m_engine.wake();
}

template <typename Row>
void OverlayStore<Row>::enqueueUpdateOverlayTask(const OrderedMap<Row> &entries,
                                                 const QString &pageId, const QString &projectId,
                                                 const std::vector<QString> &rowOrder) {
  Map payload = {{"mode", PageRows<Row>::payloadMode}};
  payload.update(OverlayRepository<Row>::entriesAndOrder(entries, rowOrder));
  OutboxWriter(m_db, m_clock)
      .putOverlayTask(overlayOutboxKey(PageRows<Row>::mode, pageId), projectId, pageId, payload);
}

template <typename Row> void OverlayStore<Row>::touchProject(const QString &projectId) {
  auto project = m_db.projectEntitys().getByKey(projectId);
  if (!project)
    return;
  const DateTime now = m_clock.now();
  project->lastEdited = now;
  project->updatedAt = now;
  project->hasPendingOutbox = true;
  m_db.projectEntitys().put(*project);
}

template class OverlayStore<CalculatorRow>;
template class OverlayStore<VolumeCalculatorRow>;

} // namespace tavrin
