// Which page size in PDF points belongs to a page raster that may have been made from a rotated
// page, drawing-ratio scales, and the plan that repairs a page stored with the wrong orientation.
#pragma once

#include "domain/canvas_measurement.h"
#include "domain/project_page.h"
#include "domain/scale.h"

#include <optional>
#include <vector>

namespace tavrin {

struct OrientedPagePts {
  double width = 0;     // points
  double height = 0;    // points
  bool rotated = false; // width and height were exchanged against the page size given

  bool operator==(const OrientedPagePts &) const = default;
};

struct RotatedPageRepairPlan {
  double width = 0; // corrected page size, points
  double height = 0;
  // The corrected scale; only when the page scale was a drawing ratio.
  std::optional<Scale> scale;
  // The page's measurements with totals recomputed under `scale`; present exactly with it.
  std::optional<std::vector<CanvasMeasurement>> measurements;
};

enum class RotatedPageRepairOutcome {
  scaleCorrected,
  sheetSizeCorrected,
  notNeeded,
  deferred,
  stale
};

// The page size exchanged when the raster fits the turned page within 3 % and not the page as
// given; otherwise (also for sizes that are not positive) the page size unchanged.
OrientedPagePts orientPagePts(int rasterHeightPx, int rasterWidthPx, double pageHeightPts,
                              double pageWidthPts);
// A scale entered as a ratio of drawing inches to feet: a positive uniform factor with no
// calibration points, no axis factors and no entered distance.
bool isDirectRatioScale(const std::optional<Scale> &scale);
// Feet per canvas unit of `drawingInches` on paper to `realFeet`. `pxPerPdfPoint` of 0 or less
// means the page does not know it; the raster is then taken to span the oriented page width.
double directRatioFeetPerUnit(double drawingInches, double realFeet, int rasterHeightPx,
                              int rasterWidthPx, double pageHeightPts, double pageWidthPts,
                              double pxPerPdfPoint);
// None when the page lacks its size in points or is not rotated against the raster.
std::optional<RotatedPageRepairPlan> planRotatedPageRepair(const ProjectPage &page,
                                                           int rasterHeightPx, int rasterWidthPx);

} // namespace tavrin
