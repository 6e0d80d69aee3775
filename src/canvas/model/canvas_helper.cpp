#include "canvas/model/canvas_helper.h"

#include <algorithm>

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
  if (pointCount > 2 && !closed)
    segments.push_back({.startIndex = last, .endIndex = 0});
  return segments;
}

} // namespace

CanvasMeasurement CanvasHelper::defaultAreaMeasurement(const CanvasState &state) {
  const auto &points = state.currentAreaPoints;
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
  const auto channel = [&] { return std::min(255, static_cast<int>(random.nextDouble() * 256)); };
  const int red = channel();
  const int green = channel();
  const int blue = channel();
  return QColor(red, green, blue, 255);
}

int CanvasHelper::findMergedIndex(const PointSelection &selection,
                                  const std::vector<CanvasMeasurement> &measurements) {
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
  if (name.isEmpty())
    name = QStringLiteral("this measurement");
  if (state.extraLinearRelation == MeasurementRelation::subtract)
    return "Drawing a run to remove from " + name + ".";
  return "Drawing a run to add to " + name + ".";
}

} // namespace tavrin
