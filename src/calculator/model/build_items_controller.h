// The signed-in user's build-item catalogue: loaded and followed live from the cloud, edited in
// memory at once and written whole; plus the pure views of it the panels show (group order,
// search) and the rows a build item can be attached to.
#pragma once

#include "domain/build_item_doc.h"
#include "geometry/calculator_item.h"
#include "support/async_value.h"
#include "support/clock.h"
#include "support/state_holder.h"
#include "support/task_scope.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <vector>

namespace tavrin {

class BuildItemsRepository;
class DocumentListener;

class BuildItemsController : public NotifierSignals {
public:
  // Signed out (no uid) the catalogue is empty and nothing is ever read or written. The
  // repository and the clock must outlive the controller. Loading starts at once.
  BuildItemsController(std::optional<QString> uid, BuildItemsRepository &repository,
                       Clock &clock = Clock::system());
  ~BuildItemsController() override;

  const AsyncValue<BuildItemDoc> &state() const { return m_state; }
  // Loads again, as at creation.
  QCoro::Task<void> reload();

  // Each changes the shown catalogue at once and starts its write, returning once the write is
  // queued (writes reach the cloud in call order; a failed write is logged). A bad argument, or
  // a catalogue that is not loaded, changes and writes nothing.
  void addGroup(const QString &name);
  void addItem(const QString &groupId, const QString &name, double cost, double markup);
  void updateItem(const QString &id, const QString &name, std::optional<double> cost,
                  std::optional<double> markup);
  void renameNode(const QString &id, const QString &name);
  void deleteItem(const QString &groupId, const QString &itemId);
  void deleteGroup(const QString &groupId);
  void reorderRoot(const std::vector<QString> &orderedGroupIds);
  void reorderChildren(const QString &groupId, const std::vector<QString> &orderedItemIds);

private:
  void subscribe();
  void apply(BuildItemDoc next);
  const BuildItemDoc *doc() const { return m_state.value(); }
  bool isGroup(const QString &id) const;
  bool isItem(const QString &id) const;
  void setState(AsyncValue<BuildItemDoc> state);

  std::optional<QString> m_uid;
  BuildItemsRepository &m_repository;
  Clock &m_clock;
  AsyncValue<BuildItemDoc> m_state = AsyncValue<BuildItemDoc>::loading();
  std::unique_ptr<DocumentListener> m_subscription;
  TaskScope m_tasks; // last: a load that ends after the controller went touches nothing of it
};

// The group ids of the root order once each, then the other groups in catalogue order.
std::vector<BuildMenuItem> orderedBuildItemGroups(const BuildItemDoc &doc);
// The group's child ids that name items, in order.
std::vector<BuildMenuItem> orderedBuildItemChildren(const BuildItemDoc &doc,
                                                    const BuildMenuItem &group);

struct BuildItemGroupDisplay {
  BuildMenuItem group;
  std::vector<BuildMenuItem> children;

  bool operator==(const BuildItemGroupDisplay &) const = default;
};

// Groups in display order with the children to show for the query (trimmed, any case): all of
// a group whose name matches, else its matching items; a group with neither is left out.
std::vector<BuildItemGroupDisplay> buildItemGroupDisplays(const BuildItemDoc &doc,
                                                          const QString &query);

// What a dragged or tapped build item carries.
struct BuildItem {
  QString id;
  QString name;
  std::vector<QString> subtitles;
  double cost = 0;
  double markup = 0;

  bool operator==(const BuildItem &) const = default;
};

// One row of the picker that attaches a build item to a calculator row.
struct BuildItemTargetRow {
  QString rowId;
  // The row's name, after its parent's ("Parent · Part") for a part row.
  QString title;
  // The page name and the quantity, joined by " • ".
  QString subtitle;

  bool operator==(const BuildItemTargetRow &) const = default;
};

// The priceable rows in calculator order.
std::vector<BuildItemTargetRow> buildItemTargetRows(const std::vector<CalculatorItem> &rows);

// The panels' shared state: the search text and the row under a dragged item.
struct BuildItemPanelState {
  StateHolder<QString> buildItemSearchQuery;
  StateHolder<std::optional<QString>> hoveredMeasurementUid;
};

} // namespace tavrin
