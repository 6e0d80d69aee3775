/*
 * Carries a pointer drag from start to stored result. Starting a drag puts the selection into the
 * canvas state and the grabbed thing's origin into `m_drag`; each move then rewrites the shown
 * lists or the draft of an open editor, and stopping merges the result into the page and hands it
 * on for saving. The calls must come in that order, since a move without a selection does nothing.
 * State is read through `m_state` but changed through `m_canvas.updateState`. Vertex insertion
 * shares the lookup, recompute and replace steps.
 */
#include "canvas/model/canvas_shape_editing.h"

#include "canvas/model/canvas_helper.h"
#include "canvas/model/canvas_log.h"
#include "canvas/model/canvas_notifier_mobile.h"
#include "canvas/model/measurement_note_layout.h"
#include "canvas/model/page_measurements.h"
#include "geometry/linear_polyline.h"
#include "geometry/measurement_label_layout.h"
#include "geometry/measurement_segment_geometry.h"
#include "projects/model/page_store.h"

#include <QLineF>

#include <algorithm>

namespace tavrin {

namespace {

using Segments = std::vector<CanvasMeasurementSegment>;

// The pointer must move this far before a drag changes anything, canvas units.
constexpr double kDragSlop = 5.0;

// Either mark is enough. A selection with neither is looked up among the linear lines.
bool isAreaSelection(const PointSelection &selection) {
  return selection.isArea || selection.mode == CanvasMeasurmentType::areaMeasurement;
}

// The area with part `partIndex` replaced: the part's area recomputed, the measurement's area
// the signed sum of its parts and, when `outlineChanged`, its points all parts' points.
CanvasMeasurement withAreaPart(const CanvasMeasurement &area, int partIndex, MeasurementPart part,
                               const std::optional<Scale> &scale, bool outlineChanged) {
  // Taken from points and segments together, so moving an arc control changes the area although no
  // vertex moves.
  part.metric = MeasurementSegmentGeometry::calculateAreaSqFt(part.points, scale, part.segments);
  auto parts = area.parts;
  // Not range checked here: callers test `partIndex` against `parts` first.
  parts[partIndex] = std::move(part);
  double total = 0;
  std::vector<QPointF> points;
  for (const auto &entry : parts) {
    // The sign is applied only in the sum, not in the part's stored metric: an added part of 100
    // and a subtracted one of 20 total 80.
    total += entry.relation == MeasurementRelation::subtract ? -entry.metric : entry.metric;
    points.insert(points.end(), entry.points.begin(), entry.points.end());
  }
  CanvasMeasurement::Changes changes{.parts = parts, .area = total};
  // An arc control drag leaves the vertices in place, so the joined points are kept. After a
  // vertex move or insertion they are rewritten along with the count, which must equal their
  // number.
  if (outlineChanged) {
    changes.pointCount = static_cast<int>(points.size());
    changes.points = std::move(points);
  }
  return area.copyWith(changes);
}

// Puts the new run in place first and recomputes the line's parts from that result. `runIndex` is
// the index that `linearPolylineAt` was asked for.
CanvasMeasurement withLinearRun(const CanvasMeasurement &line, int runIndex,
                                std::vector<QPointF> points, Segments segments,
                                const std::optional<Scale> &scale) {
  return recomputeLinearParts(replaceLinearPolyline(line, runIndex, points, segments), scale);
}

} // namespace

// Hands out a copy, so callers can edit it freely, but nothing shows until it goes back through
// `replaceShown`. An index outside the chosen list gives none.
std::optional<CanvasMeasurement>
CanvasShapeEditing::shownMeasurement(const PointSelection &selection) const {
  const auto &list = isAreaSelection(selection) ? m_state.allAreaLines : m_state.allLinearLines;
  if (selection.shapeIndex < 0 || selection.shapeIndex >= static_cast<int>(list.size()))
    return std::nullopt;
  return list[selection.shapeIndex];
}

// Copies the whole list, swaps one entry and passes the list on as a state change. The index is
// not checked, so call it only after `shownMeasurement` found an entry for the same selection.
void CanvasShapeEditing::replaceShown(const PointSelection &selection,
                                      CanvasMeasurement measurement) {
  auto list = isAreaSelection(selection) ? m_state.allAreaLines : m_state.allLinearLines;
  list[selection.shapeIndex] = std::move(measurement);
  if (isAreaSelection(selection))
    m_canvas.updateState({.allAreaLines = std::move(list)});
  else
    m_canvas.updateState({.allLinearLines = std::move(list)});
}

// The index counts positions among the visible notes, which are worked out from the open draft and
// the state's notes together, so it must not be used on `allNotes` directly.
std::optional<CanvasMeasurement> CanvasShapeEditing::visibleNote(int index) const {
  const std::optional<CanvasMeasurement> edited = editedNote();
  const auto notes = MeasurementNoteLayout::visibleNotes(edited, m_state.allNotes);
  if (index < 0 || index >= static_cast<int>(notes.size()))
    return std::nullopt;
  // Returned by value while `edited` is still alive, as the list's entries are only referred to.
  return *notes[std::size_t(index)];
}

// The draft rather than the note as it was opened, so unsaved edits take part in lookups.
std::optional<CanvasMeasurement> CanvasShapeEditing::editedNote() const {
  const auto &session = m_providers.measurementNoteEditor.value();
  return session ? std::optional(session->draft) : std::nullopt;
}

void CanvasShapeEditing::startDragging(const PointSelection &selection) {
  // Only vertices and arc controls need the sheet in editing mode; labels and notes can be dragged
  // without it.
  if (!selection.isLabel && !selection.isLabelResize && !selection.isNote &&
      !selection.isNoteResize &&
      m_providers.draggableSheetMode.value() != MeasurementSheetMode::editing) {
    qCDebug(lcCanvas) << "startDragging ignored: not in editing mode.";
    return;
  }
  // A resize changes the scale in the editor's draft, so it needs a session. Moving a label does
  // not.
  if (selection.isLabelResize && !m_providers.measurementLabelEditor.value()) {
    qCDebug(lcCanvas) << "startDragging ignored: label resize without editor session.";
    return;
  }
  if (selection.isNoteResize && !m_providers.measurementNoteEditor.value()) {
    qCDebug(lcCanvas) << "startDragging ignored: note resize without editor session.";
    return;
  }
  // Drops what an earlier drag left. If no lookup below finds the grabbed thing, `origin` stays
  // empty and `updateDraggingPoint` ignores the moves, except those of a label with an open
  // editor.
  m_drag = {};
  if (selection.isNote || selection.isNoteResize) {
    if (const auto note = visibleNote(selection.shapeIndex))
      m_drag.origin = note->noteConfig.position.value_or(QPointF());
  } else if (selection.isLabel || selection.isLabelResize) {
    auto measurement = shownMeasurement(selection);
    const auto &session = m_providers.measurementLabelEditor.value();
    // The draft may hold a label position or scale that the shown list lacks, so it wins when it
    // is the same measurement.
    if (measurement && session && session->original.uid == measurement->uid)
      measurement = session->draft;
    if (measurement) {
      m_drag.origin = measurement->labelConfig.position.value_or(
          MeasurementLabelLayout::defaultPositionFor(*measurement));
      m_drag.labelResizeStartScale = measurement->labelConfig.scale;
    }
  } else if (const auto measurement = shownMeasurement(selection)) {
    // Both stay empty when the part or run is not found, so the index checks below fail and no
    // origin is set.
    std::vector<QPointF> points;
    Segments segments;
    if (isAreaSelection(selection)) {
      if (selection.partIndex >= 0 &&
          selection.partIndex < static_cast<int>(measurement->parts.size())) {
        points = measurement->parts[selection.partIndex].points;
        segments = measurement->parts[selection.partIndex].segments;
      }
    } else if (const auto run = linearPolylineAt(*measurement, selection.partIndex)) {
      points = run->points;
      segments = run->segments;
    }
    if (selection.isArcControl) {
      if (selection.segmentIndex >= 0 && selection.segmentIndex < static_cast<int>(segments.size()))
        m_drag.origin = segments[selection.segmentIndex].controlPoint;
    } else if (selection.pointIndex >= 0 &&
               selection.pointIndex < static_cast<int>(points.size())) {
      m_drag.origin = points[selection.pointIndex];
    }
  }
  // The selection is stored even without an origin.
  m_canvas.updateState({.isDragging = true, .draggingPoint = selection});
  qCDebug(lcCanvas).noquote() << "Started dragging point " + selection.toString() << "at"
                              << m_drag.origin.value_or(QPointF());
}

void CanvasShapeEditing::updateDraggingPoint(QPointF point) {
  if (!m_state.draggingPoint)
    return;
  const PointSelection selection = *m_state.draggingPoint;
  const bool label = selection.isLabel || selection.isLabelResize;
  // With a label editor open, moves go straight to its draft and the slop is not applied.
  if (label && m_providers.measurementLabelEditor.value()) {
    dragLabelInEditor(selection, point);
    return;
  }
  if (!m_drag.moved) {
    // Measured from the dragged thing's origin, not from where the pointer went down. With the
    // origin at (100, 100), a pointer at (103, 103) is about 4.2 away and ignored, while (103,
    // 104) is exactly 5 and starts the move.
    if (!m_drag.origin || QLineF(*m_drag.origin, point).length() < kDragSlop)
      return;
    // Stays set until the drag ends, so the thing can later be brought back to within the slop of
    // its origin.
    m_drag.moved = true;
    m_canvas.updateState({.isDragging = true});
  }
  if (selection.isNote || selection.isNoteResize) {
    dragNote(selection, point);
    return;
  }
  // Read anew on each move, so an edit builds on the result of the previous one.
  auto measurement = shownMeasurement(selection);
  if (!measurement)
    return;
  if (label) {
    replaceShown(selection, measurement->copyWith({.labelPosition = point}));
    return;
  }
  if (isAreaSelection(selection)) {
    const int partIndex = selection.partIndex;
    if (partIndex < 0 || partIndex >= static_cast<int>(measurement->parts.size()))
      return;
    MeasurementPart part = measurement->parts[partIndex];
    if (selection.isArcControl) {
      if (selection.segmentIndex < 0 ||
          selection.segmentIndex >= static_cast<int>(part.segments.size()))
        return;
      // Bends this segment only; the vertices stay, which is why the outline counts as unchanged
      // below.
      part.segments[selection.segmentIndex].controlPoint = point;
    } else {
      if (selection.pointIndex < 0 || selection.pointIndex >= static_cast<int>(part.points.size()))
        return;
      part.points[selection.pointIndex] = point;
    }
    replaceShown(selection, withAreaPart(*measurement, partIndex, std::move(part), m_state.scale,
                                         !selection.isArcControl));
    return;
  }
  // The run is edited apart from the measurement and takes effect only when `withLinearRun` puts
  // it back.
  auto run = linearPolylineAt(*measurement, selection.partIndex);
  if (!run)
    return;
  if (selection.isArcControl) {
    if (selection.segmentIndex < 0 ||
        selection.segmentIndex >= static_cast<int>(run->segments.size()))
      return;
    run->segments[selection.segmentIndex].controlPoint = point;
  } else {
    if (selection.pointIndex < 0 || selection.pointIndex >= static_cast<int>(run->points.size()))
      return;
    run->points[selection.pointIndex] = point;
  }
  replaceShown(selection, withLinearRun(*measurement, selection.partIndex, run->points,
                                        run->segments, m_state.scale));
}

void CanvasShapeEditing::dragNote(const PointSelection &selection, QPointF point) {
  auto note = visibleNote(selection.shapeIndex);
  if (!note)
    return;
  auto config = note->noteConfig;
  if (selection.isNoteResize) {
    // The top left corner stays fixed while the pointer sets the opposite one. `position` is the
    // centre, so it has to follow the clamped size: a corner at (10, 20) and a pointer at (210,
    // 120) give 200 by 100, if the clamp allows it, and a centre of (110, 70).
    const QPointF topLeft = MeasurementNoteLayout::rectFor(*note).topLeft();
    const QSizeF size =
        MeasurementNoteLayout::clampSize(QSizeF(point.x() - topLeft.x(), point.y() - topLeft.y()));
    config.position = topLeft + QPointF(size.width() / 2, size.height() / 2);
    config.size = size;
  } else {
    config.position = point;
  }
  // The general colour fields are filled from the note's own config, so the two agree after a
  // drag.
  const CanvasMeasurement moved = note->copyWith({.outlineColor = config.backgroundColor,
                                                  .fillColor = config.backgroundColor,
                                                  .fillColorOpacity = config.backgroundOpacity,
                                                  .noteConfig = config});
  // An open draft of this note must move too, as `visibleNote` reads the draft on the next move.
  const auto &session = m_providers.measurementNoteEditor.value();
  if (session && session->draft.uid == moved.uid)
    m_providers.measurementNoteEditor.set(session->copyWith(moved));
  auto notes = m_state.allNotes;
  // A note known only as a draft is not in the list yet and is appended, so that it shows while
  // dragged.
  const auto match = std::find_if(notes.begin(), notes.end(),
                                  [&](const auto &entry) { return entry.uid == moved.uid; });
  if (match != notes.end())
    *match = moved;
  else
    notes.push_back(moved);
  m_canvas.updateState({.allNotes = std::move(notes), .isDragging = true});
}

// Needs an open session, which `updateDraggingPoint` checks before the call, as the value is
// dereferenced at once.
void CanvasShapeEditing::dragLabelInEditor(const PointSelection &selection, QPointF point) {
  const auto session = *m_providers.measurementLabelEditor.value();
  const bool area = isAreaSelection(selection);
  // The draft is edited, not the selected entry, so a draft of the other kind is left alone.
  if ((session.draft.measurementType == CanvasMeasurmentType::areaMeasurement) != area)
    return;
  CanvasMeasurement draft = session.draft;
  if (selection.isLabelResize) {
    const QPointF centre =
        draft.labelConfig.position.value_or(MeasurementLabelLayout::defaultPositionFor(draft));
    const double distance = QLineF(centre, point).length();
    // The first move of a resize only records the base distance and scale. A distance of 0, with
    // the pointer on the centre, cannot be divided by, so the next move records the base again.
    if (!m_drag.labelResizeStartDistance || *m_drag.labelResizeStartDistance <= 0) {
      m_drag.labelResizeStartDistance = distance;
      m_drag.labelResizeStartScale = draft.labelConfig.scale;
      return;
    }
    // The scale grows with the distance from the label's centre: starting at scale 1 and distance
    // 40, a pointer at distance 60 gives 1.5, then held within the label's limits.
    draft = draft.copyWith(
        {.labelScale =
             std::clamp(*m_drag.labelResizeStartScale * distance / *m_drag.labelResizeStartDistance,
                        MeasurementLabelLayout::kMinScale, MeasurementLabelLayout::kMaxScale)});
  } else {
    draft = draft.copyWith({.labelPosition = point});
  }
  m_providers.measurementLabelEditor.set(session.copyWith(draft));
  m_canvas.updateState({.isDragging = true});
}

void CanvasShapeEditing::stopDragging() {
  if (!m_state.draggingPoint)
    return;
  const PointSelection selection = *m_state.draggingPoint;
  const bool label = selection.isLabel || selection.isLabelResize;
  const bool note = selection.isNote || selection.isNoteResize;
  // With the matching editor open the drag lives on in its draft, so nothing is written to the
  // page here and the selection is dropped.
  if ((label && m_providers.measurementLabelEditor.value()) ||
      (note && m_providers.measurementNoteEditor.value())) {
    clearDraggingPointData();
    return;
  }
  const auto &openPage = m_providers.activePage.value();
  if (openPage) {
    ProjectPage page = *openPage;
    const auto shown = note ? visibleNote(selection.shapeIndex) : shownMeasurement(selection);
    int index = -1;
    if (note && shown) {
      // Notes are addressed among the visible notes, whose order is not the page's.
      const auto match = std::find_if(page.measurements.begin(), page.measurements.end(),
                                      [&](const auto &entry) { return entry.uid == shown->uid; });
      // An empty uid identifies nothing, as it would match any other entry without one.
      if (!shown->uid.isEmpty() && match != page.measurements.end())
        index = static_cast<int>(match - page.measurements.begin());
    } else if (!note) {
      // The mode is set outright because an area can also be marked by `isArea` alone.
      PointSelection lookup = selection;
      lookup.mode = isAreaSelection(selection) ? CanvasMeasurmentType::areaMeasurement
                                               : CanvasMeasurmentType::linearMeasurement;
      index = CanvasHelper::findMergedIndex(lookup, page.measurements);
    }
    // When the shape is not found on the page nothing is saved, but the drag still ends below.
    if (index >= 0 && shown) {
      const CanvasMeasurement &entry = page.measurements[index];
      if (note || label) {
        // The page list takes shapes as shown.
        const CanvasMeasurement shownEntry = m_canvas.toShown(entry);
        // Only the fields a drag can change are laid over the page's entry; its other fields are
        // kept.
        const CanvasMeasurement merged =
            note ? shownEntry.copyWith({.outlineColor = shown->outlineColor,
                                        .fillColor = shown->fillColor,
                                        .fillColorOpacity = shown->fillColorOpacity,
                                        .noteConfig = shown->noteConfig})
                 : shownEntry.copyWith({.labelPosition = shown->labelConfig.position});
        if (m_canvas.m_pageMeasurements)
          m_canvas.detach(m_canvas.m_pageMeasurements->updateMeasurement(merged),
                          "Failed to persist dragged label measurement=" + merged.uid + ": ");
      } else {
        // `entry` is in the page's stored form, so the shown shape is converted back before its
        // geometry is merged in.
        const CanvasMeasurement moved = m_canvas.toStored(*shown);
        const CanvasMeasurement merged =
            isAreaSelection(selection) ? entry.copyWith({.pointCount = moved.pointCount,
                                                         .points = moved.points,
                                                         .parts = moved.parts,
                                                         .segments = moved.segments,
                                                         .area = moved.area})
                                       : entry.copyWith({.pointCount = moved.pointCount,
                                                         .points = moved.points,
                                                         .parts = moved.parts,
                                                         .segments = moved.segments,
                                                         .linearDistance = moved.linearDistance});
        m_canvas.detach(m_pageStore.applyMeasurementEdit(page,
                                                         {MeasurementEdit::Kind::update, merged},
                                                         QStringLiteral("dragStop"), true),
                        "Failed to persist dragged measurement page=" + page.uid + ": ");
      }
    }
  }
  qCDebug(lcCanvas).noquote() << QStringLiteral("Saved dragged point %1 of shape %2")
                                     .arg(selection.pointIndex)
                                     .arg(selection.shapeIndex);
  // `draggingPoint` is kept, so the shape stays selected after the drag, unlike in
  // `clearDraggingPointData`.
  m_drag = {};
  m_canvas.updateState({.isDragging = false});
}

void CanvasShapeEditing::clearDraggingPointData() {
  m_drag = {};
  // The inner empty value clears the selection; leaving the field out would keep it.
  m_canvas.updateState({.isDragging = false, .draggingPoint = std::optional<PointSelection>{}});
}

void CanvasShapeEditing::insertPointInMeasurement(int index, const CanvasMeasurement &measurement,
                                                  int partIndex, QPointF point, int shapeIndex) {
  // Pushed before the list is replaced, so that undo can return to the state without the new
  // point.
  m_canvas.pushUndoState();
  // `measurement` supplies only its type; the shape that is edited is the shown one at
  // `shapeIndex`.
  PointSelection selection{
      .shapeIndex = shapeIndex, .partIndex = partIndex, .mode = measurement.measurementType};
  selection.isArea = measurement.measurementType == CanvasMeasurmentType::areaMeasurement;
  const auto shown = shownMeasurement(selection);
  if (!shown)
    return;
  if (selection.isArea) {
    if (partIndex < 0 || partIndex >= static_cast<int>(shown->parts.size()))
      return;
    MeasurementPart part = shown->parts[partIndex];
    // Points and segments come back as a pair and must be replaced together to stay in step. The
    // first argument is true for an area's outline and false for a linear run.
    auto inserted =
        MeasurementSegmentGeometry::insertVertex(true, index, point, part.points, part.segments);
    part.points = std::move(inserted.points);
    part.segments = std::move(inserted.segments);
    replaceShown(selection, withAreaPart(*shown, partIndex, std::move(part), m_state.scale, true));
    return;
  }
  const auto run = linearPolylineAt(*shown, partIndex);
  if (!run)
    return;
  auto inserted =
      MeasurementSegmentGeometry::insertVertex(false, index, point, run->points, run->segments);
  replaceShown(selection, withLinearRun(*shown, partIndex, std::move(inserted.points),
                                        std::move(inserted.segments), m_state.scale));
  qCDebug(lcCanvas).noquote()
      << QStringLiteral("Inserted new point in linear measurement at index %1.").arg(index);
}

} // namespace tavrin
