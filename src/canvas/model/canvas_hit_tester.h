// What a press on the canvas hits: notes and labels (canvas units), and in editing mode arc
// controls, segment midpoints, vertices and area insides within a reach in screen pixels, so the
// reach does not change with the zoom. Also the memory that turns two taps into a double click.
#pragma once

#include "canvas/model/canvas_state.h"
#include "domain/point_selection.h"

#include <QPointF>
#include <QRectF>
#include <QTransform>

#include <chrono>
#include <optional>

namespace tavrin {

class CanvasSceneCache;
class Clock;

// Screen pixels.
inline constexpr double kHandleReach = 7.0;
inline constexpr double kAreaVertexReach = 14.0;
// Canvas units: half side of a label corner's square.
inline constexpr double kLabelCornerHalfSide = 6.0;

// What an editing-mode press found.
struct EditHit {
  enum class Kind {
    linearArcControl,
    areaArcControl,
    linearMidpoint,
    areaMidpoint,
    linearVertex,
    areaVertex,
    areaInside
  };
  Kind kind = Kind::areaInside;
  int measurementIndex = 0;
  int partIndex = 0;  // a linear run's index, or an area's part
  int pointIndex = 0; // the vertex, or for a midpoint the index the new point is inserted at
  int segmentIndex = -1;
  QPointF point; // for a midpoint: where the new vertex goes (canvas units)

  bool isArea() const;
  // The selection a drag of this hit starts with (none for an area inside).
  std::optional<PointSelection> selection() const;
  bool operator==(const EditHit &) const = default;
};

class CanvasHitTester {
public:
  CanvasHitTester() = delete;

  // The topmost note at canvas point `p`: the note open in the editor is tried at its resize
  // handle first. `noteDraft`: the note editor's draft.
  static std::optional<PointSelection>
  hitTestNote(const CanvasState &state, const std::optional<CanvasMeasurement> &noteDraft,
              QPointF p);
  // The topmost label at `p`, areas before lines, each from the last; the label open in the
  // editor (`labelDraft`) is tried at its corners first. `scene`, when it holds `state`'s
  // shapes, saves laying the labels out again.
  static std::optional<PointSelection>
  hitTestMeasurementLabel(const CanvasState &state,
                          const std::optional<CanvasMeasurement> &labelDraft, QPointF p,
                          const CanvasSceneCache *scene = nullptr);
  // `p` lies in the square around one of `label`'s corners.
  static bool isLabelResizeHandleHit(QPointF p, const QRectF &label);
  // In editing mode, the first of: arc control, linear midpoint, area midpoint, nearest linear
  // vertex, nearest area vertex, inside an area. `local` is in screen pixels, `view` maps canvas
  // units to them.
  static std::optional<EditHit> hitTestForEdit(const CanvasState &state, const QTransform &view,
                                               QPointF local,
                                               const CanvasSceneCache *scene = nullptr);
};

// Two taps on the same selection within 350 ms and 12 canvas units make a double click.
class LabelDoubleClickTracker {
public:
  static constexpr std::chrono::milliseconds kWindow{350};
  static constexpr double kReach = 12.0;

  explicit LabelDoubleClickTracker(Clock &clock) : m_clock(clock) {}

  // True when this tap completes a double click (the memory is then cleared); otherwise the tap
  // is remembered.
  bool consume(const PointSelection &selection, QPointF p);
  void clear() { m_last.reset(); }

private:
  struct Tap {
    PointSelection selection;
    QPointF point;
    std::chrono::microseconds at;
  };
  Clock &m_clock;
  std::optional<Tap> m_last;
};

} // namespace tavrin
