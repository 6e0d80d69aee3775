/*
 * Calculates what the tour overlay needs: bubble placement, tap outcomes, step texts and the wait
 * for a steady target. TourTargetWait is the one piece that keeps state between calls. The
 * functions depend on their arguments alone.
 */
#include "app/model/tour_layout.h"

#include <algorithm>
#include <cmath>

namespace tavrin {

double tourDimAlpha(bool dark) { return dark ? 0.65 : 0.55; }
double tourShadowAlpha(bool dark) { return dark ? 0.22 : 0.15; }
double tourCounterAlpha(bool dark) { return dark ? 0.60 : 0.55; }

QString tourCounterText(int64_t step, int64_t total) {
  return QString::number(step) + "/" + QString::number(total);
}

TourBubbleGeometry placeTourBubble(const QRectF &area, const QRectF &target, QSizeF size,
                                   TourPlacement placement) {
  // Space lost on either side of the target: 10 for the arrow plus 12 for the margin is 22, so a
  // target 100 below the area's top leaves 78 above it.
  const double reach = kTourArrowHeight + kTourScreenMargin;
  const double roomAbove = target.top() - area.top() - reach;
  const double roomBelow = area.bottom() - target.bottom() - reach;
  bool above = false;
  switch (placement) {
  case TourPlacement::above:
    // A preferred side that is too small is still kept unless the other has more room: with 40
    // above, 30 below and a height of 50, above stays.
    above = roomAbove >= size.height() || roomAbove >= roomBelow;
    break;
  case TourPlacement::below:
    above = roomBelow < size.height() && roomAbove > roomBelow;
    break;
  case TourPlacement::automatic:
    above = roomAbove > roomBelow;
    break;
  }
  const double width = std::min(size.width(), area.width() - 2 * kTourScreenMargin);
  const double left = std::clamp(target.center().x() - width / 2, area.left() + kTourScreenMargin,
                                 area.right() - kTourScreenMargin - width);
  // std::clamp needs its upper bound at or over the lower one, hence the max below: an area from 0
  // to 100 and a bubble 120 high give -32, which is raised to 12.
  double top =
      above ? target.top() - kTourArrowHeight - size.height() : target.bottom() + kTourArrowHeight;
  // A bubble taller than its side's room still stays on the screen, over the target if it must.
  top = std::clamp(
      top, area.top() + kTourScreenMargin,
      std::max(area.top() + kTourScreenMargin, area.bottom() - kTourScreenMargin - size.height()));
  const QRectF bubble(left, top, width, size.height());
  // Keeps the arrow 24 from the bubble's sides, clear of the rounded corners.
  const double arrowX = std::clamp(target.center().x(), bubble.left() + kTourBubbleRadius + 8,
                                   bubble.right() - kTourBubbleRadius - 8);
  return {bubble, above, arrowX};
}

TourTapOutcome tourTapOutcome(const TourTapFlags &flags, TourTapArea area) {
  TourTapOutcome outcome;
  if (flags.requireHoleTap) {
    if (area != TourTapArea::hole)
      return outcome;
    if (flags.interceptHoleTap)
      outcome.holeTap = true;
    else
      outcome.closeTour = outcome.nextStep = true;
    return outcome;
  }
  // Hole taps belong to the widget below.
  if (area == TourTapArea::overlay && flags.advanceOnOverlayTap) {
    outcome.nextStep = true;
    outcome.nextAction = flags.triggerOnNextOnOverlayTap;
  }
  return outcome;
}

bool tourHoleTapReachesTarget(const TourTapFlags &flags) {
  return !flags.requireHoleTap || !flags.interceptHoleTap;
}

TourStepText projectsStepText(int64_t total) {
  return {"Explore your sample project",
          "Tap this project to see how Tavrin helps you finish takeoffs faster.",
          tourCounterText(1, total)};
}

TourStepText projectDetailStepText(int64_t total) {
  return {"Open your first plan", "Tap this page to continue into the Canvas.",
          tourCounterText(2, total)};
}

// The first rectangle counts 1 and a matching one makes 2, which is ready; a differing one starts
// over at 1 and a missing one at 0. Readiness is checked before the limit, so with the default of
// 20 a match on the twentieth try still wins.
TourTargetWait::Result TourTargetWait::feed(const std::optional<QRectF> &rect) {
  if (rect) {
    const auto near = [](double a, double b) { return std::abs(a - b) < 0.5; };
    if (m_previous && near(rect->left(), m_previous->left()) &&
        near(rect->top(), m_previous->top()) && near(rect->width(), m_previous->width()) &&
        near(rect->height(), m_previous->height())) {
      if (++m_stable >= 2)
        return Result::ready;
    } else {
      m_previous = rect;
      m_stable = 1;
    }
  } else {
    m_previous.reset();
    m_stable = 0;
  }
  return ++m_tries >= m_maxTries ? Result::giveUp : Result::wait;
}

} // namespace tavrin
