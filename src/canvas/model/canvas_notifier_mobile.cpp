/*
 * Owns the canvas state and announces its changes. The drawing, scale and shape-editing helpers
 * hold references to the same m_state, and setState and updateState change it, advance the
 * finished revision when due and emit stateChanged. Page data arriving from outside is merged into
 * that state, while undo and redo bring back only the unfinished drawing from snapshots.
 */
#include "canvas/model/canvas_notifier_mobile.h"

#include "canvas/model/canvas_log.h"
#include "canvas/model/local_undo_redo_notifier.h"
#include "canvas/model/plan_page_drawing.h"
#include "geometry/linear_polyline.h"

#include <algorithm>

namespace tavrin {

namespace {

// The selection when it still points at the same shape (and part and point) in `next`.
std::optional<PointSelection> surviving(const std::optional<PointSelection> &selection,
                                        const CanvasState &before, const CanvasState &next) {
  if (!selection)
    return std::nullopt;
  const bool area = selection->isArea || selection->mode == CanvasMeasurmentType::areaMeasurement;
  const bool linear = selection->mode == CanvasMeasurmentType::linearMeasurement;
  // Selections of other kinds, such as notes, pass through unchecked.
  if (!area && !linear)
    return selection;
  const auto &oldList = area ? before.allAreaLines : before.allLinearLines;
  const auto &newList = area ? next.allAreaLines : next.allLinearLines;
  const int index = selection->shapeIndex;
  // The index must name the same uid in both lists. If shape 0 is removed, shape 1 moves to index
  // 0 and a selection at index 1 is dropped instead of sliding to a neighbour.
  if (index < 0 || index >= static_cast<int>(newList.size()) ||
      index >= static_cast<int>(oldList.size()) || newList[index].uid != oldList[index].uid)
    return std::nullopt;
  // Labels and arc controls (point index -1) need only the shape itself to survive.
  if (selection->isLabel || selection->isLabelResize || selection->isNote ||
      selection->isNoteResize || selection->pointIndex < 0)
    return selection;
  const auto &oldShape = oldList[index];
  const auto &newShape = newList[index];
  const int part = selection->partIndex;
  if (area) {
    if (part < 0 || part >= static_cast<int>(newShape.parts.size()) ||
        selection->pointIndex >= static_cast<int>(newShape.parts[part].points.size()))
      return std::nullopt;
    // A valid index is not enough: another part may have taken this place, which its id reveals.
    if (part >= static_cast<int>(oldShape.parts.size()) ||
        oldShape.parts[part].id != newShape.parts[part].id)
      return std::nullopt;
    return selection;
  }
  // Linear runs are derived from the shape, so both are worked out again and matched by part id.
  const auto newRun = linearPolylineAt(newShape, part);
  const auto oldRun = linearPolylineAt(oldShape, part);
  if (!newRun || !oldRun || selection->pointIndex >= static_cast<int>(newRun->points.size()) ||
      newRun->partId != oldRun->partId)
    return std::nullopt;
  return selection;
}

} // namespace

CanvasNotifierMobile::CanvasNotifierMobile(CanvasProviders &providers,
                                           LocalUndoRedoNotifier &localUndoRedo,
                                           PageStore &pageStore, RandomSource &random,
                                           MeasurementSystem measurementSystem, Clock &clock,
                                           QObject *parent)
    : QObject(parent), m_providers(providers), m_localUndoRedo(localUndoRedo),
      m_pageStore(pageStore), m_userMeasurementSystem(measurementSystem),
      m_drawing(*this, m_state, providers, random, clock),
      m_scaleView(*this, m_state, providers, pageStore),
      m_shapeEditing(*this, m_state, providers, pageStore) {
  m_state.measurementSystem = measurementSystem;
}

CanvasNotifierMobile::~CanvasNotifierMobile() = default;

void CanvasNotifierMobile::setState(CanvasState state) {
  m_state = std::move(state);
  // A whole new state always counts as a change to finished shapes; updateState advances the
  // revision only when the changes touch them.
  ++m_finishedRevision;
  emit stateChanged();
}

void CanvasNotifierMobile::updateState(const CanvasState::Changes &changes) {
  m_state.apply(changes);
  if (changes.touchFinished())
    ++m_finishedRevision;
  emit stateChanged();
}

namespace {

// Both parameters are taken by value so that they live in the coroutine's frame; references could
// dangle after the first suspension, once detach has returned.
QCoro::Task<void> logFailure(QCoro::Task<void> task, QString failurePrefix) {
  try {
    co_await std::move(task);
  } catch (const OwnerGone &) {
    // The canvas went while the work waited.
  } catch (const std::exception &error) {
    qCWarning(lcCanvas).noquote() << failurePrefix + QString::fromUtf8(error.what());
  }
}

} // namespace

void CanvasNotifierMobile::detach(QCoro::Task<void> task, QString failurePrefix) {
  // A dropped task runs on to its end and frees itself.
  logFailure(std::move(task), std::move(failurePrefix));
}

QCoro::Task<void> CanvasNotifierMobile::clearScale() { co_await clearCanvasScale(); }

void CanvasNotifierMobile::applyProjectMeasurements(
    const std::vector<CanvasMeasurement> &measurements, const std::optional<Scale> &scale,
    MeasurementSystem system) {
  CanvasState next =
      withPageMeasurements(m_state, measurements, scale, system, m_scaleView.orientation());
  // Merged page data ends a count in progress, and a drag goes on only if its target still exists.
  next.inProgressCounterMeasurement.reset();
  next.draggingPoint = surviving(m_state.draggingPoint, m_state, next);
  // The page written back after the canvas's own edit is mostly what the canvas shows already.
  if (next == m_state)
    return;
  setState(std::move(next));
}

void CanvasNotifierMobile::clearCanvas() {
  CanvasState initial;
  // The user's own system is restored, since the page shown may have set another one.
  initial.measurementSystem = m_userMeasurementSystem;
  setState(initial);
  // The crosshair is the viewport's centre again (where a viewport shows), or Add Point would
  // place nothing on the next page until its view moved.
  updateCrosshairPosition();
  m_localUndoRedo.clear();
  qCDebug(lcCanvas) << "Canvas cleared.";
}

void CanvasNotifierMobile::restoreKept(CanvasState state, LocalUndoRedoState history) {
  setState(std::move(state));
  m_localUndoRedo.restore(std::move(history));
}

const LocalUndoRedoState &CanvasNotifierMobile::drawingHistory() const {
  return m_localUndoRedo.state();
}

// The snapshot is the state as it is now, so this must be called before the edit it should undo.
void CanvasNotifierMobile::pushUndoState() { m_localUndoRedo.push(m_state); }

void CanvasNotifierMobile::clearTempUndoRedo() { m_localUndoRedo.clear(); }

void CanvasNotifierMobile::undoTemp() {
  // With no snapshot to return to, the state stays as it is and no signal is sent.
  if (const auto snapshot = m_localUndoRedo.undo())
    restoreDraftFrom(*snapshot);
}

void CanvasNotifierMobile::redoTemp() {
  if (const auto snapshot = m_localUndoRedo.redo())
    restoreDraftFrom(*snapshot);
}

void CanvasNotifierMobile::restoreDraftFrom(const CanvasState &snapshot) {
  // Starting from the current state keeps everything outside the active tool's draft, so undoing a
  // point does not roll back finished measurements. The current mode, not the snapshot's, chooses
  // the fields.
  CanvasState next = m_state;
  switch (m_state.mode) {
  case CanvasMeasurmentType::linearMeasurement:
    next.currentLinePoints = snapshot.currentLinePoints;
    next.currentLineSegments = snapshot.currentLineSegments;
    next.currentLinearColor = snapshot.currentLinearColor;
    next.arcDraft = snapshot.arcDraft;
    break;
  case CanvasMeasurmentType::areaMeasurement:
    next.currentAreaPoints = snapshot.currentAreaPoints;
    next.currentAreaSegments = snapshot.currentAreaSegments;
    next.currentAreaColor = snapshot.currentAreaColor;
    next.currentAreaFillColor = snapshot.currentAreaFillColor;
    next.arcDraft = snapshot.arcDraft;
    break;
  case CanvasMeasurmentType::countMarker:
    next.inProgressCounterMeasurement = snapshot.inProgressCounterMeasurement;
    // The provider holds the same count and is set before setState, so listeners to stateChanged
    // find the two in step.
    m_providers.editingMeasurement.set(snapshot.inProgressCounterMeasurement);
    break;
  default:
    break;
  }
  setState(std::move(next));
  updateCrosshairPosition();
}

} // namespace tavrin
