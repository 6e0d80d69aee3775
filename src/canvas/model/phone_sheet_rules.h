// The phone canvas's bottom sheet: its sizes (fractions of the screen height), where a release
// snaps it, and what it shows at a size.
#pragma once

#include "canvas/model/canvas_providers.h"

#include <array>

namespace tavrin {

// What the sheet holds.
enum class PhoneSheetContent { toolPanel, collapsedHeader, list, saveMeasurement };

struct PhoneSheetRules {
  static constexpr double kMin = 0.1;
  static constexpr double kMax = 0.92;
  static constexpr double kLocked = 0.24;   // held there while a tool shows its add-point panel
  static constexpr double kCollapsed = 0.2; // the resting size
  static constexpr double kToolbarAbove = 0.17;
  static constexpr double kListFrom = 0.24;
  static constexpr int kAnimationMs = 300;

  static constexpr std::array<double, 5> kSnapCandidates{kMin, kCollapsed, 0.4, 0.65, kMax};

  // The candidate nearest to `extent`; the larger one on a tie.
  static double snapTarget(double extent);
  // The smallest candidate from the collapsed size up at which `needed` logical pixels of sheet
  // show on a host `hostHeight` high; the largest size when none does.
  static double extentToShow(int needed, int hostHeight);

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
