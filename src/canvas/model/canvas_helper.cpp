/*
 * Turns canvas state into values and drawing that several canvas parts share, keeping no state of
 * its own. The shape being drawn becomes a measurement with default label and style, its segments
 * completed where needed. The drawing functions take sizes in canvas units and correct them for
 * zoom, the scale guide being built from the arrow and text functions. Page fitting runs in two
 * steps: the canvas size is the picture plus a margin, and the first view matrix takes that margin
 * off again, so the 200 and 400 in both must change together.
 */
#include "canvas/model/canvas_helper.h"

#include "canvas/model/canvas_notifier_mobile.h"
#include "canvas/model/file_processing_notifier.h"
#include "geometry/measurement_utils.h"
#include "support/state_holder.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace tavrin {

namespace {

// The segments drawn so far, or a ring through the points, closed from the last point to the
// first when that segment is missing.
std::vector<CanvasMeasurementSegment>
closedSegments(std::size_t pointCount, const std::vector<CanvasMeasurementSegment> &existing) {
  if (pointCount < 2)
    return {};
  if (existing.empty())
    return CanvasMeasurementSegment::chain(pointCount, true);
  std::vector<CanvasMeasurementSegment> segments = existing;
  const int last = static_cast<int>(pointCount) - 1;
  const bool closed = std::any_of(existing.begin(), existing.end(), [&](const auto &segment) {
    return segment.startIndex == last && segment.endIndex == 0;
  });
  // With four points and segments 0-1, 1-2 and 2-3, last is 3 and no 3-0 exists, so it is
  // appended. Two points get no closing segment here, as it would only run back over the same
  // edge.
  if (pointCount > 2 && !closed)
    segments.push_back({.startIndex = last, .endIndex = 0});
  return segments;
}

} // namespace

CanvasMeasurement CanvasHelper::defaultAreaMeasurement(const CanvasState &state) {
  const auto &points = state.currentAreaPoints;
  // The number is the current count plus one: with two areas on the page the next is "Area 3". It
  // follows the count, not the highest number in use, so a label is no key.
  return CanvasMeasurement::create({
      .label = QStringLiteral("Area %1").arg(state.allAreaLines.size() + 1),
      .measurementType = CanvasMeasurmentType::areaMeasurement,
      .pointCount = static_cast<int>(points.size()),
      .points = points,
      .fillColorOpacity = 0.25,
      .outlineWidth = kDefaultOutlineWidth,
      .unit = MeasurementUnit::feet,
      .segments = closedSegments(points.size(), state.currentAreaSegments),
  });
}

CanvasMeasurement CanvasHelper::defaultLinearMeasurement(const CanvasState &state) {
  const auto &points = state.currentLinePoints;
  // A run encloses nothing, hence the fully transparent fill. Drawn segments are kept as they are,
  // and a plain open chain is made when there are none.
  return CanvasMeasurement::create({
      .label = QStringLiteral("Linear %1").arg(state.allLinearLines.size() + 1),
      .measurementType = CanvasMeasurmentType::linearMeasurement,
      .pointCount = static_cast<int>(points.size()),
      .points = points,
      .fillColor = QColor::fromRgba(0),
      .fillColorOpacity = 1,
      .outlineWidth = kDefaultOutlineWidth,
      .unit = MeasurementUnit::feet,
      .segments = state.currentLineSegments.empty()
                      ? CanvasMeasurementSegment::chain(points.size(), false)
                      : state.currentLineSegments,
  });
}

QColor CanvasHelper::getRandomColor(RandomSource &random) {
  // Scaling by 256 and cutting the fraction gives 0 to 255, for instance 0.5 gives 128; the min
  // holds an input of exactly 1.0 to 255.
  const auto channel = [&] { return std::min(255, static_cast<int>(random.nextDouble() * 256)); };
  // Drawn into locals one by one because C++ leaves the evaluation order of call arguments open; a
  // seeded source thus gives the same colour everywhere.
  const int red = channel();
  const int green = channel();
  const int blue = channel();
  return QColor(red, green, blue, 255);
}

int CanvasHelper::findMergedIndex(const PointSelection &selection,
                                  const std::vector<CanvasMeasurement> &measurements) {
  // Counts only shapes of the selection's type. With area, linear, area and shape index 1 of the
  // area type, the first area raises the count to 1, the linear is skipped and the result is 2.
  int seen = 0;
  for (std::size_t i = 0; i < measurements.size(); ++i) {
    if (measurements[i].measurementType != selection.mode)
      continue;
    if (seen == selection.shapeIndex)
      return static_cast<int>(i);
    ++seen;
  }
  return -1;
}

