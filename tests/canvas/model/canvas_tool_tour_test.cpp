/*
 * Checks the step lists of the canvas tour for phone and tablet, the bubble each step starts at,
 * the condition for showing bubbles and the waits for an anchor. The list tests flatten bubbles to
 * text such as "Share 3/12", so one comparison covers titles, order and numbering. The wait tests
 * start coroutines on a virtual clock; moving it with pass() drives their polling, and a lambda
 * supplies the anchor's box at each try.
 */
#include "canvas/model/canvas_tool_tour.h"
#include "support/virtual_time.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace tavrin;

namespace {

QStringList labels(const CanvasTourSteps &steps) {
  QStringList out;
  for (const CanvasTourBubble &bubble : steps.bubbles)
    out << bubble.title + " " + bubble.label;
  return out;
}

// Moves the clock in small steps, letting the awaiting coroutines go on between them.
void pass(VirtualClock &clock, int ms) {
  for (int done = 0; done < ms; done += 10) {
    clock.advance(std::chrono::milliseconds(10));
    // A resumed coroutine sets its next timer here, counted from the present virtual time. One
    // jump of 240 ms would leave no room for the polls in between.
    QCoreApplication::processEvents();
  }
}

} // namespace

TEST(CanvasToolTour, APhoneWithAScaleCountsTwelveStepsWithoutTheSheetBubbles) {
  const CanvasTourSteps steps = phoneCanvasTourSteps(true, true);
  EXPECT_EQ(steps.totalSteps, 12);
  EXPECT_EQ(labels(steps), QStringList({"Share 3/12", "Scale 4/12", "Linear 5/12", "Area 6/12",
                                        "Count 7/12", "Calculator 8/12"}));
  EXPECT_EQ(steps.pointsIndex, -1);
}

TEST(CanvasToolTour, APhoneWithoutAScaleShowsTheSheetChoicesAndCountsFourteen) {
  const CanvasTourSteps steps = phoneCanvasTourSteps(false, true);
  EXPECT_EQ(steps.totalSteps, 14);
  EXPECT_EQ(labels(steps),
            QStringList({"Share 3/14", "Scale 4/14", "Scale 5/14", "Scale 6/14", "Linear 7/14",
                         "Area 8/14", "Count 9/14", "Calculator 10/14"}));
  // The order is Share 0, first Scale 1, points 2, ratio 3, Linear 4; the index checks below
  // follow from it.
  EXPECT_EQ(steps.pointsIndex, 2);
  EXPECT_EQ(steps.bubbles[3].anchor, CanvasTourAnchor::scaleByRatio);
  // Step 4 keeps its first bubble; later steps start after the sheet's bubbles.
  EXPECT_EQ(steps.firstIndexOfStep.at(4), 1);
  EXPECT_EQ(steps.firstIndexOfStep.at(5), 4);
}

TEST(CanvasToolTour, APageWithoutPdfGeometryHasNoRatioBubble) {
  const CanvasTourSteps steps = phoneCanvasTourSteps(false, false);
  // The ratio bubble is left out but its number is not given away: the labels go from 5/14 to 7/14
  // and the total stays 14.
  EXPECT_EQ(labels(steps), QStringList({"Share 3/14", "Scale 4/14", "Scale 5/14", "Linear 7/14",
                                        "Area 8/14", "Count 9/14", "Calculator 10/14"}));
  EXPECT_EQ(steps.bubbles[steps.pointsIndex + 1].anchor, CanvasTourAnchor::linear);
}

TEST(CanvasToolTour, TheTabletKeepsTwelveInItsLabelsAndStartsEachStepAtItsBubble) {
  const CanvasTourSteps steps = tabletCanvasTourSteps();
  EXPECT_EQ(labels(steps), QStringList({"Share 3/12", "Scale 4/12", "Linear 5/12", "Area 6/12",
                                        "Count 7/12", "Calculator 8/12"}));
  // Steps 3 to 8 map to step - 3, and steps outside that range are held at the first or last
  // bubble: 1 gives 0 and 9 gives 5.
  const struct {
    int64_t step;
    int index;
  } cases[] = {{1, 0}, {3, 0}, {4, 1}, {7, 4}, {8, 5}, {9, 5}};
  for (const auto &c : cases) {
    const int index = tabletCanvasTourStartIndex(c.step);
    EXPECT_EQ(index, c.index) << c.step;
    // At step 8 the tablet points at the calculator, the step's own bubble.
    if (c.step >= 3 && c.step <= 8)
      EXPECT_EQ(steps.bubbles[size_t(index)].flowStep, c.step);
  }
}

