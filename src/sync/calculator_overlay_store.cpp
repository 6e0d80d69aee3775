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

// The edits of a run of the page's task that may be on their way to the cloud or may have landed
// there: those of a run going on now (a running task's payload is what it sends: any change
// merged into it puts it back to pending), or those noted when the task changed while they were
// on their way. None for a finished task.
std::optional<OverlayChanges> editsOnTheirWay(const OutboxTaskEntity &task, const Map &payload) {
  if (task.status == OutboxTaskStatus::processing)
    return unsentChanges(payload);
  const Map *sending = valueAt(payload, "sending");
  if (task.status == OutboxTaskStatus::done || sending == nullptr || !sending->is_object())
    return std::nullopt;
  return unsentChanges(*sending);
}

// Notes in `payload` the edits on their way and measures its edits (`current`, map form) from
// both the copy those started from and the copy they make: whether they land or not, every row
// and field that `current` leaves otherwise is sent, a row taken out since included.
void keepBesideEditsOnTheirWay(Map &payload, const OverlayChanges &onTheirWay,
                               const Map &current) {
  Map sending = onTheirWay.current;
  sending["base"] = onTheirWay.base;
  payload["sending"] = std::move(sending);
  payload["base"] = baseBesideSending(onTheirWay.base, onTheirWay.current, current);
}

} // namespace

OverlayChanges unsentChanges(const Map &payload) {
  OverlayChanges changes;
  const Map *base = valueAt(payload, "base");
  // A task queued before it kept its starting copy: every row it holds counts as new.
  changes.base = base != nullptr && base->is_object() ? *base : Map::object();
  changes.current = Map::object();
  for (const char *key : {"entries", "rowOrder"})
    if (const Map *value = valueAt(payload, key))
      changes.current[key] = *value;
  return changes;
}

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
typename OverlayStore<Row>::Doc OverlayStore<Row>::storeOverlay(const Doc &doc,
                                                                const QString &pageId) {
  Doc stored = doc;
  m_db.writeTxn([&] {
    auto page = m_db.pageEntitys().getByKey(pageId);
    if (!page)
      return;
    if (const auto shown =
            recordCloudCopy(OverlayRepository<Row>::entriesAndOrder(doc), *page, false)) {
      stored =
          Doc::fromMap(*shown).copyWith({.lastEdited = doc.lastEdited, .version = doc.version});
      stored.lastServerEditedAt = doc.lastServerEditedAt;
    }
    if (sameEntries(PageRows<Row>::read(*page), stored.entries, PageRows<Row>::rowEqual) &&
        PageRows<Row>::order(*page) == stored.rowOrder)
      return;
    PageRows<Row>::write(*page, stored.entries);
    PageRows<Row>::order(*page) = stored.rowOrder;
    m_db.pageEntitys().put(*page);
  });
  return stored;
}

template <typename Row> void OverlayStore<Row>::storeMissingOverlay(const QString &pageId) {
  m_db.writeTxn([&] {
    if (auto page = m_db.pageEntitys().getByKey(pageId))
      recordCloudCopy(OverlayRepository<Row>::entriesAndOrder({}, {}), *page,
                      !PageRows<Row>::read(*page).empty() || !PageRows<Row>::order(*page).empty());
  });
}

template <typename Row>
std::optional<Map> OverlayStore<Row>::recordCloudCopy(const Map &remote, const PageEntity &page,
                                                      bool unsentRows) {
  const QString key = overlayOutboxKey(PageRows<Row>::mode, page.uid);
  std::optional<OutboxTaskEntity> task = m_db.outboxTaskEntitys().getByKey(key);
  if (!task && !unsentRows)
    return std::nullopt; // the page's first edit starts from its rows, this copy
  Map payload = task ? task->payloadMap() : Map{{"mode", PageRows<Row>::payloadMode}};
  const Map defaultRow = Row{}.toMap();
  std::optional<Map> shown;
  std::optional<OverlayChanges> onTheirWay;
  if (task && task->status != OutboxTaskStatus::done) {
    // The edits still to send stay shown over the cloud's copy, and are from now on measured
    // from it: what the cloud already holds is not sent again over a newer value.
    shown = withOverlayChanges(remote, unsentChanges(payload), defaultRow);
    // Edits on their way may land on this copy after it was taken: a later edit is measured
    // from what they make of it too.
    if (const auto sent = editsOnTheirWay(*task, payload))
      onTheirWay = OverlayChanges{remote, withOverlayChanges(remote, *sent, defaultRow)};
  }
  if (!task) {
    // A record, not work: the page's rows are not in the cloud, and its next edit sends them.
    task.emplace();
    task->key = key;
    task->type = OutboxTaskType::updateCalculatorOverlay;
    task->status = OutboxTaskStatus::done;
    task->createdAt = m_clock.now();
    task->projectUID = page.projectUID;
    task->pageUID = page.uid;
  }
  Map recorded = payload;
  const Map &now = shown ? *shown : remote;
  recorded["entries"] = now["entries"];
  recorded["rowOrder"] = now["rowOrder"];
  recorded["base"] = remote;
  recorded.erase("sending");
  // A running task that started from this very copy is left to finish.
  const bool started = task && task->status == OutboxTaskStatus::processing && recorded == payload;
  if (onTheirWay && !started)
    keepBesideEditsOnTheirWay(recorded, *onTheirWay, now);
  if (recorded != payload || task->id == kNewRecordId) {
    // A task on its way runs again with the rebased edits (its run's outcome is not recorded).
    if (task->status == OutboxTaskStatus::processing)
      task->status = OutboxTaskStatus::pending;
    task->setPayload(recorded);
    m_db.outboxTaskEntitys().put(*task);
  }
  return shown;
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
    const Map before = OverlayRepository<Row>::entriesAndOrder(PageRows<Row>::read(*page),
                                                               PageRows<Row>::order(*page));
    const DateTime now = m_clock.now();
    PageRows<Row>::write(*page, entries);
    PageRows<Row>::order(*page) = rowOrder;
    page->lastEdited = now;
    page->updatedAt = now;
    m_db.pageEntitys().put(*page);
    touchProject(projectId);
    enqueueUpdateOverlayTask(entries, pageId, projectId, rowOrder, before);
    queued = true;
  });
  if (queued)
    m_engine.wake();
}

template <typename Row>
void OverlayStore<Row>::enqueueUpdateOverlayTask(const OrderedMap<Row> &entries,
                                                 const QString &pageId, const QString &projectId,
                                                 const std::vector<QString> &rowOrder,
                                                 const Map &before) {
  const QString key = overlayOutboxKey(PageRows<Row>::mode, pageId);
  // Unsent edits keep the copy the first of them started from; after a sent task, the next edit
  // starts from the copy the cloud holds since (what was sent, or a newer copy received); the
  // first edit of a page, from its rows as they were.
  const Map current = OverlayRepository<Row>::entriesAndOrder(entries, rowOrder);
  Map payload = {{"mode", PageRows<Row>::payloadMode}};
  payload.update(current);
  payload["base"] = before;
  if (const auto task = m_db.outboxTaskEntitys().getByKey(key)) {
    const Map queued = task->payloadMap();
    if (task->status == OutboxTaskStatus::done)
      payload["base"] = unsentChanges(queued).current;
    else if (const auto onTheirWay = editsOnTheirWay(*task, queued))
      keepBesideEditsOnTheirWay(payload, *onTheirWay, current);
    else
      payload["base"] = unsentChanges(queued).base;
  }
  OutboxWriter(m_db, m_clock).putOverlayTask(key, projectId, pageId, payload);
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
