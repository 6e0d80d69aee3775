// The shape editing job of the canvas: a drag of the selection's vertex, arc control, label or
// note, and vertex insertion. Reads the notifier's state and writes it back through the notifier.
#pragma once

#include "canvas/model/canvas_providers.h"
#include "canvas/model/canvas_state.h"

#include <QPointF>

#include <optional>

namespace tavrin {

class CanvasNotifierMobile;
class PageStore;

class CanvasShapeEditing {
public:
  CanvasShapeEditing(CanvasNotifierMobile &canvas, const CanvasState &state,
                     CanvasProviders &providers, PageStore &pageStore)
      : m_canvas(canvas), m_state(state), m_providers(providers), m_pageStore(pageStore) {}

  void startDragging(const PointSelection &selection);
  void updateDraggingPoint(QPointF point);
  void stopDragging();
  void clearDraggingPointData();
  void insertPointInMeasurement(int index, const CanvasMeasurement &measurement, int partIndex,
                                QPointF point, int shapeIndex);

private:
  // The shown linear or area measurement a selection points at.
  std::optional<CanvasMeasurement> shownMeasurement(const PointSelection &selection) const;
  void replaceShown(const PointSelection &selection, CanvasMeasurement measurement);
  std::optional<CanvasMeasurement> editedNote() const;
  std::optional<CanvasMeasurement> visibleNote(int index) const;
  void dragNote(const PointSelection &selection, QPointF point);
  void dragLabelInEditor(const PointSelection &selection, QPointF point);

  // Between the three drag calls; not shown to screens.
  struct DragBookkeeping {
    std::optional<QPointF> origin; // where the dragged thing was at the start
    bool moved = false;            // the pointer has left the slop circle
    std::optional<double> labelResizeStartDistance;
    std::optional<double> labelResizeStartScale;
  };

  CanvasNotifierMobile &m_canvas;
  const CanvasState &m_state;
  CanvasProviders &m_providers;
  PageStore &m_pageStore;
  DragBookkeeping m_drag;
};

} // namespace tavrin
