// The phone canvas's bottom sheet: its sizes (fractions of the screen height), where a release
// snaps it, and what it shows at a size.
#pragma once

#include "canvas/model/canvas_providers.h"

#include <array>

namespace tavrin {

// What the sheet holds.
enum class PhoneSheetContent { toolPanel, collapsedHeader, list, saveMeasurement };

// How the sheet's sizes, fractions, become heights on its host. They are fractions of the host's
// height, or, on a screen too short for what the sheet holds at rest (a small phone, a phone on its
// side), of the taller height at which the resting size holds it; never more than the host.
struct PhoneSheetSpan {
  int hostHeight = 0;
  int restNeed = 0; // pixels the sheet needs at its resting size

  // What the fractions are of.
  double scaleHeight() const;
  int pixels(double extent) const;
  // The largest size: 0.92, or the host's whole height where that is less.
  double maxExtent() const;

  bool operator==(const PhoneSheetSpan &) const = default;
};

struct PhoneSheetRules {
  static constexpr double kMin = 0.1;
  static constexpr double kMax = 0.92;
  static constexpr double kLocked = 0.24;   // held there while a tool shows its add-point panel
  static constexpr double kCollapsed = 0.2; // the resting size
  static constexpr double kToolbarAbove = 0.17;
  static constexpr double kListFrom = 0.24;
  static constexpr int kAnimationMs = 300;

  static constexpr std::array<double, 5> kSnapCandidates{kMin, kCollapsed, 0.4, 0.65, kMax};

  // The candidate nearest to `extent`, those above `highest` lowered to it; the larger one on a
  // tie.
  static double snapTarget(double extent, double highest = kMax);
  // The smallest candidate from the collapsed size up at which `needed` logical pixels of sheet
  // show on `span`; the largest size when none does.
  static double extentToShow(int needed, const PhoneSheetSpan &span);
  // The smallest size, from `least` up in hundredths, at which `needed` pixels of sheet show on
  // `span`; the largest size when none does.
  static double extentFitting(int needed, double least, const PhoneSheetSpan &span);

  struct Bounds {
    double min, max, initial;
  };
  static Bounds bounds(bool locked);

  // The scale and tool row shows while viewing, above 0.17 and without an add-point panel.
  static bool showToolbar(MeasurementSheetMode mode, double extent, bool addPointVisible);
  // Below 0.24 the sheet shows the collapsed header in place of the list.
  static bool showCollapsedHeader(double extent) { return extent < kListFrom; }
  // The add-point panel first, then the save editor while editing, else the list or, below
  // 0.24, its collapsed header.
  static PhoneSheetContent content(MeasurementSheetMode mode, double extent, bool addPointVisible);
};

} // namespace tavrin
