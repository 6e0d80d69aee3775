/*
 * Turns taps on the canvas into line, area, count and note measurements and keeps the canvas lists
 * in step with what gets stored. A tap or button press becomes a point, an arc step, a count dot
 * or the closing of an area, and grows a draft held in m_state. Finishing a draft moves it into
 * one of the lists, returns the mode to idle, and either stores it through the page measurements
 * or hands it to the editor. State is read from m_state and written through m_canvas.updateState
 * or setState, so values needed after a write must be copied first.
 */
#include "canvas/model/canvas_drawing.h"

#include "canvas/model/canvas_helper.h"
#include "canvas/model/canvas_log.h"
#include "canvas/model/canvas_notifier_mobile.h"
#include "canvas/model/local_undo_redo_notifier.h"
#include "canvas/model/page_measurements.h"
#include "geometry/linear_polyline.h"
#include "geometry/measurement_segment_geometry.h"
#include "support/clock.h"

#include <QGuiApplication>
#include <QLineF>
#include <QStyleHints>

#include <algorithm>
#include <stdexcept>

namespace tavrin {

namespace {

// A tap this close to the first point closes an area, canvas units.
constexpr double kCloseDistance = 3.0;
// Qt's own double-click interval, where no GUI application says otherwise.
constexpr int kDoubleClickInterval = 400; // ms
// fromRgba reads 0xAARRGGBB and keeps the alpha byte, whereas the QColor(QRgb) constructor ignores
// it. kTransparent depends on that: built the other way it would come out as opaque black.
const QColor kBlack = QColor::fromRgba(0xFF000000);
const QColor kTransparent = QColor::fromRgba(0x00000000);
const QColor kNoteColor = QColor::fromRgba(0xFF96E637);

using Segments = std::vector<CanvasMeasurementSegment>;

// Segments of a closed area draft: the recorded ones closed back to the first point, or a ring.
Segments closedAreaSegments(std::size_t pointCount, const Segments &recorded) {
  // One point has no edge, so there is nothing to close.
  if (pointCount < 2)
    return {};
  if (recorded.empty())
    return CanvasMeasurementSegment::chain(pointCount, true);
  // Recorded segments may contain arcs, so they are extended rather than rebuilt as a plain ring.
  // With 4 points, last is 3: if an arc 3→0 is already recorded nothing is added, otherwise a
  // straight 3→0 is.
  Segments segments = recorded;
  const int last = static_cast<int>(pointCount) - 1;
  const bool closed = std::any_of(recorded.begin(), recorded.end(), [&](const auto &segment) {
    return segment.startIndex == last && segment.endIndex == 0;
  });
  // With two points a closing line would only retrace the single edge, so the ring is left open.
  if (pointCount > 2 && !closed)
    segments.push_back({.startIndex = last, .endIndex = 0});
  return segments;
}

// Falls back to a plain open chain when nothing was recorded; recorded segments are returned
// unchanged so that arcs survive.
Segments openSegments(std::size_t pointCount, const Segments &recorded) {
  return recorded.empty() ? CanvasMeasurementSegment::chain(pointCount, false) : recorded;
}

// The draft's segments kept within `pointCount` old points, plus a line to the new last point.
Segments withAppendedLine(const Segments &recorded, std::size_t oldCount) {
  // A segment is kept only if both ends index points that existed before the tap. With oldCount 3,
  // segments within 0..2 stay, a leftover 2→3 is dropped, and a fresh 2→3 is appended, so the new
  // edge is not doubled.
  Segments segments;
  const int old = static_cast<int>(oldCount);
  for (const auto &segment : recorded)
    if (segment.startIndex >= 0 && segment.startIndex < old && segment.endIndex >= 0 &&
        segment.endIndex < old)
      segments.push_back(segment);
  // The first point of a draft (oldCount 0) has no predecessor, so no line is added; the second
  // one gives 0→1.
  if (oldCount + 1 >= 2)
    segments.push_back({.startIndex = old - 1, .endIndex = old});
  return segments;
}

// The saved entries (non-empty uid) with `saved` in the place of its uid, else appended. The
// page list may already hold `saved` after its write refreshed the canvas.
std::vector<CanvasMeasurement> withSaved(const std::vector<CanvasMeasurement> &list,
                                         const CanvasMeasurement &saved) {
  // Entries with an empty uid are dropped and a repeated uid collapses into one. A list [A,
  // unsaved, B] with a saved B becomes [A, B], while with a saved C it becomes [A, B, C].
  std::vector<CanvasMeasurement> result;
  bool placed = false;
  for (const auto &entry : list) {
    if (entry.uid.isEmpty())
      continue;
    if (entry.uid == saved.uid) {
      if (!placed)
        result.push_back(saved);
      placed = true;
      continue;
    }
    result.push_back(entry);
  }
  if (!placed)
    result.push_back(saved);
  return result;
}

} // namespace

QColor CanvasDrawing::randomColor() const { return CanvasHelper::getRandomColor(m_random); }

// Switches the drawing mode. Unless skipFinalization is set, an unfinished draft of the current
// mode is finalized first and the draft points, segments and arc are then emptied; with it set,
// all of those carry over into the new mode. Pending extra-shape links are dropped either way.
void CanvasDrawing::setMode(CanvasMeasurmentType mode, bool skipFinalization) {
  if (!skipFinalization) {
    if (m_state.mode == CanvasMeasurmentType::areaMeasurement && !m_state.currentAreaPoints.empty())
      m_canvas.detach(m_canvas.finalizeArea(CanvasHelper::defaultAreaMeasurement(m_state)),
                      QStringLiteral("[AREA] finalize failed: "));
    else if (m_state.mode == CanvasMeasurmentType::linearMeasurement &&
             !m_state.currentLinePoints.empty())
      m_canvas.detach(finalizeLine(CanvasHelper::defaultLinearMeasurement(m_state)),
                      QStringLiteral("Linear finalize failed: "));
    else if (m_state.mode == CanvasMeasurmentType::countMarker &&
             m_state.inProgressCounterMeasurement &&
             !m_state.inProgressCounterMeasurement->points.empty())
      finalizeCount();
  }
  // Built after the finalizers because they write the state themselves and set the mode to idle;
  // the requested mode has to be the last one written.
  CanvasState::Changes changes{.mode = mode, .clearExtraArea = true, .clearExtraLinear = true};
  if (mode == CanvasMeasurmentType::linearMeasurement)
    changes.currentLinearColor = kBlack;
  // The outline starts black while each switch to area mode draws a new fill colour, so successive
  // areas can be told apart.
  if (mode == CanvasMeasurmentType::areaMeasurement) {
    changes.currentAreaColor = kBlack;
    changes.currentAreaFillColor = randomColor();
  }
  if (!skipFinalization) {
    // emplace() sets each optional to an empty vector, which means "clear this"; a field left
    // unset in Changes is not touched.
    changes.currentLinePoints.emplace();
    changes.currentLineSegments.emplace();
    changes.currentAreaPoints.emplace();
    changes.currentAreaSegments.emplace();
    changes.clearArcDraft = true;
  }
  // Must be worked out before setState, since it compares the mode being left with the new one.
  // Only leaving calibration passes the new state through withStoredScale.
  const bool leavesCalibration =
      m_state.mode == CanvasMeasurmentType::setScale && mode != CanvasMeasurmentType::setScale;
  m_canvas.setState(leavesCalibration
                        ? m_canvas.m_scaleView.withStoredScale(m_state.copyWith(changes))
                        : m_state.copyWith(changes));
}

// Routes one tap in a fixed order. A running arc gets the tap first, because its middle and end
// points must not become ordinary vertices; then come count dots, closing an area, and finally a
// plain vertex. The closing test looks at the crosshair position in the state, not at the point
// passed in.
void CanvasDrawing::addPointAt(QPointF point) {
  if (consumeArcPoint(point))
    return;
  if (m_state.mode == CanvasMeasurmentType::countMarker) {
    addCountDot(point);
    return;
  }
  if (m_state.mode == CanvasMeasurmentType::areaMeasurement && canCloseArea()) {
    draftArea();
    return;
  }
  addLinePoint(point);
}

// The area draft handed to the save editor.
void CanvasDrawing::draftArea() {
  // Needs area mode and at least 3 points, otherwise finalizeCurrentShapeAsDraft throws
  // std::logic_error. Both callers check this first.
  m_providers.editingMeasurement.set(finalizeCurrentShapeAsDraft());
  if (m_canvas.m_pageMeasurements)
    m_canvas.m_pageMeasurements->setMeasurementSheetMode(MeasurementSheetMode::editing);
}

// Adds a straight vertex to the line or area draft, or passes the tap to scale calibration. Points
// and segments go out in a single update, so no state is ever published in which a segment refers
// to a point not yet present.
void CanvasDrawing::addLinePoint(QPointF point) {
  switch (m_state.mode) {
  case CanvasMeasurmentType::setScale:
    m_canvas.handleScaleTap(point);
    return;
  case CanvasMeasurmentType::linearMeasurement: {
    CanvasState::Changes changes{.clearArcDraft = true};
    // setMode already sets black for lines, so the random colour serves drafts that begin without
    // a colour, for example after an extra run was composed and cleared it.
    if (m_state.currentLinePoints.empty() && !m_state.currentLinearColor)
      changes.currentLinearColor = randomColor();
    auto points = m_state.currentLinePoints;
    // points.size() is still the old count here, as withAppendedLine expects; the call has to stay
    // ahead of push_back.
    changes.currentLineSegments = withAppendedLine(m_state.currentLineSegments, points.size());
    points.push_back(point);
    changes.currentLinePoints = std::move(points);
    m_canvas.updateState(changes);
    break;
  }
  case CanvasMeasurmentType::areaMeasurement: {
    CanvasState::Changes changes{.clearArcDraft = true};
    // Both colours must be unset. If either one is present, for instance inherited from a parent
    // area, neither is replaced.
    if (m_state.currentAreaPoints.empty() && !m_state.currentAreaColor &&
        !m_state.currentAreaFillColor) {
      changes.currentAreaColor = randomColor();
      changes.currentAreaFillColor = randomColor();
    }
    auto points = m_state.currentAreaPoints;
    changes.currentAreaSegments = withAppendedLine(m_state.currentAreaSegments, points.size());
    points.push_back(point);
    changes.currentAreaPoints = std::move(points);
    m_canvas.updateState(changes);
    break;
  }
  default:
    break;
  }
  // Reached with the new vertex already in the state. Calibration taps return earlier and push no
  // undo step here.
  m_canvas.pushUndoState();
}

bool CanvasDrawing::canCloseArea() const {
  if (m_state.mode != CanvasMeasurmentType::areaMeasurement || m_state.currentAreaPoints.empty() ||
      !m_state.crosshairCanvasPosition)
    return false;
  const double distance =
      QLineF(*m_state.crosshairCanvasPosition, m_state.currentAreaPoints.front()).length();
  return distance <= kCloseDistance && m_state.currentAreaPoints.size() >= 3;
}

// An arc starts from the last vertex, so the toggle does nothing until the line or area draft has
// a point. Switching off also discards a middle point already placed.
void CanvasDrawing::toggleArcMode() {
  const bool linear = m_state.mode == CanvasMeasurmentType::linearMeasurement;
  const bool area = m_state.mode == CanvasMeasurmentType::areaMeasurement;
  if ((!linear || m_state.currentLinePoints.empty()) &&
      (!area || m_state.currentAreaPoints.empty()))
    return;
  if (m_state.arcDraft.stage != ArcDrawingStage::off)
    m_canvas.updateState({.clearArcDraft = true});
  else
    m_canvas.updateState({.arcDraft = ArcDrawingState{ArcDrawingStage::awaitingMiddlePoint}});
}

// The early return spares a state update when no arc is being drawn.
void CanvasDrawing::cancelArcMode() {
  if (m_state.arcDraft.stage == ArcDrawingStage::off)
    return;
  m_canvas.updateState({.clearArcDraft = true});
}

// Runs the arc steps: the first tap stores the middle point, the second ends the arc. Returns true
// when the tap has been used up, which tells addPointAt to stop; false lets the tap be handled as
// an ordinary one.
bool CanvasDrawing::consumeArcPoint(QPointF point) {
  const ArcDrawingState arc = m_state.arcDraft;
  if (arc.stage == ArcDrawingStage::off)
    return false;
  const bool linear = m_state.mode == CanvasMeasurmentType::linearMeasurement;
  const bool area = m_state.mode == CanvasMeasurmentType::areaMeasurement;
  // An arc draft can outlive its mode, since setMode keeps it when finalization is skipped. It is
  // dropped here and the tap goes on to the new mode.
  if (!linear && !area) {
    cancelArcMode();
    return false;
  }
  // The middle point only shapes the curve. It is kept in the arc draft, not among the vertices,
  // and no undo step is pushed for it.
  if (arc.stage == ArcDrawingStage::awaitingMiddlePoint) {
    m_canvas.updateState({.arcDraft = ArcDrawingState{ArcDrawingStage::awaitingEndPoint, point}});
    return true;
  }
  const auto &draft = linear ? m_state.currentLinePoints : m_state.currentAreaPoints;
  // Without a middle point or a start vertex no arc can be built. The arc is cancelled, but the
  // tap still counts as used, so it does not turn into a stray vertex.
  if (!arc.point || draft.empty()) {
    cancelArcMode();
    return true;
  }
  const int last = static_cast<int>(draft.size()) - 1;
  // An arc ending within 3 units of the first vertex closes the area. With 4 vertices it is
  // recorded as 3→0 and no fifth point is added; closedAreaSegments then finds the ring closed and
  // adds no straight edge over it.
  if (area && draft.size() >= 3 && QLineF(point, draft.front()).length() <= kCloseDistance) {
    auto segments = m_state.currentAreaSegments;
    segments.push_back(CanvasMeasurementSegment::arc(last, 0, *arc.point));
    // The closing arc must be in the state before draftArea runs, because the finalizing code
    // reads the segments from there.
    m_canvas.updateState({.currentAreaSegments = std::move(segments), .clearArcDraft = true});
    draftArea();
    return true;
  }
  // Copied before the new vertex is added, as draft refers directly to the state. The arc joins
  // the old last index to the one after it, so with 2 vertices it is recorded as 1→2.
  auto points = draft;
  points.push_back(point);
  auto segments = linear ? m_state.currentLineSegments : m_state.currentAreaSegments;
  segments.push_back(CanvasMeasurementSegment::arc(last, last + 1, *arc.point));
  CanvasState::Changes changes{.clearArcDraft = true};
  if (linear) {
    changes.currentLinePoints = std::move(points);
    changes.currentLineSegments = std::move(segments);
  } else {
    changes.currentAreaPoints = std::move(points);
    changes.currentAreaSegments = std::move(segments);
  }
  m_canvas.updateState(changes);
  m_canvas.pushUndoState();
  return true;
}

// Gives 0 for fewer than two points and also while no scale is set, so a zero length can simply
// mean an uncalibrated page.
double CanvasDrawing::calculateTotalDistanceInFeet(const std::vector<QPointF> &points,
                                                   const Segments &segments) const {
  if (points.size() < 2 || !m_state.scale)
    return 0.0;
  return MeasurementSegmentGeometry::calculateDistanceInFeet(false, points, m_state.scale,
                                                             segments);
}

// Joins the current run to its parent line. Both extraLinearParentUid and extraLinearRelation must
// be set, since they are dereferenced unchecked; the callers test them. On success the draft is
// cleared and the mode goes idle.
std::optional<CanvasMeasurement> CanvasDrawing::composeExtraLinear() {
  const auto &points = m_state.currentLinePoints;
  const Segments segments = openSegments(points.size(), m_state.currentLineSegments);
  try {
    auto composed =
        composeExtraLinearDraft(m_state.allLinearLines, *m_state.extraLinearParentUid, points,
                                *m_state.extraLinearRelation, m_state.scale, segments);
    m_canvas.updateState({.currentLinePoints = std::vector<QPointF>{},
                          .currentLineSegments = Segments{},
                          .allLinearLines = std::move(composed.measurements),
                          .mode = CanvasMeasurmentType::idle,
                          .clearCurrentLinearColor = true,
                          .clearExtraLinear = true});
    return composed.measurement;
  } catch (const std::logic_error &) {
    // Composing failed. Only the link to the parent is dropped and the points stay, so the caller
    // can go on and save them as a line of their own.
    m_canvas.updateState({.clearExtraLinear = true});
    return std::nullopt;
  }
}

// Stores the current line, either as a run of its parent or as a new line. There is no co_await in
// the body, so all state changes are done by the time the call returns; setMode relies on this
// when it writes the next mode. With fewer than 2 points it leaves everything untouched.
QCoro::Task<void> CanvasDrawing::finalizeLine(CanvasMeasurement base) {
  if (m_state.currentLinePoints.size() < 2)
    co_return;
  m_canvas.clearTempUndoRedo();
  if (m_state.extraLinearParentUid && m_state.extraLinearRelation) {
    // composeExtraLinear has already updated the canvas, so only the store remains to be told. An
    // empty result falls through to the new-line path below.
    if (const auto composed = composeExtraLinear()) {
      if (m_canvas.m_pageMeasurements)
        m_canvas.detach(m_canvas.m_pageMeasurements->updateMeasurement(*composed),
                        QStringLiteral("Linear run update failed: "));
      co_return;
    }
  }
  CanvasMeasurement line = base.copyWith({
      .measurementType = CanvasMeasurmentType::linearMeasurement,
      .pointCount = static_cast<int>(m_state.currentLinePoints.size()),
      .points = m_state.currentLinePoints,
      .segments = openSegments(m_state.currentLinePoints.size(), m_state.currentLineSegments),
      .outlineColor = m_state.currentLinearColor.value_or(randomColor()),
      .linearDistance =
          calculateTotalDistanceInFeet(m_state.currentLinePoints, m_state.currentLineSegments),
  });
  auto lines = m_state.allLinearLines;
  lines.push_back(line);
  // The line enters the list in the same update that empties the draft, so it stays on the canvas
  // while the store works in the background.
  m_canvas.updateState({.currentLinePoints = std::vector<QPointF>{},
                        .currentLineSegments = Segments{},
                        .allLinearLines = std::move(lines),
                        .mode = CanvasMeasurmentType::idle});
  addMeasurement(line);
}

// Closes the area draft, shows it on the canvas, waits for the store and then opens the editor on
// the result. A draft with fewer than 3 points is left as it is.
QCoro::Task<void> CanvasDrawing::finalizeArea() {
  if (m_state.currentAreaPoints.size() < 3) {
    qCDebug(lcCanvas).nospace() << "⚠️ [_finalizeArea] Not enough points ("
                                << m_state.currentAreaPoints.size() << ")";
    co_return;
  }
  m_canvas.clearTempUndoRedo();
  // A copy, because the draft in the state is emptied further down while the points are still
  // needed.
  const std::vector<QPointF> points = m_state.currentAreaPoints;
  const Segments segments = closedAreaSegments(points.size(), m_state.currentAreaSegments);
  const double area =
      MeasurementSegmentGeometry::calculateAreaSqFt(points, m_state.scale, segments);
  if (m_state.extraParentUid && m_state.extraRelation) {
    // Held outside the try block so that a failed compose leaves it empty and control falls
    // through to saving a new, independent area.
    std::optional<ExtraAreaDraftComposeResult> composed;
    try {
      composed = composeExtraAreaDraft(m_state.allAreaLines, *m_state.extraParentUid, points,
                                       *m_state.extraRelation, segments, area);
    } catch (const std::logic_error &) {
      qCDebug(lcCanvas).noquote() << "❌ [_finalizeArea] Parent measurement not found for UID=" +
                                         *m_state.extraParentUid + "; saving as a new area";
      m_canvas.updateState({.clearExtraArea = true});
    }
    if (composed) {
      // The canvas is updated before the await, so the draft does not linger on screen or get
      // finalized a second time while the store is busy.
      m_canvas.updateState({.currentAreaPoints = std::vector<QPointF>{},
                            .currentAreaSegments = Segments{},
                            .allAreaLines = composed->measurements,
                            .mode = CanvasMeasurmentType::idle,
                            .clearExtraArea = true});
      if (m_canvas.m_pageMeasurements)
        co_await m_tasks.guard(
            m_canvas.m_pageMeasurements->updateMeasurement(composed->measurement));
      // The editor opens after the await, so it starts once the store update has finished.
      m_providers.editingMeasurement.set(composed->measurement);
      if (m_canvas.m_pageMeasurements)
        m_canvas.m_pageMeasurements->setMeasurementSheetMode(MeasurementSheetMode::editing);
      co_return;
    }
  }
  // value_or evaluates its argument either way, so randomColor() runs even when the draft already
  // has a colour.
  const QColor outline = m_state.currentAreaColor.value_or(randomColor());
  const QColor fill = m_state.currentAreaFillColor.value_or(randomColor());
  const CanvasMeasurement measurement = closeAreaAsNew(points, segments, area, outline, fill);
  // With no page to store to, the area stays in the canvas list and no editor opens.
  if (!m_canvas.m_pageMeasurements)
    co_return;
  const CanvasMeasurement saved =
      co_await m_tasks.guard(m_canvas.m_pageMeasurements->addMeasurement(measurement));
  // The state may have changed during the await; read it afresh.
  m_canvas.updateState({.allAreaLines = withSaved(m_state.allAreaLines, saved)});
  m_providers.editingMeasurement.set(saved);
  m_canvas.m_pageMeasurements->setMeasurementSheetMode(MeasurementSheetMode::editing);
}

// Builds a standalone area whose single main part repeats the whole outline, and puts it in the
// list while emptying the draft. Storing or editing it is left to the caller. The points are taken
// by value because a caller passes the very vector that the state update clears.
CanvasMeasurement CanvasDrawing::closeAreaAsNew(std::vector<QPointF> points, Segments segments,
                                                double area, QColor outline, QColor fill) {
  CanvasMeasurement measurement = CanvasMeasurement::create({
      .measurementType = CanvasMeasurmentType::areaMeasurement,
      .pointCount = static_cast<int>(points.size()),
      .points = points,
      .relation = MeasurementRelation::main,
      .parts = std::vector<MeasurementPart>{MeasurementPart::create(
          {.points = points,
           .relation = MeasurementRelation::main,
           .segments = segments,
           .metric = area})},
      .outlineColor = outline,
      .fillColor = fill,
      .fillColorOpacity = 0.3,
      .outlineWidth = 2.0,
      .unit = MeasurementUnit::feet,
      .segments = segments,
      .area = area,
  });
  auto areas = m_state.allAreaLines;
  areas.push_back(measurement);
  m_canvas.updateState({.currentAreaPoints = std::vector<QPointF>{},
                        .currentAreaSegments = Segments{},
                        .allAreaLines = std::move(areas),
                        .mode = CanvasMeasurmentType::idle});
  return measurement;
}

// Ends the current shape on the canvas and returns it without storing it. Extra shapes are tried
// first; when their parent cannot be composed, the same points fall through to the plain line or
// area cases below. Throws std::logic_error when the mode and point count yield no shape.
CanvasMeasurement CanvasDrawing::finalizeCurrentShapeAsDraft() {
  const auto mode = m_state.mode;
  // These refer to vectors inside the state, so they must not be read after an update that empties
  // the drafts; each such branch returns right after its update.
  const auto &areaPoints = m_state.currentAreaPoints;
  const auto &linePoints = m_state.currentLinePoints;
  if (mode == CanvasMeasurmentType::areaMeasurement && areaPoints.size() >= 3 &&
      m_state.extraParentUid && m_state.extraRelation) {
    const Segments segments = closedAreaSegments(areaPoints.size(), m_state.currentAreaSegments);
    const double area =
        MeasurementSegmentGeometry::calculateAreaSqFt(areaPoints, m_state.scale, segments);
    try {
      auto composed = composeExtraAreaDraft(m_state.allAreaLines, *m_state.extraParentUid,
                                            areaPoints, *m_state.extraRelation, segments, area);
      m_canvas.updateState({.currentAreaPoints = std::vector<QPointF>{},
                            .currentAreaSegments = Segments{},
                            .allAreaLines = std::move(composed.measurements),
                            .mode = CanvasMeasurmentType::idle,
                            .clearExtraArea = true});
      return composed.measurement;
    } catch (const std::logic_error &) {
      // Drops only the parent link. The mode and points are unchanged, so the new-area case
      // further down still applies.
      m_canvas.updateState({.clearExtraArea = true});
    }
  }
  if (mode == CanvasMeasurmentType::linearMeasurement && linePoints.size() >= 2 &&
      m_state.extraLinearParentUid && m_state.extraLinearRelation) {
    if (const auto composed = composeExtraLinear())
      return *composed;
  }
  if (mode == CanvasMeasurmentType::linearMeasurement && linePoints.size() >= 2) {
    const Segments segments = openSegments(linePoints.size(), m_state.currentLineSegments);
    CanvasMeasurement line = CanvasMeasurement::create({
        .measurementType = CanvasMeasurmentType::linearMeasurement,
        .pointCount = static_cast<int>(linePoints.size()),
        .points = linePoints,
        .outlineColor = m_state.currentLinearColor.value_or(randomColor()),
        .fillColor = kTransparent,
        .fillColorOpacity = 1.0,
        .outlineWidth = 2.0,
        .unit = MeasurementUnit::feet,
        .segments = segments,
        .linearDistance = calculateTotalDistanceInFeet(linePoints, m_state.currentLineSegments),
    });
    auto lines = m_state.allLinearLines;
    lines.push_back(line);
    m_canvas.updateState({.currentLinePoints = std::vector<QPointF>{},
                          .currentLineSegments = Segments{},
                          .allLinearLines = std::move(lines),
                          .mode = CanvasMeasurmentType::idle});
    return line;
  }
  if (mode == CanvasMeasurmentType::areaMeasurement && areaPoints.size() >= 3) {
    const Segments segments = closedAreaSegments(areaPoints.size(), m_state.currentAreaSegments);
    const double area =
        MeasurementSegmentGeometry::calculateAreaSqFt(areaPoints, m_state.scale, segments);
    return closeAreaAsNew(areaPoints, segments, area, m_state.currentAreaColor.value_or(kBlack),
                          m_state.currentAreaFillColor.value_or(randomColor()));
  }
  if (mode == CanvasMeasurmentType::countMarker && m_state.inProgressCounterMeasurement) {
    // Copied before the state changes. Unlike finalizeCount, this leaves the count draft in place
    // and only sets the mode to idle.
    const CanvasMeasurement counter = *m_state.inProgressCounterMeasurement;
    m_canvas.updateState({.mode = CanvasMeasurmentType::idle});
    return counter;
  }
  throw std::logic_error("finalizeCurrentShapeAsDraft called with no drawable shape.");
}

// Starts another run that will be added to an existing line. The parent uid and relation stored
// here are what finalizeLine and finalizeCurrentShapeAsDraft later test to choose composing over a
// new line. The undo step is pushed before the current draft is replaced.
void CanvasDrawing::startExtraLinear(const CanvasMeasurement &parent) {
  m_canvas.pushUndoState();
  m_canvas.updateState({.currentLinePoints = std::vector<QPointF>{},
                        .currentLineSegments = Segments{},
                        .currentLinearColor = parent.outlineColor.value_or(kBlack),
                        .mode = CanvasMeasurmentType::linearMeasurement,
                        .extraLinearParentUid = parent.uid,
                        .extraLinearRelation = MeasurementRelation::add,
                        .clearArcDraft = true});
}

// The area counterpart of startExtraLinear. The caller chooses the relation, and the draft takes
// the parent's outline and fill so that it reads as part of the same shape.
void CanvasDrawing::startExtraArea(const CanvasMeasurement &parent, MeasurementRelation relation) {
  m_canvas.pushUndoState();
  m_canvas.updateState({.currentAreaPoints = std::vector<QPointF>{},
                        .currentAreaSegments = Segments{},
                        .currentAreaColor = parent.outlineColor,
                        .currentAreaFillColor = parent.fillColor,
                        .mode = CanvasMeasurmentType::areaMeasurement,
                        .extraParentUid = parent.uid,
                        .extraRelation = relation});
}

// Recognizes the second half of a double tap: the same position as the last dot, within the
// double-click interval, limit included. With a 400 ms window, a repeat after 400 ms is ignored
// and one after 401 ms counts as a new dot.
bool CanvasDrawing::isDoubleTapOfLastDot(QPointF point) const {
  const auto &draft = m_state.inProgressCounterMeasurement;
  if (!draft || draft->points.empty() || draft->points.back() != point || !m_lastDotAt)
    return false;
  // styleHints() belongs to QGuiApplication. The cast gives null when the application is not a GUI
  // one or does not exist, and the fixed interval is used instead.
  const auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
  const std::chrono::milliseconds window(gui ? gui->styleHints()->mouseDoubleClickInterval()
                                             : kDoubleClickInterval);
  return m_clock.monotonic() - *m_lastDotAt <= window;
}

void CanvasDrawing::addCountDot(QPointF point) {
  if (isDoubleTapOfLastDot(point)) {
    qCDebug(lcCanvas) << "[countMarker] second tap of a double tap: no second dot";
    return;
  }
  // Set only for dots really placed. With a 400 ms window and taps on one spot at 0, 300 and 600
  // ms, the second is ignored and the third adds a dot, because it is measured from the first.
  m_lastDotAt = m_clock.monotonic();
  CanvasMeasurement counter;
  if (!m_state.inProgressCounterMeasurement) {
    // Outline and fill share one colour, drawn once per count; later dots keep it through
    // copyWith.
    const QColor color = randomColor();
    counter = CanvasMeasurement::create({.label = QStringLiteral("Count Marker"),
                                         .measurementType = CanvasMeasurmentType::countMarker,
                                         .pointCount = 1,
                                         .points = {point},
                                         .outlineColor = color,
                                         .fillColor = color,
                                         .counterDotRadius = 32.0});
  } else {
    // Works on a copy of the points and derives pointCount from it, so the two cannot drift apart.
    auto points = m_state.inProgressCounterMeasurement->points;
    points.push_back(point);
    counter = m_state.inProgressCounterMeasurement->copyWith(
        {.pointCount = static_cast<int>(points.size()), .points = points});
  }
  m_canvas.updateState({.inProgressCounterMeasurement = counter});
  m_canvas.pushUndoState();
  m_providers.editingMeasurement.set(counter);
}

// Removes one dot from the count being drawn or, when there is no draft, from a count open in the
// editor, which then becomes the draft. An index out of range changes nothing. Removing the last
// dot leaves a count with no points rather than deleting it.
void CanvasDrawing::removeDotFromInProgressCounter(int index) {
  std::optional<CanvasMeasurement> draft = m_state.inProgressCounterMeasurement;
  const auto &editing = m_providers.editingMeasurement.value();
  if (!draft && editing && editing->measurementType == CanvasMeasurmentType::countMarker)
    draft = editing;
  if (!draft) {
    qCDebug(lcCanvas) << "[removeDot] nothing to remove – no draft";
    return;
  }
  if (index < 0 || index >= static_cast<int>(draft->points.size()))
    return;
  // Pushed after the checks, so a rejected index leaves no undo step, and before the state
  // changes.
  m_canvas.pushUndoState();
  auto points = draft->points;
  points.erase(points.begin() + index);
  const CanvasMeasurement counter =
      draft->copyWith({.pointCount = static_cast<int>(points.size()), .points = points});
  // A count being edited may also be in the saved list; its entry is replaced too, so that the
  // canvas does not show the removed dot.
  auto counters = m_state.allCounterMarkers;
  for (auto &entry : counters)
    if (entry.uid == counter.uid)
      entry = counter;
  m_canvas.updateState(
      {.inProgressCounterMeasurement = counter, .allCounterMarkers = std::move(counters)});
  m_providers.editingMeasurement.set(counter);
}

// Ends the count draft. If its uid is already in the list, that entry gets the new dots and the
// store an update; otherwise the count is appended and stored as new. An empty draft is left
// alone.
void CanvasDrawing::finalizeCount() {
  const auto &draft = m_state.inProgressCounterMeasurement;
  if (!draft || draft->points.empty())
    return;
  m_canvas.clearTempUndoRedo();
  // Copied because dropCountDraft clears the draft before the store call uses it.
  const CanvasMeasurement counter = *draft;
  auto counters = m_state.allCounterMarkers;
  // An empty uid is barred from matching, or an unsaved count would overwrite another entry that
  // also has none.
  const auto match = std::find_if(counters.begin(), counters.end(), [&](const auto &entry) {
    return !counter.uid.isEmpty() && entry.uid == counter.uid;
  });
  // Kept as a bool because push_back and the later move leave the iterator unusable, while the
  // choice between add and update comes after both.
  const bool existing = match != counters.end();
  if (existing)
    *match = match->copyWith({.pointCount = counter.pointCount, .points = counter.points});
  else
    counters.push_back(counter);
  m_canvas.updateState(
      {.allCounterMarkers = std::move(counters), .mode = CanvasMeasurmentType::idle});
  dropCountDraft();
  if (!existing)
    addMeasurement(counter);
  else if (m_canvas.m_pageMeasurements)
    m_canvas.detach(m_canvas.m_pageMeasurements->updateMeasurement(counter),
                    QStringLiteral("[countMarker] update failed: "));
}

// The editing measurement follows the count draft while dots are placed; both go together.
void CanvasDrawing::dropCountDraft() {
  // The comparison needs the draft, so the editing measurement is dealt with before the draft is
  // cleared. If the editor holds some other measurement, it stays open.
  const auto &draft = m_state.inProgressCounterMeasurement;
  const auto &editing = m_providers.editingMeasurement.value();
  if (draft && editing && editing->measurementType == CanvasMeasurmentType::countMarker &&
      editing->uid == draft->uid)
    m_providers.editingMeasurement.set(std::nullopt);
  m_canvas.updateState({.clearInProgressCounterMeasurement = true});
}

// Makes an existing count the draft again. Later taps then append to it, and finalizeCount finds
// its uid in the list and updates it instead of adding a second count.
void CanvasDrawing::resumeCountMarkerMode(const CanvasMeasurement &counter) {
  m_providers.draggableSheetMode.set(MeasurementSheetMode::viewing);
  m_canvas.updateState(
      {.inProgressCounterMeasurement = counter, .mode = CanvasMeasurmentType::countMarker});
}

// Sets the draft without changing the mode, so dots can be removed from the count without taps
// starting to add new ones.
void CanvasDrawing::seedCounterForEditing(const CanvasMeasurement &counter) {
  m_canvas.updateState({.inProgressCounterMeasurement = counter});
}

// Places a new note and opens its editor. Notes with an empty uid are removed first, so a note
// abandoned unsaved does not pile up next to the new one. With no active page the note gets an
// empty fileId.
void CanvasDrawing::createNoteDraftAt(QPointF point) {
  const auto &page = m_providers.activePage.value();
  CanvasMeasurementNoteConfig config;
  config.position = point;
  const CanvasMeasurement note = CanvasMeasurement::create({
      .fileId = page ? page->uid : QString(),
      .label = QStringLiteral("Note"),
      .measurementType = CanvasMeasurmentType::note,
      .pointCount = 0,
      .outlineColor = kNoteColor,
      .fillColor = kNoteColor,
      .fillColorOpacity = 1.0,
      .outlineWidth = 1.25,
      .noteConfig = config,
  });
  std::vector<CanvasMeasurement> notes;
  std::copy_if(m_state.allNotes.begin(), m_state.allNotes.end(), std::back_inserter(notes),
               [](const auto &entry) { return !entry.uid.isEmpty(); });
  notes.push_back(note);
  m_canvas.updateState({.allNotes = std::move(notes), .mode = CanvasMeasurmentType::idle});
  m_providers.editingMeasurement.set(note);
  m_providers.measurementNoteEditor.set(MeasurementNoteEditorSession{std::nullopt, note, true});
}

// Undoes what a note editor session did to the canvas. For a new note the unsaved entries are
// removed; for an existing one the entry with the original's uid gets its former content back in
// the same place, and the others are kept as they are.
void CanvasDrawing::restoreNoteEditorSession(const MeasurementNoteEditorSession &session) {
  std::vector<CanvasMeasurement> notes;
  for (const auto &entry : m_state.allNotes) {
    if (session.isNew && entry.uid.isEmpty())
      continue;
    if (!session.isNew && session.original && entry.uid == session.original->uid)
      notes.push_back(*session.original);
    else
      notes.push_back(entry);
  }
  m_canvas.updateState({.allNotes = std::move(notes)});
  m_canvas.clearDraggingPointData();
}

// Removes unsaved notes and any older copy of the saved one, then appends it. The saved note
// therefore moves to the end of the list, while replaceDraftWith keeps its position.
void CanvasDrawing::replaceNoteDraftWithSaved(const CanvasMeasurement &saved) {
  std::vector<CanvasMeasurement> notes;
  std::copy_if(m_state.allNotes.begin(), m_state.allNotes.end(), std::back_inserter(notes),
               [&](const auto &entry) { return !entry.uid.isEmpty() && entry.uid != saved.uid; });
  notes.push_back(saved);
  m_canvas.updateState({.allNotes = std::move(notes)});
  m_canvas.clearDraggingPointData();
}

// Replaces the whole entry with the same uid, not just its colours. A uid that is not in the list
// changes nothing, and notes are not handled here.
void CanvasDrawing::updateDraftStyle(const CanvasMeasurement &measurement) {
  const auto replaced = [&](std::vector<CanvasMeasurement> list) {
    for (auto &entry : list)
      if (entry.uid == measurement.uid)
        entry = measurement;
    return list;
  };
  switch (measurement.measurementType) {
  case CanvasMeasurmentType::linearMeasurement:
    m_canvas.updateState({.allLinearLines = replaced(m_state.allLinearLines)});
    break;
  case CanvasMeasurmentType::areaMeasurement:
    m_canvas.updateState({.allAreaLines = replaced(m_state.allAreaLines)});
    break;
  case CanvasMeasurmentType::countMarker: {
    CanvasState::Changes changes{.allCounterMarkers = replaced(m_state.allCounterMarkers)};
    // The count draft is a separate copy of the list entry, so it needs the same replacement or
    // the next dot would bring the old style back.
    const auto &draft = m_state.inProgressCounterMeasurement;
    if (draft && draft->uid == measurement.uid)
      changes.inProgressCounterMeasurement = measurement;
    m_canvas.updateState(changes);
    break;
  }
  default:
    break;
  }
}

// Puts a stored measurement in place of its draft in the list for its type. As this goes through
// withSaved, the other entries without a uid in that list are dropped as well.
void CanvasDrawing::replaceDraftWith(const CanvasMeasurement &saved) {
  switch (saved.measurementType) {
  case CanvasMeasurmentType::linearMeasurement:
    m_canvas.updateState({.allLinearLines = withSaved(m_state.allLinearLines, saved)});
    break;
  case CanvasMeasurmentType::areaMeasurement:
    m_canvas.updateState({.allAreaLines = withSaved(m_state.allAreaLines, saved)});
    break;
  case CanvasMeasurmentType::countMarker: {
    // The count draft ends with its save: the next count starts empty, in a colour of its own.
    const auto &draft = m_state.inProgressCounterMeasurement;
    // A draft that carries a different, non-empty uid belongs to another count and must survive
    // this save.
    const bool ended = draft && (draft->uid.isEmpty() || draft->uid == saved.uid);
    m_canvas.updateState({.allCounterMarkers = withSaved(m_state.allCounterMarkers, saved),
                          .clearInProgressCounterMeasurement = ended});
    break;
  }
  case CanvasMeasurmentType::note:
    m_canvas.updateState({.allNotes = withSaved(m_state.allNotes, saved)});
    break;
  default:
    break;
  }
}

namespace {

// The canvas list that holds measurements of `type`; none for other kinds.
std::vector<CanvasMeasurement> CanvasState::*listOf(CanvasMeasurmentType type) {
  switch (type) {
  case CanvasMeasurmentType::linearMeasurement:
    return &CanvasState::allLinearLines;
  case CanvasMeasurmentType::areaMeasurement:
    return &CanvasState::allAreaLines;
  case CanvasMeasurmentType::countMarker:
    return &CanvasState::allCounterMarkers;
  case CanvasMeasurmentType::note:
    return &CanvasState::allNotes;
  default:
    return nullptr;
  }
}

} // namespace

// Puts a stored measurement into its list without touching other unsaved entries, unlike
// replaceDraftWith. The entry with the same uid is replaced if there is one, else the unsaved
// entry equal to the draft, else it is appended. A list [draft, A] thus becomes [saved, A].
void CanvasDrawing::keepSaved(const CanvasMeasurement &saved, const CanvasMeasurement &draft) {
  const auto member = listOf(saved.measurementType);
  if (!member)
    return;
  // The edit is made on a full copy, so it can be compared with the current state and setState
  // skipped when nothing changed.
  CanvasState next = m_state;
  std::vector<CanvasMeasurement> &list = next.*member;
  auto at = std::find_if(list.begin(), list.end(),
                         [&](const auto &entry) { return entry.uid == saved.uid; });
  // Uid comes first because a refresh may already have brought the saved entry in; matching the
  // draft by content is the fallback.
  if (at == list.end())
    at = std::find_if(list.begin(), list.end(),
                      [&](const auto &entry) { return entry.uid.isEmpty() && entry == draft; });
  if (at != list.end())
    *at = saved;
  else
    list.push_back(saved);
  if (next != m_state)
    m_canvas.setState(std::move(next));
}

// Only the uid is known, not the type, so all four lists are searched. Each type named here has a
// list, which is why the result of listOf is not tested.
void CanvasDrawing::dropSaved(const QString &uid) {
  CanvasState next = m_state;
  for (const auto type :
       {CanvasMeasurmentType::linearMeasurement, CanvasMeasurmentType::areaMeasurement,
        CanvasMeasurmentType::countMarker, CanvasMeasurmentType::note})
    std::erase_if(next.*listOf(type), [&](const auto &entry) { return entry.uid == uid; });
  if (next != m_state)
    m_canvas.setState(std::move(next));
}

// Throws away local edits by loading the active page's measurements and scale again. Without an
// active page the lists and scale are emptied and the current measurement system is kept.
void CanvasDrawing::discardDraft() {
  const auto &page = m_providers.activePage.value();
  m_canvas.applyProjectMeasurements(page ? page->measurements : std::vector<CanvasMeasurement>{},
                                    page ? page->scale : std::nullopt,
                                    page ? page->measurementSystem : m_state.measurementSystem);
  m_canvas.clearTempUndoRedo();
  // Loading the measurements is followed by this explicit reset, which ends the mode, the count
  // draft and both parent links.
  m_canvas.updateState({.mode = CanvasMeasurmentType::idle,
                        .clearInProgressCounterMeasurement = true,
                        .clearExtraArea = true,
                        .clearExtraLinear = true});
}

// Empties the draft of the current mode but stays in that mode, so the next tap begins a fresh
// shape. For lines and areas the parent link goes too, which makes that shape an independent one.
void CanvasDrawing::cancelCurrentDrawing() {
  switch (m_state.mode) {
  case CanvasMeasurmentType::linearMeasurement:
    m_canvas.updateState({.currentLinePoints = std::vector<QPointF>{},
                          .currentLineSegments = Segments{},
                          .clearExtraLinear = true,
                          .clearArcDraft = true});
    break;
  case CanvasMeasurmentType::areaMeasurement:
    m_canvas.updateState({.currentAreaPoints = std::vector<QPointF>{},
                          .currentAreaSegments = Segments{},
                          .clearExtraArea = true,
                          .clearArcDraft = true});
    break;
  case CanvasMeasurmentType::countMarker:
    dropCountDraft();
    break;
  default:
    break;
  }
  m_canvas.updateCrosshairPosition();
  m_canvas.clearTempUndoRedo();
}

// Stores in the background and does not wait; failures go to the detach handler with the given
// prefix. With no page measurements attached, nothing is stored.
void CanvasDrawing::addMeasurement(const CanvasMeasurement &measurement) {
  if (m_canvas.m_pageMeasurements)
    m_canvas.detach(addAndKeep(measurement), QStringLiteral("Measurement add failed: "));
}

// Takes the measurement by value because the coroutine may still be suspended after the caller's
// object is gone. m_pageMeasurements must be set, which addMeasurement checks.
QCoro::Task<void> CanvasDrawing::addAndKeep(CanvasMeasurement measurement) {
  co_await m_tasks.guard(m_canvas.m_pageMeasurements->addMeasurement(measurement));
}

// The button is shown in exactly the modes where pressing it can place a point.
bool CanvasDrawing::shouldShowFAB() const {
  switch (m_state.mode) {
  case CanvasMeasurmentType::setScale:
  case CanvasMeasurmentType::linearMeasurement:
  case CanvasMeasurmentType::areaMeasurement:
  case CanvasMeasurmentType::countMarker:
    return true;
  default:
    return false;
  }
}

// Handles a press as a tap at the crosshair. If there is still no crosshair position after the
// refresh, the press has no effect.
void CanvasDrawing::onFabPressed() {
  // The point goes under the crosshair at the viewport's centre; one a cleared canvas dropped
  // before its viewport showed is found again here.
  if (!m_state.crosshairCanvasPosition)
    m_canvas.updateCrosshairPosition();
  // Tested before addPointAt, so closing an area with the button goes through
  // m_canvas.finalizeArea, while a closing tap handled in addPointAt goes to draftArea.
  if (m_state.mode == CanvasMeasurmentType::areaMeasurement && canCloseArea()) {
    m_canvas.detach(m_canvas.finalizeArea(CanvasHelper::defaultAreaMeasurement(m_state)),
                    QStringLiteral("[AREA] finalize failed: "));
    return;
  }
  if (m_state.mode == CanvasMeasurmentType::countMarker) {
    if (!m_state.crosshairCanvasPosition) {
      qCDebug(lcCanvas) << "No crosshairCanvasPosition for countMarker";
      return;
    }
    addCountDot(*m_state.crosshairCanvasPosition);
    return;
  }
  if (m_state.crosshairCanvasPosition)
    addPointAt(*m_state.crosshairCanvasPosition);
}

} // namespace tavrin
