/*
 * Answers what lies under a pointer position from the canvas state alone, without changing it.
 * Notes and labels are matched against rectangles in canvas units, while editing hits are measured
 * after mapping through the view. A caller may pass a scene cache to save layout work; it is used
 * for a list only when its shape count equals that list's, and the results are otherwise computed
 * from the state. An editing hit becomes a drag selection through EditHit::selection(). The
 * double-click tracker is the one part with memory: it compares each tap with the one it
 * remembers.
 */
#include "canvas/model/canvas_hit_tester.h"

#include "canvas/model/canvas_scene_cache.h"
#include "canvas/model/measurement_note_layout.h"
#include "geometry/linear_polyline.h"
#include "geometry/measurement_label_layout.h"
#include "geometry/measurement_segment_geometry.h"
#include "support/clock.h"

#include <QLineF>

#include <cmath>
#include <QPainterPath>

namespace tavrin {
namespace {

// Shared empty lists let the loops below choose "nothing" by reference, so neither branch of the
// conditional copies a vector.
const std::vector<LinearPolyline> kNoRuns;
const std::vector<MeasurementPart> kNoParts;

// Half-open: left <= x < right, top <= y < bottom.
bool holds(const QRectF &rect, QPointF p) {
  // With both far edges excluded, x = 10 misses a rectangle spanning 0 to 10 but hits its
  // neighbour starting at 10. An empty rectangle holds no point.
  return p.x() >= rect.left() && p.x() < rect.right() && p.y() >= rect.top() &&
         p.y() < rect.bottom();
}

// The distance is taken after mapping: points 3 canvas units apart are 6 pixels apart at zoom 2
// and within a 7 pixel reach, but 9 pixels apart at zoom 3 and out of it.
double screenDistance(const QTransform &view, QPointF canvasPoint, QPointF local) {
  return QLineF(view.map(canvasPoint), local).length();
}

bool sameEditedNote(const CanvasMeasurement &note, const std::optional<CanvasMeasurement> &draft) {
  return draft && draft->uid == note.uid;
}

// The arc controls of a run's or part's segments within reach.
std::optional<int> arcControlAt(const std::vector<CanvasMeasurementSegment> &segments,
                                const QTransform &view, QPointF local) {
  // The first arc in segment order wins, even when a later control is nearer. A control point left
  // on a segment of another type is ignored.
  for (int s = 0; s < int(segments.size()); ++s) {
    const auto &control = segments[std::size_t(s)].controlPoint;
    if (segments[std::size_t(s)].type == CanvasMeasurementSegmentType::arc && control &&
        screenDistance(view, *control, local) <= kHandleReach)
      return s;
  }
  return std::nullopt;
}

struct Nearest {
  double distance;
  EditHit hit;
};

// A distance equal to the reach still counts. The strict comparison keeps the earlier candidate on
// a tie, so the order of the calls decides between coinciding points.
void keepNearer(std::optional<Nearest> &best, double distance, double reach, EditHit hit) {
  if (distance <= reach && (!best || distance < best->distance))
    best = Nearest{distance, hit};
}

} // namespace

bool EditHit::isArea() const {
  return kind == Kind::areaArcControl || kind == Kind::areaMidpoint || kind == Kind::areaVertex ||
         kind == Kind::areaInside;
}

// Exactly one of pointIndex and segmentIndex is meaningful: an arc control sets the segment and
// leaves the point at -1, other hits do the reverse. For a midpoint the point index is the
// insertion index, so it names the new vertex only once that has been inserted.
std::optional<PointSelection> EditHit::selection() const {
  if (kind == Kind::areaInside)
    return std::nullopt;
  const bool area = isArea();
  const bool arc = kind == Kind::linearArcControl || kind == Kind::areaArcControl;
  PointSelection selection;
  selection.shapeIndex = measurementIndex;
  selection.partIndex = partIndex;
  selection.pointIndex = arc ? -1 : pointIndex;
  selection.isArea = area;
  selection.isArcControl = arc;
  selection.segmentIndex = arc ? segmentIndex : -1;
  selection.mode =
      area ? CanvasMeasurmentType::areaMeasurement : CanvasMeasurmentType::linearMeasurement;
  return selection;
}

std::optional<PointSelection>
CanvasHitTester::hitTestNote(const CanvasState &state,
                             const std::optional<CanvasMeasurement> &noteDraft, QPointF p) {
  // The shapeIndex returned below counts in this list, not directly in state.allNotes.
  const auto notes = MeasurementNoteLayout::visibleNotes(noteDraft, state.allNotes);
  for (int i = int(notes.size()) - 1; i >= 0; --i) {
    const CanvasMeasurement &note = *notes[std::size_t(i)];
    if (note.measurementType != CanvasMeasurmentType::note)
      continue;
    PointSelection selection;
    selection.shapeIndex = i;
    selection.mode = CanvasMeasurmentType::note;
    // The handle goes before the body of the same note, since a press in both must resize. A note
    // later in the list has already been tried whole by then and wins over this handle.
    if (sameEditedNote(note, noteDraft) && holds(MeasurementNoteLayout::resizeHandleFor(note), p)) {
      selection.isNoteResize = true;
      return selection;
    }
    if (holds(MeasurementNoteLayout::rectFor(note), p)) {
      selection.isNote = true;
      return selection;
    }
  }
  return std::nullopt;
}

bool CanvasHitTester::isLabelResizeHandleHit(QPointF p, const QRectF &label) {
  // The squares are centred on the corners and so reach outside the label: a corner at (100, 50)
  // takes 94 <= x < 106 and 44 <= y < 56.
  const double h = kLabelCornerHalfSide;
  for (const QPointF corner :
       {label.topLeft(), label.topRight(), label.bottomLeft(), label.bottomRight()})
    if (holds(QRectF(corner - QPointF(h, h), QSizeF(2 * h, 2 * h)), p))
      return true;
  return false;
}

std::optional<PointSelection> CanvasHitTester::hitTestMeasurementLabel(
    const CanvasState &state, const std::optional<CanvasMeasurement> &labelDraft, QPointF p,
    const CanvasSceneCache *scene) {
  const auto test = [&](const std::vector<CanvasMeasurement> &list,
                        bool area) -> std::optional<PointSelection> {
    const auto *shapes = scene ? (area ? &scene->areas() : &scene->linear()) : nullptr;
    // Shapes and cache entries are paired by index, so differing counts drop the cache. Only
    // counts are compared; the caller must pass a scene built from this state.
    if (shapes && shapes->size() != list.size())
      shapes = nullptr;
    for (int i = int(list.size()) - 1; i >= 0; --i) {
      const CanvasMeasurement &stored = list[std::size_t(i)];
      // The draft stands in for the stored measurement only when both uid and type match, so its
      // label is hit where the edit puts it. A draft with an empty uid matches nothing.
      const bool edited = labelDraft && !labelDraft->uid.isEmpty() &&
                          labelDraft->uid == stored.uid &&
                          labelDraft->measurementType == stored.measurementType;
      const CanvasMeasurement &m = edited ? *labelDraft : stored;
      if (!MeasurementLabelLayout::isVisible(m))
        continue;
      // The cached rectangle belongs to the stored shape, so an edited one is laid out afresh, as
      // is a shape with no cached label.
      const auto &cached = shapes && !edited ? (*shapes)[std::size_t(i)].label : std::nullopt;
      const QRectF rect =
          cached ? cached->rect
                 : MeasurementLabelLayout::geometryFor(m, state.measurementSystem, state.scale)
                       .rect;
      PointSelection selection;
      selection.shapeIndex = i;
      selection.isArea = area;
      selection.mode =
          area ? CanvasMeasurmentType::areaMeasurement : CanvasMeasurmentType::linearMeasurement;
      if (edited && isLabelResizeHandleHit(p, rect)) {
        selection.isLabelResize = true;
        return selection;
      }
      if (holds(rect, p)) {
        selection.isLabel = true;
        return selection;
      }
    }
    return std::nullopt;
  };
  if (auto hit = test(state.allAreaLines, true))
    return hit;
  return test(state.allLinearLines, false);
}

std::optional<EditHit> CanvasHitTester::hitTestForEdit(const CanvasState &state,
                                                       const QTransform &view, QPointF local,
                                                       const CanvasSceneCache *scene) {
  using Kind = EditHit::Kind;
  const auto &lines = state.allLinearLines;
  const auto &areas = state.allAreaLines;
  // With the scene, shapes whose bounds lie beyond every reach are passed over.
  const bool cachedLines = scene && scene->linear().size() == lines.size();
  const bool cachedAreas = scene && scene->areas().size() == areas.size();
  // The press in canvas units, used for the bounds check and the inside test; the handle tests
  // compare in pixels.
  const QPointF at = view.inverted().map(local);
  // The square root of the determinant is the length scale of a uniform zoom: at zoom 2 the
  // determinant is 4, the scale 2, and the 14 pixel reach becomes 7 canvas units. The larger of
  // the two reaches is used, so the bounds check also covers the 7 pixel handles. A zero scale
  // gives reach 0 instead of a division by zero.
  const double scale = std::sqrt(std::abs(view.determinant()));
  const double reach = scale > 0 ? kAreaVertexReach / scale : 0;
  // Null bounds count as near, so such a shape goes on to the exact tests instead of being
  // skipped.
  const auto near = [&](const QRectF &bounds) {
    return bounds.isNull() || bounds.adjusted(-reach, -reach, reach, reach).contains(at);
  };
  const auto lineNear = [&](int m) {
    return !cachedLines || near(scene->linear()[std::size_t(m)].bounds);
  };
  const auto areaNear = [&](int m) {
    return !cachedAreas || near(scene->areas()[std::size_t(m)].bounds);
  };
  // Scratch storage for runs computed without the cache. The reference runsOf returns is valid
  // only until its next call, so a loop must finish one measurement before asking for another.
  std::vector<LinearPolyline> derived;
  const auto runsOf = [&](int m) -> const std::vector<LinearPolyline> & {
    if (cachedLines)
      return scene->linear()[std::size_t(m)].runs;
    derived = linearPolylines(lines[std::size_t(m)]);
    return derived;
  };
  // Arc controls: linear runs, then area parts.
  for (int m = 0; m < int(lines.size()); ++m)
    for (const LinearPolyline &run : lineNear(m) ? runsOf(m) : kNoRuns)
      if (const auto s = arcControlAt(run.segments, view, local))
        return EditHit{Kind::linearArcControl, m, run.index, -1, *s, {}};
  for (int m = 0; m < int(areas.size()); ++m) {
    const auto &parts = areaNear(m) ? areas[std::size_t(m)].parts : kNoParts;
    for (int k = 0; k < int(parts.size()); ++k)
      if (const auto s = arcControlAt(parts[std::size_t(k)].segments, view, local))
        return EditHit{Kind::areaArcControl, m, k, -1, *s, {}};
  }
  // Straight midpoints of consecutive points: linear runs, then area edges with the closing one.
  for (int m = 0; m < int(lines.size()); ++m)
    for (const LinearPolyline &run : lineNear(m) ? runsOf(m) : kNoRuns)
      for (std::size_t k = 0; k + 1 < run.points.size(); ++k) {
        // For the points (0,0), (10,0), (10,10), k = 1 gives the midpoint (10,5) and insertion
        // index 2, between the two ends of that edge.
        const QPointF mid = (run.points[k] + run.points[k + 1]) / 2;
        if (screenDistance(view, mid, local) <= kHandleReach)
          return EditHit{Kind::linearMidpoint, m, run.index, int(k) + 1, -1, mid};
      }
  for (int m = 0; m < int(areas.size()); ++m) {
    const auto &parts = areaNear(m) ? areas[std::size_t(m)].parts : kNoParts;
    for (int p = 0; p < int(parts.size()); ++p) {
      const auto &points = parts[std::size_t(p)].points;
      const std::size_t n = points.size();
      for (std::size_t k = 0; n > 1 && k < n; ++k) {
        // The modulo pairs the last point with the first: of four points, k = 3 joins points 3 and
        // 0, and its insertion index 4 appends at the end. The n > 1 test keeps a lone point from
        // being its own midpoint.
        const QPointF mid = (points[k] + points[(k + 1) % n]) / 2;
        if (screenDistance(view, mid, local) <= kHandleReach)
          return EditHit{Kind::areaMidpoint, m, p, int(k) + 1, -1, mid};
      }
    }
  }
  // Nearest linear vertex of the runs, else of each measurement's own points.
  std::optional<Nearest> best;
  for (int m = 0; m < int(lines.size()); ++m)
    for (const LinearPolyline &run : lineNear(m) ? runsOf(m) : kNoRuns)
      for (int k = 0; k < int(run.points.size()); ++k)
        keepNearer(best, screenDistance(view, run.points[std::size_t(k)], local), kHandleReach,
                   EditHit{Kind::linearVertex, m, run.index, k, -1, run.points[std::size_t(k)]});
  // The fallback runs only when no run vertex was within reach, and reports part 0 because these
  // points are not tied to a run.
  if (!best)
    for (int m = 0; m < int(lines.size()); ++m) {
      if (!lineNear(m))
        continue;
      const auto &points = lines[std::size_t(m)].points;
      for (int k = 0; k < int(points.size()); ++k)
        keepNearer(best, screenDistance(view, points[std::size_t(k)], local), kHandleReach,
                   EditHit{Kind::linearVertex, m, 0, k, -1, points[std::size_t(k)]});
    }
  // Returning here gives a linear vertex within 7 pixels priority over an area vertex that may be
  // nearer, and leaves best empty for the area search.
  if (best)
    return best->hit;
  for (int m = 0; m < int(areas.size()); ++m) {
    const auto &parts = areaNear(m) ? areas[std::size_t(m)].parts : kNoParts;
    for (int p = 0; p < int(parts.size()); ++p) {
      const auto &points = parts[std::size_t(p)].points;
      for (int k = 0; k < int(points.size()); ++k)
        keepNearer(best, screenDistance(view, points[std::size_t(k)], local), kAreaVertexReach,
                   EditHit{Kind::areaVertex, m, p, k, -1, points[std::size_t(k)]});
    }
  }
  if (best)
    return best->hit;
  // Inside an area: all its closed outlines under the even-odd rule.
  const QPointF p = at;
  // Under the even-odd rule a part lying inside another cuts a hole: a point within both outlines
  // is enclosed twice and counts as outside.
  const auto outlineOf = [&](int m) {
    if (cachedAreas)
      return scene->areas()[std::size_t(m)].outline;
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    for (const MeasurementPart &part : areas[std::size_t(m)].parts)
      path.addPath(MeasurementSegmentGeometry::buildPath(true, part.points, part.segments));
    return path;
  };
  // The lowest index wins where areas overlap, unlike the label test, which walks from the last.
  // The part index is 0 whichever part encloses the point.
  for (int m = 0; m < int(areas.size()); ++m)
    if (outlineOf(m).contains(p))
      return EditHit{Kind::areaInside, m, 0, 0, -1, p};
  return std::nullopt;
}

bool LabelDoubleClickTracker::consume(const PointSelection &selection, QPointF p) {
  // Monotonic time keeps a change of the wall clock from stretching or shrinking the window. Both
  // limits are inclusive.
  const auto now = m_clock.monotonic();
  if (m_last && m_last->selection == selection && now - m_last->at <= kWindow &&
      QLineF(m_last->point, p).length() <= kReach) {
    // Forgetting the pair stops a third quick tap from making a second double click: of taps at 0,
    // 200 and 400 ms, only the one at 200 completes.
    m_last.reset();
    return true;
  }
  // A tap that does not match replaces the remembered one, so taps at 0, 400 and 600 ms complete
  // at 600.
  m_last = Tap{selection, p, now};
  return false;
}

} // namespace tavrin
