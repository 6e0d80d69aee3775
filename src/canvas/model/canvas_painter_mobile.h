// Draws everything that lies on the plan page in canvas units: the picture, the scale guide, the
// finished and in-progress measurements with their labels, length texts and handles, the notes
// and the area-closing hint. The viewer, the loupe and the exports run the same painter.
#pragma once

#include "canvas/model/canvas_state.h"
#include "domain/canvas_dims.h"
#include "domain/image_background.h"
#include "domain/measurement_part.h"
#include "domain/point_selection.h"

#include <QTransform>

#include <functional>
#include <optional>

class QPainter;

namespace tavrin {

class PlanImagePyramid;

// The painter's inputs; it holds no other state.
struct CanvasPainterInputs {
  CanvasState state;
  const ImageBackground *background = nullptr; // not owned; none draws no picture
  const PlanImagePyramid *pyramid = nullptr;   // halvings of the picture, when the view has them
  double zoom = 1.0;
  double devicePixelRatio = 1.0; // for a picture without a ratio of its own
  CanvasDims canvasDims;
  std::optional<CanvasMeasurement> editingMeasurement;
  std::function<void()> onClosingHint; // feedback when the area-closing hint shows
  MeasurementSystem measurementSystem = MeasurementSystem::imperial;
  bool showFillAreaColor = true;
  bool showMeasurementText = false;
  bool showDragHandles = false;
  std::optional<PointSelection> hoveredLabel; // a label or note under the pointer
  std::optional<MeasurementPartRef> highlightedPart;
  std::optional<CanvasMeasurement> labelEditorDraft;
  std::optional<CanvasMeasurement> noteEditorDraft;
};

class CanvasPainterMobile {
public:
  explicit CanvasPainterMobile(CanvasPainterInputs inputs) : m_in(std::move(inputs)) {}

  const CanvasPainterInputs &inputs() const { return m_in; }

  // Draws the eleven layers in order through `view` (canvas units to device pixels) on top of
  // the painter's own transform.
  void paint(QPainter &painter, const QTransform &view) const;
  // False only when everything drawn is unchanged: the state, hover and highlight by value, the
  // picture and the editor measurements as the same values, the zoom and both flags equal.
  bool shouldRepaint(const CanvasPainterMobile &old) const;

  // The highlighted part's id when the reference names this measurement and a part.
  static std::optional<QString>
  highlightedPartIdFor(const std::optional<MeasurementPartRef> &highlighted,
                       const CanvasMeasurement &measurement);

private:
  void paintBackground(QPainter &painter) const;
  void paintScaleGuide(QPainter &painter) const;
  void paintLinear(QPainter &painter, const CanvasMeasurement &measurement, int index) const;
  void paintLineInProgress(QPainter &painter) const;
  void paintLinearPreview(QPainter &painter) const;
  void paintArea(QPainter &painter, const CanvasMeasurement &measurement, int index) const;
  void paintAreaInProgress(QPainter &painter) const;
  void paintCounter(QPainter &painter, const CanvasMeasurement &counter, double radius) const;
  void paintNotes(QPainter &painter) const;
  void paintClosingHint(QPainter &painter) const;
  void paintLabel(QPainter &painter, const CanvasMeasurement &measurement, bool hovered) const;
  void paintSegmentTexts(QPainter &painter, bool closed, const std::vector<QPointF> &points,
                         const std::vector<CanvasMeasurementSegment> &segments, const QColor &color,
                         const QString &prefix = {}) const;
  void paintHandle(QPainter &painter, QPointF at, double radius, const QColor &ring,
                   double ringWidth) const;
  double corrected(double base) const;

  CanvasPainterInputs m_in;
};

} // namespace tavrin
