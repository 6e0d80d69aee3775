// One shape drawn on a plan page (linear run, area, added or removed sub-area, count markers,
// note) as it travels in page documents and measurement mutations.
#pragma once

#include "domain/canvas_measurement_label_config.h"
#include "domain/canvas_measurement_note_config.h"
#include "domain/canvas_measurement_segment.h"
#include "domain/measurement_enums.h"
#include "domain/measurement_part.h"
#include "support/date_time.h"
#include "support/json_map.h"

#include <QColor>
#include <QPointF>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace tavrin {

struct CanvasMeasurement {
  QString uid;
  // uid of the page that holds it.
  QString fileId;
  // The name shown.
  QString label;
  std::optional<QString> parentUid;
  MeasurementRelation relation = MeasurementRelation::main;
  std::vector<MeasurementPart> parts;
  std::optional<QColor> outlineColor;
  std::optional<QColor> fillColor;
  // In [0, 1].
  std::optional<double> fillColorOpacity;
  std::optional<double> outlineWidth;
  CanvasMeasurmentType measurementType = CanvasMeasurmentType::linearMeasurement;
  std::optional<MeasurementUnit> unit;
  // Vertices in canvas units.
  std::vector<QPointF> points;
  std::vector<CanvasMeasurementSegment> segments;
  int pointCount = 0;
  // Cached area, square feet.
  std::optional<double> area;
  // Cached length, feet.
  std::optional<double> linearDistance;
  std::optional<double> precision;
  std::optional<double> counterDotRadius;
  CanvasMeasurementLabelConfig labelConfig;
  CanvasMeasurementNoteConfig noteConfig;
  std::optional<int64_t> version;
  std::optional<DateTime> lastServerEditedAt;

  // What a new measurement is built from; segments and parts not given take the defaults.
  struct Init {
    QString uid;
    QString fileId;
    QString label;
    CanvasMeasurmentType measurementType = CanvasMeasurmentType::linearMeasurement;
    int pointCount = 0;
    std::vector<QPointF> points;
    std::optional<QString> parentUid;
    MeasurementRelation relation = MeasurementRelation::main;
    // None: one part holding the points and the measurement's segments.
    std::optional<std::vector<MeasurementPart>> parts;
    std::optional<QColor> outlineColor;
    std::optional<QColor> fillColor;
    std::optional<double> fillColorOpacity;
    std::optional<double> outlineWidth;
    std::optional<MeasurementUnit> unit;
    // None: see defaultSegments.
    std::optional<std::vector<CanvasMeasurementSegment>> segments;
    std::optional<double> area;
    std::optional<double> linearDistance;
    std::optional<double> precision;
    std::optional<double> counterDotRadius;
    CanvasMeasurementLabelConfig labelConfig;
    CanvasMeasurementNoteConfig noteConfig;
    std::optional<int64_t> version;
    std::optional<DateTime> lastServerEditedAt;
  };
  static CanvasMeasurement create(Init init);
  // Straight segments through the points: a closed ring for an area, an open chain otherwise;
  // none for fewer than 2 points.
  static std::vector<CanvasMeasurementSegment> defaultSegments(CanvasMeasurmentType type,
                                                               std::size_t pointCount);

  // Lenient: missing keys take defaults. Throws TypeError for a value of the wrong kind in a
  // text, colour, count or number field.
  static CanvasMeasurement fromMap(const Map &map);
  Map toMap() const;

  struct Changes {
    std::optional<QString> uid;
    std::optional<QString> fileId;
    std::optional<QString> label;
    std::optional<CanvasMeasurmentType> measurementType;
    std::optional<int> pointCount;
    std::optional<std::vector<QPointF>> points;
    std::optional<std::vector<MeasurementPart>> parts;
    std::optional<std::vector<CanvasMeasurementSegment>> segments;
    std::optional<QColor> outlineColor;
    std::optional<QColor> fillColor;
    std::optional<double> fillColorOpacity;
    std::optional<double> outlineWidth;
    std::optional<double> area;
    std::optional<double> linearDistance;
    std::optional<double> counterDotRadius;
    std::optional<CanvasMeasurementNoteConfig> noteConfig;
    std::optional<int64_t> version;
    // Overrides of the label configuration.
    std::optional<bool> showLabel;
    // An inner empty value returns the label to its automatic place.
    std::optional<std::optional<QPointF>> labelPosition;
    std::optional<double> labelScale;
    std::optional<double> labelFontSize;
    std::optional<QColor> labelTextColor;
    std::optional<QColor> labelBackgroundColor;
    std::optional<QColor> labelBorderColor;
    std::optional<double> labelBackgroundOpacity;
    // False hides the perimeter.
    std::optional<bool> showLabelPerimeter;
  };
  // New points keep the old segments and parts unless those are given too.
  CanvasMeasurement copyWith(const Changes &changes = {}) const;

  bool operator==(const CanvasMeasurement &) const = default;
};

} // namespace tavrin
