/*
 * Decides pointer questions from the values passed in, keeping no state of its own. Dot removal is
 * layered: removableCount picks the measurement, counterDotAt searches its points in screen
 * pixels, and removableDotAt joins the two. The menu rectangle and the d-pad step are plain
 * calculations.
 */
#include "canvas/model/canvas_input_rules.h"

#include "canvas/model/canvas_helper.h"

#include <QLineF>

#include <algorithm>

namespace tavrin {

bool canShowDone(const CanvasState &state) {
  switch (state.mode) {
  case CanvasMeasurmentType::setScale:
  case CanvasMeasurmentType::idle:
  case CanvasMeasurmentType::note:
    return false;
  case CanvasMeasurmentType::countMarker:
    return state.inProgressCounterMeasurement &&
           !state.inProgressCounterMeasurement->points.empty();
  default:
    return !CanvasHelper::canvasHasNoCurrentLines(state) &&
           CanvasHelper::canvasCurrentLineHaveAtLeastTwoPoints(state);
  }
}

bool canvasPanEnabled(CanvasMeasurmentType mode, const PointerHold &hold) {
  if (hold.menuOpen)
    return false;
  switch (mode) {
  case CanvasMeasurmentType::setScale:
  case CanvasMeasurmentType::linearMeasurement:
  case CanvasMeasurmentType::areaMeasurement:
  case CanvasMeasurmentType::countMarker:
  case CanvasMeasurmentType::note:
    return hold.pointersDown > 1 || hold.secondaryDown || hold.middleDown;
  default:
    return true;
  }
}

QRectF doneMenuRect(QPointF anchor, QSizeF viewport) {
  // In a viewport 400 wide the limit is 400 - 168 = 232, so a click at 300 gives 308 and is pulled
  // back to 232. The inner max keeps the upper bound from falling below the inset in a small
  // viewport, as std::clamp requires; at width 150 the menu starts at 8.
  const double left =
      std::clamp(anchor.x() + kDoneMenuInset, kDoneMenuInset,
                 std::max(kDoneMenuInset, viewport.width() - kDoneMenuSize.width()));
  const double top =
      std::clamp(anchor.y() + kDoneMenuInset, kDoneMenuInset,
                 std::max(kDoneMenuInset, viewport.height() - kDoneMenuSize.height()));
  return {QPointF(left, top), kDoneMenuSize};
}

std::optional<int> counterDotAt(const std::vector<QPointF> &dots, const QTransform &view,
                                QPointF local) {
  // Index order decides, not distance, when several dots are within reach.
  for (int i = 0; i < int(dots.size()); ++i)
    if (QLineF(view.map(dots[std::size_t(i)]), local).length() <= kCountDotReach)
      return i;
  return std::nullopt;
}

std::optional<CanvasMeasurement> removableCount(const CanvasState &state,
                                                const std::optional<CanvasMeasurement> &editing) {
  // The count being placed wins even when it has no dots yet; the edited marker is then not
  // consulted.
  if (state.inProgressCounterMeasurement)
    return state.inProgressCounterMeasurement;
  if (editing && editing->measurementType == CanvasMeasurmentType::countMarker)
    return editing;
  return std::nullopt;
}

std::optional<int> removableDotAt(const CanvasState &state,
                                  const std::optional<CanvasMeasurement> &editing,
                                  const QTransform &view, QPointF local) {
  const auto count = removableCount(state, editing);
  return count ? counterDotAt(count->points, view, local) : std::nullopt;
}

DpadStep dpadStep(const std::optional<Scale> &scale) {
  constexpr double kCentimetreInFeet = 0.0328084;
  // A single axis factor is not enough and leaves the default step in canvas units.
  if (scale && (scale->uniformFactor || (scale->horizontalFactor && scale->verticalFactor)))
    return {kCentimetreInFeet, false};
  return {};
}

} // namespace tavrin
