// The values that travel between the plan export panel and the PDF builder, and the rules that
// choose a rendered page's PDF size and the pages an export covers. Sizes are PDF points
// (1/72 inch) unless stated.
#pragma once

#include "domain/project_page.h"

#include <QByteArray>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <vector>

namespace tavrin {

enum class PlanExportMode { fullSheet, currentView };

enum class PlanExportColorMode { color, grayscale };

struct PlanPdfExportOptions {
  PlanExportMode exportMode = PlanExportMode::fullSheet;
  PlanExportColorMode colorMode = PlanExportColorMode::color;
  // Read by the panel when it renders; the builder ignores it.
  bool includeMeasurements = true;
  bool includeMeasurementCard = false;

  bool operator==(const PlanPdfExportOptions &) const = default;
};

// Where the user put the measurement card, as fractions of the page, and its content scale
// (1 is the default size).
struct PlanMeasurementCardPlacement {
  double leftFraction = 0;
  double topFraction = 0;
  double widthFraction = 0;
  double heightFraction = 0;
  double scale = 1;

  // Both rectangles in the same coordinates.
  static PlanMeasurementCardPlacement fromRect(const QRectF &card, const QRectF &page,
                                               double scale);
  // The card's top-left corner, 18 pt from every page edge whenever it fits.
  QPointF resolveTopLeft(QSizeF cardSize, QSizeF pageSize) const;
  // `defaultSize` when either fraction is not above 0.
  QSizeF resolveSize(QSizeF defaultSize, QSizeF pageSize) const;

  bool operator==(const PlanMeasurementCardPlacement &) const = default;
};

// One page handed to the builder: the project page whose measurements the card lists, its
// rendered image, and the size its PDF page gets.
struct PlanRenderedPdfPage {
  ProjectPage page;
  QByteArray pngBytes;
  // The painted image itself; when set it is drawn and `pngBytes` is not decoded.
  QImage image;
  QSizeF pageSize;
  std::optional<PlanMeasurementCardPlacement> cardPlacement;
};

// The page's own point size when it matches the image's aspect (or the image turned a quarter),
// within 3 %; otherwise the image's logical size. Sides below 1 become 1.
QSizeF resolvePlanPdfPageSize(std::optional<double> pdfPageWidthPts,
                              std::optional<double> pdfPageHeightPts, QSizeF imageSize);

// currentView: the current page alone (none without one); fullSheet: the selected pages.
std::vector<ProjectPage> resolvePlanPdfExportPages(const std::optional<ProjectPage> &currentPage,
                                                   PlanExportMode mode,
                                                   const std::vector<ProjectPage> &selectedPages);

} // namespace tavrin
