// Points and colours inside maps: a point is {"dx": x, "dy": y}, a colour one 32-bit ARGB
// integer. Shared by the records that carry them.
#pragma once

#include "support/json_map.h"

#include <QColor>
#include <QPointF>

#include <optional>
#include <vector>

namespace tavrin {

Map pointToMap(const QPointF &point);
// Null when there is no point.
Map optionalPointToMap(const std::optional<QPointF> &point);
Map pointsToMap(const std::vector<QPointF> &points);

// A map whose "dx" and "dy" are both numbers; none for any other value (or no value).
std::optional<QPointF> pointFromValue(const Map *value);
// Every element of a list that reads as a point; other elements are skipped, and a value that
// is not a list gives no points.
std::vector<QPointF> pointsFromValue(const Map *value);

// The number, or null when there is none.
Map optionalNumberToMap(const std::optional<double> &number);

// Colours keep the low 32 bits of the integer: alpha 24-31, red 16-23, green 8-15, blue 0-7.
QColor colorFromArgb(int64_t argb);
Map colorToMap(const QColor &color);
// Null when there is no colour.
Map optionalColorToMap(const std::optional<QColor> &color);
// An integer gives the colour, null or no value none; anything else (a floating-point number
// included) is a TypeError.
std::optional<QColor> colorFromInteger(const Map *value, std::string_view what);
// Any number, truncated, gives the colour; any other value none.
std::optional<QColor> colorFromNumber(const Map *value);

} // namespace tavrin
