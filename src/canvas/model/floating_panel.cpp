/*
 * Picks the floating panel for the canvas, bounds its size and keeps track of its place. A drag
 * runs dragStart, dragUpdate, dragEnd; the first update that gets past its checks fills
 * m_panelOffset, and from then on the panel stays where it was put instead of following the
 * default place. m_panelSize feeds every placement, so syncMetrics has to run after layout for the
 * limits to match the real panel. All places go through clamp, whether default, dragged or
 * restored after a resize.
 */
#include "canvas/model/floating_panel.h"

#include <algorithm>

namespace tavrin {
namespace {

constexpr double kEditorWidth = 330;
constexpr double kPanelWidth = 290;
constexpr double kLabelCap = 500;
constexpr double kNoteCap = 560;
constexpr double kMinHeight = 320;
constexpr double kVerticalRoom = 64;

} // namespace

FloatingPanelKind chooseFloatingPanel(const CanvasProviders &providers, const CanvasState &state,
                                      bool shouldShowFAB) {
  if (providers.measurementLabelEditor.value())
    return FloatingPanelKind::labelEditor;
  if (providers.measurementNoteEditor.value())
    return FloatingPanelKind::noteEditor;
  if (providers.draggableSheetMode.value() == MeasurementSheetMode::editing)
    return FloatingPanelKind::saveMeasurement;
  if (shouldShowFAB && state.mode != CanvasMeasurmentType::idle)
    return FloatingPanelKind::toolPanel;
  return FloatingPanelKind::none;
}

QSizeF floatingPanelMaxSize(FloatingPanelKind kind, double viewportHeight) {
  // The floor wins over the room: a viewport 800 high leaves 736, so a label editor gets its full
  // 500, while one 300 high would leave 236 and is raised to 320.
  const double room = std::max(kMinHeight, viewportHeight - kVerticalRoom);
  switch (kind) {
  case FloatingPanelKind::labelEditor:
    return {kEditorWidth, std::min(kLabelCap, room)};
  case FloatingPanelKind::noteEditor:
    return {kEditorWidth, std::min(kNoteCap, room)};
  default:
    return {kPanelWidth, room};
  }
}

bool panelHasOwnDragHandle(FloatingPanelKind kind) {
  return kind == FloatingPanelKind::labelEditor || kind == FloatingPanelKind::noteEditor;
}

QPointF FloatingPanelPlacement::clamp(QPointF candidate, QSizeF viewport, QSizeF size) {
  // The outer max keeps the upper bound from falling below kInset, which std::clamp requires. With
  // a viewport 300 wide and a panel 290 wide the bound would be -6, so x becomes 16 and the panel
  // overhangs on the right.
  const double maxX = std::max(kInset, viewport.width() - size.width() - kInset);
  const double maxY = std::max(kInset, viewport.height() - size.height() - kInset);
  return {std::clamp(candidate.x(), kInset, maxX), std::clamp(candidate.y(), kInset, maxY)};
}

QPointF FloatingPanelPlacement::defaultOffset(QSizeF viewport, QSizeF size) {
  // A 290 x 420 panel in a 1000 x 800 area lands at x = 682, y = 190.
  return clamp({viewport.width() - size.width() - kRightMargin,
                (viewport.height() - size.height()) / 2},
               viewport, size);
}

QPointF FloatingPanelPlacement::effectiveOffset(QSizeF viewport) const {
  return m_panelOffset ? clamp(*m_panelOffset, viewport, m_panelSize)
                       : defaultOffset(viewport, m_panelSize);
}

bool FloatingPanelPlacement::syncMetrics(QSizeF measured, QSizeF viewport) {
  if (measured.isEmpty())
    return false;
  const QPointF clamped = m_panelOffset ? clamp(*m_panelOffset, viewport, measured)
                                        : defaultOffset(viewport, measured);
  // While the panel has never been dragged, a viewport change alone reports false: effectiveOffset
  // works out the default place afresh on each call.
  if (measured == m_panelSize && (!m_panelOffset || *m_panelOffset == clamped))
    return false;
  m_panelSize = measured;
  if (m_panelOffset)
    m_panelOffset = clamped;
  return true;
}

void FloatingPanelPlacement::dragStart(QPointF globalPointer, QSizeF viewport) {
  m_dragStartGlobal = globalPointer;
  // Starting from the effective place lets the first drag begin at the default position without a
  // jump.
  m_dragStartOffset = effectiveOffset(viewport);
}

bool FloatingPanelPlacement::dragUpdate(QPointF globalPointer, QSizeF viewport) {
  if (!m_dragStartGlobal || !m_dragStartOffset)
    return false;
  // The move is measured from the start of the drag, not from the previous event, so a pointer
  // that overshoots an edge must come back by the same amount before the panel leaves that edge.
  const QPointF next =
      clamp(*m_dragStartOffset + (globalPointer - *m_dragStartGlobal), viewport, m_panelSize);
  if (m_panelOffset == next)
    return false;
  m_panelOffset = next;
  return true;
}

// Only the drag anchors go; m_panelOffset keeps the place, and later updates are ignored until the
// next dragStart.
void FloatingPanelPlacement::dragEnd() {
  m_dragStartGlobal.reset();
  m_dragStartOffset.reset();
}

} // namespace tavrin
