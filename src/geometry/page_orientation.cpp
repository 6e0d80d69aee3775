/*
 * Decides from the raster's aspect ratio whether a page size in points has its sides exchanged,
 * and corrects what depends on that size. The orientation test feeds both the feet-per-unit
 * calculation for drawing ratios and the repair plan. The plan always carries the corrected size,
 * but changes scale and measurements only for a drawing-ratio scale.
 */
#include "geometry/page_orientation.h"

#include "geometry/measurement_totals.h"

#include <cmath>

namespace tavrin {

namespace {

constexpr double kRelativeTolerance = 0.03;
constexpr double kPointsPerInch = 72;

} // namespace

OrientedPagePts orientPagePts(int rasterHeightPx, int rasterWidthPx, double pageHeightPts,
                              double pageWidthPts) {
  const OrientedPagePts given{pageWidthPts, pageHeightPts, false};
  // The negated comparisons also reject NaN sizes, and the raster check keeps zero out of the
  // divisions below.
  if (rasterHeightPx <= 0 || rasterWidthPx <= 0 || !(pageWidthPts > 0) || !(pageHeightPts > 0))
    return given;
  // A raster 1100 wide and 850 high has ratio 1.294. A 612 × 792 page gives 0.773 as stored (error
  // 0.40) and 1.294 swapped (error 0), so it becomes 792 × 612. A nearly square page can fit both
  // ways and then stays as given.
  const double ratio = static_cast<double>(rasterWidthPx) / rasterHeightPx;
  const double asGivenError = std::fabs(pageWidthPts / pageHeightPts - ratio) / ratio;
  const double swappedError = std::fabs(pageHeightPts / pageWidthPts - ratio) / ratio;
  // Comparisons with NaN are false, so an error that is not a number keeps the given size.
  if (swappedError <= kRelativeTolerance && !(asGivenError <= kRelativeTolerance))
    return {pageHeightPts, pageWidthPts, true};
  return given;
}

bool isDirectRatioScale(const std::optional<Scale> &scale) {
  return scale && scale->uniformFactor && *scale->uniformFactor > 0 && scale->points.empty() &&
         !scale->horizontalFactor && !scale->verticalFactor && scale->feet == 0 &&
         scale->inch == 0 && scale->fractionValue.value_or(0) == 0;
}

double directRatioFeetPerUnit(double drawingInches, double realFeet, int rasterHeightPx,
                              int rasterWidthPx, double pageHeightPts, double pageWidthPts,
                              double pxPerPdfPoint) {
  const double orientedWidth =
      orientPagePts(rasterHeightPx, rasterWidthPx, pageHeightPts, pageWidthPts).width;
  // Canvas units per PDF point, 1 when the density or width is unknown. At 1, a quarter inch for
  // one foot gives 1 / (0.25 × 72) ≈ 0.0556 feet per unit.
  const double unitsPerPoint = pxPerPdfPoint > 0 && orientedWidth > 0
                                   ? (rasterWidthPx / pxPerPdfPoint) / orientedWidth
                                   : 1.0;
  return realFeet / (drawingInches * kPointsPerInch * unitsPerPoint);
}

std::optional<RotatedPageRepairPlan> planRotatedPageRepair(const ProjectPage &page,
                                                           int rasterHeightPx, int rasterWidthPx) {
  if (!page.pdfPageWidthPts || !page.pdfPageHeightPts)
    return std::nullopt;
  const double storedWidth = *page.pdfPageWidthPts;
  const OrientedPagePts oriented =
      orientPagePts(rasterHeightPx, rasterWidthPx, *page.pdfPageHeightPts, storedWidth);
  if (!oriented.rotated)
    return std::nullopt;
  RotatedPageRepairPlan plan{oriented.width, oriented.height, std::nullopt, std::nullopt};
  if (!isDirectRatioScale(page.scale))
    return plan;
  // A drawing-ratio factor grows in proportion to the page width it was derived from, so replacing
  // stored width 612 by 792 multiplies it by 1.294.
  const double factor = oriented.width > 0 && storedWidth > 0 ? oriented.width / storedWidth : 1.0;
  const Scale corrected =
      page.scale->copyWith({.uniformFactor = *page.scale->uniformFactor * factor});
  std::vector<CanvasMeasurement> measurements;
  measurements.reserve(page.measurements.size());
  // Totals depend on the scale, so they are recomputed with the corrected one and both go into the
  // plan together.
  for (const CanvasMeasurement &measurement : page.measurements)
    measurements.push_back(recomputeMeasurementTotals(measurement, corrected));
  plan.scale = corrected;
  plan.measurements = std::move(measurements);
  return plan;
}

} // namespace tavrin
