// Helpers shared by every test executable.
#pragma once

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QEventLoop>
#include <QString>
#include <QTimer>

#include <chrono>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <utility>

// Texts, not their bytes, in assertion messages.
inline void PrintTo(const QString &text, std::ostream *out) {
  *out << '"' << text.toStdString() << '"';
}

namespace tavrin::test {

// Long enough for a page render under the sanitizers on a loaded machine; only a hung task
// should ever reach it.
inline constexpr std::chrono::seconds kTaskTimeout{120};

// Drives a task to completion on a local event loop and returns its result (rethrows its
// exception). Fails after `timeout` so a hung task cannot stall the test run.
template <typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds timeout = kTaskTimeout) {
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