std::optional<QString> CanvasHelper::extraLinearRunCaption(const CanvasState &state) {
  if (!state.extraLinearParentUid || state.mode != CanvasMeasurmentType::linearMeasurement)
    return std::nullopt;
  QString name;
  const auto parent =
      std::find_if(state.allLinearLines.begin(), state.allLinearLines.end(),
                   [&](const auto &run) { return run.uid == *state.extraLinearParentUid; });
  if (parent != state.allLinearLines.end())
    name = parent->label.trimmed();
  // Covers both a parent no longer in the list and a label that is blank after trimming.
  if (name.isEmpty())
    name = QStringLiteral("this measurement");
  if (state.extraLinearRelation == MeasurementRelation::subtract)
    return "Drawing a run to remove from " + name + ".";
  return "Drawing a run to add to " + name + ".";
}

} // namespace tavrin

namespace tavrin {

namespace {

constexpr double kMinCorrected = 0.4;
constexpr double kMaxCorrected = 8.0;
const QColor kScaleDot = QColor::fromRgba(0xFF448AFF);
const QColor kScaleLine = QColor::fromRgba(0xFF0F83FF);

} // namespace

// A base of 8 gives 2 at zoom 4; at zoom 40 the quotient 0.2 is raised to 0.4, and at zoom 0.5 the
// quotient 16 is cut to 8.
double CanvasHelper::clampedRadius(double base, double zoom) {
  return std::clamp(base / zoom, kMinCorrected, kMaxCorrected);
}

void CanvasHelper::drawLengthText(QPainter &painter, const QString &text, QPointF midpoint,
                                  const QColor &color, double zoom) {
  QFont font = painter.font();
  font.setPixelSize(14);
  font.setWeight(QFont::Medium);
  painter.save();
  // The origin moves to the midpoint first, so the scaling below shrinks the text about that point
  // instead of shifting it.
  painter.translate(midpoint);
  if (zoom > 5)
    painter.scale(5 / zoom, 5 / zoom);
  painter.setFont(font);
  painter.setPen(color);
  const QFontMetricsF metrics(font);
  const double width = metrics.horizontalAdvance(text);
  // Text is placed by its baseline, so the descent is taken off too. A width of 40 and a descent
  // of 3 put the baseline start at (-20, -8).
  painter.drawText(QPointF(-width / 2, -5 - metrics.descent()), text);
  painter.restore();
}

void CanvasHelper::drawArrow(QPainter &painter, QPointF tip, double angle, const QColor &color,
                             double zoom) {
  // From zoom 0.25 upwards this is a constant 4 canvas units. Below that it grows to stay one
  // screen pixel, for instance 10 units at zoom 0.1. A zoom of zero or less gives 1 and avoids the
  // division.
  const double size = std::max(1.0, 4.0 * zoom) / (zoom > 0 ? zoom : 1.0);
  QTransform place;
  // Points are mapped in reverse order of these calls: the head, built with its tip at the origin
  // and pointing along +x, is turned about its tip and then moved into place.
  place.translate(tip.x(), tip.y());
  place.rotateRadians(angle);
  const QPolygonF head =
      place.map(QPolygonF{QPointF(0, 0), QPointF(-size, -size / 2), QPointF(-size, size / 2)});
  QPainterPath path;
  path.addPolygon(head);
  path.closeSubpath();
  painter.fillPath(path, color);
}

void CanvasHelper::drawScaleLine(QPainter &painter, std::optional<QPointF> crosshair,
                                 MeasurementSystem system, std::optional<double> valueFeet,
                                 const std::vector<QPointF> &points, double zoom) {
  if (points.empty())
    return;
  const double dot = clampedRadius(8.0, zoom);
  QPen line(kScaleLine, clampedRadius(2.0, zoom));
  line.setCapStyle(Qt::RoundCap);
  painter.save();
  const auto drawDot = [&](QPointF at) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(kScaleDot);
    painter.drawEllipse(at, dot, dot);
  };
  const QPointF first = points.front();
  if (points.size() == 1) {
    drawDot(first);
    if (crosshair) {
      // The dot was drawn without a pen, so the line pen has to be set after it.
      painter.setPen(line);
      painter.drawLine(first, *crosshair);
    }
    painter.restore();
    return;
  }
  const QPointF second = points[1];
  const QPointF delta = second - first;
  const double length = std::hypot(delta.x(), delta.y());
  // Points this close give no usable direction, and dividing by their distance could divide by
  // zero, so two dots stand in for the arrows.
  if (length < 0.001) {
    drawDot(first);
    drawDot(second);
    painter.restore();
    return;
  }
  // Must match the size in drawArrow, so that the line ends at the base of each head. From (0, 0)
  // to (100, 0) at zoom 1 it runs from x 4 to x 96.
  const double size = std::max(1.0, 4.0 * zoom) / (zoom > 0 ? zoom : 1.0);
  const QPointF unit = delta / length;
  const QPointF start = first + unit * size;
  const QPointF end = second - unit * size;
  painter.setPen(line);
  painter.drawLine(start, end);
  const double angle = std::atan2(delta.y(), delta.x());
  // Turned by half a circle so that the two heads point away from each other.
  drawArrow(painter, first, angle + M_PI, kScaleLine, zoom);
  drawArrow(painter, second, angle, kScaleLine, zoom);
  if (valueFeet && *valueFeet > 0)
    drawLengthText(painter, MeasurementUtils::formatDistance(system, *valueFeet), (start + end) / 2,
                   kScaleLine, zoom);
  painter.restore();
}

