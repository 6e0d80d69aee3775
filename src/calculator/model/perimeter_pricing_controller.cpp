/*
 * Keeps one page's pricing state in step with the local store, a remote watch and a repeating
 * flush. The controller's state is replaced through setState, which also signals listeners.
 * Starting and pausing both raise a generation number, so a callback made under an earlier start
 * can tell that it is stale. The registry ties starting and pausing to listeners and to the
 * signed-in user.
 */
#include "calculator/model/perimeter_pricing_controller.h"

#include "sync/perimeter_pricing_repository.h"
#include "sync/perimeter_pricing_store.h"

#include <stdexcept>

namespace tavrin {

std::vector<PricingNotice> PricingNoticesNotifier::add(const std::vector<PricingNotice> &notices) {
  m_notices.insert(m_notices.end(), notices.begin(), notices.end());
  emit stateChanged();
  return m_notices;
}

std::vector<PricingNotice> PricingNoticesNotifier::takeAll() {
  // The list is already empty when the signal goes out, so a listener that reads state() sees no
  // notices.
  std::vector<PricingNotice> taken = std::exchange(m_notices, {});
  emit stateChanged();
  return taken;
}

PerimeterPricingController::PerimeterPricingController(PerimeterPricingKey key, bool enabled,
                                                       Services services)
    : m_key(std::move(key)), m_services(services) {
  if (enabled)
    init();
}

PerimeterPricingController::~PerimeterPricingController() { pause(); }

void PerimeterPricingController::init() {
  // The callbacks below carry this number and do nothing once pause or another init has moved it
  // on.
  const uint64_t generation = ++m_generation;
  try {
    // The cached document counts as loaded, so edits can start before the first cloud copy
    // arrives.
    if (auto cached = m_services.store.load(m_key.uid, m_key.projectId, m_key.pageId))
      setState({std::move(*cached), true, std::nullopt});
    m_subscription = m_services.repository.watch(
        m_key.uid, m_key.projectId, m_key.pageId,
        [this, generation](PerimeterPricingDoc remote) { onRemote(generation, remote); });
    QObject::connect(m_subscription.get(), &DocumentListener::error, this,
                     [this, generation](const QString &, const QString &message) {
                       if (generation == m_generation)
                         fail(message);
                     });
    // The timer fires once, so each run has to arm the next one.
    m_flushTimer = m_services.timers.createTimer([this] {
      flush();
      armFlush();
    });
    armFlush();
    flush();
  } catch (const std::exception &error) {
    if (generation == m_generation)
      fail(QString::fromUtf8(error.what()));
  }
}

void PerimeterPricingController::onRemote(uint64_t generation, const PerimeterPricingDoc &remote) {
  if (generation != m_generation)
    return;
  try {
    // The state takes the store's merged document, not the raw remote one, which would hide edits
    // still waiting to be sent.
    PerimeterPricingDoc merged =
        m_services.store.acceptRemote(m_key.uid, m_key.projectId, m_key.pageId, remote);
    setState({std::move(merged), true, std::nullopt});
    drainOutcomes();
  } catch (const std::exception &error) {
    fail(QString::fromUtf8(error.what()));
  }
}

void PerimeterPricingController::armFlush() {
  // There is no timer while paused, or when init failed before making one.
  if (m_flushTimer)
    m_flushTimer->start(kFlushInterval);
}

void PerimeterPricingController::flush() {
  try {
    m_services.store.flush();
  } catch (const std::exception &error) {
    // A failed flush is recorded, and the outcomes are still drained afterwards.
    fail(QString::fromUtf8(error.what()));
  }
  drainOutcomes();
}

void PerimeterPricingController::drainOutcomes() {
  try {
    const std::vector<PricingNotice> notices =
        m_services.store.takeConfirmedOutcomes(m_key.uid, m_key.projectId, m_key.pageId);
    if (!notices.empty())
      m_services.notices.add(notices);
  } catch (const std::exception &) {
    // A notice that cannot be read is not worth an error state.
  }
}

void PerimeterPricingController::fail(const QString &message) {
  // Copying the state keeps the document and the loaded flag, so an error does not take away
  // pricing already shown. The next successful load, merge or mutation clears it.
  PerimeterPricingState next = m_state;
  next.error = message;
  setState(std::move(next));
}

void PerimeterPricingController::setState(PerimeterPricingState state) {
  m_state = std::move(state);
  emit stateChanged();
}

PerimeterPricingDoc PerimeterPricingController::mutateWith(const Builder &builder) {
  if (!m_state.loaded)
    throw std::logic_error("Perimeter pricing is still loading");
  const std::optional<Map> operation = builder(m_state.doc);
  if (!operation)
    return m_state.doc;
  PerimeterPricingDoc merged;
  try {
    merged = m_services.store.mutate(m_key.uid, m_key.projectId, m_key.pageId, *operation);
  } catch (const std::exception &error) {
    // Listeners see the error in the state, and the caller gets the same exception.
    fail(QString::fromUtf8(error.what()));
    throw;
  }
  setState({merged, true, std::nullopt});
  // Sends the edit now instead of waiting up to 15 seconds. flush catches the store's failure, so
  // the edit still returns normally.
  flush();
  return merged;
}

PerimeterPricingDoc PerimeterPricingController::mutate(const Map &operation) {
  return mutateWith([operation](const PerimeterPricingDoc &) { return operation; });
}

void PerimeterPricingController::pause() {
  m_paused = true;
  // Makes callbacks of the current start stale before their sources are dropped. The state is
  // kept.
  ++m_generation;
  m_subscription.reset();
  m_flushTimer.reset();
}

void PerimeterPricingController::resume() {
  // A second init on a running controller would replace its watch and timer.
  if (!m_paused)
    return;
  m_paused = false;
  init();
}

PerimeterPricingRegistry::PerimeterPricingRegistry(
    PerimeterPricingController::Services services,
    std::function<std::optional<QString>()> currentUid)
    : m_services(services), m_currentUid(std::move(currentUid)),
      m_controllers({.create =
                         [this](const PerimeterPricingKey &key) {
                           // With nobody signed in the optional is empty and equals no uid, so the
                           // controller starts disabled.
                           return std::make_unique<PerimeterPricingController>(
                               key, m_currentUid() == key.uid, m_services);
                         },
                     .onListened =
                         [this](PerimeterPricingController &controller) {
                           if (m_currentUid() == controller.key().uid)
                             controller.resume();
                         },
                     .onUnlistened =
                         [](PerimeterPricingController &controller) { controller.pause(); }}) {}

} // namespace tavrin
