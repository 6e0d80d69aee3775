/*
 * Draws the open page with its measurements and turns pointer input into edits on the session's
 * canvas notifier. The view matrix and the measurements live in the session: presses, drags and
 * wheel turns write there, and the change signals come back as repaints. A press is settled once
 * by dispatchPress, which may start a drag; later moves feed that drag, a pan or the hover, in
 * that order, and a release ends the drag or pan. A paint gathers its inputs afresh, lets the
 * layer draw first and paints the live part over it.
 */
#include "canvas/ui/interactive_canvas.h"

#include "accounts/model/preferences_local_notifier.h"
#include "app/model/desktop_section.h"
#include "app/ui/app_theme.h"
#include "app/ui/modals.h"
#include "canvas/model/canvas_helper.h"
#include "canvas/model/canvas_local_notifier.h"
#include "canvas/model/canvas_log.h"
#include "canvas/model/canvas_session.h"
#include "canvas/model/measurement_note_layout.h"
#include "geometry/measurement_label_layout.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

namespace tavrin {
namespace {

// One wheel notch (120 eighths of a degree) zooms by the shell's zoom-in step.
double wheelFactor(int angleDelta) { return std::pow(kZoomInFactor, angleDelta / 120.0); }

} // namespace

// Each connection names this widget as its context, so Qt drops them with the widget and no signal
// reaches a destroyed canvas.
InteractiveCanvas::InteractiveCanvas(CanvasSession &session,
                                     const PreferencesLocalNotifier *preferences, Clock &clock,
                                     QWidget *parent)
    : QWidget(parent), m_session(session), m_preferences(preferences), m_doubleClick(clock) {
  setObjectName("interactiveCanvas");
  setAccessibleName("Plan canvas");
  // Without tracking, Qt sends moves only while a button is held, and hover would never see the
  // pointer.
  setMouseTracking(true);
  // Qt no longer clears the widget before a paint, so paintEvent has to cover all of it; the layer
  // gets a fill colour for that.
  setAttribute(Qt::WA_OpaquePaintEvent);
  const auto repaint = [this] { update(); };
  CanvasLocalNotifier &canvas = session.canvas();
  connect(&canvas, &CanvasNotifierMobile::stateChanged, this, repaint);
  connect(&canvas.transformationController(), &ViewTransformController::changed, this, repaint);
  connect(&session.fileProcessing(), &FileProcessingNotifier::stateChanged, this,
          &InteractiveCanvas::pictureChanged);
  // The background may have been in place before the connection above, and no signal would
  // announce it.
  pictureChanged();
  connect(&m_pyramid, &PlanImagePyramid::levelsReady, this, [this] {
    // The picture's levels changed while the view may not have, so the layer is marked stale
    // before the repaint.
    m_layer.invalidate();
    update();
  });
  CanvasProviders &providers = session.providers();
  for (StateHolderSignals *holder : std::initializer_list<StateHolderSignals *>{
           &providers.editingMeasurement, &providers.draggableSheetMode,
           &providers.highlightedMeasurementPart, &providers.measurementLabelEditor,
           &providers.measurementNoteEditor})
    connect(holder, &StateHolderSignals::changed, this, repaint);
  // Setting the flag back to false asks for a new fit; a change to true returns at once in
  // fitWhenDue.
  connect(&providers.isInitialTransformed, &StateHolderSignals::changed, this,
          &InteractiveCanvas::fitWhenDue);
  if (preferences)
    connect(preferences, &PreferencesLocalNotifier::stateChanged, this, repaint);
  // The viewport this canvas is, while it lives; a newer canvas registered since stays so.
  m_viewport = canvas.registerViewport([this]() -> std::optional<QSizeF> {
    if (!isVisible())
      return std::nullopt;
    return QSizeF(size());
  });
}

InteractiveCanvas::~InteractiveCanvas() = default;

void InteractiveCanvas::pictureChanged() {
  const auto &background = m_session.fileProcessing().state().background;
  // With no background the pyramid gets a null image, which also keeps pictureSettled false.
  m_pyramid.setImage(background ? background->image : QImage());
  m_layer.invalidate();
  fitWhenDue();
  update();
}

bool InteractiveCanvas::pictureSettled() const {
  return !m_pyramid.image().isNull() && m_pyramid.ready();
}

QTransform InteractiveCanvas::view() const {
  return m_session.canvas().transformationController().value();
}

// The view maps canvas units to widget pixels, so its inverse leads back. With a zoom of 2 and a
// shift of 10, canvas x 10 is drawn at 30, and local x 30 returns 10.
QPointF InteractiveCanvas::toCanvas(QPointF local) const { return view().inverted().map(local); }

const CanvasSceneCache &InteractiveCanvas::scene() const {
  const CanvasLocalNotifier &canvas = m_session.canvas();
  // The held revision starts empty, so the first read fills the scene; later reads update it only
  // once the finished revision has moved. The members are mutable so that const callers can
  // trigger this.
  if (m_sceneRevision != canvas.finishedRevision()) {
    m_scene.update(canvas.state());
    m_sceneRevision = canvas.finishedRevision();
  }
  return m_scene;
}

CanvasPainterInputs InteractiveCanvas::painterInputs() const {
  const CanvasProviders &providers = m_session.providers();
  const auto &background = m_session.fileProcessing().state().background;
  const UserPreferences preferences = m_preferences ? m_preferences->state() : UserPreferences{};
  CanvasPainterInputs in;
  // Background, pyramid and scene are borrowed by pointer, so the inputs hold only until the file
  // state or the scene changes. Build them for one use, as paintEvent does.
  in.background = background ? &*background : nullptr;
  in.pyramid = &m_pyramid;
  in.scene = &scene();
  in.zoom = viewScaleOf(view());
  in.devicePixelRatio = devicePixelRatioF();
  in.editingMeasurement = providers.editingMeasurement.value();
  in.measurementSystem = m_session.canvas().state().measurementSystem;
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

CanvasPainterMobile InteractiveCanvas::painterOf(CanvasPainterInputs inputs) const {
  return CanvasPainterMobile(std::move(inputs), m_session.canvas().state());
}

void InteractiveCanvas::paintEvent(QPaintEvent *) {
  const QColor fill =
      AppTheme::current().isDark ? QColor(0x12, 0x14, 0x18) : QColor(0xEE, 0xEF, 0xF1);
  const CanvasPainterMobile scene = painterOf(painterInputs());
  QPainter painter(this);
  m_layer.render(scene, view(), size(), devicePixelRatioF(), fill, &painter);
  // Painted after the layer to lie on top of it, and from the same painter object, so both parts
  // show the same inputs.
  scene.paint(painter, view(), CanvasLayer::live);
}

void InteractiveCanvas::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  m_session.canvas().recordViewportSize(QSizeF(size()));
  fitWhenDue();
}

void InteractiveCanvas::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // A resize that came while the widget was hidden could not fit, so showing it tries again.
  fitWhenDue();
}

