// The local side of a page's two calculator documents: the rows live in the page row, so a
// calculator opens at once and is edited offline. A user's save is written locally and goes to
// the cloud through the outbox alone (see README.md here): behind the page's other open work,
// online or not, whatever the page's state in the cloud. The page's task carries the copy the
// cloud was last known to hold ("base") beside the rows as they are now, so that only what this
// device changed lands on the cloud's copy, field by field; a finished task keeps both for the
// next edit to start from. A task changed while a run of it was on its way also notes what that
// run sent ("sending"), so that later edits are measured from the copy it makes as well: an edit
// undoing it (a row taken out that the run adds) is still sent, whether the run lands or not.
#pragma once

#include "domain/calculator_doc.h"
#include "storage/local_database.h"
#include "support/clock.h"
#include "sync/calculator_overlay_repository.h"

#include <optional>
#include <vector>

namespace tavrin {

class SyncEngine;

// The unsent edits a queued calculator task carries in its payload: the copy they started from
// ("base") and the rows and order as they are now ("entries", "rowOrder", when present).
OverlayChanges unsentChanges(const Map &payload);

template <typename Row> class OverlayStore {
public:
  using Doc = CalculatorDocument<Row>;

  // All must outlive the store.
  OverlayStore(LocalDatabase &db, SyncEngine &engine, Clock &clock = Clock::system())
      : m_db(db), m_engine(engine), m_clock(clock) {}

  // The page row's document (version 0, edited now); none for a missing page or one that holds
  // neither rows nor an order.
  std::optional<Doc> loadOverlay(const QString &pageId) const;
  // Puts a document that came from the cloud into the page row when it differs from what is
  // stored, with this device's unsent edits of the page laid over it, and gives the document
  // as stored (the cloud's as it is when nothing waits). The unsent edits are from then on
  // measured from this copy.
  Doc storeOverlay(const Doc &doc, const QString &pageId);
  // The cloud holds no document of the page: its rows stay, and count as not sent yet.
  void storeMissingOverlay(const QString &pageId);
  // Saves a user's edit in the page row and queues it for the cloud, one task per page and
  // kind, then wakes the sync engine. Nothing is saved for a page that is not stored here.
  void saveEntries(const OrderedMap<Row> &entries, const QString &pageId, const QString &projectId,
                   const std::vector<QString> &rowOrder);

private:
  // Both run inside the caller's write transaction.
  // `before`: the page's rows and order before this edit, in map form.
  void enqueueUpdateOverlayTask(const OrderedMap<Row> &entries, const QString &pageId,
                                const QString &projectId, const std::vector<QString> &rowOrder,
                                const Map &before);
  // Notes `remote` (map form) as the copy the cloud holds in the page's task, which a finished
  // task keeps for the next edit to start from; gives it with the unsent edits laid over, none
  // when none wait. Edits on their way keep counting: they may land on this copy after it. A page without a task gets a finished one only with `unsentRows` (its rows
  // are not in the cloud): otherwise its first edit starts from its rows.
  std::optional<Map> recordCloudCopy(const Map &remote, const PageEntity &page, bool unsentRows);
  void touchProject(const QString &projectId);

  LocalDatabase &m_db;
  SyncEngine &m_engine;
  Clock &m_clock;
};

using CalculatorOverlayStore = OverlayStore<CalculatorRow>;
using VolumeCalculatorOverlayStore = OverlayStore<VolumeCalculatorRow>;

extern template class OverlayStore<CalculatorRow>;
extern template class OverlayStore<VolumeCalculatorRow>;

} // namespace tavrin
