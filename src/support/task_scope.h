// Asynchronous work tied to its owner. An owner (a screen, a controller, a repository) holds a
// TaskScope and awaits through it; once the scope has ended (the owner went, or let go of what the
// work touches) the work stops at its next wait with OwnerGone and touches nothing of the owner.
#pragma once

#include "support/coro.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace tavrin {

// Thrown where work resumes after its owner went: it unwinds the work and is no failure to show.
// A handler that touches the owner lets it pass (`catch (const OwnerGone &) { throw; }`).
struct OwnerGone : std::runtime_error {
  OwnerGone() : std::runtime_error("The work's owner was closed while it waited.") {}
};

class TaskScope {
public:
  TaskScope() = default;
  TaskScope(const TaskScope &) = delete;
  TaskScope &operator=(const TaskScope &) = delete;

  // The work of this scope also stops once `outer` ends (an owner that lives inside another, as
  // a screen's handlers inside the user's session). Set before any work starts.
  void within(const TaskScope &outer) { m_outer = outer.m_alive; }

  // Ends the owner's work before the owner itself goes.
  void end() { m_alive.reset(); }
  bool ended() const { return lifetime().ended(); }
  // Throws OwnerGone once ended.
  void check() const {
    if (ended())
      throw OwnerGone();
  }

  // What a callback that may run after the owner went keeps, to ask whether it has.
  class Lifetime {
  public:
    bool ended() const { return m_own.expired() || (m_outer && m_outer->expired()); }

  private:
    friend class TaskScope;
    std::weak_ptr<const bool> m_own;
    std::optional<std::weak_ptr<const bool>> m_outer;
  };
  Lifetime lifetime() const {
    Lifetime lifetime;
    lifetime.m_own = m_alive;
    lifetime.m_outer = m_outer;
    return lifetime;
  }

  // Awaits `task` for the owner: answers its value, or throws OwnerGone when the scope ended
  // before it finished (what the task itself throws then is dropped). The wait holds no
  // reference to the owner nor to the scope.
  template <typename T> QCoro::Task<T> guard(QCoro::Task<T> task) const {
    return guarded(lifetime(), std::move(task));
  }

private:
  template <typename T> static QCoro::Task<T> guarded(Lifetime alive, QCoro::Task<T> task) {
    if (alive.ended())
      throw OwnerGone();
    try {
      if constexpr (std::is_void_v<T>) {
        co_await std::move(task);
        if (alive.ended())
          throw OwnerGone();
      } else {
        T value = co_await std::move(task);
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

  std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
  std::optional<std::weak_ptr<const bool>> m_outer;
};

} // namespace tavrin
