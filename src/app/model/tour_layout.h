// The guided tour's overlay without its widgets: the dimming, where a bubble goes beside its
// target, what a tap does, the texts of the shared steps, and the wait for a target to hold
// still before a bubble points at it. Lengths are logical pixels.
#pragma once

#include <QRectF>
#include <QString>

#include <optional>

namespace tavrin {

inline constexpr double kTourHoleRadius = 16; // corners of the cut-out around the target
inline constexpr double kTourBubbleRadius = 16;
inline constexpr double kTourArrowHeight = 10;  // between the bubble and the hole
inline constexpr double kTourScreenMargin = 12; // a bubble keeps this far from the edges

// Opacity of the black over the screen, and of the bubble's shadow.
double tourDimAlpha(bool dark);
double tourShadowAlpha(bool dark);
// Opacity of the step counter's text colour.
double tourCounterAlpha(bool dark);
// "3/12".
QString tourCounterText(int64_t step, int64_t total);

// Which side of its target a bubble prefers; the other side is taken when the preferred one
// has no room, and `automatic` takes the side with more room.
enum class TourPlacement { above, below, automatic };

struct TourBubbleGeometry {
  QRectF bubble;
  bool above = false; // the bubble sits above the target (its arrow points down)
  double arrowX = 0;  // where the arrow meets the bubble's edge
  bool operator==(const TourBubbleGeometry &) const = default;
};

// The bubble of `size` beside `target` within `area`, centred on the target where the edges
// allow; the arrow points at the target's centre.
TourBubbleGeometry placeTourBubble(const QRectF &area, const QRectF &target, QSizeF size,
                                   TourPlacement placement);

// Where a tap fell, and how a step answers taps.
enum class TourTapArea { hole, overlay };
struct TourTapFlags {
  bool requireHoleTap = false;            // only taps in the hole count
  bool interceptHoleTap = false;          // a counted hole tap goes to the step, not on
  bool advanceOnOverlayTap = false;       // a tap on the dimmed area moves to the next step
  bool triggerOnNextOnOverlayTap = false; // ... and then runs the step's next action
};
struct TourTapOutcome {
  bool holeTap = false;    // run the step's hole-tap action
  bool closeTour = false;  // hide the overlay
  bool nextStep = false;   // move to the next step (closing after the last)
  bool nextAction = false; // run the step's next action
  bool operator==(const TourTapOutcome &) const = default;
};
TourTapOutcome tourTapOutcome(const TourTapFlags &flags, TourTapArea area);
// Whether a tap in the hole also reaches the widget under it.
bool tourHoleTapReachesTarget(const TourTapFlags &flags);

struct TourStepText {
  QString title;
  QString body;
  QString counter;
  bool operator==(const TourStepText &) const = default;
};
// Step 1 on the projects list and step 2 on the project's pages, of a tour of `total` steps.
TourStepText projectsStepText(int64_t total);
TourStepText projectDetailStepText(int64_t total);

// Waits for a target to be laid out and still: fed its rectangle (none while it is not laid
// out) once a try, it is ready when two tries in a row agree within half a pixel, and gives up
// after `maxTries`.
class TourTargetWait {
public:
  static constexpr int kMaxTries = 20;
  static constexpr int kIntervalMs = 120;
  enum class Result { wait, ready, giveUp };

  explicit TourTargetWait(int maxTries = kMaxTries) : m_maxTries(maxTries) {}
  Result feed(const std::optional<QRectF> &rect);
  int tries() const { return m_tries; }

private:
  int m_maxTries;
  int m_tries = 0;
  int m_stable = 0;
  std::optional<QRectF> m_previous;
};

} // namespace tavrin
