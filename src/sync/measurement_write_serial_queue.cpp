/*
 * Keeps a line of turns per key: a write joins at the back, and when the first one leaves, the
 * turn behind it is woken.
 */
#include "sync/measurement_write_serial_queue.h"

namespace tavrin {

std::shared_ptr<SerialTurn> MeasurementWriteSerialQueue::enter(const QString &key) {
  auto turn = std::make_shared<SerialTurn>();
  auto &line = m_lines[key];
  turn->isReady = line.empty();
  line.push_back(turn);
  return turn;
}

void MeasurementWriteSerialQueue::leave(const QString &key, SerialTurn *turn) {
  auto it = m_lines.find(key);
  if (it == m_lines.end())
    return;
  auto &line = *it;
  const bool wasFirst = !line.empty() && line.front().get() == turn;
  std::erase_if(line, [turn](const auto &t) { return t.get() == turn; });
  if (line.empty()) {
    m_lines.erase(it);
    return;
  }
  // With A running and B and C waiting, B leaving early wakes nobody, since A is still at work.
  if (!wasFirst)
    return;
  // Started from the event loop, not inside the finishing write's clean-up.
  const std::shared_ptr<SerialTurn> next = line.front();
  next->isReady = true;
  QMetaObject::invokeMethod(
      next.get(), [next] { emit next->ready(); }, Qt::QueuedConnection);
}

} // namespace tavrin
