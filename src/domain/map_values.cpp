/*
 * Converts points, colours and optional numbers to and from map values; absent ones are written as
 * null.
 */
#include "domain/map_values.h"

#include "support/map_read.h"

#include <cmath>

namespace tavrin {

Map pointToMap(const QPointF &point) { return Map{{"dx", point.x()}, {"dy", point.y()}}; }

Map optionalPointToMap(const std::optional<QPointF> &point) {
  return point ? pointToMap(*point) : Map();
}

Map pointsToMap(const std::vector<QPointF> &points) {
  Map list = Map::array();
  for (const QPointF &point : points)
    list.push_back(pointToMap(point));
  return list;
}

std::optional<QPointF> pointFromValue(const Map *value) {
  if (!value || !value->is_object())
    return std::nullopt;
  const Map *dx = valueAt(*value, "dx");
  const Map *dy = valueAt(*value, "dy");
  // Both coordinates are required; half a point is no point.
  if (!dx || !dy || !dx->is_number() || !dy->is_number())
    return std::nullopt;
  return QPointF(dx->get<double>(), dy->get<double>());
}

std::vector<QPointF> pointsFromValue(const Map *value) {
  std::vector<QPointF> points;
  if (!value || !value->is_array())
    return points;
  for (const Map &element : *value) {
    // Skipped elements leave no gap, so later points move down an index.
    if (const auto point = pointFromValue(&element))
      points.push_back(*point);
  }
  return points;
}

Map optionalNumberToMap(const std::optional<double> &number) {
  return number ? Map(*number) : Map();
}

QColor colorFromArgb(int64_t argb) {
  // The mask also handles negative input: -1 gives 0xFFFFFFFF, opaque white. fromRgba is needed to
  // keep the alpha bits.
  return QColor::fromRgba(static_cast<QRgb>(static_cast<uint64_t>(argb) & 0xFFFFFFFFu));
}

// Widening the unsigned value keeps it positive: opaque black is 4278190080.
Map colorToMap(const QColor &color) { return static_cast<int64_t>(color.rgba()); }

Map optionalColorToMap(const std::optional<QColor> &color) {
  return color ? colorToMap(*color) : Map();
}

std::optional<QColor> colorFromInteger(const Map *value, std::string_view what) {
  if (!value)
    return std::nullopt;
  return colorFromArgb(integerValue(*value, what));
}

std::optional<QColor> colorFromNumber(const Map *value) {
  if (!value || !value->is_number())
    return std::nullopt;
  // Integers skip the double path, which would round large ones and alter their low bits.
  if (value->is_number_integer())
    return colorFromArgb(value->get<int64_t>());
  const double number = value->get<double>();
  // The bound lies just under 2^63, beyond which the cast would be undefined; NaN passes the
  // comparison, hence the finite check.
  if (!std::isfinite(number) || std::fabs(number) >= 9.2e18)
    return std::nullopt;
  return colorFromArgb(static_cast<int64_t>(number));
}

} // namespace tavrin
