// The local side of a page's two calculator documents: the rows live in the page row, so a
// calculator opens at once and is edited offline. A user's save is written locally and goes to
// the cloud through the outbox alone (see README.md here): behind the page's other open work,
// online or not.
#pragma once

#include "domain/calculator_doc.h"
#include "storage/local_database.h"
#include "support/clock.h"
#include "sync/calculator_overlay_repository.h"

#include <optional>
#include <vector>

namespace tavrin {

class SyncEngine;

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
  // stored. A page whose save of this kind is still queued keeps its rows: they are newer.
  void storeOverlay(const Doc &doc, const QString &pageId);
  // The page's save of this kind is queued and not sent yet: its rows are newer than the cloud's.
  bool hasQueuedSave(const QString &pageId) const;
  // Saves a user's edit in the page row and queues it for the cloud, one task per page and
  // kind, then wakes the sync engine. Nothing is saved for a page that is not stored here.
  void saveEntries(const OrderedMap<Row> &entries, const QString &pageId, const QString &projectId,
                   const std::vector<QString> &rowOrder);

private:
  // Both run inside the caller's write transaction.
  void enqueueUpdateOverlayTask(const OrderedMap<Row> &entries, const QString &pageId,
                                const QString &projectId, const std::vector<QString> &rowOrder);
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
