// Enums of measurements: kind (also the canvas tool), relation, unit system, unit and
// segment kind, with the names they travel by in maps and the texts shown to users.
#pragma once

#include <QString>

#include <optional>

namespace tavrin {

// Kind of measurement; the canvas uses the same values for its current tool.
enum class CanvasMeasurmentType {
  setScale,
  linearMeasurement,
  areaMeasurement,
  addAreaMeasurement,
  removeAreaMeasurement,
  countMarker,
  note,
  idle,
};

enum class MeasurementRelation { none, main, add, subtract };

enum class MeasurementSystem { imperial, metric };

enum class MeasurementUnit { feet, meters, inches, centimeters };

// Lengths are kept in feet; metres exist only for display.
inline constexpr double kMetersPerFoot = 0.3048;

enum class CanvasMeasurementSegmentType { line, arc };

// Value names ("areaMeasurement"), as maps carry them.
QString canvasMeasurmentTypeName(CanvasMeasurmentType type);
// The type whose value name equals `text` ignoring case; none for any other text.
std::optional<CanvasMeasurmentType> canvasMeasurmentTypeByName(const QString &text);
// Display names: "Set Scale", "Linear", "Area", "Add Area", "Remove Area", "Count Marker",
// "Note", "Idle".
QString canvasOperationModeName(CanvasMeasurmentType type);
// The type whose display name is exactly `text`; none for any other text.
std::optional<CanvasMeasurmentType> canvasOperationModeByDisplayName(const QString &text);
// The type whose value name equals `text` ignoring case; `idle` for any other text.
CanvasMeasurmentType canvasOperationModeFromString(const QString &text);

QString measurementRelationName(MeasurementRelation relation);
// Exact value name only.
std::optional<MeasurementRelation> measurementRelationByName(const QString &text);
// Exact value name; `main` for any other text and for no text.
MeasurementRelation parseRelation(const std::optional<QString> &text);

QString measurementSystemName(MeasurementSystem system);
// Exact value name; `imperial` for any other text.
MeasurementSystem measurementSystemFromString(const QString &text);

QString measurementUnitName(MeasurementUnit unit);
// Exact value name only.
std::optional<MeasurementUnit> measurementUnitByName(const QString &text);
// Exact value name; `feet` for any other text.
MeasurementUnit measurementUnitFromString(const QString &text);

QString canvasMeasurementSegmentTypeName(CanvasMeasurementSegmentType type);
// Exact value name; `line` for any other text.
CanvasMeasurementSegmentType canvasMeasurementSegmentTypeFromString(const QString &text);

} // namespace tavrin
