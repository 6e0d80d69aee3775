// The local side of a page's two calculator documents: the rows live in the page row, so a
// calculator opens at once and is edited offline. A user's save is written locally first and
// then sent to the cloud at once, or left to the outbox when the device is offline, the page
// has open outbox work, or the cloud write fails.
#pragma once

#include "domain/calculator_doc.h"
#include "storage/local_database.h"
#include "support/clock.h"
#include "sync/calculator_overlay_repository.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

namespace tavrin {

class ConnectivityCheck;
class SyncEngine;

template <typename Row> class OverlayStore {
public:
  using Doc = CalculatorDocument<Row>;

  // All must outlive the store.
  OverlayStore(LocalDatabase &db, ConnectivityCheck &connectivity, SyncEngine &engine,
               OverlayRepository<Row> &remote, Clock &clock = Clock::system())
      : m_db(db), m_connectivity(connectivity), m_engine(engine), m_remote(remote), m_clock(clock) {
  }

  // The page row's document (version 0, edited now); none for a missing page or one that holds
  // neither rows nor an order.
  std::optional<Doc> loadOverlay(const QString &pageId) const;
  // Puts a document that came from the cloud into the page row when it differs from what is
  // stored. A page whose save of this kind is still queued keeps its rows: they are newer.
  void storeOverlay(const Doc &doc, const QString &pageId);
  // The page's save of this kind is queued and not sent yet: its rows are newer than the cloud's.
  bool hasQueuedSave(const QString &pageId) const;
  // Saves a user's edit. Never fails for a cloud error: the save is then queued and the sync
  // engine woken. Completes when the cloud accepted the write or the save was queued.
  QCoro::Task<void> saveEntries(OrderedMap<Row> entries, QString pageId, QString projectId,
                                std::vector<QString> rowOrder, QString uid);

private:
  QCoro::Task<bool> isOnline();
  // Both run inside the caller's write transaction.
  void enqueueUpdateOverlayTask(const OrderedMap<Row> &entries, const QString &pageId,
                                const QString &projectId, const std::vector<QString> &rowOrder);
  void touchProject(const QString &projectId, bool pendingOutbox);

  LocalDatabase &m_db;
  ConnectivityCheck &m_connectivity;
  SyncEngine &m_engine;
  OverlayRepository<Row> &m_remote;
  Clock &m_clock;
};

using CalculatorOverlayStore = OverlayStore<CalculatorRow>;
using VolumeCalculatorOverlayStore = OverlayStore<VolumeCalculatorRow>;

extern template class OverlayStore<CalculatorRow>;
extern template class OverlayStore<VolumeCalculatorRow>;

} // namespace tavrin
