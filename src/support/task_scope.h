// Asynchronous work tied to its owner. An owner (a screen, a controller, a repository) holds a
// TaskScope, its last member, and awaits through it. When the scope ends (the owner goes, or lets
// go of what the work touches) every wait it cancels is cut short at once and the work unwinds
// with OwnerGone, touching nothing of the owner; any other wait stops the work when it returns.
// Like a task tree its owner holds: the owner never checks whether it is still there.
#pragma once

#include "support/coro.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace tavrin {

// Thrown where work resumes after its owner went: it unwinds the work and is no failure to show.
// A handler that touches the owner lets it pass (`catch (const OwnerGone &) { throw; }`).
struct OwnerGone : std::runtime_error {
  OwnerGone() : std::runtime_error("The work's owner was closed while it waited.") {}
};

// Held by work that runs on after its owner went, until it unwinds: a cancelled export's
// document, whose worker finishes the page it is writing. The application waits until none is
// held before it destroys what that work may still touch.
class UnwindingWork {
public:
  UnwindingWork() { s_held.fetch_add(1); }
  ~UnwindingWork() { s_held.fetch_sub(1); }
  UnwindingWork(const UnwindingWork &) = delete;
  UnwindingWork &operator=(const UnwindingWork &) = delete;
  static bool anyHeld() { return s_held.load() > 0; }

private:
  static inline std::atomic<int> s_held{0};
};

class TaskScope {
  struct State;

public:
  TaskScope() = default;
  ~TaskScope() { end(); }
  TaskScope(const TaskScope &) = delete;
  TaskScope &operator=(const TaskScope &) = delete;

  // While held, runs its cancel once when the scope (or the scope it is within) ends.
  class Cancellation {
  public:
    Cancellation() = default;
    ~Cancellation() { reset(); }
    Cancellation(Cancellation &&other) noexcept
        : m_state(std::move(other.m_state)), m_id(other.m_id) {}
    Cancellation &operator=(Cancellation &&other) noexcept {
      if (this != &other) {
        reset();
        m_state = std::move(other.m_state);
        m_id = other.m_id;
      }
      return *this;
    }
    // Drops the cancel: the wait it cut short is over.
    void reset();

  private:
    friend class TaskScope;
    std::weak_ptr<State> m_state;
    std::uint64_t m_id = 0;
  };

  // The work of this scope also stops once `outer` ends (an owner that lives inside another, as
  // a screen's handlers inside the user's session). Set before any work starts.
  void within(const TaskScope &outer);

  // Ends the owner's work before the owner itself goes: the waits it cancels are cut short now.
  void end();
  bool ended() const { return lifetime().ended(); }
  // Throws OwnerGone once ended.
  void check() const {
    if (ended())
      throw OwnerGone();
  }

  // What a callback that may run after the owner went keeps, to ask whether it has.
  class Lifetime {
  public:
    bool ended() const;

  private:
    friend class TaskScope;
    std::weak_ptr<const State> m_own;
    std::weak_ptr<const State> m_outer; // none when the scope lies within no other
    bool m_within = false;
  };
  Lifetime lifetime() const;

  // Runs `cancel` once, at once, when the scope ends while the answer is held: it stops what the
  // work waits for (closes a dialog, tells a worker to stop), so that the wait returns soon. It
  // may complete that wait before returning; the work then sees the scope ended. Runs never when
  // the scope has already ended.
  [[nodiscard]] Cancellation onEnd(std::function<void()> cancel) const;

  // Awaits `task` for the owner: answers its value, or throws OwnerGone when the scope ended
  // before it finished (what the task itself throws then is dropped). The wait holds no
  // reference to the owner nor to the scope.
  template <typename T> QCoro::Task<T> guard(QCoro::Task<T> task) const {
    return guarded(lifetime(), {}, std::move(task));
  }
  // The same, and when the scope ends during the wait, `cancel` cuts it short (see onEnd).
  template <typename T>
  QCoro::Task<T> guard(QCoro::Task<T> task, std::function<void()> cancel) const {
    return guarded(lifetime(), onEnd(std::move(cancel)), std::move(task));
  }

private:
  struct State {
    std::uint64_t nextId = 1;
    std::map<std::uint64_t, std::function<void()>> cancels;
  };
  // Runs the cancels `state` holds, after letting go of it: a scope that ended has expired before
  // any of its cancels completes a wait.
  static void cancelAll(std::shared_ptr<State> state) {
    auto pending = std::exchange(state->cancels, {});
    state.reset();
    for (auto &entry : pending)
      entry.second();
  }

  template <typename T>
  static QCoro::Task<T> guarded(Lifetime alive, Cancellation cancel, QCoro::Task<T> task) {
    if (alive.ended())
      throw OwnerGone();
    try {
      if constexpr (std::is_void_v<T>) {
        co_await std::move(task);
        cancel.reset();
        if (alive.ended())
          throw OwnerGone();
      } else {
        T value = co_await std::move(task);
        cancel.reset();
        if (alive.ended())
          throw OwnerGone();
        co_return value;
      }
    } catch (const OwnerGone &) {
      throw;
    } catch (...) {
      if (alive.ended())
        throw OwnerGone();
      throw;
    }
  }

  std::shared_ptr<State> m_state = std::make_shared<State>();
  std::weak_ptr<const State> m_outer;
  bool m_within = false;
  Cancellation m_outerLink; // the outer scope's end cancels this scope's waits
};

inline void TaskScope::Cancellation::reset() {
  if (const std::shared_ptr<State> state = m_state.lock())
    state->cancels.erase(m_id);
  m_state.reset();
}

inline void TaskScope::within(const TaskScope &outer) {
  m_outer = outer.m_state;
  m_within = true;
  std::weak_ptr<State> own = m_state;
  m_outerLink = outer.onEnd([own] {
    if (std::shared_ptr<State> state = own.lock())
      cancelAll(std::move(state));
  });
}

inline void TaskScope::end() {
  m_outerLink.reset();
  if (std::shared_ptr<State> state = std::exchange(m_state, nullptr))
    cancelAll(std::move(state));
}

inline bool TaskScope::Lifetime::ended() const {
  return m_own.expired() || (m_within && m_outer.expired());
}

inline TaskScope::Lifetime TaskScope::lifetime() const {
  Lifetime lifetime;
  lifetime.m_own = m_state;
  lifetime.m_outer = m_outer;
  lifetime.m_within = m_within;
  return lifetime;
}

inline TaskScope::Cancellation TaskScope::onEnd(std::function<void()> cancel) const {
  Cancellation held;
  if (!m_state || (m_within && m_outer.expired()))
    return held;
  held.m_state = m_state;
  held.m_id = m_state->nextId++;
  m_state->cancels.emplace(held.m_id, std::move(cancel));
  return held;
}

} // namespace tavrin
