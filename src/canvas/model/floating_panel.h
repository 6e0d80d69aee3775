// The floating side panel of the desktop canvas: which panel shows, how large it may be, and
// where it sits (its default place, the clamp inside the canvas area, metrics sync and drags).
#pragma once

#include "canvas/model/canvas_providers.h"
#include "canvas/model/canvas_state.h"

#include <QPointF>
#include <QSizeF>

#include <optional>

namespace tavrin {

enum class FloatingPanelKind { none, labelEditor, noteEditor, saveMeasurement, toolPanel };

// First match wins: label session, note session, editing sheet, the tool's add-point panel.
FloatingPanelKind chooseFloatingPanel(const CanvasProviders &providers, const CanvasState &state,
                                      bool shouldShowFAB);

// The largest size the panel of `kind` may take in a canvas area `viewportHeight` high.
QSizeF floatingPanelMaxSize(FloatingPanelKind kind, double viewportHeight);

// Editors bring their own drag handle; the other panels are dragged anywhere.
bool panelHasOwnDragHandle(FloatingPanelKind kind);

class FloatingPanelPlacement {
public:
  static constexpr double kInset = 16;        // kept inside the canvas area
  static constexpr double kRightMargin = 28;  // default distance from the right edge
  static constexpr QSizeF kInitialSize{290, 420};

  // `initialSize`: the panel's size until it is first measured.
  explicit FloatingPanelPlacement(QSizeF initialSize = kInitialSize) : m_panelSize(initialSize) {}

  // `candidate` clamped so the panel of `size` stays `kInset` inside `viewport`.
  static QPointF clamp(QPointF candidate, QSizeF viewport, QSizeF size);
  // At the right edge, vertically centred, clamped.
  static QPointF defaultOffset(QSizeF viewport, QSizeF size);

  // Where the panel sits in `viewport`: the dragged place if any, else the default; clamped.
  QPointF effectiveOffset(QSizeF viewport) const;
  // After a layout pass measured the panel at `measured`: true when the placement changed (the
  // new size is kept and a dragged place is pulled back inside).
  bool syncMetrics(QSizeF measured, QSizeF viewport);

  void dragStart(QPointF globalPointer, QSizeF viewport);
  // True when the panel moved.
  bool dragUpdate(QPointF globalPointer, QSizeF viewport);
  void dragEnd();

  std::optional<QPointF> panelOffset() const { return m_panelOffset; }
  QSizeF panelSize() const { return m_panelSize; }

private:
  std::optional<QPointF> m_panelOffset;
  QSizeF m_panelSize;
  std::optional<QPointF> m_dragStartGlobal;
  std::optional<QPointF> m_dragStartOffset;
};

} // namespace tavrin
