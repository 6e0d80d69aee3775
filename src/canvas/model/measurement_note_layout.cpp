/*
 * Derives a note's box and resize handle from its stored centre and size, and lists the notes to
 * draw during an edit. The handle is built from the box and the box from the position, so a change
 * to either carries through to the rest.
 */
#include "canvas/model/measurement_note_layout.h"

#include <algorithm>

namespace tavrin {

QPointF MeasurementNoteLayout::defaultPositionFor(const CanvasMeasurement &note) {
  return note.noteConfig.position.value_or(QPointF());
}

QRectF MeasurementNoteLayout::rectFor(const CanvasMeasurement &note) {
  const QSizeF size = note.noteConfig.size;
  // A 96 x 72 note at (100, 100) spans (52, 64) to (148, 136), and its handle starts at (143,
  // 131).
  return QRectF(defaultPositionFor(note) - QPointF(size.width() / 2, size.height() / 2), size);
}

QRectF MeasurementNoteLayout::resizeHandleFor(const CanvasMeasurement &note) {
  const QPointF corner = rectFor(note).bottomRight();
  const double half = kResizeHandleSide / 2;
  return QRectF(corner - QPointF(half, half), QSizeF(kResizeHandleSide, kResizeHandleSide));
}

// Only a lower limit applies, to each side on its own, so the proportions may change: 50 x 200
// becomes 96 x 200.
QSizeF MeasurementNoteLayout::clampSize(QSizeF size) {
  return QSizeF(std::max(size.width(), CanvasMeasurementNoteConfig::kMinWidth),
                std::max(size.height(), CanvasMeasurementNoteConfig::kMinHeight));
}

std::vector<const CanvasMeasurement *>
MeasurementNoteLayout::visibleNotes(const std::optional<CanvasMeasurement> &editing,
                                    const std::vector<CanvasMeasurement> &notes) {
  std::vector<const CanvasMeasurement *> visible;
  visible.reserve(notes.size() + 1);
  bool matched = false;
  for (const CanvasMeasurement &note : notes) {
    if (!editing || note.uid != editing->uid) {
      visible.push_back(&note);
    } else if (!matched) {
      // Points into the caller's optional, so the result must not be used after `editing` is reset
      // or destroyed.
      visible.push_back(&*editing);
      matched = true;
    }
  }
  if (editing && !matched)
    visible.push_back(&*editing);
  return visible;
}

} // namespace tavrin
