// The open page's canvas: one CanvasState and the operations that screens call to draw,
// calibrate, move the view and edit shapes. Drawing is in canvas_drawing.cpp, scale and view in
// canvas_scale_view.cpp.
#pragma once

#include "canvas/model/canvas_providers.h"
#include "canvas/model/canvas_state.h"
#include "canvas/model/file_processing_notifier.h"
#include "canvas/model/view_transform_controller.h"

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
class PageMeasurements;
class PageStore;
class RandomSource;

enum class DpadDirection { up, down, left, right };

class CanvasNotifierMobile : public QObject {
  Q_OBJECT
public:
  // `measurementSystem`: the signed-in user's preferred system. The references outlive this.
  CanvasNotifierMobile(CanvasProviders &providers, LocalUndoRedoNotifier &localUndoRedo,
                       PageStore &pageStore, RandomSource &random,
                       MeasurementSystem measurementSystem, QObject *parent = nullptr);
  ~CanvasNotifierMobile() override;

  const CanvasState &state() const { return m_state; }
  // The page list that stores finished shapes; set once when the container is wired.
  void setPageMeasurements(PageMeasurements *pageMeasurements) {
    m_pageMeasurements = pageMeasurements;
  }
  ViewTransformController &transformationController() { return m_transformationController; }
  // The open page's picture; set once when the container is wired.
  void setFileProcessing(FileProcessingNotifier *fileProcessing) {
    m_fileProcessing = fileProcessing;
  }

  // The page stores shapes and scales as drawn on the unturned page; the state holds them as
  // shown on the turned picture.
  CanvasMeasurement toStored(const CanvasMeasurement &measurement) const;
  CanvasMeasurement toShown(const CanvasMeasurement &measurement) const;
  std::optional<Scale> toStored(const std::optional<Scale> &scale) const;
  std::vector<CanvasMeasurement> toStored(std::vector<CanvasMeasurement> measurements) const;
  std::vector<CanvasMeasurement> toShown(std::vector<CanvasMeasurement> measurements) const;

  // Drawing tools.
  // `measurement` is accepted for callers' convenience and not used.
  void setMode(CanvasMeasurmentType mode, const std::optional<CanvasMeasurement> &measurement = {},
               bool skipFinalization = false);
  void addPointAt(QPointF point);
  void addLinePoint(QPointF point);
  bool canCloseArea() const;
  void toggleArcMode();
  void cancelArcMode();
  QCoro::Task<void> finalizeLine(CanvasMeasurement base);
  virtual QCoro::Task<void> finalizeArea(CanvasMeasurement base);
  // Throws std::logic_error when nothing drawable is in progress.
  CanvasMeasurement finalizeCurrentShapeAsDraft();
  void startExtraLinear(const CanvasMeasurement &parent);
  void startExtraArea(const CanvasMeasurement &parent, MeasurementRelation relation);
  void removeDotFromInProgressCounter(int index);
  void resumeCountMarkerMode(const CanvasMeasurement &counter);
  void seedCounterForEditing(const CanvasMeasurement &counter);
  void createNoteDraftAt(QPointF point);
  void restoreNoteEditorSession(const MeasurementNoteEditorSession &session);
  void replaceNoteDraftWithSaved(const CanvasMeasurement &saved);
  void updateDraftStyle(const CanvasMeasurement &measurement);
  void replaceDraftWith(const CanvasMeasurement &saved);
  void discardDraft();
  void cancelCurrentDrawing();
  // Hands a finished measurement to the page list without waiting.
  void addMeasurement(const CanvasMeasurement &measurement);
  // A scale of none keeps the current one.
  void applyProjectMeasurements(const std::vector<CanvasMeasurement> &measurements,
                                const std::optional<Scale> &scale, MeasurementSystem system);
  void clearCanvas();
  void pushUndoState();
  void undoTemp();
  void redoTemp();
  void clearTempUndoRedo();
  bool shouldShowFAB() const;
  void onFabPressed();
  // Feet along the open path; 0 below 2 points or without a scale.
  double calculateTotalDistanceInFeet(const std::vector<QPointF> &points,
                                      const std::vector<CanvasMeasurementSegment> &segments) const;

  // Scale.
  void startUniformScaleMode(int feet, const std::optional<QString> &fraction, int inch,
                             std::optional<double> fractionValue);
  void handleScaleTap(QPointF point);
  void applyDirectUniformScale(const Scale &scale, std::optional<QSizeF> sheetSizePts,
                               const QString &label);
  void cancelScaleDraft();
  virtual QCoro::Task<void> clearScale();

