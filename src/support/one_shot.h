// A wait that ends once. The first open() settles it; its one waiter resumes from the event loop's
// queue, never inside whoever opened it (a signal being emitted, an object being torn down).
// Copies share the one wait.
#pragma once

#include "support/coro.h"

#include <QCoreApplication>

#include <coroutine>
#include <memory>
#include <utility>

namespace tavrin {

class OneShot {
public:
  void open() const {
    if (std::exchange(m_state->opened, true))
      return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [state = m_state] {
          if (const auto waiting = std::exchange(state->waiting, {}))
            waiting.resume();
        },
        Qt::QueuedConnection);
  }
  bool isOpen() const { return m_state->opened; }

  // Awaits the opening; goes on at once once it has.
  auto operator co_await() const {
    struct Awaiter {
      std::shared_ptr<State> state;
      bool await_ready() const noexcept { return state->opened; }
      void await_suspend(std::coroutine_handle<> waiting) { state->waiting = waiting; }
      void await_resume() const noexcept {}
    };
    return Awaiter{m_state};
  }
  // The same wait as a task, for what takes one.
  static QCoro::Task<void> opening(OneShot gate) { co_await gate; }

private:
  struct State {
    bool opened = false;
    std::coroutine_handle<> waiting;
  };
  std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace tavrin
