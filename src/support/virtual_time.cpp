#include "support/virtual_time.h"

namespace tavrin {

class VirtualTimer final : public SingleShotTimer {
public:
  VirtualTimer(VirtualClock &clock, std::function<void()> onTimeout)
      : m_clock(clock), m_clockAlive(clock.m_alive), m_onTimeout(std::move(onTimeout)) {}
  ~VirtualTimer() override { stop(); }

  void start(std::chrono::milliseconds delay) override {
    stop();
    if (m_clockAlive.expired())
      return;
    const int64_t due = m_clock.now().microsecondsSinceEpoch + delay.count() * 1000;
    m_ticket = m_clock.arm(due, [this] {
      m_ticket = 0;
      m_onTimeout();
    });
  }
  void stop() override {
    if (m_ticket != 0 && !m_clockAlive.expired())
      m_clock.disarm(m_ticket);
    m_ticket = 0;
  }
  bool isActive() const override { return m_ticket != 0; }

private:
  VirtualClock &m_clock;
  std::weak_ptr<const bool> m_clockAlive;
  std::function<void()> m_onTimeout;
  uint64_t m_ticket = 0;
};

uint64_t VirtualClock::arm(int64_t dueUs, std::function<void()> fire) {
  const uint64_t ticket = m_nextTicket++;
  m_due.emplace(std::make_pair(dueUs, ticket), std::move(fire));
  return ticket;
}

void VirtualClock::disarm(uint64_t ticket) {
  for (auto it = m_due.begin(); it != m_due.end(); ++it)
    if (it->first.second == ticket) {
      m_due.erase(it);
      return;
    }
}

void VirtualClock::advance(std::chrono::milliseconds by) {
  const int64_t end = m_now.microsecondsSinceEpoch + by.count() * 1000;
  while (!m_due.empty() && m_due.begin()->first.first <= end) {
    auto next = m_due.begin();
    m_now.microsecondsSinceEpoch = std::max(m_now.microsecondsSinceEpoch, next->first.first);
    std::function<void()> fire = std::move(next->second);
    m_due.erase(next);
    fire(); // may arm or disarm timers
  }
  m_now.microsecondsSinceEpoch = end;
}

std::unique_ptr<SingleShotTimer> VirtualTimerFactory::createTimer(std::function<void()> onTimeout) {
  return std::make_unique<VirtualTimer>(m_clock, std::move(onTimeout));
}

} // namespace tavrin
