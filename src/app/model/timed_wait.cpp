/*
 * Races a task against a timer through a shared Race: whichever side calls settle() first decides
 * the outcome, and the waiting coroutine wakes on done(). The timer callback and the detached
 * runInto() each hold the race by shared pointer. A late finisher therefore still has something to
 * settle, to no effect.
 */
#include "app/model/timed_wait.h"

#include <QObject>

#include <QCoro/QCoroSignal>

#include <exception>
#include <memory>

namespace tavrin {
namespace {

// Settles once, by whichever side comes first.
class Race : public QObject {
  Q_OBJECT
public:
  bool settled = false;
  bool finished = false;
  std::exception_ptr failure;
  void settle(bool byTask, std::exception_ptr error = nullptr) {
    if (settled)
      return;
    settled = true;
    finished = byTask;
    failure = error;
    emit done();
  }
signals:
  void done();
};

QCoro::Task<void> runInto(QCoro::Task<void> task, std::shared_ptr<Race> race) {
  try {
    co_await std::move(task);
    race->settle(true);
  } catch (...) {
    race->settle(true, std::current_exception());
  }
}

} // namespace

QCoro::Task<void> delayFor(TimerFactory &timers, std::chrono::milliseconds delay) {
  auto race = std::make_shared<Race>();
  auto timer = timers.createTimer([race] { race->settle(false); });
  timer->start(delay);
  co_await qCoro(race.get(), &Race::done);
}

QCoro::Task<bool> completesWithin(TimerFactory &timers, QCoro::Task<void> task,
                                  std::chrono::milliseconds limit) {
  auto race = std::make_shared<Race>();
  auto timer = timers.createTimer([race] { race->settle(false); });
  timer->start(limit);
  runInto(std::move(task), race);
  // A task that ends without suspending has settled the race already; waiting for done() then
  // would never return.
  if (!race->settled)
    co_await qCoro(race.get(), &Race::done);
  if (race->failure)
    std::rethrow_exception(race->failure);
  co_return race->finished;
}

} // namespace tavrin

#include "timed_wait.moc"
