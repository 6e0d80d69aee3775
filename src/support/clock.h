// Time and chance as services, so behaviour that depends on them (back-offs, debounces,
// heartbeats, jitter) runs on a virtual clock in tests. The system versions are for production;
// `virtual_time.h` holds the test versions.
#pragma once

#include "support/date_time.h"

#include <chrono>
#include <functional>
#include <memory>

namespace tavrin {

class Clock {
public:
  virtual ~Clock() = default;
  virtual DateTime now() const = 0;
  // Time since an arbitrary fixed start that never jumps back, for measuring ages and
  // time-outs; by default the system's steady clock.
  virtual std::chrono::microseconds monotonic() const;

  // The wall clock.
  static Clock &system();
};

// A single-shot timer: `start` (re)arms it, replacing an earlier start; it calls its callback
// once when the delay has passed, unless stopped or destroyed before.
class SingleShotTimer {
public:
  virtual ~SingleShotTimer() = default;
  virtual void start(std::chrono::milliseconds delay) = 0;
  virtual void stop() = 0;
  virtual bool isActive() const = 0;
};

class TimerFactory {
public:
  virtual ~TimerFactory() = default;
  // The callback runs on the thread that created the timer, from its event loop.
  virtual std::unique_ptr<SingleShotTimer> createTimer(std::function<void()> onTimeout) = 0;

  // Timers of the Qt event loop.
  static TimerFactory &system();
};

class RandomSource {
public:
  virtual ~RandomSource() = default;
  // Uniform in [0, 1).
  virtual double nextDouble() = 0;

  // Seeded from the platform's entropy.
  static RandomSource &system();
};

} // namespace tavrin
