// The open page's canvas: one CanvasState and the operations that screens call to draw,
// calibrate, move the view and edit shapes. The work is done by three jobs sharing the state:
// CanvasDrawing, CanvasScaleView and CanvasShapeEditing.
#pragma once

#include "canvas/model/canvas_drawing.h"
#include "canvas/model/canvas_providers.h"
#include "canvas/model/canvas_scale_view.h"
#include "canvas/model/canvas_shape_editing.h"
#include "canvas/model/canvas_state.h"
#include "canvas/model/file_processing_notifier.h"
#include "canvas/model/view_transform_controller.h"
#include "support/clock.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace tavrin {

class LocalUndoRedoNotifier;
struct LocalUndoRedoState;
class PageMeasurements;
class PageStore;
class RandomSource;

class CanvasNotifierMobile : public QObject {
  Q_OBJECT
public:
  // `measurementSystem`: the signed-in user's preferred system. The references outlive this.
  CanvasNotifierMobile(CanvasProviders &providers, LocalUndoRedoNotifier &localUndoRedo,
                       PageStore &pageStore, RandomSource &random,
                       MeasurementSystem measurementSystem, Clock &clock = Clock::system(),
                       QObject *parent = nullptr);
  ~CanvasNotifierMobile() override;

  const CanvasState &state() const { return m_state; }
  // Moves on whenever the finished measurements, the scale or the measurement system may have
  // changed, so views keep what they derive from them until it does.
  quint64 finishedRevision() const { return m_finishedRevision; }
  // The page list that stores finished shapes; set once when the container is wired.
  void setPageMeasurements(PageMeasurements *pageMeasurements) {
    m_pageMeasurements = pageMeasurements;
  }
  ViewTransformController &transformationController() {
    return m_scaleView.transformationController();
  }
  // The open page's picture; set once when the container is wired.
  void setFileProcessing(FileProcessingNotifier *fileProcessing) {
    m_scaleView.setFileProcessing(fileProcessing);
  }

  // The page stores shapes and scales as drawn on the unturned page; the state holds them as
  // shown on the turned picture.
  CanvasMeasurement toStored(const CanvasMeasurement &measurement) const {
    return m_scaleView.toStored(measurement);
  }
  CanvasMeasurement toShown(const CanvasMeasurement &measurement) const {
    return m_scaleView.toShown(measurement);
  }
  std::optional<Scale> toStored(const std::optional<Scale> &scale) const {
    return m_scaleView.toStored(scale);
  }
  std::vector<CanvasMeasurement> toStored(std::vector<CanvasMeasurement> measurements) const {
    return m_scaleView.toStored(std::move(measurements));
  }
  std::vector<CanvasMeasurement> toShown(std::vector<CanvasMeasurement> measurements) const {
    return m_scaleView.toShown(std::move(measurements));
  }

  // Drawing tools.
  // `measurement` is accepted for callers' convenience and not used.
  void setMode(CanvasMeasurmentType mode, const std::optional<CanvasMeasurement> & = {},
               bool skipFinalization = false) {
    m_drawing.setMode(mode, skipFinalization);
  }
  void addPointAt(QPointF point) { m_drawing.addPointAt(point); }
  void addLinePoint(QPointF point) { m_drawing.addLinePoint(point); }
  bool canCloseArea() const { return m_drawing.canCloseArea(); }
  void toggleArcMode() { m_drawing.toggleArcMode(); }
  void cancelArcMode() { m_drawing.cancelArcMode(); }
  QCoro::Task<void> finalizeLine(CanvasMeasurement base) {
    return m_drawing.finalizeLine(std::move(base));
  }
  virtual QCoro::Task<void> finalizeArea(CanvasMeasurement) { return m_drawing.finalizeArea(); }
  // Throws std::logic_error when nothing drawable is in progress.
  CanvasMeasurement finalizeCurrentShapeAsDraft() {
    return m_drawing.finalizeCurrentShapeAsDraft();
  }
  void startExtraLinear(const CanvasMeasurement &parent) { m_drawing.startExtraLinear(parent); }
  void startExtraArea(const CanvasMeasurement &parent, MeasurementRelation relation) {
    m_drawing.startExtraArea(parent, relation);
  }
  void removeDotFromInProgressCounter(int index) {
    m_drawing.removeDotFromInProgressCounter(index);
  }
  void resumeCountMarkerMode(const CanvasMeasurement &counter) {
    m_drawing.resumeCountMarkerMode(counter);
  }
  void seedCounterForEditing(const CanvasMeasurement &counter) {
    m_drawing.seedCounterForEditing(counter);
  }
  void createNoteDraftAt(QPointF point) { m_drawing.createNoteDraftAt(point); }
  void restoreNoteEditorSession(const MeasurementNoteEditorSession &session) {
    m_drawing.restoreNoteEditorSession(session);
  }
  void replaceNoteDraftWithSaved(const CanvasMeasurement &saved) {
    m_drawing.replaceNoteDraftWithSaved(saved);
  }
  void updateDraftStyle(const CanvasMeasurement &measurement) {
    m_drawing.updateDraftStyle(measurement);
  }
  void replaceDraftWith(const CanvasMeasurement &saved) { m_drawing.replaceDraftWith(saved); }
  void keepSaved(const CanvasMeasurement &saved, const CanvasMeasurement &draft) {
    m_drawing.keepSaved(saved, draft);
  }
  void dropSaved(const QString &uid) { m_drawing.dropSaved(uid); }
  void discardDraft() { m_drawing.discardDraft(); }
  void cancelCurrentDrawing() { m_drawing.cancelCurrentDrawing(); }
  // Hands a finished measurement to the page list without waiting.
  void addMeasurement(const CanvasMeasurement &measurement) {
    m_drawing.addMeasurement(measurement);
  }
  // A scale of none keeps the current one.
  void applyProjectMeasurements(const std::vector<CanvasMeasurement> &measurements,
                                const std::optional<Scale> &scale, MeasurementSystem system);
  void clearCanvas();
  // Puts back a state and drawing history kept earlier, drafts and tool included, after the
  // canvas was lent to other work (an export).
  void restoreKept(CanvasState state, LocalUndoRedoState history);
  const LocalUndoRedoState &drawingHistory() const;
  void pushUndoState();
  void undoTemp();
  void redoTemp();
  void clearTempUndoRedo();
  bool shouldShowFAB() const { return m_drawing.shouldShowFAB(); }
  void onFabPressed() { m_drawing.onFabPressed(); }
  // Feet along the open path; 0 below 2 points or without a scale.
  double calculateTotalDistanceInFeet(const std::vector<QPointF> &points,
                                      const std::vector<CanvasMeasurementSegment> &segments) const {
    return m_drawing.calculateTotalDistanceInFeet(points, segments);
  }