// Called on a resize, a show, a new picture and a change of the flag, so whichever condition is
// met last triggers the fit.
void InteractiveCanvas::fitWhenDue() {
  StateHolder<bool> &fitted = m_session.providers().isInitialTransformed;
  if (fitted.value() || !isVisible() || width() <= 0 || height() <= 0)
    return; // fitted once laid out and shown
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
  if (event->button() == Qt::LeftButton) {
    // An exception must not travel through Qt's event loop. It is logged here, and the pan check
    // below still runs.
    try {
      dispatchPress(local);
    } catch (const std::exception &error) {
      qCWarning(lcCanvas).noquote()
          << "_handleInteractionStart failed: " + QString::fromUtf8(error.what());
    }
  }
  // Checked after the dispatch, so a press that took hold of something does not pan as well.
  // Buttons other than the left skip the dispatch and can pan too.
  if (m_panEnabled && !m_session.canvas().state().isDragging)
    m_panFrom = local;
  event->accept();
}

// The first hit wins: a note lying over a label takes the press. Notes and labels can be grabbed
// in any sheet mode, the edit handles only in editing mode.
void InteractiveCanvas::dispatchPress(QPointF local) {
  qCDebug(lcCanvas) << "_handleInteractionStart: begin";
  CanvasLocalNotifier &canvas = m_session.canvas();
  CanvasProviders &providers = m_session.providers();
  const QPointF p = toCanvas(local);
  const CanvasState &state = canvas.state();
  std::optional<CanvasMeasurement> noteDraft;
  if (const auto &session = providers.measurementNoteEditor.value())
    noteDraft = session->draft;
  if (const auto note = CanvasHitTester::hitTestNote(state, noteDraft, p)) {
    // The hit's shapeIndex is looked up in this list, built from the same draft and notes as the
    // hit test, and not in allNotes.
    const auto notes = MeasurementNoteLayout::visibleNotes(noteDraft, state.allNotes);
    if (note->shapeIndex < int(notes.size())) {
      // A copy, so it stays whole whatever the listeners of the set below change.
      const CanvasMeasurement hit = *notes[std::size_t(note->shapeIndex)];
      providers.editingMeasurement.set(hit);
      // The resize test comes first, so a press on the resize corner never reaches the
      // double-click tracker and cannot open the editor.
      if (!note->isNoteResize && m_doubleClick.consume(*note, p))
        openNoteEditor(hit);
    }
    // The drag starts after a single press and also after the second one that opened the editor.
    canvas.startDragging(*note);
    return;
  }
  std::optional<CanvasMeasurement> labelDraft;
  if (const auto &session = providers.measurementLabelEditor.value())
    labelDraft = session->draft;
  if (const auto label =
          CanvasHitTester::hitTestMeasurementLabel(state, labelDraft, p, &scene())) {
    // A label's index counts within its own kind: shapeIndex 0 is the first area or the first
    // line, depending on isArea.
    const auto &list = label->isArea ? state.allAreaLines : state.allLinearLines;
    if (label->shapeIndex < int(list.size())) {
      const CanvasMeasurement hit = list[std::size_t(label->shapeIndex)];
      providers.editingMeasurement.set(hit);
      if (!label->isLabelResize && m_doubleClick.consume(*label, p))
        openLabelEditor(hit);
    }
    canvas.startDragging(*label);
    return;
  }
  // A press that missed notes and labels breaks the sequence: label, empty spot, label is not a
  // double click.
  m_doubleClick.clear();
  if (providers.draggableSheetMode.value() != MeasurementSheetMode::editing)
    return;
  const auto hit = CanvasHitTester::hitTestForEdit(state, view(), local, &scene());
  if (!hit)
    return;
  const auto &list = hit->isArea() ? state.allAreaLines : state.allLinearLines;
  if (hit->measurementIndex >= int(list.size()))
    return;
  // A tap inside an area selects it without a drag, so with panning on the same press goes on to
  // move the plan.
  if (hit->kind == EditHit::Kind::areaInside) {
    qCDebug(lcCanvas).nospace() << "Area tapped inside shape " << hit->measurementIndex
                                << " → selecting for edit";
    providers.editingMeasurement.set(list[std::size_t(hit->measurementIndex)]);
    return;
  }
  // A midpoint is not yet a point of the shape, so one is inserted before the drag takes hold of
  // it.
  if (hit->kind == EditHit::Kind::linearMidpoint || hit->kind == EditHit::Kind::areaMidpoint)
    canvas.insertPointInMeasurement(hit->pointIndex, list[std::size_t(hit->measurementIndex)],
                                    hit->partIndex, hit->point, hit->measurementIndex);
  // Read again after the insertion, so that the measurement set for editing is the one with the
  // new point. The index is checked again for the same reason.
  const auto &after = hit->isArea() ? canvas.state().allAreaLines : canvas.state().allLinearLines;
  if (hit->measurementIndex >= int(after.size()))
    return;
  qCDebug(lcCanvas).nospace() << "Starting drag → shape=" << hit->measurementIndex
                              << " part=" << hit->partIndex << " point=" << hit->pointIndex;
  providers.editingMeasurement.set(after[std::size_t(hit->measurementIndex)]);
  canvas.startDragging(*hit->selection());
}

