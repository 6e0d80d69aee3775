// The zoomable view of the open page: the painter over the page picture through the view
// matrix, wheel zoom about the pointer (0.01 to 100), panning, the hit dispatch of a press and
// the drag that follows, hover over labels, and the first fit of each page.
#pragma once

#include "canvas/model/canvas_hit_tester.h"
#include "canvas/model/canvas_painter_mobile.h"
#include "canvas/model/canvas_scale_view.h"
#include "canvas/model/canvas_scene_cache.h"
#include "canvas/model/canvas_scene_layer.h"
#include "canvas/model/plan_image_pyramid.h"

#include <QPointF>
#include <QWidget>

#include <optional>

namespace tavrin {

class CanvasSession;
class PreferencesLocalNotifier;

class InteractiveCanvas : public QWidget {
  Q_OBJECT
public:
  // `preferences` may be null (the defaults hold). Both outlive the widget.
  InteractiveCanvas(CanvasSession &session, const PreferencesLocalNotifier *preferences,
                    Clock &clock, QWidget *parent = nullptr);
  ~InteractiveCanvas() override;

  // Whether a press drags the plan; the desktop canvas sets it before each press reaches here.
  void setPanEnabled(bool enabled) { m_panEnabled = enabled; }
  bool panEnabled() const { return m_panEnabled; }
  // The painter's inputs as the view stands now, with the scene brought up to date; the state
  // is left out and drawn uncopied by `painterOf`.
  CanvasPainterInputs painterInputs() const;
  // A painter of `inputs` over the canvas's state as it stands now.
  CanvasPainterMobile painterOf(CanvasPainterInputs inputs) const;
  // The shapes of the finished measurements as they stand now.
  const CanvasSceneCache &scene() const;
  // Whether the page's picture is in and drawn at its final detail: later frames change only
  // with the view or the measurements.
  bool pictureSettled() const;
  const std::optional<PointSelection> &hoveredLabel() const { return m_hoveredLabel; }
  // Canvas units under a point of this widget.
  QPointF toCanvas(QPointF local) const;

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;
  void leaveEvent(QEvent *event) override;

private:
  void fitWhenDue();
  void pictureChanged();
  // The hit dispatch of a single-pointer press: notes, labels, then the edit handles.
  void dispatchPress(QPointF local);
  void openNoteEditor(const CanvasMeasurement &note);
  void openLabelEditor(const CanvasMeasurement &measurement);
  void hover(QPointF local);
  QTransform view() const;

  CanvasSession &m_session;
  ViewportRegistration m_viewport;
  const PreferencesLocalNotifier *m_preferences;
  bool m_panEnabled = true;
  std::optional<QPointF> m_panFrom; // last pointer position of a pan in progress
  std::optional<PointSelection> m_hoveredLabel;
  LabelDoubleClickTracker m_doubleClick;
  PlanImagePyramid m_pyramid;
  // Follows the notifier's state when read after the state changed.
  mutable CanvasSceneCache m_scene;
  mutable std::optional<quint64> m_sceneRevision; // the canvas's finished revision it holds
  CanvasSceneLayer m_layer;
};

} // namespace tavrin
