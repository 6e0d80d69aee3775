// Placement and size of note boxes in canvas units, shared by the canvas painter, hit testing,
// dragging and resizing, and which notes are drawn while one is being edited.
#pragma once

#include "domain/canvas_measurement.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <vector>

namespace tavrin {

class MeasurementNoteLayout {
public:
  MeasurementNoteLayout() = delete;

  static constexpr double kResizeHandleSide = 10;

  // The note's position, else the origin.
  static QPointF defaultPositionFor(const CanvasMeasurement &note);
  // The note's size centred on its position.
  static QRectF rectFor(const CanvasMeasurement &note);
  // 10 × 10 centred on the note box's bottom-right corner.
  static QRectF resizeHandleFor(const CanvasMeasurement &note);
  // Raised to at least 96 × 72.
  static QSizeF clampSize(QSizeF size);
  // The stored notes with the edited one in its stored place (same uid; an edited note without
  // uid matches the first stored note without one), or appended when it matches none. Points into
  // `editing` and `notes`.
  static std::vector<const CanvasMeasurement *>
  visibleNotes(const std::optional<CanvasMeasurement> &editing,
               const std::vector<CanvasMeasurement> &notes);
};

} // namespace tavrin
