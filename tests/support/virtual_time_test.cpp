/*
 * Tests a clock that moves only when told to, the timers that hang on it, and a seeded random
 * source. Advancing the clock fires the timers that fall due on the way, in order of due time, and
 * each callback sees the clock at its own due time, not at the end of the advance.
 */
#include "support/virtual_time.h"

#include <gtest/gtest.h>

#include <vector>

namespace tavrin {
namespace {

using std::chrono::milliseconds;

TEST(VirtualTimeTest, TimersFireInDueOrderWithTheClockAtTheirDueTime) {
  VirtualClock clock;
  VirtualTimerFactory timers(clock);
  // Times are measured from here, so the test does not depend on where the clock starts.
  const DateTime start = clock.now();
  const auto startMonotonic = clock.monotonic();
  std::vector<std::pair<int, int64_t>> fired;
  auto elapsedMs = [&] {
    return (clock.now().microsecondsSinceEpoch - start.microsecondsSinceEpoch) / 1000;
  };
  // The later timer is created and started first, so the order seen can only come from the due
  // times.
  auto late = timers.createTimer([&] { fired.emplace_back(2, elapsedMs()); });
  auto early = timers.createTimer([&] { fired.emplace_back(1, elapsedMs()); });
  late->start(milliseconds(300));
  early->start(milliseconds(100));
  clock.advance(milliseconds(250));
  // The clock has moved 250 ms, but the callback saw 100.
  EXPECT_EQ(fired, (std::vector<std::pair<int, int64_t>>{{1, 100}}));
  EXPECT_FALSE(early->isActive());
  EXPECT_TRUE(late->isActive());
  clock.advance(milliseconds(50));
  EXPECT_EQ(fired.size(), 2u);
  EXPECT_EQ(fired.back(), (std::pair<int, int64_t>{2, 300}));
  EXPECT_EQ(elapsedMs(), 300);
  EXPECT_EQ(clock.monotonic() - startMonotonic, milliseconds(300));
}

TEST(VirtualTimeTest, RestartReplacesAndStopOrDestructionDisarms) {
  VirtualClock clock;
  VirtualTimerFactory timers(clock);
  int count = 0;
  auto timer = timers.createTimer([&] { ++count; });
  timer->start(milliseconds(100));
  clock.advance(milliseconds(90));
  timer->start(milliseconds(100)); // a debounce: the first start is replaced
  // 180 ms have passed since the first start but only 90 since the second, so nothing fires until
  // the next 10 ms.
  clock.advance(milliseconds(90));
  EXPECT_EQ(count, 0);
  clock.advance(milliseconds(10));
  EXPECT_EQ(count, 1);
  timer->start(milliseconds(10));
  timer->stop();
  auto dropped = timers.createTimer([&] { ++count; });
  dropped->start(milliseconds(10));
  dropped.reset();
  // Neither the stopped timer nor the destroyed one may stay registered, or the advance below
  // would still count it.
  EXPECT_EQ(clock.armedTimers(), 0u);
  clock.advance(milliseconds(100));
  EXPECT_EQ(count, 1);
}

TEST(VirtualTimeTest, ATimerArmedByAFiringTimerFiresInTheSameAdvance) {
  VirtualClock clock;
  VirtualTimerFactory timers(clock);
  int chained = 0;
  // Declared before the first timer because that one's callback starts it by reference.
  std::unique_ptr<SingleShotTimer> second = timers.createTimer([&] { ++chained; });
  auto first = timers.createTimer([&] { second->start(milliseconds(50)); });
  first->start(milliseconds(50));
  // The first fires at 50 and starts the second, which is due at 50 + 50 = 100. That is exactly
  // the end of this advance, and the end is included.
  clock.advance(milliseconds(100));
  EXPECT_EQ(chained, 1);
}

TEST(VirtualTimeTest, SeededRandomRepeatsAndStaysInRange) {
  // Equal seeds must give equal sequences, so the values are compared exactly. The range is
  // half-open: 0 may occur, 1 may not.
  SeededRandomSource a(7), b(7);
  for (int i = 0; i < 100; ++i) {
    const double x = a.nextDouble();
    EXPECT_EQ(x, b.nextDouble());
    EXPECT_GE(x, 0.0);
    EXPECT_LT(x, 1.0);
  }
}

} // namespace
} // namespace tavrin
