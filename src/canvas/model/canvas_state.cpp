/*
 * Builds the next canvas state from a set of optional changes. `copyWith` works on a copy and
 * `apply` in place, both by the same steps: values are taken over first, then the clear flags are
 * carried out.
 */
#include "canvas/model/canvas_state.h"

namespace tavrin {

namespace {

template <typename T> void take(T &field, const std::optional<T> &value) {
  if (value)
    field = *value;
}

// For fields that may themselves be empty. An empty value keeps the field here too, so emptying
// one takes a clear flag.
template <typename T> void take(std::optional<T> &field, const std::optional<T> &value) {
  if (value)
    field = *value;
}

} // namespace

// Tests which fields are named, not whether their values differ. `clearCurrentScalePoints` counts
// because it also resets the scale.
bool CanvasState::Changes::touchFinished() const {
  return measurementSystem || allLinearLines || allAreaLines || scale || allCounterMarkers ||
         allNotes || clearCurrentScalePoints;
}

CanvasState CanvasState::copyWith(const Changes &changes) const {
  CanvasState next = *this;
  next.apply(changes);
  return next;
}

void CanvasState::apply(const Changes &c) {
  CanvasState &next = *this;
  take(next.measurementSystem, c.measurementSystem);
  take(next.currentLinePoints, c.currentLinePoints);
  take(next.currentLineSegments, c.currentLineSegments);
  take(next.allLinearLines, c.allLinearLines);
  take(next.currentAreaPoints, c.currentAreaPoints);
  take(next.currentAreaSegments, c.currentAreaSegments);
  take(next.allAreaLines, c.allAreaLines);
  take(next.currentScalePoints, c.currentScalePoints);
  take(next.scale, c.scale);
  take(next.inProgressCounterMeasurement, c.inProgressCounterMeasurement);
  take(next.allCounterMarkers, c.allCounterMarkers);
  take(next.allNotes, c.allNotes);
  take(next.currentLinearColor, c.currentLinearColor);
  take(next.currentAreaColor, c.currentAreaColor);
  take(next.currentAreaFillColor, c.currentAreaFillColor);
  take(next.mode, c.mode);
  take(next.crosshairCanvasPosition, c.crosshairCanvasPosition);
  take(next.crosshairScreenPosition, c.crosshairScreenPosition);
  take(next.isDragging, c.isDragging);
  // An outer value holding an empty inner one ends the selection.
  if (c.draggingPoint)
    next.draggingPoint = *c.draggingPoint;
  take(next.extraParentUid, c.extraParentUid);
  take(next.extraRelation, c.extraRelation);
  take(next.extraLinearParentUid, c.extraLinearParentUid);
  take(next.extraLinearRelation, c.extraLinearRelation);
  take(next.arcDraft, c.arcDraft);

  // The clear flags must stay below the assignments: given both a new scale and this flag, the
  // state ends up without a scale.
  if (c.clearCurrentScalePoints) {
    next.currentScalePoints.clear();
    next.scale.reset();
  }
  if (c.clearInProgressCounterMeasurement)
    next.inProgressCounterMeasurement.reset();
  if (c.clearCurrentLinearColor)
    next.currentLinearColor.reset();
  if (c.clearCurrentAreaColor)
    next.currentAreaColor.reset();
  if (c.clearCurrentAreaFillColor)
    next.currentAreaFillColor.reset();
  // Parent and relation describe one pending addition, so they are dropped together.
  if (c.clearExtraArea) {
    next.extraParentUid.reset();
    next.extraRelation.reset();
  }
  if (c.clearExtraLinear) {
    next.extraLinearParentUid.reset();
    next.extraLinearRelation.reset();
  }
  if (c.clearArcDraft)
    next.arcDraft = {};
}

} // namespace tavrin
