#include "support/task_scope.h"

#include "test_support.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace tavrin {
namespace {

// A wait that ends when told, with a value or a failure.
class Gate : public QObject {
  Q_OBJECT
public:
  QCoro::Task<int> wait() {
    co_await qCoro(this, &Gate::opened);
    if (m_fail)
      throw std::runtime_error("refused");
    co_return 7;
  }
  void open(bool fail = false) {
    m_fail = fail;
    emit opened();
  }
signals:
  void opened();

private:
  bool m_fail = false;
};

// An owner whose work records into it after the wait.
struct Owner {
  QCoro::Task<void> work(Gate &gate) {
    const int value = co_await m_tasks.guard(gate.wait());
    *result = value;
  }
  std::shared_ptr<std::optional<int>> result = std::make_shared<std::optional<int>>();
  TaskScope m_tasks;
};

struct Outcome {
  bool done = false;
  bool ownerGone = false;
  bool failed = false;
};

QCoro::Task<void> watch(QCoro::Task<void> task, std::shared_ptr<Outcome> outcome) {
  try {
    co_await std::move(task);
  } catch (const OwnerGone &) {
    outcome->ownerGone = true;
  } catch (...) {
    outcome->failed = true;
  }
  outcome->done = true;
}

TEST(TaskScope, WorkStopsAtItsNextWaitOnceItsOwnerIsGone) {
  const struct Case {
    const char *name;
    bool dropOwner, endEarly, fail;
    bool ownerGone, failed;
  } cases[] = {
      {"owner lives", false, false, false, false, false},
      {"owner lives, the wait fails", false, false, true, false, true},
      {"owner destroyed", true, false, false, true, false},
      {"owner destroyed, the wait fails", true, false, true, true, false},
      {"scope ended early", false, true, false, true, false},
  };
  for (const Case &c : cases) {
    Gate gate;
    auto owner = std::make_unique<Owner>();
    const auto result = owner->result;
    auto outcome = std::make_shared<Outcome>();
    watch(owner->work(gate), outcome);
    EXPECT_FALSE(outcome->done) << c.name;
    if (c.dropOwner)
      owner.reset();
    if (c.endEarly)
      owner->m_tasks.end();
    gate.open(c.fail);
    for (int round = 0; round < 10 && !outcome->done; ++round)
      QCoreApplication::processEvents(); // the signal's waiter resumes from the event loop
    EXPECT_TRUE(outcome->done) << c.name;
    EXPECT_EQ(outcome->ownerGone, c.ownerGone) << c.name;
    EXPECT_EQ(outcome->failed, c.failed) << c.name;
    EXPECT_EQ(result->has_value(), !c.ownerGone && !c.failed) << c.name;
  }
}

TEST(TaskScope, AnEndedScopeStartsNoWait) {
  TaskScope scope;
  scope.end();
  EXPECT_TRUE(scope.ended());
  EXPECT_THROW(scope.check(), OwnerGone);
  auto outcome = std::make_shared<Outcome>();
  watch(
      [](const TaskScope &tasks) -> QCoro::Task<void> {
        co_await tasks.guard([]() -> QCoro::Task<void> { co_return; }());
      }(scope),
      outcome);
  EXPECT_TRUE(outcome->ownerGone);
}

// The owner goes while its work waits on something the cancel can stop: the work unwinds at once,
// not when the wait would have ended, and a cancel runs only for a wait still under way.
TEST(TaskScope, EndingCutsShortTheWaitsItCancels) {
  const struct Case {
    const char *name;
    bool inner;       // the owner lies within a session's scope
    bool endOuter;    // the session ends rather than the owner
    bool finishFirst; // the wait ends by itself before the owner goes
  } cases[] = {
      {"owner destroyed", false, false, false},
      {"owner within a session destroyed", true, false, false},
      {"the session ends", true, true, false},
      {"the wait ended before", false, false, true},
  };
  for (const Case &c : cases) {
    Gate gate;
    TaskScope session;
    auto owner = std::make_unique<TaskScope>();
    if (c.inner)
      owner->within(session);
    int cancels = 0;
    auto outcome = std::make_shared<Outcome>();
    watch(
        [](const TaskScope &tasks, Gate &gate, int &cancels) -> QCoro::Task<void> {
          co_await tasks.guard(gate.wait(), [&] {
            ++cancels;
            gate.open(true);
          });
        }(*owner, gate, cancels),
        outcome);
    if (c.finishFirst)
      gate.open();
    test::waitUntil([&] { return outcome->done || !c.finishFirst; });
    if (c.endOuter)
      session.end();
    else
      owner.reset();
    test::waitUntil([&] { return outcome->done; });
    EXPECT_TRUE(outcome->done) << c.name;
    EXPECT_EQ(outcome->ownerGone, !c.finishFirst) << c.name;
    EXPECT_FALSE(outcome->failed) << c.name;
    EXPECT_EQ(cancels, c.finishFirst ? 0 : 1) << c.name;
  }
}

TEST(TaskScope, NoCancelRunsForAScopeAlreadyEnded) {
  TaskScope session;
  TaskScope owner;
  owner.within(session);
  session.end();
  int cancels = 0;
  TaskScope::Cancellation held = owner.onEnd([&] { ++cancels; });
  owner.end();
  EXPECT_EQ(cancels, 0);
  EXPECT_TRUE(owner.ended());
}

} // namespace
} // namespace tavrin

#include "task_scope_test.moc"
