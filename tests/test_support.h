// Helpers shared by every test executable.
#pragma once

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <utility>

// Texts, not their bytes, in assertion messages.
inline void PrintTo(const QString &text, std::ostream *out) {
  *out << '"' << text.toStdString() << '"';
}

namespace tavrin::test {

// Whether this test binary runs under AddressSanitizer (the second half of scripts/test).
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitizedBuild = true;
#else
inline constexpr bool kSanitizedBuild = false;
#endif
#else
inline constexpr bool kSanitizedBuild = false;
#endif

// How many times slower than a release build on a quiet machine the suite may run: 3 when built
// with the sanitizers, else 1; TAVRIN_TEST_TIME_FACTOR (a number) overrides it, for a machine
// slower still. Every bound on a wait is multiplied by it: a bound only ends a wait that failed,
// so a generous one costs nothing while the tests pass.
inline double timeFactor() {
  static const double factor = [] {
    if (const char *text = std::getenv("TAVRIN_TEST_TIME_FACTOR")) {
      const double value = std::atof(text);
      if (value > 0)
        return value;
    }
    return kSanitizedBuild ? 3.0 : 1.0;
  }();
  return factor;
}

// `bound` scaled by the suite's time factor.
inline std::chrono::milliseconds scaled(std::chrono::milliseconds bound) {
  return std::chrono::milliseconds(static_cast<long long>(double(bound.count()) * timeFactor()));
}

// Long enough for a page render under the sanitizers on a loaded machine; only a hung task
// should ever reach it (before scaling).
inline constexpr std::chrono::seconds kTaskTimeout{120};
// The default bound of a wait for an event (before scaling).
inline constexpr std::chrono::seconds kWaitBound{30};

// Runs the event loop, deferred deletions included, until `done` holds; false when the scaled
// `bound` passes first.
inline bool waitUntil(const std::function<bool()> &done,
                      std::chrono::milliseconds bound = kWaitBound) {
  const QDeadlineTimer deadline(scaled(bound));
  // Wakes the event loop to look again when nothing else does.
  QTimer tick;
  tick.start(5);
  while (!done()) {
    if (deadline.hasExpired())
      return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return true;
}

// Drives a task to completion on a local event loop and returns its result (rethrows its
// exception). Fails after the scaled `timeout` so a hung task cannot stall the test run.
template <typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds timeout = kTaskTimeout) {
  timeout = scaled(timeout);
  QEventLoop loop;
  std::optional<T> result;
  std::exception_ptr error;
  bool finished = false;
  auto runner = [&](QCoro::Task<T> t) -> QCoro::Task<void> {
    try {
      result.emplace(co_await std::move(t));
    } catch (...) {
      error = std::current_exception();
    }
    finished = true;
    loop.quit();
  };
  auto driver = runner(std::move(task));
  if (!finished) {
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    loop.exec();
  }
  if (!finished)
    throw std::runtime_error("task did not finish in time");
  if (error)
    std::rethrow_exception(error);
  return std::move(*result);
}

inline void runTask(QCoro::Task<void> task, std::chrono::milliseconds timeout = kTaskTimeout) {
  auto wrap = [](QCoro::Task<void> t) -> QCoro::Task<bool> {
    co_await std::move(t);
    co_return true;
  };
  runTask<bool>(wrap(std::move(task)), timeout);
}

// A coroutine that throws `message` once resumed from the event loop.
inline QCoro::Task<void> failAfterResuming(QString message) {
  QTimer timer;
  timer.setSingleShot(true);
  timer.start(0);
  co_await qCoro(timer).waitForTimeout();
  throw std::runtime_error(message.toStdString());
}

// Sets the mobile target platform (tablet and phone forms) for its lifetime.
class MobileTarget {
public:
  MobileTarget() { qputenv("TAVRIN_TARGET_PLATFORM", "mobile"); }
  ~MobileTarget() { qunsetenv("TAVRIN_TARGET_PLATFORM"); }
  MobileTarget(const MobileTarget &) = delete;
  MobileTarget &operator=(const MobileTarget &) = delete;
};

} // namespace tavrin::test
