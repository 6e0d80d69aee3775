/*
 * Runs canvas borrows one at a time: each enter must be paired with one leave, which hands the
 * canvas to the next turn or restores it and wakes the idle waiters.
 */
#include "export/model/canvas_borrow.h"

#include "export/model/plan_pdf_export_log.h"

#include <QCoro/QCoroSignal>

#include <exception>
#include <utility>

namespace tavrin {

void CanvasBorrowQueue::start(const std::shared_ptr<CanvasBorrowTurn> &turn) {
  turn->isReady = true;
  QMetaObject::invokeMethod(
      turn.get(), [turn] { emit turn->ready(); }, Qt::QueuedConnection);
}

QCoro::Task<void> CanvasBorrowQueue::enter() {
  const auto turn = std::make_shared<CanvasBorrowTurn>();
  // Read before the push, since its own entry would make the queue busy.
  turn->isReady = !isBusy();
  m_line.push_back(turn);
  if (!turn->isReady)
    co_await qCoro(turn.get(), &CanvasBorrowTurn::ready);
  if (!m_kept) {
    m_canvas.keep();
    m_kept = true;
  }
}

QCoro::Task<void> CanvasBorrowQueue::leave() {
  m_line.pop_front();
  if (m_line.empty()) {
    // Keeps isBusy true while the line is empty, so a borrow arriving mid-restore waits.
    m_restoring = true;
    try {
      co_await m_canvas.restore();
    } catch (const std::exception &error) {
      qCWarning(lcPlanPdfExport).noquote()
          << "[PlanPdfExport] canvas restore failed: " + QString::fromUtf8(error.what());
    }
    m_kept = false;
    m_restoring = false;
  }
  // Tested again because a borrow may have joined during the restore.
  if (!m_line.empty()) {
    start(m_line.front());
    co_return;
  }
  for (const auto &waiter : std::exchange(m_idleWaiters, {}))
    start(waiter);
}

QCoro::Task<void> CanvasBorrowQueue::waitIdle() {
  // Loops because a new borrow may enter before the queued wake-up arrives.
  while (isBusy()) {
    const auto turn = std::make_shared<CanvasBorrowTurn>();
    m_idleWaiters.push_back(turn);
    co_await qCoro(turn.get(), &CanvasBorrowTurn::ready);
  }
}

} // namespace tavrin
