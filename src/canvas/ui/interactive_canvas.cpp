#include "canvas/ui/interactive_canvas.h"

#include "accounts/model/preferences_local_notifier.h"
#include "app/model/desktop_section.h"
#include "app/ui/app_theme.h"
#include "canvas/model/canvas_helper.h"
#include "canvas/model/canvas_local_notifier.h"
#include "canvas/model/canvas_log.h"
#include "canvas/model/canvas_session.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

namespace tavrin {
namespace {

// One wheel notch (120 eighths of a degree) zooms by the shell's zoom-in step.
double wheelFactor(int angleDelta) { return std::pow(kZoomInFactor, angleDelta / 120.0); }

} // namespace

InteractiveCanvas::InteractiveCanvas(CanvasSession &session,
                                     const PreferencesLocalNotifier *preferences, QWidget *parent)
    : QWidget(parent), m_session(session), m_preferences(preferences) {
  setObjectName("interactiveCanvas");
  setAccessibleName("Plan canvas");
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  const auto repaint = [this] { update(); };
  CanvasLocalNotifier &canvas = session.canvas();
  connect(&canvas, &CanvasNotifierMobile::stateChanged, this, repaint);
  connect(&canvas.transformationController(), &ViewTransformController::changed, this, repaint);
  connect(&session.fileProcessing(), &FileProcessingNotifier::stateChanged, this, [this] {
    fitWhenDue();
    update();
  });
  CanvasProviders &providers = session.providers();
  for (StateHolderSignals *holder :
       std::initializer_list<StateHolderSignals *>{
           &providers.editingMeasurement, &providers.draggableSheetMode,
           &providers.highlightedMeasurementPart, &providers.measurementLabelEditor,
           &providers.measurementNoteEditor})
    connect(holder, &StateHolderSignals::changed, this, repaint);
  connect(&providers.isInitialTransformed, &StateHolderSignals::changed, this,
          &InteractiveCanvas::fitWhenDue);
  if (preferences)
    connect(preferences, &PreferencesLocalNotifier::stateChanged, this, repaint);
  canvas.attachTransformationListenerIfNeeded();
}

InteractiveCanvas::~InteractiveCanvas() = default;

QTransform InteractiveCanvas::view() const {
  return m_session.canvas().transformationController().value();
}

QPointF InteractiveCanvas::toCanvas(QPointF local) const { return view().inverted().map(local); }

CanvasPainterInputs InteractiveCanvas::painterInputs() const {
  const CanvasProviders &providers = m_session.providers();
  const auto &background = m_session.fileProcessing().state().background;
  const UserPreferences preferences = m_preferences ? m_preferences->state() : UserPreferences{};
  CanvasPainterInputs in;
  in.state = m_session.canvas().state();
  in.background = background ? &*background : nullptr;
  in.zoom = viewScaleOf(view());
  in.devicePixelRatio = devicePixelRatioF();
  in.editingMeasurement = providers.editingMeasurement.value();
  in.measurementSystem = in.state.measurementSystem;
  in.showFillAreaColor = preferences.showFillAreaColor;
  in.showMeasurementText = preferences.showMeasurementText;
  in.showDragHandles = providers.draggableSheetMode.value() == MeasurementSheetMode::editing;
  in.hoveredLabel = m_hoveredLabel;
  in.highlightedPart = providers.highlightedMeasurementPart.value();
  if (const auto &label = providers.measurementLabelEditor.value())
    in.labelEditorDraft = label->draft;
  if (const auto &note = providers.measurementNoteEditor.value())
    in.noteEditorDraft = note->draft;
  return in;
}

void InteractiveCanvas::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.fillRect(rect(), AppTheme::current().isDark ? QColor(0x12, 0x14, 0x18)
                                                      : QColor(0xEE, 0xEF, 0xF1));
  CanvasPainterMobile(painterInputs()).paint(painter, view());
}

void InteractiveCanvas::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  m_session.canvas().recordViewportSize(QSizeF(size()));
  fitWhenDue();
}

void InteractiveCanvas::fitWhenDue() {
  StateHolder<bool> &fitted = m_session.providers().isInitialTransformed;
  if (fitted.value() || width() <= 0 || height() <= 0)
    return;
  const FileConversionState &file = m_session.fileProcessing().state();
  if (!file.background) {
    qCDebug(lcCanvas) << "No background to transform.";
    return;
  }
  CanvasHelper::applyInitialTransform(
      CanvasHelper::determineBackgroundSize(file, QSizeF(size()), devicePixelRatioF()),
      QSizeF(size()), m_session.canvas(), fitted);
}

void InteractiveCanvas::mousePressEvent(QMouseEvent *event) {
  const QPointF local = event->position();
  if (m_panEnabled && !m_session.canvas().state().isDragging)
    m_panFrom = local;
  event->accept();
}

void InteractiveCanvas::mouseMoveEvent(QMouseEvent *event) {
  const QPointF local = event->position();
  CanvasLocalNotifier &canvas = m_session.canvas();
  if (canvas.state().draggingPoint && canvas.state().isDragging) {
    canvas.updateDraggingPoint(toCanvas(local));
    return;
  }
  if (m_panFrom) {
    const QPointF delta = local - *m_panFrom;
    m_panFrom = local;
    canvas.transformationController().setValue(view() *
                                               QTransform::fromTranslate(delta.x(), delta.y()));
    return;
  }
  hover(local);
}

void InteractiveCanvas::mouseReleaseEvent(QMouseEvent *event) {
  m_panFrom.reset();
  if (m_session.canvas().state().isDragging)
    m_session.canvas().stopDragging();
  event->accept();
}

void InteractiveCanvas::wheelEvent(QWheelEvent *event) {
  const int angle = event->angleDelta().y();
  if (angle == 0)
    return;
  if (const auto zoomed = zoomedViewMatrixAbout(view(), event->position(), wheelFactor(angle)))
    m_session.canvas().transformationController().setValue(*zoomed);
  event->accept();
}

void InteractiveCanvas::leaveEvent(QEvent *event) {
  QWidget::leaveEvent(event);
  if (m_hoveredLabel) {
    m_hoveredLabel.reset();
    update();
  }
}

void InteractiveCanvas::hover(QPointF) {}

} // namespace tavrin
