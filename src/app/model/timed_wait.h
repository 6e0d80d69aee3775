// Waiting on the injected timers from a coroutine: a plain delay, and a task raced against a
// time limit.
#pragma once

#include "support/clock.h"

#include <QCoro/QCoroTask>

#include <chrono>

namespace tavrin {

QCoro::Task<void> delayFor(TimerFactory &timers, std::chrono::milliseconds delay);

// Awaits `task` for at most `limit`; false when the time ran out first. A failure of the task
// passes on. A task still running at the time limit goes on detached and must not reference
// the caller's frame.
QCoro::Task<bool> completesWithin(TimerFactory &timers, QCoro::Task<void> task,
                                  std::chrono::milliseconds limit);

} // namespace tavrin
