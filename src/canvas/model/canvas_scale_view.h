// The scale and view job of the canvas: calibration, the page's turn, the crosshair and panning.
// Reads the notifier's state and writes it back through the notifier.
#pragma once

#include "canvas/model/canvas_providers.h"
#include "canvas/model/canvas_state.h"
#include "canvas/model/file_processing_notifier.h"
#include "canvas/model/view_transform_controller.h"
#include "support/registration_stack.h"
#include "support/task_scope.h"

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <vector>

namespace tavrin {

class CanvasNotifierMobile;
class PageStore;

enum class DpadDirection { up, down, left, right };

// A viewport's box size; none while it is not shown.
using ViewportSize = std::function<std::optional<QSizeF>()>;
// Holds a viewport's registration: dropping it removes that registration only.
using ViewportRegistration = RegistrationStack<ViewportSize>::Handle;

class CanvasScaleView {
public:
  // The crosshair follows every change of the view while a viewport is registered.
  CanvasScaleView(CanvasNotifierMobile &canvas, const CanvasState &state,
                  CanvasProviders &providers, PageStore &pageStore);

  ViewTransformController &transformationController() { return m_transformationController; }
  void setFileProcessing(FileProcessingNotifier *fileProcessing) {
    m_fileProcessing = fileProcessing;
  }

  PageOrientation orientation() const;
  CanvasMeasurement toStored(const CanvasMeasurement &measurement) const;
  CanvasMeasurement toShown(const CanvasMeasurement &measurement) const;
  std::optional<Scale> toStored(const std::optional<Scale> &scale) const;
  std::vector<CanvasMeasurement> toStored(std::vector<CanvasMeasurement> measurements) const;
  std::vector<CanvasMeasurement> toShown(std::vector<CanvasMeasurement> measurements) const;

  void startUniformScaleMode(int feet, const std::optional<QString> &fraction, int inch,
                             std::optional<double> fractionValue);
  void handleScaleTap(QPointF point);
  void applyDirectUniformScale(const Scale &scale, std::optional<QSizeF> sheetSizePts,
                               const QString &label);
  void cancelScaleDraft();
  QCoro::Task<std::optional<QString>> clearCanvasScale();
  // A calibration left unfinished keeps no factorless draft: the open page's scale comes back.
  CanvasState withStoredScale(CanvasState next) const;

  [[nodiscard]] ViewportRegistration registerViewport(ViewportSize size);
  void recordViewportSize(QSizeF size);
  // The viewport took `size` (turned, resized, or another form's canvas took over): the view
  // moves so that the plan point at the old viewport's centre stays at the centre.
  void resizeViewport(QSizeF size);
  std::optional<QSizeF> viewportSize() const;
  void updateCrosshairPosition();
  std::optional<QPointF> updateCrosshairPositionFromLocal(QPointF local);
  void panCanvas(DpadDirection direction, double distance, bool distanceIsPixels);
  void straightenLastSegmentToNearest90();
  QCoro::Task<void> applyViewTransform(CanvasViewTransform transform);

private:
  void writeScale(const ProjectPage &page, std::optional<Scale> previous, Scale scale,
                  std::optional<QSizeF> sheetSizePts, QString failurePrefix);
  QCoro::Task<void> writeScaleTask(ProjectPage page, std::optional<Scale> previous, Scale scale,
                                   std::optional<QSizeF> sheetSizePts, QString failurePrefix);
  void putBackScale(const QString &pageId, const std::optional<Scale> &scale);
  // A write that did not reach the page: its scale comes back, and any failure but a stale
  // version is logged.
  void scaleWriteFailed(const QString &pageId, const std::optional<Scale> &previous,
                        const std::exception &error, const QString &prefix);
  // The size of the newest registered viewport that is shown; none while none is.
  std::optional<QSizeF> stackSize() const;
  void translateView(QPointF offset);
  // The crosshair's canvas position under its screen position, else under the view centre.
  void remapCrosshair();

  CanvasNotifierMobile &m_canvas;
  const CanvasState &m_state;
  CanvasProviders &m_providers;
  PageStore &m_pageStore;
  FileProcessingNotifier *m_fileProcessing = nullptr;
  ViewTransformController m_transformationController;
  RegistrationStack<ViewportSize> m_viewports; // of the canvas widgets that live
  std::optional<QSizeF> m_viewportSize;
  TaskScope m_tasks; // last: its waits stop before the canvas goes
};

} // namespace tavrin
