/*
 * Answers whether the network is usable from the interface state, then the kept answer, then a
 * probe that looks up the hosts one after another. `isOnline` starts a probe or joins the one
 * under way; `probeHost` moves on when a lookup fails or the timer fires, and the first host found
 * or the end of the list settles it. `settleProbe` resumes the waiting callers directly, so they
 * may re-enter the service, and state has to be up to date before they run.
 */
#include "app/model/connectivity_service.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInformation>
#include <QNetworkInterface>

#include <coroutine>
#include <utility>
#include <vector>

namespace tavrin {

// One probe: the hosts in turn, each given kLookupTimeout. It stays with the service until the
// next probe replaces it, so its timer and lookups never die inside their own callbacks.
class ConnectivityService::Probe {
public:
  bool done = false;
  bool result = false;
  int step = -1; // the host being looked up
  std::unique_ptr<SingleShotTimer> timer;
  // Handles of the lookups begun; dropping one keeps its callback from running.
  std::vector<std::shared_ptr<void>> lookups;
  std::vector<std::coroutine_handle<>> waiters;

  // Resumes the waiting callers as soon as the answer is there, not on a later event.
  struct Answer {
    Probe &probe;
    bool await_ready() const noexcept { return probe.done; }
    void await_suspend(std::coroutine_handle<> caller) { probe.waiters.push_back(caller); }
    bool await_resume() const noexcept { return probe.result; }
  };
};

bool QtNetworkInterfaces::anyUp() const {
  for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
    const auto flags = interface.flags();
    if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning))
      continue;
    if (!flags.testFlag(QNetworkInterface::IsLoopBack) || m_loopbackCounts)
      return true;
  }
  return false;
}

std::shared_ptr<void> QtHostResolver::resolve(const QString &host, std::function<void(bool)> done) {
  // The callback is tied to this object's life, so releasing the returned handle cancels the call
  // to `done`.
  auto context = std::make_shared<QObject>();
  QHostInfo::lookupHost(host, context.get(), [done = std::move(done)](const QHostInfo &info) {
    bool found = false;
    for (const QHostAddress &address : info.addresses())
      found = found || !address.isNull();
    done(info.error() == QHostInfo::NoError && found);
  });
  return context;
}

ConnectivityService::ConnectivityService(NetworkInterfaces &interfaces, HostResolver &resolver,
                                         QStringList probeHosts, Clock &clock, TimerFactory &timers,
                                         QObject *parent)
    : QObject(parent), m_interfaces(interfaces), m_resolver(resolver),
      m_probeHosts(std::move(probeHosts)), m_clock(clock), m_timers(timers) {}

// A caller still waiting keeps the probe alive: its lookups and timer must not call back into
// a service that is gone.
ConnectivityService::~ConnectivityService() {
  if (m_probe) {
    m_probe->lookups.clear();
    m_probe->timer.reset();
  }
}

std::optional<bool> ConnectivityService::cachedOnline() const {
  // Asked first, so a lost interface overrides a kept online answer. The age limit below is
  // exclusive: an answer 29.9 s old still serves, one of exactly 30 s does not.
  if (!m_interfaces.anyUp())
    return false;
  if (m_lastProbeAt && m_clock.monotonic() - *m_lastProbeAt < kCacheDuration)
    return m_lastResult;
  return std::nullopt;
}

void ConnectivityService::networkChanged(bool reachable) {
  // Dropped before the signal, so a listener that calls `isOnline` from its slot is not given the
  // old answer.
  m_lastProbeAt.reset();
  emit reachabilityChanged(reachable);
}

void ConnectivityService::noteCloudAnswered() {
  m_lastProbeAt = m_clock.monotonic();
  m_lastResult = true;
}

bool ConnectivityService::followPlatformReachability() {
  if (!QNetworkInformation::loadDefaultBackend())
    return false;
  QNetworkInformation *information = QNetworkInformation::instance();
  connect(information, &QNetworkInformation::reachabilityChanged, this,
          [this](QNetworkInformation::Reachability reachability) {
            // Only Disconnected counts as unreachable; Unknown, Local and Site are passed on as
            // reachable.
            networkChanged(reachability != QNetworkInformation::Reachability::Disconnected);
          });
  return true;
}

QCoro::Task<bool> ConnectivityService::isOnline() {
  if (const auto cached = cachedOnline())
    co_return *cached;
  if (!m_probe || m_probe->done)
    startProbe();
  // This copy keeps the probe alive while the caller waits, even if a new probe replaces `m_probe`
  // meanwhile.
  const std::shared_ptr<Probe> probe = m_probe;
  co_return co_await Probe::Answer{*probe};
}

void ConnectivityService::startProbe() {
  m_probe = std::make_shared<Probe>();
  Probe *probe = m_probe.get();
  probe->timer = m_timers.createTimer([this, probe] { probeHost(probe->step + 1); });
  probeHost(0);
}

void ConnectivityService::probeHost(int index) {
  Probe *probe = m_probe.get();
  // An empty host list ends here at once as offline, before a caller waits; `await_ready` then
  // finds the probe done.
  if (index >= m_probeHosts.size()) {
    finishProbe(false);
    return;
  }
  probe->step = index;
  probe->timer->start(kLookupTimeout);
  probe->lookups.push_back(
      m_resolver.resolve(m_probeHosts[index], [this, probe, index](bool found) {
        // A host that timed out may still answer later: with `step` at 1, an answer for host 0 is
        // ignored, as is one that comes after the probe settled.
        if (probe->done || probe->step != index)
          return;
        if (found)
          finishProbe(true);
        else
          probeHost(index + 1);
      }));
}

void ConnectivityService::finishProbe(bool online) {
  m_lastProbeAt = m_clock.monotonic();
  m_lastResult = online;
  settleProbe(online);
}

void ConnectivityService::endProbe() {
  if (!m_probe || m_probe->done)
    return;
  // Bypasses `finishProbe`, so this false is not kept and the next `isOnline` is not served from
  // it.
  m_probe->lookups.clear();
  settleProbe(false);
}

void ConnectivityService::settleProbe(bool online) {
  Probe *probe = m_probe.get();
  probe->timer->stop();
  probe->done = true;
  probe->result = online;
  // The list is moved out after `done` is set: a resumed caller may start a new probe and so free
  // this one, and the loop must not read from it any more.
  for (const std::coroutine_handle<> caller : std::exchange(probe->waiters, {}))
    caller.resume();
}

} // namespace tavrin
