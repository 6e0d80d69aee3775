/*
 * Keeps one catalogue document in memory and turns each edit into a new whole document. An edit
 * checks its arguments against the current document, changes a copy and hands it to apply, which
 * stamps it, publishes it and starts the write. Loading fetches once and then subscribes, after
 * which each document the listener delivers replaces the state. Nodes of both kinds sit in one map
 * while rootOrder and childOrder hold their ids, so edits that add or delete must keep map and
 * lists in step. The free functions derive display lists and change nothing.
 */
#include "calculator/model/build_items_controller.h"

#include "app/model/logger.h"
#include "geometry/calculator_totals.h"
#include "support/uuid.h"
#include "sync/build_items_repository.h"

#include <QStringList>

#include <algorithm>
#include <set>

namespace tavrin {
namespace {

bool contains(const std::vector<QString> &ids, const QString &id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Owns the write task for as long as it runs and catches its failure here, because apply does not
// await the result and has nowhere to pass an exception on to.
QCoro::Task<void> logFailedWrite(QCoro::Task<void> write) {
  try {
    co_await std::move(write);
  } catch (const std::exception &error) {
    Logger::log("GENERAL",
                "[BuildItemsController] persist failed: " + QString::fromUtf8(error.what()));
  }
}

} // namespace

BuildItemsController::BuildItemsController(std::optional<QString> uid,
                                           BuildItemsRepository &repository, Clock &clock)
    : m_uid(std::move(uid)), m_repository(repository), m_clock(clock) {
  // The state is set without a signal, since nothing can be connected to an object still under
  // construction.
  if (!m_uid) {
    m_state = AsyncValue<BuildItemDoc>::data(BuildItemDoc::empty());
    return;
  }
  reload();
}

BuildItemsController::~BuildItemsController() = default;

QCoro::Task<void> BuildItemsController::reload() {
  if (!m_uid)
    co_return;
  setState(AsyncValue<BuildItemDoc>::loading());
  try {
    // If the controller is destroyed during the fetch, the guard ends the wait with OwnerGone.
    // That handler has to stay empty, because setState would write to a destroyed object.
    BuildItemDoc fetched = co_await m_tasks.guard(m_repository.fetchBuildItems(*m_uid));
    setState(AsyncValue<BuildItemDoc>::data(std::move(fetched)));
    // Reached only after a successful fetch, so a failed load shows its error and starts no new
    // listener.
    subscribe();
  } catch (const OwnerGone &) {
  } catch (const std::exception &error) {
    setState(AsyncValue<BuildItemDoc>::error(QString::fromUtf8(error.what())));
  }
}

void BuildItemsController::subscribe() {
  // Assigning destroys the listener of an earlier load, so repeated reloads do not pile up
  // listeners. The uid is dereferenced unchecked because reload returns early without one.
  m_subscription = m_repository.watchBuildItems(
      *m_uid, [this](BuildItemDoc doc) { setState(AsyncValue<BuildItemDoc>::data(std::move(doc))); });
  QObject::connect(m_subscription.get(), &DocumentListener::error, this,
                   [this](const QString &, const QString &message) {
                     setState(AsyncValue<BuildItemDoc>::error(message));
                   });
}

void BuildItemsController::setState(AsyncValue<BuildItemDoc> state) {
  m_state = std::move(state);
  emit stateChanged();
}

// Dereferences doc() unchecked, as isItem does, so the edits must test doc() before calling
// either.
bool BuildItemsController::isGroup(const QString &id) const {
  const BuildMenuItem *node = doc()->items.find(id);
  return node && node->type == BuildMenuItemType::group;
}

bool BuildItemsController::isItem(const QString &id) const {
  const BuildMenuItem *node = doc()->items.find(id);
  return node && node->type == BuildMenuItemType::item;
}

// The common last step of the edits. The state gets a copy of the document and the write gets the
// original, so publishing has to come before the move. Without a uid the change stays in memory.
void BuildItemsController::apply(BuildItemDoc next) {
  next.version += 1;
  next.lastEdited = m_clock.now();
  setState(AsyncValue<BuildItemDoc>::data(next));
  // The task is dropped on purpose: a QCoro task starts running when called and carries on after
  // its handle is gone.
  if (m_uid)
    logFailedWrite(m_repository.upsertBuildItems(*m_uid, std::move(next)));
}

void BuildItemsController::addGroup(const QString &name) {
  const QString trimmed = name.trimmed();
  if (!doc() || trimmed.isEmpty())
    return;
  BuildItemDoc next = *doc();
  const QString id = uuidV4();
  next.items.set(id, BuildMenuItem{.id = id, .type = BuildMenuItemType::group, .name = trimmed});
  next.rootOrder.push_back(id);
  apply(std::move(next));
}

void BuildItemsController::addItem(const QString &groupId, const QString &name, double cost,
                                   double markup) {
  const QString trimmed = name.trimmed();
  if (!doc() || trimmed.isEmpty() || !isGroup(groupId))
    return;
  BuildItemDoc next = *doc();
  const QString id = uuidV4();
  next.items.set(id, BuildMenuItem{.id = id,
                                   .type = BuildMenuItemType::item,
                                   .name = trimmed,
                                   .cost = cost,
                                   .markup = markup});
  // The new id must go into the group's childOrder as well as the map, else the item would exist
  // without being shown under any group.
  BuildMenuItem group = *next.items.find(groupId);
  group.childOrder.push_back(id);
  next.items.set(groupId, group);
  apply(std::move(next));
}

void BuildItemsController::updateItem(const QString &id, const QString &name,
                                      std::optional<double> cost, std::optional<double> markup) {
  if (!doc() || !isItem(id))
    return;
  BuildItemDoc next = *doc();
  // This refers to the node inside the copy, so the replacement is built from it before set stores
  // the result. A blank name keeps the old one and still lets the cost and markup change.
  const BuildMenuItem &item = *next.items.find(id);
  const QString trimmed = name.trimmed();
  next.items.set(id, item.copyWith({.cost = cost,
                                    .markup = markup,
                                    .name = trimmed.isEmpty() ? item.name : trimmed}));
  apply(std::move(next));
}

// Works on groups and items alike, as it asks only that the id exists.
void BuildItemsController::renameNode(const QString &id, const QString &name) {
  const QString trimmed = name.trimmed();
  if (!doc() || trimmed.isEmpty() || !doc()->items.contains(id))
    return;
  BuildItemDoc next = *doc();
  next.items.set(id, next.items.find(id)->copyWith({.name = trimmed}));
  apply(std::move(next));
}

void BuildItemsController::deleteItem(const QString &groupId, const QString &itemId) {
  if (!doc() || !isGroup(groupId))
    return;
  BuildItemDoc next = *doc();
  next.items.erase(itemId);
  BuildMenuItem group = *next.items.find(groupId);
  // Removes every occurrence of the id, so a list that held it twice is left with none.
  std::erase(group.childOrder, itemId);
  next.items.set(groupId, group);
  apply(std::move(next));
}

void BuildItemsController::deleteGroup(const QString &groupId) {
  if (!doc() || !isGroup(groupId))
    return;
  BuildItemDoc next = *doc();
  // The children are read from the group's own node, so the group is erased after them. Left in
  // the map, they would belong to no group.
  for (const QString &child : next.items.find(groupId)->childOrder)
    next.items.erase(child);
  next.items.erase(groupId);
  std::erase(next.rootOrder, groupId);
  apply(std::move(next));
}

// Merges three sources, the first mention of an id winning: the caller's order, then the current
// root order, then groups found only in the map. No group is lost to an incomplete list. With a
// root order of A, B, C, a call with C, X, C, where X is not a group, gives C, A, B.
void BuildItemsController::reorderRoot(const std::vector<QString> &orderedGroupIds) {
  if (!doc())
    return;
  std::vector<QString> order;
  auto take = [&](const QString &id) {
    if (isGroup(id) && !contains(order, id))
      order.push_back(id);
  };
  for (const QString &id : orderedGroupIds)
    take(id);
  for (const QString &id : doc()->rootOrder)
    take(id);
  for (const auto &[id, node] : doc()->items)
    take(id);
  // An unchanged order stops here, so it neither raises the version nor causes a write.
  if (order == doc()->rootOrder)
    return;
  apply(doc()->copyWith({.rootOrder = order}));
}

void BuildItemsController::reorderChildren(const QString &groupId,
                                           const std::vector<QString> &orderedItemIds) {
  if (!doc() || !isGroup(groupId))
    return;
  // This refers into the current state, so it may be used only until apply publishes the new
  // document.
  const BuildMenuItem &group = *doc()->items.find(groupId);
  std::vector<QString> order;
  auto take = [&](const QString &id) {
    if (isItem(id) && !contains(order, id))
      order.push_back(id);
  };
  for (const QString &id : orderedItemIds)
    take(id);
  // Children the caller left out follow in their present order: a, b, c reordered with just c
  // becomes c, a, b.
  for (const QString &id : group.childOrder)
    take(id);
  if (order == group.childOrder)
    return;
  BuildItemDoc next = *doc();
  next.items.set(groupId, group.copyWith({.childOrder = order}));
  apply(std::move(next));
}

std::vector<BuildMenuItem> orderedBuildItemGroups(const BuildItemDoc &doc) {
  std::vector<BuildMenuItem> groups;
  std::set<QString> seen;
  auto take = [&](const QString &id) {
    const BuildMenuItem *node = doc.items.find(id);
    // The insert comes last in the condition, so only ids of real groups are marked as seen and a
    // stale id in the root order is skipped.
    if (node && node->type == BuildMenuItemType::group && seen.insert(id).second)
      groups.push_back(*node);
  };
  for (const QString &id : doc.rootOrder)
    take(id);
  for (const auto &[id, node] : doc.items)
    take(id);
  return groups;
}

std::vector<BuildMenuItem> orderedBuildItemChildren(const BuildItemDoc &doc,
                                                    const BuildMenuItem &group) {
  std::vector<BuildMenuItem> children;
  for (const QString &id : group.childOrder) {
    const BuildMenuItem *node = doc.items.find(id);
    if (node && node->type == BuildMenuItemType::item)
      children.push_back(*node);
  }
  return children;
}

std::vector<BuildItemGroupDisplay> buildItemGroupDisplays(const BuildItemDoc &doc,
                                                          const QString &query) {
  const QString needle = query.trimmed().toLower();
  std::vector<BuildItemGroupDisplay> displays;
  for (const BuildMenuItem &group : orderedBuildItemGroups(doc)) {
    std::vector<BuildMenuItem> children = orderedBuildItemChildren(doc, group);
    // An empty query takes this branch too, so without a search even groups with no children are
    // listed. A match on the group's name keeps children that do not match themselves.
    if (needle.isEmpty() || group.name.toLower().contains(needle)) {
      displays.push_back({group, std::move(children)});
      continue;
    }
    std::erase_if(children,
                  [&](const BuildMenuItem &child) { return !child.name.toLower().contains(needle); });
    if (!children.empty())
      displays.push_back({group, std::move(children)});
  }
  return displays;
}

std::vector<BuildItemTargetRow> buildItemTargetRows(const std::vector<CalculatorItem> &rows) {
  std::vector<BuildItemTargetRow> out;
  for (const CalculatorItem &row : rows) {
    if (!row.isPriceable())
      continue;
    QString title = row.name;
    if (row.derived && row.derived->kind == DerivedKind::component) {
      const std::optional<QString> parentId = row.parentAreaId();
      // A part row knows its parent only by id, so the parent is looked up among all the rows. If
      // it is not there, the title stays the part's own name.
      const auto parent = std::find_if(rows.begin(), rows.end(), [&](const CalculatorItem &r) {
        return parentId && r.id == *parentId;
      });
      if (parent != rows.end())
        title = parent->name + " · " + row.name;
    }
    // Blank pieces are left out so that join adds no stray separator: a page "Level 1" without a
    // quantity gives just "Level 1".
    QStringList subtitle;
    if (const QString page = row.pageName.trimmed(); !page.isEmpty())
      subtitle.push_back(page);
    if (const QString qty = formatQty(row); !qty.isEmpty())
      subtitle.push_back(qty);
    out.push_back({row.id, title, subtitle.join(" • ")});
  }
  return out;
}

} // namespace tavrin
