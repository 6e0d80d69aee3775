/*
 * Backs the clock, timer and random interfaces with the steady clock, QTimer and a seeded
 * generator. Each system() makes its shared object on the first call and keeps it until the
 * program ends.
 */
#include "support/clock.h"

#include "support/virtual_time.h"

#include <QTimer>

#include <random>

namespace tavrin {
namespace {

class SystemClock final : public Clock {
public:
  DateTime now() const override { return DateTime::now(); }
};

class QtSingleShotTimer final : public SingleShotTimer {
public:
  // The timer is a member, so destroying this object stops it and drops the callback.
  explicit QtSingleShotTimer(std::function<void()> onTimeout) {
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, std::move(onTimeout));
  }
  // QTimer restarts a running countdown, so the new delay counts from this call.
  void start(std::chrono::milliseconds delay) override { m_timer.start(delay); }
  void stop() override { m_timer.stop(); }
  bool isActive() const override { return m_timer.isActive(); }

private:
  QTimer m_timer;
};

class QtTimerFactory final : public TimerFactory {
public:
  std::unique_ptr<SingleShotTimer> createTimer(std::function<void()> onTimeout) override {
    return std::make_unique<QtSingleShotTimer>(std::move(onTimeout));
  }
};

} // namespace

std::chrono::microseconds Clock::monotonic() const {
  return std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
}

Clock &Clock::system() {
  static SystemClock clock;
  return clock;
}

TimerFactory &TimerFactory::system() {
  static QtTimerFactory factory;
  return factory;
}

RandomSource &RandomSource::system() {
  // Seeded once; later calls share the same sequence.
  static SeededRandomSource source(std::random_device{}());
  return source;
}

} // namespace tavrin
