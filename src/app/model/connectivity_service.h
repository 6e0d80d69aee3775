// Is the network usable for a direct cloud call? An interface must be up, and a name lookup of
// the cloud's host (then of a general probe host) must answer within 800 ms. A probe's answer
// is kept for 30 s on the monotonic clock, and callers arriving during a probe share it.
#pragma once

#include "support/clock.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include "support/coro.h"
#include <QCoro/QCoroFwd>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tavrin {

class NetworkInterfaces {
public:
  virtual ~NetworkInterfaces() = default;
  // Whether an interface is up and running (loopback only where it counts).
  virtual bool anyUp() const = 0;
};

class HostResolver {
public:
  virtual ~HostResolver() = default;
  // Looks `host` up and calls `done` once with whether it has an address, unless the returned
  // handle is destroyed first.
  virtual std::shared_ptr<void> resolve(const QString &host, std::function<void(bool)> done) = 0;
};

// Up and running, non-loopback interfaces of QNetworkInterface; loopback ones too when
// `loopbackCounts` (the cloud itself is on this machine).
class QtNetworkInterfaces final : public NetworkInterfaces {
public:
  explicit QtNetworkInterfaces(bool loopbackCounts) : m_loopbackCounts(loopbackCounts) {}
  bool anyUp() const override;

private:
  bool m_loopbackCounts;
};

// Lookups through QHostInfo.
class QtHostResolver final : public HostResolver {
public:
  std::shared_ptr<void> resolve(const QString &host, std::function<void(bool)> done) override;
};

class ConnectivityService : public QObject {
  Q_OBJECT
public:
  static constexpr std::chrono::seconds kCacheDuration{30};
  static constexpr std::chrono::milliseconds kLookupTimeout{800};
  static constexpr const char *kProbeHostSetting = "network/probeHost";
  static constexpr const char *kDefaultProbeHost = "example.com";

  // `probeHosts` are tried in order.
  ConnectivityService(NetworkInterfaces &interfaces, HostResolver &resolver, QStringList probeHosts,
                      Clock &clock = Clock::system(),
                      TimerFactory &timers = TimerFactory::system(), QObject *parent = nullptr);
  ~ConnectivityService() override;

  QCoro::Task<bool> isOnline();
  // The cached answer when a probe finished within the cache duration and an interface is up;
  // none when a probe would be needed.
  std::optional<bool> cachedOnline() const;
  // The platform says reachability changed: the kept answer goes, and `reachabilityChanged`
  // tells the listeners.
  void networkChanged(bool reachable);
  // The cloud itself answered: kept as a fresh online answer.
  void noteCloudAnswered();
  // Ends a probe still running, keeping no answer: its callers hear offline at once. For an
  // owner that stops and must see its waits end while it is still whole.
  void endProbe();

  // Follows the platform's reachability through QNetworkInformation's default backend; false
  // (and nothing followed) when none loads.
  bool followPlatformReachability();

signals:
  void reachabilityChanged(bool reachable);

private:
  class Probe;
  void startProbe();
  void probeHost(int index);
  void finishProbe(bool online);
  void settleProbe(bool online);

  NetworkInterfaces &m_interfaces;
  HostResolver &m_resolver;
  QStringList m_probeHosts;
  Clock &m_clock;
  TimerFactory &m_timers;
  std::optional<std::chrono::microseconds> m_lastProbeAt;
  bool m_lastResult = false;
  std::shared_ptr<Probe> m_probe;
};

} // namespace tavrin
