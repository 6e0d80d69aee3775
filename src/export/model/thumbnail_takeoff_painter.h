// The measurements of a page drawn in miniature over its thumbnail: linear runs, areas and count
// markers in the page's own coordinates, scaled to the thumbnail with strokes and dots kept
// legible however small it is.
#pragma once

#include "domain/canvas_measurement.h"
#include "domain/project_page.h"

#include <QSizeF>

#include <vector>

class QPainter;

namespace tavrin {

// The linear measurements, then the areas, then the count markers, each in list order; every
// other kind is left out.
std::vector<CanvasMeasurement>
orderedThumbnailTakeoffs(const std::vector<CanvasMeasurement> &measurements);

class ThumbnailTakeoffPainter {
public:
  // Thinnest line, area outline and dot radius, in thumbnail pixels.
  static constexpr double kMinLineWidth = 1.8;
  static constexpr double kMinAreaOutline = 1.5;
  static constexpr double kMinDotRadius = 2.8;

  // `takeoffs` already ordered; `imageSize` is the page image's full size in pixels;
  // `canvasPadding` where the page starts in canvas units.
  ThumbnailTakeoffPainter(ProjectPage page, std::vector<CanvasMeasurement> takeoffs,
                          QSizeF imageSize, double canvasPadding = 200);

  // The page in the units its measurements use: points when it was rasterised from a PDF,
  // else image pixels.
  QSizeF pageSize() const;
  // Draws over the image contained and centred in `size`.
  void paint(QPainter &painter, QSizeF size) const;

private:
  void drawLinear(QPainter &painter, const CanvasMeasurement &m, double s) const;
  void drawArea(QPainter &painter, const CanvasMeasurement &m, double s) const;
  void drawCounter(QPainter &painter, const CanvasMeasurement &m, double s) const;

  ProjectPage m_page;
  std::vector<CanvasMeasurement> m_takeoffs;
  QSizeF m_imageSize;
  double m_canvasPadding;
};

} // namespace tavrin