TEST(CanvasToolTour, ThePhoneResolvesTheStartBubbleOfAStep) {
  const CanvasTourSteps steps = phoneCanvasTourSteps(false, true);
  // Here the index is not simply step - 3, since step 4 owns three bubbles: step 5 starts at 4.
  // Steps 2 and 9 are held at the ends.
  const struct {
    int64_t step;
    int index;
  } cases[] = {{3, 0}, {4, 1}, {5, 4}, {8, 7}, {2, 0}, {9, 7}};
  for (const auto &c : cases)
    EXPECT_EQ(resolveCanvasTourStartIndex(steps, c.step, 14), c.index) << c.step;
  // An empty list yields 0 too, so a caller must not index the bubbles without checking that there
  // are some.
  EXPECT_EQ(resolveCanvasTourStartIndex(CanvasTourSteps{}, 4, 14), 0);
}

TEST(CanvasToolTour, TheBubblesShowOnlyAtCanvasStepsWithTheToolsUp) {
  const auto flow = [](bool active, int64_t step) {
    OnboardingFlow f;
    f.active = active;
    f.step = step;
    return f;
  };
  EXPECT_TRUE(canvasTourShouldShow(flow(true, 3), true, true));
  EXPECT_TRUE(canvasTourShouldShow(flow(true, 8), true, true));
  EXPECT_FALSE(canvasTourShouldShow(flow(true, 2), true, true));
  EXPECT_FALSE(canvasTourShouldShow(flow(true, 9), true, true));
  EXPECT_FALSE(canvasTourShouldShow(flow(false, 5), true, true));
  EXPECT_FALSE(canvasTourShouldShow(flow(true, 5), false, true));
  EXPECT_FALSE(canvasTourShouldShow(flow(true, 5), true, false));
}

TEST(CanvasToolTour, WaitingForAnAnchorPollsEvery80MsAndGivesUp) {
  VirtualClock clock;
  VirtualTimerFactory timers(clock);
  std::optional<QRectF> rect;
  std::vector<int> tries;
  std::optional<bool> result;
  // The lambda is kept in a variable because a coroutine reads its captures from the closure
  // object, which has to outlive each suspension.
  const auto wait1 = [&]() -> QCoro::Task<void> {
    result = co_await waitFocusReady(
        timers, [&] { return rect; },
        {.maxTries = 22, .onTry = [&](int attempt, bool) { tries.push_back(attempt); }});
  };
  wait1();
  pass(clock, 80 * 3);
  // The first try runs at once and the others follow at 80, 160 and 240 ms, which makes four.
  EXPECT_EQ(tries.size(), 4u);
  pass(clock, 80 * 30);
  EXPECT_EQ(tries.size(), 22u);
  // An unset optional does not equal false, so this also shows that the wait has ended.
  EXPECT_EQ(result, false);

  // Laid out on the third try.
  tries.clear();
  result.reset();
  rect.reset();
  const auto wait2 = [&]() -> QCoro::Task<void> {
    result = co_await waitFocusReady(
        timers, [&] { return rect; },
        {.maxTries = 24, .onTry = [&](int attempt, bool) { tries.push_back(attempt); }});
  };
  wait2();
  pass(clock, 80);
  // A box of zero width counts as laid out.
  rect = QRectF(10, 10, 0, 40);
  pass(clock, 80);
  EXPECT_EQ(result, true);
  EXPECT_EQ(tries.size(), 3u);
}

TEST(CanvasToolTour, AStableAnchorHoldsStillForTwoTriesInARow) {
  VirtualClock clock;
  VirtualTimerFactory timers(clock);
  // Sliding in, then resting; a try without a box starts the count again.
  std::vector<std::optional<QRectF>> frames{
      QRectF(0, 300, 100, 40), QRectF(0, 200, 100, 40), QRectF(0, 200.3, 100, 40), std::nullopt,
      QRectF(0, 200, 100, 40), QRectF(0, 200, 100, 40), QRectF(0, 200, 100, 40)};
  size_t next = 0;
  std::optional<bool> result;
  const auto wait3 = [&]() -> QCoro::Task<void> {
    result = co_await waitFocusStable(
        timers, [&] { return frames[std::min(next++, frames.size() - 1)]; }, {.maxTries = 25});
  };
  wait3();
  pass(clock, 80 * 10);
  EXPECT_EQ(result, true);
  // The fifth try gives a new starting box and the sixth and seventh match it, so the wait ends
  // there with two still tries.
  EXPECT_EQ(next, 7u);

  // Never still: false after the tries run out.
  double y = 0;
  result.reset();
  const auto wait4 = [&]() -> QCoro::Task<void> {
    result = co_await waitFocusStable(timers, [&] { return QRectF(0, y += 5, 10, 10); },
                                      {.maxTries = 25});
  };
  wait4();
  pass(clock, 80 * 30);
  EXPECT_EQ(result, false);
  // y grows by 5 per try, so 125 means exactly 25 tries.
  EXPECT_EQ(y, 125);
}
