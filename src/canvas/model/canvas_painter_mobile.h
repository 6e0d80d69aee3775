// Draws everything that lies on the plan page in canvas units: the picture, the scale guide, the
// finished and in-progress measurements with their labels, length texts and handles, the notes
// and the area-closing hint. The viewer, the loupe and the exports run the same painter.
#pragma once

#include "canvas/model/canvas_state.h"
#include "domain/canvas_dims.h"
#include "domain/image_background.h"
#include "domain/measurement_part.h"
#include "domain/point_selection.h"

#include <QFlags>
#include <QRectF>
#include <QTransform>

#include <functional>
#include <memory>
#include <optional>

class QPainter;
class QPainterPath;
class QPen;

namespace tavrin {

class CanvasFrameStrokes;
class CanvasSceneCache;
struct CanvasSceneShape;
class PlanImagePyramid;

// What a paint call draws. The picture and the finished measurements change rarely and suit a
// cached layer (their length texts apart, for a painter that lays them out once); the live layer
// holds the scale guide, what is being drawn, the measurement being edited and the closing hint.
enum class CanvasLayer { picture = 0x1, finished = 0x2, finishedTexts = 0x4, live = 0x8 };
Q_DECLARE_FLAGS(CanvasLayers, CanvasLayer)
Q_DECLARE_OPERATORS_FOR_FLAGS(CanvasLayers)
inline constexpr CanvasLayers kAllCanvasLayers{0xF};

// The painter's inputs; it holds no other state.
struct CanvasPainterInputs {
  CanvasState state;
  const ImageBackground *background = nullptr; // not owned; none draws no picture
  const PlanImagePyramid *pyramid = nullptr;   // halvings of the picture, when the view has them
  // Shapes already derived from `state` (not owned); without it each is derived while painting.
  const CanvasSceneCache *scene = nullptr;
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
  explicit CanvasPainterMobile(CanvasPainterInputs inputs);
  // Draws `state` (not owned; it outlives the painter) in place of `inputs.state`, uncopied.
  CanvasPainterMobile(CanvasPainterInputs inputs, const CanvasState &state);
  ~CanvasPainterMobile();
  CanvasPainterMobile(const CanvasPainterMobile &) = default;
  CanvasPainterMobile &operator=(const CanvasPainterMobile &) = default;

  const CanvasPainterInputs &inputs() const { return m_in; }
  const CanvasState &state() const { return m_state ? *m_state : m_in.state; }

  // Draws the eleven layers in order through `view` (canvas units to device pixels) on top of
  // the painter's own transform; with fewer than all `layers`, only what belongs to them, each
  // in the same order. Shapes wholly outside the painter's clip (or device) are skipped.
  void paint(QPainter &painter, const QTransform &view,
             CanvasLayers layers = kAllCanvasLayers) const;
  // The measurement drawn in the live layer: the one being edited.
  bool isLive(const CanvasMeasurement &measurement) const;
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
  // What one paint call draws of a shape; painters on several threads share this object.
  struct Pass {
    QRectF visible;     // canvas units that can show, with a margin for texts
    QRectF near;        // the same with a margin for outlines and highlights only
    bool bodies = true; // outlines, fills, labels
    bool texts = true;  // length texts
    double deviceScale = 1; // device pixels per canvas unit
    // Where the shape's outlines are stroked once for all of a frame's paint calls; none for a
    // shape derived while painting.
    CanvasFrameStrokes *strokes = nullptr;
    // Where a shape can show: one `decorated` or drawn with its texts reaches further.
    const QRectF &around(bool decorated) const { return decorated || texts ? visible : near; }
  };
  // Whether hover or an editor draws more around `measurement` than its outline and label.
  bool decorated(const CanvasMeasurement &measurement, bool hovered) const;
  // Strokes `path`; may leave `pen` and no brush set on `painter`.
  void stroke(QPainter &painter, const QPainterPath &path, const QPen &pen, const Pass &pass) const;
  void paintLinear(QPainter &painter, const CanvasSceneShape &shape, int index,
                   const Pass &pass) const;
  void paintLineInProgress(QPainter &painter) const;
  void paintLinearPreview(QPainter &painter) const;
  void paintArea(QPainter &painter, const CanvasSceneShape &shape, int index,
                 const Pass &pass) const;
  void paintAreaInProgress(QPainter &painter) const;
  // Dots outside `visible` are skipped.
  void paintCounter(QPainter &painter, const CanvasMeasurement &counter, double radius,
                    const QRectF &visible) const;
  void paintNotes(QPainter &painter, CanvasLayers layers, Pass &pass) const;
  void paintClosingHint(QPainter &painter) const;
  void paintLabel(QPainter &painter, const CanvasSceneShape &shape, bool hovered) const;
  // The shape's length texts reaching `visible`; of one run or part only when `run` is given.
  void paintShapeTexts(QPainter &painter, const CanvasSceneShape &shape, const QRectF &visible,
                       std::optional<int> run = std::nullopt) const;
  void paintSegmentTexts(QPainter &painter, bool closed, const std::vector<QPointF> &points,
                         const std::vector<CanvasMeasurementSegment> &segments,
                         const QColor &color) const;
  // Sets what `pass` draws of `measurement`; false for nothing.
  bool wanted(const CanvasMeasurement &measurement, CanvasLayers layers, Pass &pass) const;
  void paintHandle(QPainter &painter, QPointF at, double radius, const QColor &ring,
                   double ringWidth) const;
  double corrected(double base) const;

  CanvasPainterInputs m_in;
  const CanvasState *m_state = nullptr;
  // With a scene the painter is shared by the bands of a frame; they share the strokes too.
  std::shared_ptr<CanvasFrameStrokes> m_strokes;
};

} // namespace tavrin
