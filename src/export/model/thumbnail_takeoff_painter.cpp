/*
 * Draws a page's measurements over its thumbnail. The paint method fits the image into the target
 * and sets one transform from canvas units to thumbnail pixels, so the three draw methods can use
 * the stored points as they are. They also receive the number of canvas units per thumbnail pixel,
 * which keeps lines and dots visible on a strongly reduced page. Painting follows the order of the
 * list given to the constructor, so a caller who wants lines below areas below markers sorts it
 * with orderedThumbnailTakeoffs first.
 */
#include "export/model/thumbnail_takeoff_painter.h"

#include "domain/measurement_color.h"
#include "geometry/linear_polyline.h"
#include "geometry/measurement_segment_geometry.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tavrin {
namespace {

const QColor kLinearLine = QColor::fromRgba(0xFF000000);
const QColor kAreaLine = QColor::fromRgba(0xFF000000);
const QColor kAreaFill = QColor::fromRgba(0x33000000); // black at opacity 0.2
const QColor kDotRing = QColor::fromRgbF(1, 1, 1, 0.86);

// Missing, zero and negative values all count as unknown.
bool positive(const std::optional<double> &value) { return value && *value > 0; }

QPen roundPen(const QColor &color, double width) {
  return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

} // namespace

std::vector<CanvasMeasurement>
orderedThumbnailTakeoffs(const std::vector<CanvasMeasurement> &measurements) {
  // One pass per type keeps the given order within a type; measurements of other types are
  // dropped.
  std::vector<CanvasMeasurement> ordered;
  for (const auto type : {CanvasMeasurmentType::linearMeasurement,
                          CanvasMeasurmentType::areaMeasurement, CanvasMeasurmentType::countMarker})
    std::copy_if(measurements.begin(), measurements.end(), std::back_inserter(ordered),
                 [type](const CanvasMeasurement &m) { return m.measurementType == type; });
  return ordered;
}

ThumbnailTakeoffPainter::ThumbnailTakeoffPainter(ProjectPage page,
                                                 std::vector<CanvasMeasurement> takeoffs,
                                                 QSizeF imageSize, double canvasPadding)
    : m_page(std::move(page)), m_takeoffs(std::move(takeoffs)), m_imageSize(imageSize),
      m_canvasPadding(canvasPadding) {}

QSizeF ThumbnailTakeoffPainter::pageSize() const {
  // Tries the most direct source first: an image of 1224 x 1584 at 2 pixels per point is a page of
  // 612 x 792. Without a ratio the stored page size is used, and failing that one image pixel
  // counts as one unit.
  if (positive(m_page.pxPerPdfPoint))
    return m_imageSize / *m_page.pxPerPdfPoint;
  if (positive(m_page.pdfPageWidthPts) && positive(m_page.pdfPageHeightPts))
    return {*m_page.pdfPageWidthPts, *m_page.pdfPageHeightPts};
  return m_imageSize;
}

void ThumbnailTakeoffPainter::paint(QPainter &painter, QSizeF size) const {
  const QSizeF page = pageSize();
  // Empty sizes must stop here, since the scales below divide by the page's sides.
  if (m_takeoffs.empty() || size.isEmpty() || page.isEmpty() || m_imageSize.isEmpty())
    return;
  // An image of 1200 x 800 in a target of 300 x 300 becomes 300 x 200 and is centred 50 from the
  // top.
  QRectF image(QPointF(), m_imageSize.scaled(size, Qt::KeepAspectRatio));
  image.moveCenter(QRectF(QPointF(), size).center());
  if (image.isEmpty())
    return;
  // A page of 1200 x 800 shown at 300 x 200 has both scales at 0.25, so `s` is 4: a minimum of 2
  // pixels becomes 8 canvas units, which the painter shrinks back to 2. The floor of 0.001 keeps
  // `s` at 1000 or less.
  const double sx = image.width() / page.width();
  const double sy = image.height() / page.height();
  // Canvas units per thumbnail pixel: minimum widths below are multiplied by it.
  const double s = 1 / std::max(std::min(sx, sy), 0.001);

  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // Set before the transform because `image` is in target coordinates; intersecting keeps a clip
  // the caller has already set.
  painter.setClipRect(image, Qt::IntersectClip);
  // Points pass through these calls from last to first: padding off, then scaled, then moved, so
  // the canvas point (padding, padding) lands on the image's top-left corner.
  painter.translate(image.topLeft());
  painter.scale(sx, sy);
  painter.translate(-m_canvasPadding, -m_canvasPadding);
  for (const CanvasMeasurement &m : m_takeoffs) {
    switch (m.measurementType) {
    case CanvasMeasurmentType::linearMeasurement:
      drawLinear(painter, m, s);
      break;
    case CanvasMeasurmentType::areaMeasurement:
      drawArea(painter, m, s);
      break;
    case CanvasMeasurmentType::countMarker:
      drawCounter(painter, m, s);
      break;
    default:
      break;
    }
  }
  painter.restore();
}

void ThumbnailTakeoffPainter::drawLinear(QPainter &painter, const CanvasMeasurement &m,
                                         double s) const {
  const double width = std::max(m.outlineWidth.value_or(1.0), kMinLineWidth * s);
  for (const LinearPolyline &run : linearPolylines(m)) {
    if (run.points.size() < 2)
      continue;
    QPen pen = roundPen(m.outlineColor.value_or(kLinearLine), width);
    // The pen is made anew for each run, so the dashes do not carry over to the next one. At a
    // width of 8 they are 32 long with gaps of 24.
    if (run.relation == MeasurementRelation::subtract)
      pen.setDashPattern({4, 3}); // in pen widths
    painter.strokePath(MeasurementSegmentGeometry::buildPath(false, run.points, run.segments), pen);
  }
}

void ThumbnailTakeoffPainter::drawArea(QPainter &painter, const CanvasMeasurement &m,
                                       double s) const {
  // All parts share one path with the odd-even rule, so a part lying inside another leaves a hole
  // in the fill.
  QPainterPath path;
  path.setFillRule(Qt::OddEvenFill);
  const auto add = [&path](const std::vector<QPointF> &points,
                           const std::vector<CanvasMeasurementSegment> &segments) {
    if (points.size() >= 3)
      path.addPath(MeasurementSegmentGeometry::buildPath(true, points, segments));
  };
  // Parts take the place of the measurement's own points; the two are not drawn together.
  if (m.parts.empty())
    add(m.points, m.segments);
  for (const MeasurementPart &part : m.parts)
    add(part.points, part.segments);
  if (path.boundingRect().isEmpty())
    return;
  QColor fill = m.fillColor.value_or(kAreaFill);
  // Replaces the alpha of the colour itself, the default's included. No stored opacity gives 0.3,
  // and a stored 0.1 is raised to 0.24.
  fill.setAlphaF(float(std::max(0.24, m.fillColorOpacity.value_or(0.3))));
  painter.fillPath(path, fill);
  const double width = std::max(m.outlineWidth.value_or(1.0), kMinAreaOutline * s);
  painter.strokePath(path, roundPen(m.outlineColor.value_or(kAreaLine), width));
}

void ThumbnailTakeoffPainter::drawCounter(QPainter &painter, const CanvasMeasurement &m,
                                          double s) const {
  if (m.points.empty())
    return;
  const double radius = std::max(m.counterDotRadius.value_or(2.0), kMinDotRadius * s);
  const QColor dot = m.outlineColor.value_or(QColor::fromRgba(kMeasurementFallbackColor));
  for (const QPointF &point : m.points) {
    // The ring below leaves its pen set, so it must be cleared again for each dot.
    painter.setPen(Qt::NoPen);
    painter.setBrush(dot);
    painter.drawEllipse(point, radius, radius);
    painter.setBrush(Qt::NoBrush);
    // Scaled by `s` so that the ring stays about 0.8 thumbnail pixels wide at any reduction down
    // to the floor in paint.
    painter.setPen(QPen(kDotRing, 0.8 * s));
    painter.drawEllipse(point, radius, radius);
  }
}

} // namespace tavrin
