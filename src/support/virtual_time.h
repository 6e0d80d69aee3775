// Test versions of the clock, the timers and the random source: time moves only when told,
// timers fire in due order while it moves, and random numbers repeat for a seed.
#pragma once

#include "support/clock.h"

#include <cstdint>
#include <map>
#include <memory>
#include <random>

namespace tavrin {

class VirtualClock final : public Clock {
public:
  explicit VirtualClock(DateTime start = DateTime::utc(2025, 1, 1)) : m_now(start) {}
  DateTime now() const override { return m_now; }
  // Moves with `advance`, like the wall time.
  std::chrono::microseconds monotonic() const override {
    return std::chrono::microseconds(m_now.microsecondsSinceEpoch);
  }

  // Moves time forward by `by`, firing every timer of a VirtualTimerFactory on this clock that
  // falls due on the way, each with the clock at its due time.
  void advance(std::chrono::milliseconds by);
  // Fires the timers due now without moving time.
  void fireDue() { advance(std::chrono::milliseconds(0)); }
  // How many armed timers this clock holds.
  size_t armedTimers() const { return m_due.size(); }

private:
  friend class VirtualTimerFactory;
  friend class VirtualTimer;
  uint64_t arm(int64_t dueUs, std::function<void()> fire);
  void disarm(uint64_t ticket);

  DateTime m_now;
  // Timers ask it whether the clock is still there: work that outlives a test may drop a timer
  // after the test's clock went.
  std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
  uint64_t m_nextTicket = 1;
  // By (due time, ticket): timers due together fire in the order they were armed.
  std::map<std::pair<int64_t, uint64_t>, std::function<void()>> m_due;
};

// Timers that fire when their VirtualClock passes their due time.
class VirtualTimerFactory final : public TimerFactory {
public:
  explicit VirtualTimerFactory(VirtualClock &clock) : m_clock(clock) {}
  std::unique_ptr<SingleShotTimer> createTimer(std::function<void()> onTimeout) override;

private:
  VirtualClock &m_clock;
};

// A Mersenne twister with a given seed; also the system source, seeded from entropy.
class SeededRandomSource final : public RandomSource {
public:
  explicit SeededRandomSource(uint64_t seed) : m_engine(seed) {}
  double nextDouble() override { return std::uniform_real_distribution<double>(0, 1)(m_engine); }

private:
  std::mt19937_64 m_engine;
};

} // namespace tavrin
