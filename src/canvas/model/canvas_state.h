// The state of the open page's canvas, replaced whole on every change.
#pragma once

#include "domain/canvas_measurement.h"
#include "domain/measurement_enums.h"
#include "domain/point_selection.h"
#include "domain/scale.h"

#include <QColor>
#include <QPointF>
#include <QString>

#include <optional>
#include <vector>

namespace tavrin {

enum class ArcDrawingStage { off, awaitingMiddlePoint, awaitingEndPoint };

// Three-point arc entry: the middle point is held once tapped.
struct ArcDrawingState {
  ArcDrawingStage stage = ArcDrawingStage::off;
  std::optional<QPointF> point;

  bool operator==(const ArcDrawingState &) const = default;
};

// Points are in canvas units.
struct CanvasState {
  MeasurementSystem measurementSystem = MeasurementSystem::imperial;
  std::vector<QPointF> currentLinePoints;                    // the linear run being drawn
  std::vector<CanvasMeasurementSegment> currentLineSegments; // its segments so far
  std::vector<CanvasMeasurement> allLinearLines;             // the page's finished linear runs
  std::vector<QPointF> currentAreaPoints;                    // the area being drawn
  std::vector<CanvasMeasurementSegment> currentAreaSegments; // its segments so far
  std::vector<CanvasMeasurement> allAreaLines;               // the page's finished areas
  std::vector<QPointF> currentScalePoints;                   // calibration taps
  std::optional<Scale> scale;
  std::optional<CanvasMeasurement> inProgressCounterMeasurement; // the count being placed
  std::vector<CanvasMeasurement> allCounterMarkers;
  std::vector<CanvasMeasurement> allNotes;
  std::optional<QColor> currentLinearColor;
  std::optional<QColor> currentAreaColor;     // outline of the area being drawn
  std::optional<QColor> currentAreaFillColor; // fill of the area being drawn
  CanvasMeasurmentType mode = CanvasMeasurmentType::idle; // the active tool
  std::optional<QPointF> crosshairCanvasPosition;
  std::optional<QPointF> crosshairScreenPosition; // viewport pixels
  bool isDragging = false;
  std::optional<PointSelection> draggingPoint; // what is dragged or selected
  std::optional<QString> extraParentUid;       // area a sub-area is drawn for
  std::optional<MeasurementRelation> extraRelation;
  std::optional<QString> extraLinearParentUid; // measurement an extra run is drawn for
  std::optional<MeasurementRelation> extraLinearRelation; // subtract removes, otherwise adds
  ArcDrawingState arcDraft;

  // A field left empty keeps its value; a clear flag wins over a value for the same field.
  // Only `draggingPoint` can be set to none (an inner empty value).
  struct Changes {
    std::optional<MeasurementSystem> measurementSystem;
    std::optional<std::vector<QPointF>> currentLinePoints;
    std::optional<std::vector<CanvasMeasurementSegment>> currentLineSegments;
    std::optional<std::vector<CanvasMeasurement>> allLinearLines;
    std::optional<std::vector<QPointF>> currentAreaPoints;
    std::optional<std::vector<CanvasMeasurementSegment>> currentAreaSegments;
    std::optional<std::vector<CanvasMeasurement>> allAreaLines;
    std::optional<std::vector<QPointF>> currentScalePoints;
    std::optional<Scale> scale;
    std::optional<CanvasMeasurement> inProgressCounterMeasurement;
    std::optional<std::vector<CanvasMeasurement>> allCounterMarkers;
    std::optional<std::vector<CanvasMeasurement>> allNotes;
    std::optional<QColor> currentLinearColor;
    std::optional<QColor> currentAreaColor;
    std::optional<QColor> currentAreaFillColor;
    std::optional<CanvasMeasurmentType> mode;
    std::optional<QPointF> crosshairCanvasPosition;
    std::optional<QPointF> crosshairScreenPosition;
    std::optional<bool> isDragging;
    std::optional<std::optional<PointSelection>> draggingPoint;
    std::optional<QString> extraParentUid;
    std::optional<MeasurementRelation> extraRelation;
    std::optional<QString> extraLinearParentUid;
    std::optional<MeasurementRelation> extraLinearRelation;
    std::optional<ArcDrawingState> arcDraft;

    bool clearCurrentScalePoints = false; // also drops the scale
    bool clearInProgressCounterMeasurement = false;
    bool clearCurrentLinearColor = false;
    bool clearCurrentAreaColor = false;
    bool clearCurrentAreaFillColor = false;
    bool clearExtraArea = false;
    bool clearExtraLinear = false;
    bool clearArcDraft = false;

    // Whether these may change the finished measurements, the scale or the measurement system.
    bool touchFinished() const;
  };
  CanvasState copyWith(const Changes &changes) const;
  // The changes made in place: lists not named are left untouched, uncopied.
  void apply(const Changes &changes);

  bool operator==(const CanvasState &) const = default;
};

} // namespace tavrin
