/*
 * Builds the bubble lists that a tablet or a phone shows for flow steps 3 to 8, and waits until an
 * anchor has a usable or a steady rectangle. Both builders feed addSteps, which appends bubbles
 * and notes where each flow step begins; the phone's start index is looked up in that map, while
 * the tablet's is plain arithmetic because its steps hold one bubble each. Flow steps and counter
 * labels are separate numbers: a phone page without a scale shifts the labels but not the steps.
 * The waits are coroutines that probe until the anchor passes, the tries run out or the screen is
 * gone.
 */
#include "canvas/model/canvas_tool_tour.h"

#include "app/model/timed_wait.h"
#include "app/model/tour_layout.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace tavrin {
namespace {

const QString kScaleImage = "assets/images/overlay/set_canvas_scale.png";
const QString kLinearImage = "assets/images/overlay/canvas_linear_tutorial.png";
const QString kAreaImage = "assets/images/overlay/canvas_area_tutorial.png";
const QString kCountImage = "assets/images/overlay/canvas_count_tutorial.png";
const QString kLinearText = "Takeoff Perimeters or single lines Point to point";
const QString kAreaText = "Takeoff areas of any shape using Point to point";
const QString kCountText = "Make easy counts of anything using Dots";
const QString kCalculatorText = "Calculate costs and prices quickly";

using Kind = CanvasTourBubble::Kind;

// The Linear, Area, Count and Calculator bubbles of steps 5 to 8, numbered from `first`.
std::vector<std::pair<int64_t, CanvasTourBubble>> toolBubbles(int64_t first, int64_t total) {
  // `first` moves only the labels. With first 7 and total 14, Linear is flow step 5 labelled 7/14
  // and Calculator is flow step 8 labelled 10/14.
  const auto label = [total](int64_t n) { return tourCounterText(n, total); };
  return {
      {5, {5, CanvasTourAnchor::linear, "Linear", kLinearText, label(first), kLinearImage}},
      {6, {6, CanvasTourAnchor::area, "Area", kAreaText, label(first + 1), kAreaImage}},
      {7, {7, CanvasTourAnchor::count, "Count", kCountText, label(first + 2), kCountImage}},
      {8,
       {8,
        CanvasTourAnchor::calculator,
        "Calculator",
        kCalculatorText,
        label(first + 3),
        {},
        Kind::holeTap}},
  };
}

// Compares the four edges, so a resize counts as motion just as a move does. A left edge going
// from 10 to 10.5 still passes, 10.6 does not.
bool edgesWithinHalf(const QRectF &a, const QRectF &b) {
  return std::abs(a.left() - b.left()) <= 0.5 && std::abs(a.top() - b.top()) <= 0.5 &&
         std::abs(a.right() - b.right()) <= 0.5 && std::abs(a.bottom() - b.bottom()) <= 0.5;
}

} // namespace

QString canvasTourAnchorName(CanvasTourAnchor anchor) {
  switch (anchor) {
  case CanvasTourAnchor::share:
    return "canvas_share_button";
  case CanvasTourAnchor::scale:
    return "canvas_scale";
  case CanvasTourAnchor::linear:
    return "canvas_linear";
  case CanvasTourAnchor::area:
    return "canvas_area";
  case CanvasTourAnchor::count:
    return "canvas_count";
  case CanvasTourAnchor::calculator:
    return "canvas_calculator_pill";
  case CanvasTourAnchor::scaleByPoints:
    return "scale_points_option";
  case CanvasTourAnchor::scaleByRatio:
    return "scale_ratio_option";
  }
  // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
  // when a new anchor lacks a name.
  return {};
}

bool isScaleSheetAnchor(CanvasTourAnchor anchor) {
  return anchor == CanvasTourAnchor::scaleByPoints || anchor == CanvasTourAnchor::scaleByRatio;
}

void CanvasTourSteps::addSteps(int64_t flowStep, std::vector<CanvasTourBubble> entries) {
  // Runs before the loop, while count() is still the index the first new bubble will get.
  // `entries` must not be empty, or the step would be mapped to a bubble that is not its own.
  firstIndexOfStep.try_emplace(flowStep, count());
  for (CanvasTourBubble &entry : entries) {
    // Read before push_back, so it is this bubble's own index: 2 on a phone without a scale, after
    // Share and the first Scale bubble.
    if (entry.anchor == CanvasTourAnchor::scaleByPoints)
      pointsIndex = count();
    bubbles.push_back(std::move(entry));
  }
}

CanvasTourSteps tabletCanvasTourSteps() {
  // The tablet's labels count to 12 although its tour has 14 steps.
  constexpr int64_t kLabelTotal = 12;
  CanvasTourSteps steps;
  steps.totalSteps = OnboardingFlow::kMaxSteps;
  steps.addSteps(3, {{3, CanvasTourAnchor::share, "Share", "You can share your takeoff plan.",
                      tourCounterText(3, kLabelTotal)}});
  steps.addSteps(
      4, {{4, CanvasTourAnchor::scale, "Scale", "Set the scale first; linear/area will follow it.",
           tourCounterText(4, kLabelTotal), kScaleImage}});
  // One bubble a step puts step n at index n - 3, which tabletCanvasTourStartIndex relies on.
  for (auto &[step, bubble] : toolBubbles(5, kLabelTotal))
    steps.addSteps(step, {bubble});
  return steps;
}

