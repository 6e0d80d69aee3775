// The tour's canvas steps on tablets and phones without their widgets: the bubbles each form
// shows over its tools, when they show, where a tour resumed at a given step starts, and the
// waits for an anchor to be laid out and to hold still.
#pragma once

#include "accounts/model/onboarding.h"
#include "support/clock.h"
#include "support/coro.h"

#include <QRectF>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace tavrin {

// What a bubble points at; the screen names each anchor widget after it.
enum class CanvasTourAnchor {
  share,
  scale,
  linear,
  area,
  count,
  calculator,
  scaleByPoints,
  scaleByRatio
};
// "canvas_share_button", "canvas_scale", ..., "scale_points_option", "scale_ratio_option".
QString canvasTourAnchorName(CanvasTourAnchor anchor);
// The two anchors that live on the phone's scale sheet.
bool isScaleSheetAnchor(CanvasTourAnchor anchor);

struct CanvasTourBubble {
  enum class Kind {
    standard,   // a tap on the dimmed area moves on
    withNext,   // its own "Next" button
    scaleEntry, // the phone's Scale: the button or a tap on it opens the scale sheet
    holeTap,    // only a tap on the anchor itself moves on
  };
  int64_t flowStep = 0;
  CanvasTourAnchor anchor = CanvasTourAnchor::share;
  QString title;
  QString body;
  QString label; // "3/12"
  QString imageAsset;
  Kind kind = Kind::standard;
  bool operator==(const CanvasTourBubble &) const = default;
};

// The bubbles of one form, in order, with the index of each flow step's first bubble.
struct CanvasTourSteps {
  std::vector<CanvasTourBubble> bubbles;
  std::map<int64_t, int> firstIndexOfStep;
  int pointsIndex = -1; // the bubble on the scale sheet's points option; -1 when absent
  int64_t totalSteps = OnboardingFlow::kMinSteps;

  int count() const { return int(bubbles.size()); }
  // Appends `entries` for `flowStep`; a step keeps the index of its first entries.
  void addSteps(int64_t flowStep, std::vector<CanvasTourBubble> entries);
};

inline constexpr int64_t kCanvasTourFirstStep = 3;
inline constexpr int64_t kCanvasTourLastStep = 8;

// The tablet's six bubbles, labelled "3/12" to "8/12".
CanvasTourSteps tabletCanvasTourSteps();
// The phone's bubbles: 12 steps when the page has a scale, else 14 with the scale sheet's
// points bubble and, when the page has its PDF geometry, the ratio bubble.
CanvasTourSteps phoneCanvasTourSteps(bool hasScale, bool hasPdfGeometry);
int64_t phoneCanvasTourTotal(bool hasScale);

// The tools are up for the tour: the flow runs at a canvas step and the screen shows its tools.
bool canvasTourShouldShow(const OnboardingFlow &flow, bool toolsVisible, bool routeCurrent);
// The tablet's first bubble for a flow step: one bubble a step from step 3, kept within the
// list.
int tabletCanvasTourStartIndex(int64_t flowStep);
// The phone's first bubble for a flow step: the step's own, else that of the next registered
// step up to `highestStep`, else the last step's.
int resolveCanvasTourStartIndex(const CanvasTourSteps &steps, int64_t flowStep,
                                int64_t highestStep);

// Where an anchor is now, in global coordinates; none while it is not laid out.
using AnchorProbe = std::function<std::optional<QRectF>()>;

struct AnchorPoll {
  int maxTries = 25;
  std::chrono::milliseconds interval{80};
  // Told after each try: the try's number (from 1) and whether the anchor was ready.
  std::function<void(int, bool)> onTry;
  // False once the screen is gone: the wait stops with false.
  std::function<bool()> alive;
};
inline constexpr int kPhoneAnchorTries = 22;
inline constexpr int kTabletAnchorTries = 24;

// Ready: laid out with its longest side above 0. True when ready, false when the tries ran out.
QCoro::Task<bool> waitFocusReady(TimerFactory &timers, AnchorProbe probe, AnchorPoll poll);
// Stable: every edge within half a pixel of the previous try's for `requiredStableFrames` tries
// in a row (a try without a rectangle starts the count again).
QCoro::Task<bool> waitFocusStable(TimerFactory &timers, AnchorProbe probe, AnchorPoll poll,
                                  int requiredStableFrames = 2);

} // namespace tavrin
