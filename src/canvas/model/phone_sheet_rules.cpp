/*
 * Pure arithmetic and choices for the sheet, with no state kept between calls. A span first
 * settles which height the fractions refer to and how large they may get, and the snap and fit
 * functions stay within that. The rest choose bounds and content.
 */
#include "canvas/model/phone_sheet_rules.h"

#include <algorithm>
#include <cmath>

namespace tavrin {

double PhoneSheetSpan::scaleHeight() const {
  // A host 600 high whose resting content needs 150 gives 150 / 0.2 = 750, so the resting 0.2
  // shows exactly 150.
  return std::max<double>(hostHeight, restNeed / PhoneSheetRules::kCollapsed);
}

int PhoneSheetSpan::pixels(double extent) const { return int(std::lround(extent * scaleHeight())); }

double PhoneSheetSpan::maxExtent() const {
  if (hostHeight <= 0)
    return PhoneSheetRules::kMax;
  // Rounded down so that rounding cannot push the sheet past its host: 600 of 750 gives 0.80.
  const double whole = std::floor(100.0 * hostHeight / scaleHeight()) / 100.0;
  return std::clamp(whole, PhoneSheetRules::kCollapsed, PhoneSheetRules::kMax);
}

double PhoneSheetRules::snapTarget(double extent, double highest) {
  // Distances this close are a tie: 0.525 lies halfway between 0.4 and 0.65 only up to rounding.
  constexpr double kTie = 1e-9;
  double best = kMin;
  double bestDistance = INFINITY;
  for (const double listed : kSnapCandidates) {
    // Lowering a candidate instead of dropping it keeps the top reachable: with `highest` 0.8,
    // 0.92 counts as 0.8.
    const double candidate = std::min(listed, highest);
    const double distance = std::abs(candidate - extent);
    if (distance < bestDistance - kTie ||
        (std::abs(distance - bestDistance) <= kTie && candidate > best)) {
      best = candidate;
      bestDistance = distance;
    }
  }
  return best;
}

double PhoneSheetRules::extentToShow(int needed, const PhoneSheetSpan &span) {
  const double highest = span.maxExtent();
  if (span.hostHeight <= 0)
    return highest;
  for (const double candidate : kSnapCandidates)
    if (candidate >= kCollapsed && candidate < highest && span.pixels(candidate) >= needed)
      return candidate;
  return highest;
}

double PhoneSheetRules::extentFitting(int needed, double least, const PhoneSheetSpan &span) {
  const double highest = span.maxExtent();
  if (span.hostHeight <= 0)
    return std::min(least, highest);
  // Rounded up so the pixels do not fall short: 200 of 750 is 0.267, giving 0.27.
  const double fit = std::ceil(100.0 * needed / span.scaleHeight()) / 100.0;
  return std::min(std::max(least, fit), highest);
}

PhoneSheetRules::Bounds PhoneSheetRules::bounds(bool locked) {
  if (locked)
    return {kLocked, kLocked, kLocked};
  return {kMin, kMax, kCollapsed};
}

bool PhoneSheetRules::showToolbar(MeasurementSheetMode mode, double extent, bool addPointVisible) {
  return mode == MeasurementSheetMode::viewing && extent > kToolbarAbove && !addPointVisible;
}

PhoneSheetContent PhoneSheetRules::content(MeasurementSheetMode mode, double extent,
                                           bool addPointVisible) {
  if (addPointVisible)
    return PhoneSheetContent::toolPanel;
  if (mode == MeasurementSheetMode::editing)
    return PhoneSheetContent::saveMeasurement;
  return showCollapsedHeader(extent) ? PhoneSheetContent::collapsedHeader : PhoneSheetContent::list;
}

} // namespace tavrin