  // Scale.
  void startUniformScaleMode(int feet, const std::optional<QString> &fraction, int inch,
                             std::optional<double> fractionValue) {
    m_scaleView.startUniformScaleMode(feet, fraction, inch, fractionValue);
  }
  void handleScaleTap(QPointF point) { m_scaleView.handleScaleTap(point); }
  void applyDirectUniformScale(const Scale &scale, std::optional<QSizeF> sheetSizePts,
                               const QString &label) {
    m_scaleView.applyDirectUniformScale(scale, sheetSizePts, label);
  }
  void cancelScaleDraft() { m_scaleView.cancelScaleDraft(); }
  virtual QCoro::Task<void> clearScale();

  // Crosshair and view.
  // A canvas widget registers its viewport and holds the answer while it lives; `size` answers
  // its box size, none while it is not shown. The newest one shown is the one used.
  [[nodiscard]] ViewportRegistration registerViewport(ViewportSize size) {
    return m_scaleView.registerViewport(std::move(size));
  }
  void recordViewportSize(QSizeF size) { m_scaleView.recordViewportSize(size); }
  void resizeViewport(QSizeF size) { m_scaleView.resizeViewport(size); }
  std::optional<QSizeF> viewportSize() const { return m_scaleView.viewportSize(); }
  void updateCrosshairPosition() { m_scaleView.updateCrosshairPosition(); }
  std::optional<QPointF> updateCrosshairPositionFromLocal(QPointF local) {
    return m_scaleView.updateCrosshairPositionFromLocal(local);
  }
  void panCanvas(DpadDirection direction, double distance, bool distanceIsPixels = false) {
    m_scaleView.panCanvas(direction, distance, distanceIsPixels);
  }
  void straightenLastSegmentToNearest90() { m_scaleView.straightenLastSegmentToNearest90(); }
  // Turns or mirrors the picture with everything drawn on it; the page is not written.
  QCoro::Task<void> applyViewTransform(CanvasViewTransform transform) {
    return m_scaleView.applyViewTransform(transform);
  }

  // Shape editing: a drag of the selection's vertex, arc control, label or note. Vertex and arc
  // drags need the sheet in editing mode; resizes need their editor session.
  void startDragging(const PointSelection &selection) { m_shapeEditing.startDragging(selection); }
  // Moves what is dragged in the canvas state only, once the pointer left the 5.0-unit slop.
  void updateDraggingPoint(QPointF point) { m_shapeEditing.updateDraggingPoint(point); }
  // Writes the dragged measurement to the page; the selection stays.
  void stopDragging() { m_shapeEditing.stopDragging(); }
  void clearDraggingPointData() { m_shapeEditing.clearDraggingPointData(); }
  // Inserts `point` at `index` of run or part `partIndex` of the shown measurement at
  // `shapeIndex`; written with the next drag stop.
  void insertPointInMeasurement(int index, const CanvasMeasurement &measurement, int partIndex,
                                QPointF point, int shapeIndex) {
    m_shapeEditing.insertPointInMeasurement(index, measurement, partIndex, point, shapeIndex);
  }

signals:
  void stateChanged();

protected:
  void setState(CanvasState state);
  // Applies `changes` to the state in place, so what they leave alone is not copied.
  void updateState(const CanvasState::Changes &changes);
  // Clears the scale of the state and the open page and stores that; the page's uid when the
  // store took it, none otherwise (no scale, no page, or a refused write).
  QCoro::Task<std::optional<QString>> clearCanvasScale() { return m_scaleView.clearCanvasScale(); }
  CanvasProviders &providers() { return m_providers; }
  PageStore &pageStore() { return m_pageStore; }

private:
  // The jobs write the state, reach the page list and call the overridable steps back here.
  friend class CanvasDrawing;
  friend class CanvasScaleView;
  friend class CanvasShapeEditing;

  // Runs an unawaited save; its failure is logged with `failurePrefix`.
  void detach(QCoro::Task<void> task, QString failurePrefix);
  void restoreDraftFrom(const CanvasState &snapshot);

  CanvasProviders &m_providers;
  LocalUndoRedoNotifier &m_localUndoRedo;
  PageStore &m_pageStore;
  MeasurementSystem m_userMeasurementSystem; // what an empty canvas shows
  PageMeasurements *m_pageMeasurements = nullptr;
  CanvasState m_state;
  quint64 m_finishedRevision = 0;
  CanvasDrawing m_drawing;
  CanvasScaleView m_scaleView;
  CanvasShapeEditing m_shapeEditing;
};

} // namespace tavrin