QSizeF CanvasHelper::determineBackgroundSize(const FileConversionState &state, QSizeF viewport,
                                             double devicePixelRatio) {
  if (!state.background || state.background->image.isNull())
    return viewport;
  const ImageBackground &background = *state.background;
  const double ratio = background.pixelRatio > 0 ? background.pixelRatio : devicePixelRatio;
  // A picture 2000 pixels wide with ratio 2 is 1000 units wide, which makes a canvas of 1400.
  return {background.image.width() / ratio + 400, background.image.height() / ratio + 400};
}

QTransform CanvasHelper::initialTransform(QSizeF canvasSize, QSizeF viewport) {
  const double pageWidth = canvasSize.width() - 400;
  const double pageHeight = canvasSize.height() - 400;
  // A page or viewport without area has no fitting scale; the identity matrix is returned instead.
  if (pageWidth <= 0 || pageHeight <= 0 || viewport.isEmpty())
    return {};
  const double scale = std::min(viewport.width() / pageWidth, viewport.height() / pageHeight);
  // Centres the scaled page, then takes back the scaled margin before it. A 1400 by 900 canvas in
  // a 500 by 500 viewport has a 1000 by 500 page: scale 0.5, dx -100, dy 25, so the page spans 0
  // to 500 across and 125 to 375 down.
  const double dx = (viewport.width() - pageWidth * scale) / 2 - 200 * scale;
  const double dy = (viewport.height() - pageHeight * scale) / 2 - 200 * scale;
  return QTransform(scale, 0, 0, scale, dx, dy);
}

void CanvasHelper::applyInitialTransform(QSizeF canvasSize, QSizeF viewport,
                                         CanvasNotifierMobile &notifier,
                                         StateHolder<bool> &fitted) {
  notifier.transformationController().setValue(initialTransform(canvasSize, viewport));
  // Set after the view, so whatever reacts to the flag finds the page already placed.
  fitted.set(true);
}

bool CanvasHelper::canvasHasNoCurrentLines(const CanvasState &state) {
  switch (state.mode) {
  case CanvasMeasurmentType::setScale:
    return !state.scale;
  case CanvasMeasurmentType::linearMeasurement:
    return state.currentLinePoints.empty();
  case CanvasMeasurmentType::areaMeasurement:
    return state.currentAreaPoints.empty();
  default:
    return false;
  }
}

// Not the opposite of canvasHasNoCurrentLines: with one line point, or one or two area points,
// both are false, as they are in the tools handled by default.
bool CanvasHelper::canvasCurrentLineHaveAtLeastTwoPoints(const CanvasState &state) {
  switch (state.mode) {
  case CanvasMeasurmentType::setScale:
    return state.scale.has_value();
  case CanvasMeasurmentType::linearMeasurement:
    return state.currentLinePoints.size() >= 2;
  case CanvasMeasurmentType::areaMeasurement:
    return state.currentAreaPoints.size() >= 3;
  default:
    return false;
  }
}

} // namespace tavrin
