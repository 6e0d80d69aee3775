/*
 * Converts a measurement card between page fractions and points, and picks the PDF page size and
 * the page list of an export. fromRect() stores a placement that is independent of the page's
 * size; resolveSize() and resolveTopLeft() turn it back into points for a given page, the corner's
 * limits depending on the card's size.
 */
#include "export/model/plan_pdf_export_types.h"

#include <algorithm>
#include <cmath>

namespace tavrin {

namespace {

// Page inset the card keeps from every edge.
constexpr double kCardMargin = 18;
// Relative aspect difference still taken for the same page.
constexpr double kAspectTolerance = 0.03;

double clamp01(double value) { return std::clamp(value, 0.0, 1.0); }

bool aspectMatches(double aspect, double imageAspect) {
  // A NaN difference fails the comparison.
  return std::abs(aspect - imageAspect) / imageAspect <= kAspectTolerance;
}

} // namespace

PlanMeasurementCardPlacement
PlanMeasurementCardPlacement::fromRect(const QRectF &card, const QRectF &page, double scale) {
  // A side below 1 counts as 1, so an empty page cannot cause a division by zero.
  const double pageW = std::max(1.0, page.width());
  const double pageH = std::max(1.0, page.height());
  return {.leftFraction = clamp01((card.left() - page.left()) / pageW),
          .topFraction = clamp01((card.top() - page.top()) / pageH),
          .widthFraction = clamp01(card.width() / pageW),
          .heightFraction = clamp01(card.height() / pageH),
          .scale = scale};
}

QPointF PlanMeasurementCardPlacement::resolveTopLeft(QSizeF cardSize, QSizeF pageSize) const {
  // The upper limit stays at or above the margin because std::clamp needs ordered limits. On a
  // page 612 wide, a card of 200 stops at 612 - 200 - 18 = 394; one of 590 would get 4, so it is
  // pinned at 18 and overruns the right margin.
  const double maxX = std::max(kCardMargin, pageSize.width() - cardSize.width() - kCardMargin);
  const double maxY = std::max(kCardMargin, pageSize.height() - cardSize.height() - kCardMargin);
  return {std::clamp(clamp01(leftFraction) * pageSize.width(), kCardMargin, maxX),
          std::clamp(clamp01(topFraction) * pageSize.height(), kCardMargin, maxY)};
}

QSizeF PlanMeasurementCardPlacement::resolveSize(QSizeF defaultSize, QSizeF pageSize) const {
  // The negated test sends NaN to the default as well.
  if (!(widthFraction > 0) || !(heightFraction > 0))
    return defaultSize;
  const double pageW = pageSize.width();
  const double pageH = pageSize.height();
  // A fraction of 1 on a page 612 wide gives 576, which leaves both margins.
  return {std::clamp(clamp01(widthFraction) * pageW, 1.0, std::max(1.0, pageW - 2 * kCardMargin)),
          std::clamp(clamp01(heightFraction) * pageH, 1.0, std::max(1.0, pageH - 2 * kCardMargin))};
}

QSizeF resolvePlanPdfPageSize(std::optional<double> pdfPageWidthPts,
                              std::optional<double> pdfPageHeightPts, QSizeF imageSize) {
  const QSizeF fallback(std::max(1.0, imageSize.width()), std::max(1.0, imageSize.height()));
  if (!pdfPageWidthPts || !pdfPageHeightPts || !(*pdfPageWidthPts > 0) || !(*pdfPageHeightPts > 0))
    return fallback;
  const double width = *pdfPageWidthPts;
  const double height = *pdfPageHeightPts;
  const double imageAspect = fallback.width() / fallback.height();
  if (aspectMatches(width / height, imageAspect))
    return {width, height};
  // A 612 x 792 page rendered as 1584 x 1224 has an image aspect of 1.294; 792 / 612 matches it,
  // so the result is 792 x 612.
  if (aspectMatches(height / width, imageAspect))
    return {height, width};
  return fallback;
}

std::vector<ProjectPage> resolvePlanPdfExportPages(const std::optional<ProjectPage> &currentPage,
                                                   PlanExportMode mode,
                                                   const std::vector<ProjectPage> &selectedPages) {
  if (mode == PlanExportMode::fullSheet)
    return selectedPages;
  if (!currentPage)
    return {};
  return {*currentPage};
}

} // namespace tavrin
