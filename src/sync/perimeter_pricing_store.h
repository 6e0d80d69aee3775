// The local side of a page's perimeter pricing: every edit is applied to a cached copy at once
// and leaves an outbox task of its own; the edits still unsent are laid over each cloud copy, and
// the outcomes the user must hear of (failed edits, wall edits that changed nothing) are
// collected once as notices.
#pragma once

#include "domain/perimeter_pricing_doc.h"
#include "domain/pricing_notice.h"
#include "storage/local_database.h"
#include "support/clock.h"

#include <optional>
#include <vector>

namespace tavrin {

class SyncEngine;

class PerimeterPricingStore {
public:
  // All must outlive the store.
  PerimeterPricingStore(LocalDatabase &db, SyncEngine &engine, Clock &clock = Clock::system())
      : m_db(db), m_engine(engine), m_clock(clock) {}

  // The cache row's key: the JSON array text of the three ids.
  static QString key(const QString &uid, const QString &projectId, const QString &pageId);

  // The cached document; the empty one for a page that was never on the server; none when the
  // caller must wait for the cloud copy.
  std::optional<PerimeterPricingDoc> load(const QString &uid, const QString &projectId,
                                          const QString &pageId) const;
  // Applies `operation` under a new "operationId" to the cached copy, queues it and wakes the
  // engine; gives the new local document. Throws the operation's FormatError or TypeError.
  PerimeterPricingDoc mutate(const QString &uid, const QString &projectId, const QString &pageId,
                             Map operation);
  // The cloud document with the open edits laid over it in the order they were made; cached.
  PerimeterPricingDoc acceptRemote(const QString &uid, const QString &projectId,
                                   const QString &pageId, const PerimeterPricingDoc &remote);
  // The notices of edits finished since the last call, in the order they were made; each edit
  // is reported once.
  std::vector<PricingNotice> takeConfirmedOutcomes(const QString &uid, const QString &projectId,
                                                   const QString &pageId);
  // Wakes the sync engine.
  void flush();

private:
  void cache(const QString &uid, const QString &projectId, const QString &pageId,
             const PerimeterPricingDoc &doc);
  std::vector<OutboxTaskEntity> tasks(const QString &uid, const QString &projectId,
                                      const QString &pageId) const;

  LocalDatabase &m_db;
  SyncEngine &m_engine;
  Clock &m_clock;
};

} // namespace tavrin