  // Crosshair and view.
  // The canvas widget registers itself by key; `size` answers its box size, none while it is
  // not mounted.
  void registerViewport(const QString &key, std::function<std::optional<QSizeF>()> size);
  void clearStackKey(const QString &key);
  void recordViewportSize(QSizeF size);
  std::optional<QSizeF> viewportSize() const;
  void updateCrosshairPosition();
  std::optional<QPointF> updateCrosshairPositionFromLocal(QPointF local);
  void attachTransformationListenerIfNeeded();
  void detachTransformationListener();
  void panCanvas(DpadDirection direction, double distance, bool distanceIsPixels = false);
  void straightenLastSegmentToNearest90();
  // Turns or mirrors the picture with everything drawn on it; the page is not written.
  QCoro::Task<void> applyViewTransform(CanvasViewTransform transform);

  // Shape editing: a drag of the selection's vertex, arc control, label or note. Vertex and arc
  // drags need the sheet in editing mode; resizes need their editor session.
  void startDragging(const PointSelection &selection);
  // Moves what is dragged in the canvas state only, once the pointer left the 5.0-unit slop.
  void updateDraggingPoint(QPointF point);
  // Writes the dragged measurement to the page; the selection stays.
  void stopDragging();
  void clearDraggingPointData();
  // Inserts `point` at `index` of run or part `partIndex` of the shown measurement at
  // `shapeIndex`; written with the next drag stop.
  void insertPointInMeasurement(int index, const CanvasMeasurement &measurement, int partIndex,
                                QPointF point, int shapeIndex);

signals:
  void stateChanged();

protected:
  void setState(CanvasState state);
  // Runs after the page list stored a measurement handed over by addMeasurement.
  virtual QCoro::Task<void> measurementSaved(CanvasMeasurement stored);
  // Clears the scale of the state and the open page and stores that; the page's uid when the
  // store took it, none otherwise (no scale, no page, or a refused write).
  QCoro::Task<std::optional<QString>> clearCanvasScale();
  CanvasProviders &providers() { return m_providers; }
  PageStore &pageStore() { return m_pageStore; }

private:
  QColor randomColor() const;
  CanvasState withStoredScale(CanvasState next) const;
  // Runs an unawaited save; its failure is logged with `failurePrefix`.
  void detach(QCoro::Task<void> task, QString failurePrefix);
  bool consumeArcPoint(QPointF point);
  void addCountDot(QPointF point);
  QCoro::Task<void> addAndKeep(CanvasMeasurement measurement);
  void finalizeCount();
  void draftArea();
  // Adds the drawn area as a new main measurement and leaves the area tool idle.
  CanvasMeasurement closeAreaAsNew(std::vector<QPointF> points,
                                   std::vector<CanvasMeasurementSegment> segments, double area,
                                   QColor outline, QColor fill);
  void restoreDraftFrom(const CanvasState &snapshot);
  void writeScale(const ProjectPage &page, std::optional<Scale> previous, Scale scale,
                  std::optional<QSizeF> sheetSizePts, QString failurePrefix);
  QCoro::Task<void> writeScaleTask(ProjectPage page, std::optional<Scale> previous, Scale scale,
                                   std::optional<QSizeF> sheetSizePts, QString failurePrefix);
  void putBackScale(const QString &pageId, const std::optional<Scale> &scale);
  void translateView(QPointF offset);
  // The crosshair's canvas position under its screen position, else under the view centre.
  void remapCrosshair();
  PageOrientation orientation() const;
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

  CanvasProviders &m_providers;
  LocalUndoRedoNotifier &m_localUndoRedo;
  PageStore &m_pageStore;
  RandomSource &m_random;
  MeasurementSystem m_userMeasurementSystem; // what an empty canvas shows
  PageMeasurements *m_pageMeasurements = nullptr;
  FileProcessingNotifier *m_fileProcessing = nullptr;
  CanvasState m_state;
  ViewTransformController m_transformationController;
  std::optional<QString> m_stackKey;
  std::function<std::optional<QSizeF>()> m_stackSize;
  std::optional<QSizeF> m_viewportSize;
  QMetaObject::Connection m_viewListener;
  DragBookkeeping m_drag;
};

} // namespace tavrin
