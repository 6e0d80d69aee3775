#include "canvas/model/phone_sheet_rules.h"

#include <cmath>

namespace tavrin {

double PhoneSheetRules::snapTarget(double extent) {
  // Distances this close are a tie: 0.525 lies halfway between 0.4 and 0.65 only up to rounding.
  constexpr double kTie = 1e-9;
  double best = kMin;
  double bestDistance = INFINITY;
  for (const double candidate : kSnapCandidates) {
    const double distance = std::abs(candidate - extent);
    if (distance < bestDistance - kTie ||
        (std::abs(distance - bestDistance) <= kTie && candidate > best)) {
      best = candidate;
      bestDistance = distance;
    }
  }
  return best;
}

double PhoneSheetRules::extentToShow(int needed, int hostHeight) {
  if (hostHeight <= 0)
    return kMax;
  for (const double candidate : kSnapCandidates)
    if (candidate >= kCollapsed && std::lround(candidate * hostHeight) >= needed)
      return candidate;
  return kMax;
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