// Pressing the note already being edited keeps its session, since a new one would throw away the
// draft. The last value of the session marks a note that has no uid yet.
void InteractiveCanvas::openNoteEditor(const CanvasMeasurement &note) {
  auto &editor = m_session.providers().measurementNoteEditor;
  if (note.measurementType != CanvasMeasurmentType::note ||
      (editor.value() && editor.value()->draft.uid == note.uid))
    return;
  editor.set(MeasurementNoteEditorSession{note, note, note.uid.isEmpty()});
}

void InteractiveCanvas::openLabelEditor(const CanvasMeasurement &measurement) {
  // The phone hosts no label editor: a session opened there would never close.
  if (layoutAround(this).formFactor == DeviceFormFactor::phone)
    return;
  auto &editor = m_session.providers().measurementLabelEditor;
  if (measurement.measurementType != CanvasMeasurmentType::areaMeasurement &&
      measurement.measurementType != CanvasMeasurmentType::linearMeasurement)
    return;
  // The type is compared as well as the uid, so an area and a line sharing a uid count as
  // different measurements.
  if (editor.value() && editor.value()->draft.uid == measurement.uid &&
      editor.value()->draft.measurementType == measurement.measurementType)
    return;
  // Only the draft gets the visible label and the default position; the measurement goes into the
  // session unchanged beside it.
  CanvasMeasurement draft = measurement;
  draft.labelConfig.show = true;
  if (!draft.labelConfig.position)
    draft.labelConfig.position = MeasurementLabelLayout::defaultPositionFor(measurement);
  editor.set(MeasurementLabelEditorSession{measurement, draft});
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
    // The start moves along, so each delta is one step and not the whole way. From 100 to 110 to
    // 125 gives 10 and then 15.
    m_panFrom = local;
    // In Qt's matrix order the right-hand factor applies last, so the shift is in widget pixels at
    // any zoom. At zoom 4 a move of 10 pixels shifts the plan 10 pixels, which is 2.5 canvas
    // units.
    canvas.transformationController().setValue(view() *
                                               QTransform::fromTranslate(delta.x(), delta.y()));
    return;
  }
  hover(local);
}

