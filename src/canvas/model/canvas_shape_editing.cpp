// Shape editing of CanvasNotifierMobile: the drag protocol and vertex insertion.
#include "canvas/model/canvas_log.h"
#include "canvas/model/canvas_notifier_mobile.h"

namespace tavrin {

void CanvasNotifierMobile::clearDraggingPointData() {
  m_drag = {};
  setState(m_state.copyWith(
      {.isDragging = false, .draggingPoint = std::optional<PointSelection>{}}));
}

} // namespace tavrin
