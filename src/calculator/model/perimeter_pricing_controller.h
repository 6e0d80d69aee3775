// One page's perimeter pricing (perimeter rates, walls, part rates): loaded from the local
// cache, followed live with the unsent edits laid over each cloud copy, edited by operations
// that are queued for the cloud, and flushed every 15 seconds. The notices of edits the server
// turned down are collected for the user. Controllers are kept per (page, project, user) and
// paused while nobody listens.
//
// The store's steps are synchronous on the UI thread, so remote merges and mutations of one
// page never interleave: each runs whole before the next starts.
#pragma once

#include "domain/perimeter_pricing_doc.h"
#include "domain/pricing_notice.h"
#include "support/async_value.h"
#include "support/clock.h"
#include "support/keyed_registry.h"
#include "support/json_map.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

namespace tavrin {

class DocumentListener;
class PerimeterPricingRepository;
class PerimeterPricingStore;

// The notices waiting to be shown, oldest first.
class PricingNoticesNotifier : public NotifierSignals {
public:
  using NotifierSignals::NotifierSignals;

  const std::vector<PricingNotice> &state() const { return m_notices; }
  // Appends; gives the new list.
  std::vector<PricingNotice> add(const std::vector<PricingNotice> &notices);
  // Gives the list and empties it.
  std::vector<PricingNotice> takeAll();

private:
  std::vector<PricingNotice> m_notices;
};

struct PerimeterPricingState {
  PerimeterPricingDoc doc;
  bool loaded = false;
  std::optional<QString> error;

  bool operator==(const PerimeterPricingState &) const = default;
};

struct PerimeterPricingKey {
  QString pageId;
  QString projectId;
  QString uid;

  bool operator==(const PerimeterPricingKey &) const = default;
  bool operator<(const PerimeterPricingKey &other) const {
    return std::tie(pageId, projectId, uid) < std::tie(other.pageId, other.projectId, other.uid);
  }
};

class PerimeterPricingController : public NotifierSignals {
public:
  static constexpr std::chrono::seconds kFlushInterval{15};

  struct Services {
    PerimeterPricingStore &store;
    PerimeterPricingRepository &repository;
    TimerFactory &timers;
    PricingNoticesNotifier &notices;
  };

  // A disabled controller (another user's key) stays not loaded and never loads.
  PerimeterPricingController(PerimeterPricingKey key, bool enabled, Services services);
  ~PerimeterPricingController() override;

  const PerimeterPricingKey &key() const { return m_key; }
  const PerimeterPricingState &state() const { return m_state; }
  bool isPaused() const { return m_paused; }

  // Gives the operation to store for the current document, or none to store nothing.
  using Builder = std::function<std::optional<Map>(const PerimeterPricingDoc &)>;
  // Stores the builder's operation and gives the new document (the current one when the
  // builder gave none). Throws std::logic_error "Perimeter pricing is still loading" before the
  // first document, and the store's failure.
  PerimeterPricingDoc mutateWith(const Builder &builder);
  PerimeterPricingDoc mutate(const Map &operation);

  // Stops following the cloud and flushing; resume loads again from the cache.
  void pause();
  void resume();

private:
  void init();
  void onRemote(uint64_t generation, const PerimeterPricingDoc &remote);
  void flush();
  void armFlush();
  void drainOutcomes();
  void fail(const QString &message);
  void setState(PerimeterPricingState state);

  PerimeterPricingKey m_key;
  Services m_services;
  PerimeterPricingState m_state;
  std::unique_ptr<DocumentListener> m_subscription;
  std::unique_ptr<SingleShotTimer> m_flushTimer;
  uint64_t m_generation = 0;
  bool m_paused = false;
};

// The page controllers by key: created on first listen (enabled for `currentUid`'s keys),
// paused when their last listener leaves, resumed by the next one when the key's user is still
// signed in.
class PerimeterPricingRegistry {
public:
  using Listen = KeyedRegistry<PerimeterPricingKey, PerimeterPricingController>::Listen;

  PerimeterPricingRegistry(PerimeterPricingController::Services services,
                           std::function<std::optional<QString>()> currentUid);

  Listen listen(const PerimeterPricingKey &key) { return m_controllers.listen(key); }
  PerimeterPricingController *find(const PerimeterPricingKey &key) const {
    return m_controllers.find(key);
  }

private:
  PerimeterPricingController::Services m_services;
  std::function<std::optional<QString>()> m_currentUid;
  KeyedRegistry<PerimeterPricingKey, PerimeterPricingController> m_controllers;
};

} // namespace tavrin
