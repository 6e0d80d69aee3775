/*
 * Polls an anchor's rectangle until two readings one pause apart agree, and gives up when the
 * attempts run out or the owner is gone.
 */
#include "calculator/model/calculator_tour.h"

#include "app/model/timed_wait.h"

#include <QLineF>

namespace tavrin {

QCoro::Task<bool> waitForStableTargetRect(TimerFactory &timers, AnchorProbe probe,
                                          std::function<bool()> alive) {
  for (int attempt = 0; attempt < kCalculatorAnchorAttempts; ++attempt) {
    if (!alive())
      co_return false;
    const std::optional<QRectF> first = probe();
    const bool usable = first && first->width() > 0 && first->height() > 0;
    co_await delayFor(timers, kCalculatorAnchorPause);
    // The owner may have gone during the pause, so this is checked again before the probe runs.
    if (!alive())
      co_return false;
    if (!usable)
      continue;
    const std::optional<QRectF> second = probe();
    if (second && QLineF(first->center(), second->center()).length() < 0.5)
      co_return true;
  }
  co_return false;
}

} // namespace tavrin
