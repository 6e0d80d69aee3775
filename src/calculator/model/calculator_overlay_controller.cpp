/*
 * Turns each pricing edit into a changed copy of one page's document, which is then shown and
 * saved whole. Edits of a single row go through editRow, whose callback receives the current row
 * or null and returns the new row, or none to drop the edit. Edits that also touch the row order
 * work on the whole document, through editPageOfRow or, for a new manual row, persistPageDoc. The
 * overrides supply what is particular to calculator rows: the fallback when there is no remote
 * document, which page owns a row, which rows survive and how the pages' orders merge.
 */
#include "calculator/model/calculator_overlay_controller.h"

#include "geometry/calculator_rows.h"
#include "support/uuid.h"

#include <algorithm>
#include <stdexcept>

namespace tavrin {
namespace {

std::vector<QString> measurementIdsOf(const ProjectPage &page) {
  return calculatorMeasurementIds(page.measurements);
}

bool contains(const std::vector<QString> &ids, const QString &id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

} // namespace

CalculatorOverlayController::CalculatorOverlayController(CalculatorInputs inputs,
                                                         CalculatorOverlayRepository &repository,
                                                         CalculatorOverlayStore &store,
                                                         Clock &clock)
    : OverlayController(std::move(inputs), repository, store, clock) {
  // Called from this body because virtual calls made while the base is still being constructed
  // would not reach the overrides below.
  start();
}

bool CalculatorOverlayController::hasLoadedPricing() const {
  if (!m_inputs.grouped)
    return state().hasData();
  // A failed stream outweighs any documents already held, so this comes before the count of loaded
  // pages.
  if (!erroredPages().empty())
    return false;
  // With no pages at all this is true: an empty project counts as loaded.
  return std::all_of(pagesById().begin(), pagesById().end(),
                     [&](const auto &entry) { return docsByPage().count(entry.first) > 0; });
}

CalculatorDoc CalculatorOverlayController::normalize(const Doc &doc, const ProjectPage &) const {
  return doc;
}

// Prices whose measurement is no longer among the page's calculator measurements are left out, so
// a migration does not bring back rows for them.
OrderedMap<CalculatorRow> CalculatorOverlayController::legacyEntries(const ProjectPage &page) {
  const std::vector<QString> ids = measurementIdsOf(page);
  OrderedMap<CalculatorRow> rows;
  for (const CalculatorEntry &entry : page.calculatorEntries) {
    if (contains(ids, entry.measurementUid))
      rows.set(entry.measurementUid, CalculatorRow{.cost = entry.cost, .markup = entry.markup});
  }
  return rows;
}

QCoro::Task<CalculatorDoc>
CalculatorOverlayController::resolveWithoutRemote(ProjectPage page, std::optional<Doc> local) {
  // Example: with local row A at cost 5 and legacy prices A at 3 and B at 2, the result is A at 5
  // and B at 2. This merge is only returned, while a page with legacy prices and no local document
  // is also written to the store.
  const OrderedMap<CalculatorRow> legacy = legacyEntries(page);
  if (local) {
    // The local rows are the user's latest; older prices only fill rows they lack.
    OrderedMap<CalculatorRow> entries = local->entries;
    for (const auto &[id, row] : legacy) {
      if (!entries.contains(id))
        entries.set(id, row);
    }
    // Both must be empty: a document with an order but no entries still carries the user's
    // arrangement and is kept.
    if (entries.empty() && local->rowOrder.empty())
      co_return Doc::empty();
    co_return local->copyWith({.entries = entries});
  }
  if (legacy.empty())
    co_return Doc::empty();
  Doc migrated = Doc::empty();
  migrated.entries = legacy;
  migrated.version = 1;
  migrated.lastEdited = m_clock.now();
  // Storing the migrated prices makes them the page's local document, so later edits build on them
  // instead of on the legacy list.
  m_store.saveEntries(migrated.entries, page.uid, page.projectUID, migrated.rowOrder);
  co_return migrated;
}

std::map<QString, QString> CalculatorOverlayController::buildRowOwners() const {
  return buildGroupedCalculatorRowOwners(docsByPage(), pagesInPlay());
}

// A priced row goes when its measurement does. Manual rows never had a measurement, so the flag
// alone keeps them.
bool CalculatorOverlayController::keepsRow(const QSet<QString> &measurementIds,
                                           const QString &rowId, const CalculatorRow &row) const {
  return row.isManual || measurementIds.contains(rowId);
}

std::vector<QString>
CalculatorOverlayController::mergedRowOrder(const std::vector<ProjectPage> &pages) const {
  return buildGroupedCalculatorRowOrder(docsByPage(), pages);
}

// Always throws, so a caller never carries on with a page that has no document.
void CalculatorOverlayController::refuseUnloadedPage(const ProjectPage &) {
  throw std::logic_error("Pricing page is not loaded");
}

// The id and the callback are captured by value because the edit may wait for the page's first
// document before it runs.
QCoro::Task<void> CalculatorOverlayController::editRow(
    QString rowId, std::function<std::optional<CalculatorRow>(const CalculatorRow *)> change) {
  co_await editPageOfRow(rowId, [rowId, change](const ProjectPage &, const Doc &doc)
                                    -> std::optional<Doc> {
    // The pointer leads into this document's entries, so a callback must copy what it needs and
    // not keep it.
    const std::optional<CalculatorRow> row = change(doc.entries.find(rowId));
    if (!row)
      return std::nullopt;
    return doc.copyWith({.entries = doc.entries.with(rowId, *row)});
  });
}

QCoro::Task<void> CalculatorOverlayController::updateManualRow(QString rowId,
                                                               ManualChanges changes) {
  co_await editRow(rowId, [changes](const CalculatorRow *current) {
    // A field left unset keeps its current value. The manual flag is set on every call, so a row
    // created here from nothing passes keepsRow without a measurement.
    return std::optional(current ? *current : CalculatorRow{})->copyWith({
        .cost = changes.cost,
        .markup = changes.markup,
        .isManual = true,
        .name = changes.name,
        .qty = changes.qty,
        .unit = changes.unit,
        .hidden = changes.hidden,
    });
  });
}

QCoro::Task<void> CalculatorOverlayController::upsertEntry(QString rowId,
                                                           std::optional<double> cost,
                                                           std::optional<double> markup) {
  co_await editRow(rowId, [cost, markup](const CalculatorRow *current) {
    // Leaves the manual flag alone: a manual row stays manual, and a row created here is an
    // ordinary one that lasts only as long as a measurement with its id.
    return std::optional((current ? *current : CalculatorRow{}).copyWith({.cost = cost,
                                                                          .markup = markup}));
  });
}

AttachedBuildItem CalculatorOverlayController::newAttachedItem(
    const QString &name, const std::optional<QString> &sourceBuildItemId, double cost,
    double markup) {
  return {.id = "abi_" + uuidV4(),
          .name = name,
          .cost = cost,
          .markup = markup,
          .enabled = true,
          .sourceBuildItemId = sourceBuildItemId};
}

// Example: with items a, b, c and the stored order b, x, b, the unknown x and the second b drop
// out and the result is b, a, c.
std::vector<QString> CalculatorOverlayController::resolveAttachedOrder(const CalculatorRow &row) {
  std::vector<QString> order;
  for (const QString &id : row.attachedItemsOrder) {
    if (row.attachedItems.contains(id) && !contains(order, id))
      order.push_back(id);
  }
  for (const auto &[id, item] : row.attachedItems) {
    if (!contains(order, id))
      order.push_back(id);
  }
  return order;
}

QCoro::Task<void> CalculatorOverlayController::setAttachedItemEnabled(QString rowId,
                                                                      QString itemId,
                                                                      bool enabled) {
  co_await editRow(rowId, [itemId, enabled](const CalculatorRow *current)
                              -> std::optional<CalculatorRow> {
    // A missing row and a missing item both end as no change, so a late toggle cannot recreate
    // something already removed.
    const AttachedBuildItem *item = current ? current->attachedItems.find(itemId) : nullptr;
    if (!item)
      return std::nullopt;
    // The resolved order is saved along with the flag, so stale or repeated ids disappear from
    // storage at the next edit.
    return current->copyWith(
        {.attachedItemsOrder = resolveAttachedOrder(*current),
         .attachedItems = current->attachedItems.with(itemId, item->copyWith({.enabled = enabled}))});
  });
}

QCoro::Task<void> CalculatorOverlayController::removeAttachedItem(QString rowId, QString itemId) {
  co_await editRow(rowId, [itemId](const CalculatorRow *current) -> std::optional<CalculatorRow> {
    if (!current || !current->attachedItems.contains(itemId))
      return std::nullopt;
    OrderedMap<AttachedBuildItem> items = current->attachedItems;
    items.erase(itemId);
    // Resolved from the row as it was, which still lists the removed item, so its id has to be
    // erased from the order as well.
    std::vector<QString> order = resolveAttachedOrder(*current);
    std::erase(order, itemId);
    return current->copyWith({.attachedItemsOrder = order, .attachedItems = items});
  });
}

QCoro::Task<void> CalculatorOverlayController::reorderAttachedItems(QString rowId,
                                                                    std::vector<QString> itemIds) {
  co_await editRow(rowId, [itemIds](const CalculatorRow *current) -> std::optional<CalculatorRow> {
    if (!current || current->attachedItems.empty())
      return std::nullopt;
    // Example: with items a, b, c and the request c, x, c, the order becomes c, a, b. Items the
    // caller left out follow in map order, so none loses its place in the list.
    std::vector<QString> order;
    for (const QString &id : itemIds) {
      if (current->attachedItems.contains(id) && !contains(order, id))
        order.push_back(id);
    }
    for (const auto &[id, item] : current->attachedItems) {
      if (!contains(order, id))
        order.push_back(id);
    }
    return current->copyWith({.attachedItemsOrder = order});
  });
}

QCoro::Task<void> CalculatorOverlayController::addAttachedItem(
    QString rowId, QString name, std::optional<QString> sourceBuildItemId, double cost,
    double markup) {
  // Built before the edit is queued, so the id is fixed once however long the page takes to load.
  const AttachedBuildItem item = newAttachedItem(name, sourceBuildItemId, cost, markup);
  co_await editRow(rowId, [item](const CalculatorRow *current) {
    const CalculatorRow row = current ? *current : CalculatorRow{};
    // The order is resolved before the item joins the map. Afterwards it would already include the
    // new id, and the push below would list it twice.
    std::vector<QString> order = resolveAttachedOrder(row);
    order.push_back(item.id);
    return std::optional(row.copyWith(
        {.attachedItemsOrder = order, .attachedItems = row.attachedItems.with(item.id, item)}));
  });
}

QCoro::Task<void> CalculatorOverlayController::removeManualRow(QString rowId) {
  // Takes the document by value so that the entry and its place in the order can be erased in one
  // copy.
  co_await editPageOfRow(rowId, [rowId](const ProjectPage &, Doc doc) -> std::optional<Doc> {
    if (!doc.entries.contains(rowId))
      return std::nullopt;
    doc.entries.erase(rowId);
    std::erase(doc.rowOrder, rowId);
    return doc;
  });
}

QCoro::Task<void> CalculatorOverlayController::reorderRows(std::vector<QString> rowIds) {
  if (rowIds.empty())
    co_return;
  // The first id picks the page. Example: for a1, b1, a2, where b1 belongs to another page, only
  // a1 and a2 are kept and only the first page is saved.
  co_await editPageOfRow(rowIds.front(), [this, rowIds](const ProjectPage &page,
                                                        const Doc &doc) -> std::optional<Doc> {
    std::vector<QString> kept;
    for (const QString &id : rowIds) {
      const auto owner = rowOwners().find(id);
      if (owner != rowOwners().end() && owner->second == page.uid)
        kept.push_back(id);
    }
    return doc.copyWith({.rowOrder = normalizeCalculatorRowOrder(
                             kept, manualCalculatorRowIds(doc.entries), measurementIdsOf(page))});
  });
}

QCoro::Task<void> CalculatorOverlayController::addManualRowForPage(QString pageId) {
  if (!m_inputs.uid)
    co_return;
  const auto found = pagesById().find(pageId);
  if (found == pagesById().end())
    co_return;
  // Copied because the page map may change during the wait below.
  const ProjectPage page = *found->second;
  bool loaded = false;
  try {
    loaded = co_await awaitPageLoaded(pageId);
  } catch (const OwnerGone &) {
    co_return; // replaced while it waited: the row is not added here
  }
  if (!loaded)
    refuseUnloadedPage(page);
  // Read only after the wait, so the new row is added to the loaded document and to any edits made
  // meanwhile.
  const Doc doc = docForPage(pageId);
  const QString id = "manual_" + uuidV4();
  const OrderedMap<CalculatorRow> entries = doc.entries.with(
      id, CalculatorRow{.isManual = true, .name = "New Input", .qty = 0, .unit = {}});
  const std::vector<QString> measurementIds = measurementIdsOf(page);
  // Without a stored order the measurements come first. Example: m1 and m2 give m1, m2, then the
  // new row, before normalizing.
  std::vector<QString> base = doc.rowOrder.empty() ? measurementIds : doc.rowOrder;
  if (!contains(base, id))
    base.push_back(id);
  // The manual ids come from the new entries; those of the old document would not include the row
  // just added.
  const std::vector<QString> order =
      normalizeCalculatorRowOrder(base, manualCalculatorRowIds(entries), measurementIds);
  co_await persistPageDoc(page, bumped(doc.copyWith({.entries = entries, .rowOrder = order})));
}

} // namespace tavrin