void InteractiveCanvas::mouseReleaseEvent(QMouseEvent *event) {
  m_panFrom.reset();
  // Releases also end pans and plain presses, where there is no drag to stop.
  if (m_session.canvas().state().isDragging)
    m_session.canvas().stopDragging();
  event->accept();
}

void InteractiveCanvas::wheelEvent(QWheelEvent *event) {
  const int angle = event->angleDelta().y();
  // A purely sideways turn has no vertical angle and leaves the zoom alone.
  if (angle == 0)
    return;
  // An empty result leaves the view as it is. Turning down gives the inverse factor, so away from
  // the zoom limits one notch up and one down at the same spot cancel out.
  if (const auto zoomed = zoomedViewMatrixAbout(view(), event->position(), wheelFactor(angle)))
    m_session.canvas().transformationController().setValue(*zoomed);
  event->accept();
}

void InteractiveCanvas::leaveEvent(QEvent *event) {
  QWidget::leaveEvent(event);
  // No more moves arrive once the pointer is outside, so the highlight has to be dropped here.
  if (m_hoveredLabel) {
    m_hoveredLabel.reset();
    update();
  }
}

void InteractiveCanvas::hover(QPointF local) {
  const CanvasLocalNotifier &canvas = m_session.canvas();
  // mouseMoveEvent also asks for a draggingPoint; a drag without one gets this far and must leave
  // the hover as it was.
  if (canvas.state().isDragging)
    return;
  std::optional<CanvasMeasurement> labelDraft;
  if (const auto &session = m_session.providers().measurementLabelEditor.value())
    labelDraft = session->draft;
  const auto hovered = CanvasHitTester::hitTestMeasurementLabel(canvas.state(), labelDraft,
                                                                toCanvas(local), &scene());
  // Moves that stay on the same hit end here, without a repaint or a cursor change.
  if (hovered == m_hoveredLabel)
    return;
  m_hoveredLabel = hovered;
  if (!hovered)
    unsetCursor();
  else
    setCursor(hovered->isLabelResize ? Qt::SizeFDiagCursor : Qt::SizeAllCursor);
  update();
}

} // namespace tavrin
