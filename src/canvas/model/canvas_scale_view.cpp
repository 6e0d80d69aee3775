/*
 * Keeps a canvas's scale, page turn, crosshair and panning in step with the canvas state, which is
 * read live and changed through the notifier. A calibration starts as a draft without a factor,
 * gets one from two tapped points and is then written to the open page; if the write fails, the
 * earlier scale is put back. The state holds coordinates of the page as shown, the store those of
 * the unturned page, and `toStored` and `toShown` convert between them. Panning moves the view
 * matrix under a crosshair that keeps its place on screen.
 */
#include "canvas/model/canvas_scale_view.h"

#include "canvas/model/canvas_log.h"
#include "canvas/model/canvas_notifier_mobile.h"
#include "canvas/model/page_frame.h"
#include "projects/model/page_store.h"

#include <QLineF>
#include <QStringList>

#include <cmath>

namespace tavrin {

namespace {

// A segment or snap offset shorter than this is treated as none, canvas units.
constexpr double kSnapEpsilon = 1e-6;

// Finished means a positive uniform factor or positive factors on both axes. A horizontal factor
// of 0.05 with no vertical one is still a draft.
bool isFinishedScale(const Scale &scale) {
  const bool uniform = scale.uniformFactor && *scale.uniformFactor > 0;
  const bool axes = scale.horizontalFactor && *scale.horizontalFactor > 0 && scale.verticalFactor &&
                    *scale.verticalFactor > 0;
  return uniform || axes;
}

bool drawsWithCrosshair(CanvasMeasurmentType mode) {
  return mode == CanvasMeasurmentType::setScale ||
         mode == CanvasMeasurmentType::linearMeasurement ||
         mode == CanvasMeasurmentType::areaMeasurement;
}

} // namespace

CanvasScaleView::CanvasScaleView(CanvasNotifierMobile &canvas, const CanvasState &state,
                                 CanvasProviders &providers, PageStore &pageStore)
    : m_canvas(canvas), m_state(state), m_providers(providers), m_pageStore(pageStore) {
  // With no viewport registered the remap does nothing, so the listener stays for the
  // notifier's life and no widget has to attach or detach it.
  QObject::connect(&m_transformationController, &ViewTransformController::changed, &m_canvas,
                   [this] { remapCrosshair(); });
}

// A screen of another form may be kept hidden while the shown one holds a newer or an older
// viewport: the newest one shown counts.
std::optional<QSizeF> CanvasScaleView::stackSize() const {
  std::optional<QSizeF> shown;
  m_viewports.newest([&](const ViewportSize &size) {
    shown = size();
    return shown.has_value();
  });
  return shown;
}

// Begins a calibration with the real length the user will mark out. The draft carries no factor,
// which is how `cancelScaleDraft` and `withStoredScale` recognise it; `handleScaleTap` completes
// it.
void CanvasScaleView::startUniformScaleMode(int feet, const std::optional<QString> &fraction,
                                            int inch, std::optional<double> fractionValue) {
  Scale draft;
  draft.feet = feet;
  draft.inch = inch;
  draft.fraction = fraction.value_or(QString());
  draft.fractionValue = fractionValue;
  draft.unit = MeasurementUnit::feet;
  m_canvas.updateState({.currentScalePoints = std::vector<QPointF>{},
                        .scale = draft,
                        .mode = CanvasMeasurmentType::setScale});
}

// Collects the two ends of the known length and, on the second, turns the draft into a uniform
// factor in feet per canvas unit.
void CanvasScaleView::handleScaleTap(QPointF point) {
  auto points = m_state.currentScalePoints;
  points.push_back(point);
  m_canvas.updateState({.currentScalePoints = points});
  if (points.size() != 2 || !m_state.scale)
    return;
  const double distance = QLineF(points[0], points[1]).length();
  if (!(distance > 0))
    return;
  const Scale &draft = *m_state.scale;
  // Inches and their fraction count as twelfths of a foot: 10 ft 6 in is 10 + 6 / 12 = 10.5 ft,
  // and over a distance of 210 units the factor becomes 10.5 / 210 = 0.05.
  const double feet = draft.feet + (draft.inch + draft.fractionValue.value_or(0)) / 12.0;
  const Scale scale = draft.copyWith({.uniformFactor = feet / distance, .points = points});
  // Copied before the state changes, so a failed write can put it back. `draft` refers into the
  // state and must not be read past the update below.
  const auto previous = m_state.scale;
  m_canvas.updateState({.currentScalePoints = std::vector<QPointF>{},
                        .scale = scale,
                        .mode = CanvasMeasurmentType::idle});
  qCDebug(lcCanvas).noquote() << "[SCALE] Calibrated by points → 1 px = " +
                                     QString::number(*scale.uniformFactor, 'f', 6) + " ft";
  const auto &page = m_providers.activePage.value();
  if (!page)
    return;
  const Scale stored = *toStored(scale);
  writeScale(*page, previous, stored, std::nullopt,
             QStringLiteral("[SCALE] setProjectPageScale failed: "));
}

// Applies a ready scale without taps. The undo step comes before the state change, so that it
// holds the earlier scale; with no open page nothing is written.
void CanvasScaleView::applyDirectUniformScale(const Scale &scale,
                                              std::optional<QSizeF> sheetSizePts,
                                              const QString &label) {
  m_canvas.pushUndoState();
  const auto previous = m_state.scale;
  m_canvas.updateState({.scale = scale});
  const auto &page = m_providers.activePage.value();
  if (page) {
    const Scale stored = *toStored(scale);
    writeScale(*page, previous, stored, sheetSizePts,
               QStringLiteral("[SCALE] direct ratio failed: "));
  }
  qCDebug(lcCanvas).noquote() << "[SCALE] Direct ratio applied → 1 px = " +
                                     QString::number(scale.uniformFactor.value_or(0), 'g', 6) +
                                     " ft  (" + label;
}

void CanvasScaleView::writeScale(const ProjectPage &page, std::optional<Scale> previous,
                                 Scale scale, std::optional<QSizeF> sheetSizePts,
                                 QString failurePrefix) {
  // Failures are handled inside; nothing reaches the detached task's own log.
  m_canvas.detach(writeScaleTask(page, std::move(previous), std::move(scale), sheetSizePts,
                                 std::move(failurePrefix)),
                  QString());
}

// Takes its arguments by value because the coroutine can run on after `writeScale` has returned,
// when references to the caller's page or scale could dangle.
QCoro::Task<void> CanvasScaleView::writeScaleTask(ProjectPage page, std::optional<Scale> previous,
                                                  Scale scale, std::optional<QSizeF> sheetSizePts,
                                                  QString failurePrefix) {
  try {
    co_await m_tasks.guard(m_pageStore.setProjectPageScale(page, scale, sheetSizePts));
  } catch (const OwnerGone &) {
    // The owner is gone, so the handler below, which touches the canvas, must not run.
    throw;
  } catch (const std::exception &error) {
    scaleWriteFailed(page.uid, previous, error, failurePrefix);
  }
}

void CanvasScaleView::scaleWriteFailed(const QString &pageId, const std::optional<Scale> &previous,
                                       const std::exception &error, const QString &prefix) {
  // The scale goes back whatever the cause; only the log line depends on it. The cast gives null
  // for other exceptions, and those are logged.
  putBackScale(pageId, previous);
  const auto *rejected = dynamic_cast<const PageWriteRejected *>(&error);
  if (!rejected || !rejected->staleVersion())
    qCWarning(lcCanvas).noquote() << prefix + QString::fromUtf8(error.what());
}

// Only while that page is still open: a page opened since has its own scale.
void CanvasScaleView::putBackScale(const QString &pageId, const std::optional<Scale> &scale) {
  const auto &page = m_providers.activePage.value();
  if (!page || page->uid != pageId)
    return;
  // The field is set on a full copy of the state so that an empty `scale` is restored as well.
  CanvasState next = m_state;
  next.scale = scale;
  m_canvas.setState(std::move(next));
}

// Leaves an unfinished calibration and brings back the page's own scale. With no scale or a
// finished one it does nothing and takes no undo step.
void CanvasScaleView::cancelScaleDraft() {
  if (!m_state.scale || isFinishedScale(*m_state.scale))
    return;
  m_canvas.pushUndoState();
  m_canvas.setState(withStoredScale(m_state.copyWith(
      {.currentScalePoints = std::vector<QPointF>{}, .mode = CanvasMeasurmentType::idle})));
  qCDebug(lcCanvas) << "[SCALE] draft canceled";
  m_canvas.clearTempUndoRedo();
}

// Swaps a factorless draft in `next` for the open page's scale, turned into the shown frame. The
// draft is cleared first, so with no page, or a page without a scale, the result has none.
CanvasState CanvasScaleView::withStoredScale(CanvasState next) const {
  if (!next.scale || isFinishedScale(*next.scale))
    return next;
  const auto &page = m_providers.activePage.value();
  next.scale.reset();
  if (page && page->scale) {
    const PageOrientation turned = orientation();
    next.scale = turned.isIdentity()
                     ? *page->scale
                     : transformedScale(*page->scale, turned.storedToShown, turned.axesSwapped);
  }
  return next;
}

// Returns the uid of the page whose scale was removed, or none when there was no scale, no open
// page or the write failed. The shown scale stays until the store accepts; only the calibration
// points go at once.
QCoro::Task<std::optional<QString>> CanvasScaleView::clearCanvasScale() {
  if (!m_state.scale)
    co_return std::nullopt;
  m_canvas.pushUndoState();
  const auto previous = m_state.scale;
  m_canvas.updateState({.clearCurrentScalePoints = true});
  // A copy, not a reference: another page may be opened during the wait, and the uid of the
  // cleared one is needed afterwards.
  const auto page = m_providers.activePage.value();
  if (!page)
    co_return std::nullopt;
  try {
    co_await m_tasks.guard(m_pageStore.setProjectPageScale(*page, std::nullopt, std::nullopt));
  } catch (const OwnerGone &) {
    throw;
  } catch (const std::exception &error) {
    scaleWriteFailed(page->uid, previous, error, QStringLiteral("[SCALE] clearScale rejected: "));
    co_return std::nullopt;
  }
  // Read again after the wait, so the canvas loads whichever page is open now.
  const auto &open = m_providers.activePage.value();
  m_canvas.applyProjectMeasurements(open ? open->measurements : std::vector<CanvasMeasurement>{},
                                    open ? open->scale : std::nullopt,
                                    open ? open->measurementSystem : MeasurementSystem::imperial);
  qCDebug(lcCanvas) << "[SCALE] cleared";
  co_return page->uid;
}

ViewportRegistration CanvasScaleView::registerViewport(ViewportSize size) {
  return m_viewports.add(std::move(size));
}

// Sizes that are zero, negative or not finite are ignored and the last good one stays, so
// `resizeViewport` does not shift the view by a bad size.
void CanvasScaleView::recordViewportSize(QSizeF size) {
  if (std::isfinite(size.width()) && std::isfinite(size.height()) && size.width() > 0 &&
      size.height() > 0)
    m_viewportSize = size;
}

// The first size is only recorded, as there is no old centre to keep; a refused or equal size
// leaves the view alone.
void CanvasScaleView::resizeViewport(QSizeF size) {
  const std::optional<QSizeF> before = m_viewportSize;
  recordViewportSize(size);
  if (!before || m_viewportSize == before)
    return;
  // Half the growth moves the old centre onto the new one. From 400 x 800 to 800 x 400 the shift
  // is (200, -200), and what was at (200, 400) lands on (400, 200). The translation stands on the
  // right of the product, so it acts after the view matrix, in screen units.
  const QSizeF shift = (*m_viewportSize - *before) / 2;
  m_transformationController.setValue(m_transformationController.value() *
                                      QTransform::fromTranslate(shift.width(), shift.height()));
}

std::optional<QSizeF> CanvasScaleView::viewportSize() const {
  if (m_viewportSize)
    return m_viewportSize;
  return stackSize();
}

void CanvasScaleView::updateCrosshairPosition() {
  const auto box = stackSize();
  if (!box)
    return;
  const QPointF centre(box->width() / 2, box->height() / 2);
  m_canvas.updateState(
      {.crosshairCanvasPosition = m_transformationController.value().inverted().map(centre)});
}

// Also stores the screen position, and while that is set `remapCrosshair` follows it instead of
// the centre. Returns none, with the state unchanged, while no viewport is shown.
std::optional<QPointF> CanvasScaleView::updateCrosshairPositionFromLocal(QPointF local) {
  if (!stackSize())
    return std::nullopt;
  const QPointF canvas = m_transformationController.value().inverted().map(local);
  m_canvas.updateState({.crosshairCanvasPosition = canvas, .crosshairScreenPosition = local});
  return canvas;
}

void CanvasScaleView::remapCrosshair() {
  if (m_state.crosshairScreenPosition)
    updateCrosshairPositionFromLocal(*m_state.crosshairScreenPosition);
  else
    updateCrosshairPosition();
}

// The crosshair keeps its place on screen (the pointer's on desktop, else the centre), so the
// next point lands where the user sees it.
void CanvasScaleView::translateView(QPointF offset) {
  QTransform matrix = m_transformationController.value();
  // `translate` acts before the rest of the matrix, so the offset is in canvas units whatever the
  // zoom. Under a fixed screen point the canvas position moves the opposite way: an offset of (40,
  // 0) lowers the crosshair's x by 40.
  matrix.translate(offset.x(), offset.y());
  m_transformationController.setValue(matrix);
  remapCrosshair();
}

// Moves the crosshair over the plan by shifting the view the other way. At 0.05 ft per unit, 2 ft
// become 2 / 0.05 = 40 units. Without a positive factor the distance is taken as canvas units.
void CanvasScaleView::panCanvas(DpadDirection direction, double distance, bool distanceIsPixels) {
  if (!drawsWithCrosshair(m_state.mode))
    return;
  // A length in feet becomes canvas units through the uniform factor, else the factor of the
  // axis it moves along.
  const auto &scale = m_state.scale;
  if (!distanceIsPixels && scale) {
    const bool horizontal = direction == DpadDirection::left || direction == DpadDirection::right;
    const auto axis = horizontal ? scale->horizontalFactor : scale->verticalFactor;
    if (scale->uniformFactor && *scale->uniformFactor > 0)
      distance /= *scale->uniformFactor;
    else if (axis && *axis > 0)
      distance /= *axis;
  }
  switch (direction) {
  case DpadDirection::up:
    translateView({0, distance});
    break;
  case DpadDirection::down:
    translateView({0, -distance});
    break;
  case DpadDirection::left:
    translateView({distance, 0});
    break;
  case DpadDirection::right:
    translateView({-distance, 0});
    break;
  }
}

// Brings the segment from the last placed point to the crosshair onto the nearest horizontal or
// vertical, keeping its length. No placed point moves: the view pans until the crosshair sits on
// the target.
void CanvasScaleView::straightenLastSegmentToNearest90() {
  const auto mode = m_state.mode;
  if (!drawsWithCrosshair(mode)) {
    qCDebug(lcCanvas).noquote() << "straightenLastSegmentToNearest90: unsupported mode=" +
                                       canvasMeasurmentTypeName(mode);
    return;
  }
  if (!m_state.crosshairCanvasPosition) {
    qCDebug(lcCanvas) << "straightenLastSegmentToNearest90: no crosshair position yet";
    return;
  }
  const auto &points = mode == CanvasMeasurmentType::setScale ? m_state.currentScalePoints
                       : mode == CanvasMeasurmentType::linearMeasurement
                           ? m_state.currentLinePoints
                           : m_state.currentAreaPoints;
  if (points.empty()) {
    qCDebug(lcCanvas).noquote() << "straightenLastSegmentToNearest90: no points to snap in mode=" +
                                       canvasMeasurmentTypeName(mode);
    return;
  }
  const QPointF crosshair = *m_state.crosshairCanvasPosition;
  const QPointF v = crosshair - points.back();
  const double length = std::hypot(v.x(), v.y());
  // A segment of almost no length has no direction to round.
  if (length < kSnapEpsilon) {
    qCDebug(lcCanvas) << "straightenLastSegmentToNearest90: segment too short to snap";
    return;
  }
  const double angle = std::atan2(v.y(), v.x()) * 180.0 / M_PI;
  // Rounds to quarter turns. A vector (100, 20) has length 101.98 and angle 11.3 degrees, which
  // rounds to 0, so the target lies (101.98, 0) from the last point and `delta` is (1.98, -20).
  const double snapped = std::round(angle / 90.0) * 90.0 * M_PI / 180.0;
  const QPointF target = points.back() + length * QPointF(std::cos(snapped), std::sin(snapped));
  const QPointF delta = target - crosshair;
  if (std::hypot(delta.x(), delta.y()) < kSnapEpsilon) {
    qCDebug(lcCanvas) << "straightenLastSegmentToNearest90: already aligned—no pan needed";
    return;
  }
  translateView(-delta);
}

PageOrientation CanvasScaleView::orientation() const {
  return m_fileProcessing ? m_fileProcessing->state().orientation : PageOrientation{};
}

// Goes from the shown frame to the stored one through the inverse of `storedToShown`; `toShown`
// uses the matrix itself. Both must read the same orientation for a round trip to return the same
// points.
CanvasMeasurement CanvasScaleView::toStored(const CanvasMeasurement &measurement) const {
  const PageOrientation turned = orientation();
  return turned.isIdentity() ? measurement
                             : transformedMeasurement(measurement, turned.storedToShown.inverted());
}

CanvasMeasurement CanvasScaleView::toShown(const CanvasMeasurement &measurement) const {
  const PageOrientation turned = orientation();
  return turned.isIdentity() ? measurement
                             : transformedMeasurement(measurement, turned.storedToShown);
}

// `axesSwapped` goes along because the horizontal and vertical factors belong to axes that a
// quarter turn exchanges.
std::optional<Scale> CanvasScaleView::toStored(const std::optional<Scale> &scale) const {
  const PageOrientation turned = orientation();
  if (!scale || turned.isIdentity())
    return scale;
  return transformedScale(*scale, turned.storedToShown.inverted(), turned.axesSwapped);
}

std::vector<CanvasMeasurement>
CanvasScaleView::toStored(std::vector<CanvasMeasurement> measurements) const {
  const PageOrientation turned = orientation();
  if (turned.isIdentity())
    return measurements;
  return transformedMeasurements(measurements, turned.storedToShown.inverted());
}

std::vector<CanvasMeasurement>
CanvasScaleView::toShown(std::vector<CanvasMeasurement> measurements) const {
  const PageOrientation turned = orientation();
  if (turned.isIdentity())
    return measurements;
  return transformedMeasurements(measurements, turned.storedToShown);
}

namespace {

// Gives the first point of each line, area and counter marker for the transform log. Measurements
// without points are skipped, since `front` on an empty vector is undefined.
QString anchors(const CanvasState &state) {
  QStringList points;
  const auto add = [&](const std::vector<CanvasMeasurement> &measurements) {
    for (const auto &measurement : measurements)
      if (!measurement.points.empty())
        points << QStringLiteral("(%1, %2)")
                      .arg(measurement.points.front().x(), 0, 'f', 1)
                      .arg(measurement.points.front().y(), 0, 'f', 1);
  };
  add(state.allLinearLines);
  add(state.allAreaLines);
  add(state.allCounterMarkers);
  return points.join(QStringLiteral(", "));
}

} // namespace

// Applies a page transform to the state's coordinates, then to the background picture. The state
// changes ahead of the wait, and the copy in `before` is set back whole if the picture cannot be
// turned.
QCoro::Task<void> CanvasScaleView::applyViewTransform(CanvasViewTransform transform) {
  if (!m_fileProcessing || !m_fileProcessing->state().background) {
    qCInfo(lcCanvas) << "[Canvas] No background to transform";
    co_return;
  }
  const QString label = canvasViewTransformLabel(transform);
  const QTransform motion = pageTurnTransform(transform, *m_fileProcessing->state().background);
  const bool quarterTurn =
      transform == CanvasViewTransform::rotateLeft || transform == CanvasViewTransform::rotateRight;
  const CanvasState before = m_state;
  qCDebug(lcCanvas).noquote() << "[Canvas][Transform][" + label +
                                     "] anchors before: " + anchors(before);
  CanvasState next = m_state;
  const auto moveOptional = [&](std::optional<CanvasMeasurement> &measurement) {
    if (measurement)
      measurement = transformedMeasurement(*measurement, motion);
  };
  next.currentLinePoints = transformedPoints(next.currentLinePoints, motion);
  next.currentLineSegments = transformedSegments(next.currentLineSegments, motion);
  next.currentAreaPoints = transformedPoints(next.currentAreaPoints, motion);
  next.currentAreaSegments = transformedSegments(next.currentAreaSegments, motion);
  next.currentScalePoints = transformedPoints(next.currentScalePoints, motion);
  if (next.scale)
    next.scale = transformedScale(*next.scale, motion, quarterTurn);
  next.allLinearLines = transformedMeasurements(next.allLinearLines, motion);
  next.allAreaLines = transformedMeasurements(next.allAreaLines, motion);
  next.allCounterMarkers = transformedMeasurements(next.allCounterMarkers, motion);
  next.allNotes = transformedMeasurements(next.allNotes, motion);
  moveOptional(next.inProgressCounterMeasurement);
  if (next.crosshairCanvasPosition)
    next.crosshairCanvasPosition = motion.map(*next.crosshairCanvasPosition);
  if (next.arcDraft.point)
    next.arcDraft.point = motion.map(*next.arcDraft.point);
  // The dragged point was recorded in the old frame, so the drag ends here.
  next.isDragging = false;
  next.draggingPoint.reset();
  m_canvas.setState(std::move(next));

  const bool turned = co_await m_tasks.guard(m_fileProcessing->turnPicture(transform));
  if (turned) {
    // Undo steps taken before the turn hold points of the old frame.
    m_canvas.clearTempUndoRedo();
    qCInfo(lcCanvas).noquote() << "[Canvas][Transform][" + label +
                                      "] background updated successfully";
    qCDebug(lcCanvas).noquote() << "[Canvas][Transform][" + label +
                                       "] anchors after: " + anchors(m_state);
  } else {
    qCWarning(lcCanvas).noquote() << "[Canvas][Transform][" + label + "] ERROR: " +
                                         m_fileProcessing->state().error.value_or(QString());
    m_canvas.setState(before);
  }
  // Reached after a failed turn as well as a good one, but not when there was no background.
  m_providers.isInitialTransformed.set(false);
}

} // namespace tavrin