int64_t phoneCanvasTourTotal(bool hasScale) {
  return hasScale ? OnboardingFlow::kMinSteps : OnboardingFlow::kMaxSteps;
}

CanvasTourSteps phoneCanvasTourSteps(bool hasScale, bool hasPdfGeometry) {
  CanvasTourSteps steps;
  // Set before any label is made: the lambda below reads the total through a reference when it is
  // called.
  steps.totalSteps = phoneCanvasTourTotal(hasScale);
  const auto label = [&](int64_t n) { return tourCounterText(n, steps.totalSteps); };
  steps.addSteps(3, {{3,
                      CanvasTourAnchor::share,
                      "Share",
                      "You can share your takeoff plan",
                      label(3),
                      {},
                      Kind::withNext}});
  std::vector<CanvasTourBubble> scale{
      {4, CanvasTourAnchor::scale, "Scale",
       "Scale can be calibrated two ways: by points or direct ratio.", label(4), kScaleImage,
       Kind::scaleEntry}};
  // The sheet's bubbles stay under flow step 4, so that step still maps to the bubble that opens
  // the sheet and not to one of its options.
  if (!hasScale) {
    scale.push_back({4, CanvasTourAnchor::scaleByPoints, "Scale",
                     "Scale can be calibrated two ways. either by", label(5)});
    if (hasPdfGeometry)
      scale.push_back({4,
                       CanvasTourAnchor::scaleByRatio,
                       "Scale",
                       "Scale can be calibrated two ways. or by",
                       label(6),
                       {},
                       Kind::withNext});
  }
  steps.addSteps(4, std::move(scale));
  // Without a scale the labels 5 and 6 belong to the scale sheet, so the tools start at 7, also
  // when the ratio bubble is left out.
  for (auto &[step, bubble] : toolBubbles(hasScale ? 5 : 7, steps.totalSteps))
    steps.addSteps(step, {bubble});
  return steps;
}

bool canvasTourShouldShow(const OnboardingFlow &flow, bool toolsVisible, bool routeCurrent) {
  return flow.active && flow.step >= kCanvasTourFirstStep && flow.step <= kCanvasTourLastStep &&
         toolsVisible && routeCurrent;
}

int tabletCanvasTourStartIndex(int64_t flowStep) {
  const int last = int(kCanvasTourLastStep - kCanvasTourFirstStep);
  // Step 6 gives index 3; step 1 is raised to 0 and step 12 lowered to 5.
  return int(std::clamp<int64_t>(flowStep - kCanvasTourFirstStep, 0, last));
}

int resolveCanvasTourStartIndex(const CanvasTourSteps &steps, int64_t flowStep,
                                int64_t highestStep) {
  const std::map<int64_t, int> &first = steps.firstIndexOfStep;
  if (first.empty() || steps.count() <= 0)
    return 0;
  if (const auto found = first.find(flowStep); found != first.end())
    return found->second;
  // A step without bubbles moves the tour forward, not back: flow step 1 finds step 3 and its
  // index 0, provided `highestStep` is at least 3.
  for (int64_t step = flowStep + 1; step <= highestStep; ++step)
    if (const auto found = first.find(step); found != first.end())
      return found->second;
  // Nothing is registered ahead, so the highest index in the map is used.
  int largest = 0;
  for (const auto &[step, index] : first)
    largest = std::max(largest, index);
  return std::clamp(largest, 0, steps.count());
}

QCoro::Task<bool> waitFocusReady(TimerFactory &timers, AnchorProbe probe, AnchorPoll poll) {
  // No delay follows the last try: the default 25 tries at 80 ms sleep 24 times, about 1.9 seconds
  // in all.
  for (int attempt = 1; attempt <= poll.maxTries; ++attempt) {
    // Asked again after each delay and before the probe, so the anchor of a screen that closed
    // meanwhile is not probed.
    if (poll.alive && !poll.alive())
      co_return false;
    const std::optional<QRectF> rect = probe();
    // One positive side is enough: a rectangle of 0 by 20 is ready.
    const bool ready = rect && std::max(rect->width(), rect->height()) > 0;
    if (poll.onTry)
      poll.onTry(attempt, ready);
    if (ready)
      co_return true;
    if (attempt < poll.maxTries)
      co_await delayFor(timers, poll.interval);
  }
  co_return false;
}

QCoro::Task<bool> waitFocusStable(TimerFactory &timers, AnchorProbe probe, AnchorPoll poll,
                                  int requiredStableFrames) {
  std::optional<QRectF> previous;
  int stable = 0;
  for (int attempt = 1; attempt <= poll.maxTries; ++attempt) {
    if (poll.alive && !poll.alive())
      co_return false;
    const std::optional<QRectF> rect = probe();
    if (!rect) {
      stable = 0;
    } else if (previous && edgesWithinHalf(*rect, *previous)) {
      ++stable;
    } else {
      stable = 0;
    }
    // A missing rectangle is kept too, so the next one has nothing to compare with and starts at
    // 0.
    previous = rect;
    // With two frames required, success takes at least three tries: the first has no predecessor,
    // the second can bring the count to 1 and the third to 2.
    const bool done = stable >= requiredStableFrames;
    if (poll.onTry)
      poll.onTry(attempt, done);
    if (done)
      co_return true;
    if (attempt < poll.maxTries)
      co_await delayFor(timers, poll.interval);
  }
  co_return false;
}

} // namespace tavrin
