/*
 * Works out the texts of the measurement chip, either while a shape is drawn or while a saved one
 * is edited. In drawing, the first text is the stretch from the last placed point to the
 * crosshair, and the second adds that stretch to a line's total or closes it into a preview area.
 * In editing, the first is the dragged vertex's distance to a neighbour and the second the
 * measurement's total. Lengths and areas are computed in feet and square feet and turned into the
 * chosen system only when formatted.
 */
#include "canvas/model/measurement_chip.h"

#include "geometry/linear_polyline.h"
#include "geometry/measurement_segment_geometry.h"
#include "geometry/measurement_utils.h"

namespace tavrin {
namespace {

using Segments = std::vector<CanvasMeasurementSegment>;

// A single value moves to the primary text whichever side it came from, so a visible chip never
// has only a secondary text.
MeasurementChipData chipOf(std::optional<QString> first, std::optional<QString> second) {
  if (first && second)
    return {true, *first, second};
  if (first || second)
    return {true, first ? *first : *second, std::nullopt};
  return MeasurementChipData::empty();
}

// The dragged vertex's position and its neighbour, as the canvas state holds them now.
std::optional<std::pair<QPointF, QPointF>> draggedPair(const CanvasState &state,
                                                       CanvasMeasurmentType type) {
  const auto &drag = state.draggingPoint;
  // Labels, notes and arc controls are dragged through the same state but have no neighbouring
  // vertex. Negative indices are refused here, before the casts to size_t below would turn them
  // into huge ones.
  if (!drag || drag->isLabel || drag->isLabelResize || drag->isArcControl || drag->isNote ||
      drag->isNoteResize || drag->pointIndex < 0 || drag->shapeIndex < 0)
    return std::nullopt;
  std::vector<QPointF> points;
  if (type == CanvasMeasurmentType::linearMeasurement) {
    if (drag->shapeIndex >= int(state.allLinearLines.size()))
      return std::nullopt;
    const auto run =
        linearPolylineAt(state.allLinearLines[std::size_t(drag->shapeIndex)], drag->partIndex);
    if (!run)
      return std::nullopt;
    points = run->points;
  } else {
    if (drag->shapeIndex >= int(state.allAreaLines.size()))
      return std::nullopt;
    const CanvasMeasurement &area = state.allAreaLines[std::size_t(drag->shapeIndex)];
    // A part index outside the parts list falls back to the area's own points.
    points = drag->partIndex >= 0 && drag->partIndex < int(area.parts.size())
                 ? area.parts[std::size_t(drag->partIndex)].points
                 : area.points;
  }
  const int i = drag->pointIndex;
  if (points.size() < 2 || i >= int(points.size()))
    return std::nullopt;
  const QPointF p = points[std::size_t(i)];
  // The neighbour is the previous vertex, except for vertex 0, which uses vertex 1. There is no
  // wrap to the last vertex, even for an area; vertex 2 of 4 is measured against vertex 1.
  return std::make_pair(p, points[std::size_t(i == 0 ? 1 : i - 1)]);
}

} // namespace

MeasurementChipData MeasurementChipCalculator::fromInProgressDrawing(const CanvasState &state,
                                                                     MeasurementSystem system) {
  const bool tool = state.mode == CanvasMeasurmentType::linearMeasurement ||
                    state.mode == CanvasMeasurmentType::areaMeasurement ||
                    state.mode == CanvasMeasurmentType::setScale;
  if (!state.crosshairCanvasPosition || !state.scale || !tool)
    return MeasurementChipData::empty();
  const bool area = state.mode == CanvasMeasurmentType::areaMeasurement;
  // Set Scale shares the line points with Linear.
  const auto &working = area ? state.currentAreaPoints : state.currentLinePoints;
  if (working.empty())
    return MeasurementChipData::empty();
  const QPointF last = working.back();
  const QPointF cross = *state.crosshairCanvasPosition;
  // An arc counts only once its control point is placed and the end point is awaited; before that
  // the stretch to the crosshair is measured as straight.
  const bool arc = state.arcDraft.stage == ArcDrawingStage::awaitingEndPoint &&
                   state.arcDraft.point.has_value();
  // The arc is measured as a two-point shape of its own, so its segment runs from index 0 to 1
  // whatever the number of points already placed.
  const double segment =
      arc ? MeasurementSegmentGeometry::calculateDistanceInFeet(
                false, {last, cross}, state.scale,
                {CanvasMeasurementSegment::arc(0, 1, *state.arcDraft.point)})
          : MeasurementUtils::calculateDistanceInFeet(last, cross, state.scale);
  const QString text = MeasurementUtils::formatDistance(system, segment);
  if (state.mode == CanvasMeasurmentType::linearMeasurement) {
    // The placed points do not include the crosshair, so the live segment is added on top: 12 ft
    // placed and 3 ft to the crosshair give 15 ft.
    const double total = MeasurementSegmentGeometry::calculateDistanceInFeet(
                             false, state.currentLinePoints, state.scale,
                             state.currentLineSegments) +
                         segment;
    return {true, text, MeasurementUtils::formatDistance(system, total)};
  }
  // An area needs two placed points, which with the crosshair make three corners. Set Scale shows
  // the segment alone.
  if (!area || working.size() < 2)
    return {true, text, std::nullopt};
  std::vector<QPointF> preview = working;
  preview.push_back(cross);
  Segments segments = state.currentAreaSegments;
  const int n = int(working.size());
  // An empty segment list stands for straight edges. They are written out before the live segment
  // is added, or the list would describe that one edge only. With 3 placed points this gives 0-1
  // and 1-2, then 2-3 below, where index 3 is the crosshair.
  if (segments.empty())
    for (int i = 0; i + 1 < n; ++i)
      segments.push_back({.startIndex = i, .endIndex = i + 1});
  segments.push_back(arc ? CanvasMeasurementSegment::arc(n - 1, n, *state.arcDraft.point)
                         : CanvasMeasurementSegment{.startIndex = n - 1, .endIndex = n});
  const double squareFeet =
      MeasurementSegmentGeometry::calculateAreaSqFt(preview, state.scale, segments);
  return {true, text, MeasurementUtils::formatArea(system, squareFeet)};
}

MeasurementChipData MeasurementChipCalculator::fromEditingContext(
    const CanvasState &state, const std::optional<CanvasMeasurement> &editingMeasurement,
    const std::optional<CanvasMeasurement> &initialMeasurement, const QString &editingUid,
    MeasurementSystem system, CanvasMeasurmentType type) {
  const bool linear = type == CanvasMeasurmentType::linearMeasurement;
  if (!linear && type != CanvasMeasurmentType::areaMeasurement)
    return MeasurementChipData::empty();
  std::optional<QString> dragText;
  // Without a scale the dragged distance is left out, but a total can still come from a value
  // stored in the measurement.
  if (state.scale)
    if (const auto pair = draggedPair(state, type))
      dragText = MeasurementUtils::formatDistance(
          system, MeasurementUtils::calculateDistanceInFeet(pair->second, pair->first,
                                                            state.scale));

  // The measurement is looked up from the most to the least current source: the canvas entry with
  // the edited uid, the newest canvas entry without a uid, the editor's copy, then the initial
  // one. Canvas entries come first so that the total follows a drag already applied to the canvas
  // state.
  const auto &list = linear ? state.allLinearLines : state.allAreaLines;
  std::optional<CanvasMeasurement> measurement;
  if (!editingUid.isEmpty())
    for (const CanvasMeasurement &m : list)
      if (m.uid == editingUid) {
        measurement = m;
        break;
      }
  if (!measurement)
    for (auto it = list.rbegin(); it != list.rend(); ++it)
      if (it->uid.isEmpty()) {
        measurement = *it;
        break;
      }
  // The two fallbacks must match `type`, since the total is read as a distance or as an area
  // according to it.
  if (!measurement && editingMeasurement && editingMeasurement->measurementType == type)
    measurement = editingMeasurement;
  if (!measurement && initialMeasurement && initialMeasurement->measurementType == type)
    measurement = initialMeasurement;

  std::optional<QString> totalText;
  if (measurement) {
    if (linear) {
      // A stored distance takes precedence over one computed from the points.
      const double feet = measurement->linearDistance.value_or(
          MeasurementSegmentGeometry::calculateDistanceInFeet(false, measurement->points,
                                                              state.scale, measurement->segments));
      totalText = MeasurementUtils::formatDistance(system, feet);
    } else {
      const double squareFeet = measurement->area.value_or(
          measurement->points.size() >= 3
              ? MeasurementSegmentGeometry::calculateAreaSqFt(measurement->points, state.scale,
                                                              measurement->segments)
              : 0.0);
      totalText = MeasurementUtils::formatArea(system, squareFeet);
    }
  }
  return chipOf(dragText, totalText);
}

} // namespace tavrin
