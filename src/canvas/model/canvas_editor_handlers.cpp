/*
 * Carries the edits made in the label editor, note editor and save panel from the shared providers
 * to the open page's measurements, and then brings canvas and providers back in line. An editor's
 * session sits in a provider: update calls replace its draft, save writes that draft and closes
 * the session, and cancel closes it without writing. Writes are coroutines, so each save takes its
 * own copy of the session before it waits. A note drafted on the canvas is also held as the
 * measurement being edited, so the note paths clear that as well. Deleting a measurement first
 * closes whatever still holds it.
 */
#include "canvas/model/canvas_editor_handlers.h"

#include "canvas/model/canvas_local_notifier.h"
#include "canvas/model/canvas_session.h"
#include "canvas/model/file_measurements_local_notifier.h"
#include "canvas/model/local_undo_redo_notifier.h"
#include "canvas/model/undo_redo_measurements_notifier.h"

namespace tavrin {

namespace {

// A note drafted on the canvas is also the measurement being edited; it ends with its editor.
void dropNoteDraft(CanvasProviders &providers, const CanvasMeasurement &note) {
  const auto &editing = providers.editingMeasurement.value();
  // Type and uid must both match: unsaved measurements can share an empty uid, so the uid alone
  // could match a draft of another kind.
  if (editing && editing->measurementType == CanvasMeasurmentType::note && editing->uid == note.uid)
    providers.editingMeasurement.set(std::nullopt);
}

} // namespace

CanvasEditorHandlers::CanvasEditorHandlers(CanvasSession &session) : m_session(session) {
  // Ties the handlers' waits to the session's scope as well as to their own life.
  m_tasks.within(session.tasks());
}

void CanvasEditorHandlers::updateLabelEditorDraft(const CanvasMeasurement &draft) {
  auto &editor = m_session.providers().measurementLabelEditor;
  // Without an open session the change is dropped, so a late edit cannot reopen a closed editor.
  if (const auto &open = editor.value())
    editor.set(open->copyWith(draft));
}

QCoro::Task<void> CanvasEditorHandlers::saveLabelEditor() {
  // A copy, not a reference: the provider may change while the write is awaited, and the draft
  // must outlive that.
  const auto session = m_session.providers().measurementLabelEditor.value();
  if (!session)
    co_return;
  // Held by scope, so it ends with the coroutine whether the write returns or throws.
  const EditorWriteRun write(m_session.providers(), &EditorWrites::label);
  co_await m_tasks.guard(m_session.pageMeasurements().updateMeasurement(session->draft));
  m_session.providers().measurementLabelEditor.set(std::nullopt);
  m_session.canvas().clearDraggingPointData();
}

void CanvasEditorHandlers::cancelLabelEditor() {
  m_session.providers().measurementLabelEditor.set(std::nullopt);
  m_session.canvas().clearDraggingPointData();
}

void CanvasEditorHandlers::updateNoteEditorDraft(const CanvasMeasurement &draft) {
  auto &editor = m_session.providers().measurementNoteEditor;
  if (const auto &open = editor.value())
    editor.set(open->copyWith(draft));
}

QCoro::Task<void> CanvasEditorHandlers::saveNoteEditor() {
  const auto session = m_session.providers().measurementNoteEditor.value();
  if (!session)
    co_return;
  // The saved note takes its draft's place on the canvas even when the screen went meanwhile (a
  // newer screen may show the page); only a screen still there closes its editor.
  CanvasSession &canvas = m_session;
  // Taken before the first wait, because this object may be gone after it. For the same reason the
  // code below goes through the local canvas reference and the session's own task scope, and
  // leaves the members alone.
  const TaskScope::Lifetime screen = m_tasks.lifetime();
  const EditorWriteRun write(canvas.providers(), &EditorWrites::note);
  CanvasMeasurement saved = session->draft;
  // A note without a uid cannot be updated in place, so it is added, and the measurement returned
  // by the add replaces the local one for the canvas step below.
  if (session->isNew || saved.uid.isEmpty())
    saved = co_await canvas.tasks().guard(canvas.pageMeasurements().addMeasurement(saved));
  else
    co_await canvas.tasks().guard(canvas.pageMeasurements().updateMeasurement(saved));
  canvas.canvas().replaceNoteDraftWithSaved(saved);
  // Matched by the draft as it was before the write, since the saved note can carry a uid the
  // draft lacked.
  dropNoteDraft(canvas.providers(), session->draft);
  if (!screen.ended())
    canvas.providers().measurementNoteEditor.set(std::nullopt);
}

void CanvasEditorHandlers::cancelNoteEditor() {
  auto &editor = m_session.providers().measurementNoteEditor;
  // Copied so that the session stays valid while the canvas and the providers are changed from it.
  if (const auto open = editor.value()) {
    m_session.canvas().restoreNoteEditorSession(*open);
    dropNoteDraft(m_session.providers(), open->draft);
  }
  editor.set(std::nullopt);
}

QCoro::Task<void> CanvasEditorHandlers::deleteNoteEditor() {
  const auto session = m_session.providers().measurementNoteEditor.value();
  if (!session)
    co_return;
  // A note that was never saved has nothing to remove from the page, so deleting it amounts to
  // cancelling.
  if (session->isNew || session->draft.uid.isEmpty()) {
    cancelNoteEditor();
    co_return;
  }
  const EditorWriteRun write(m_session.providers(), &EditorWrites::note);
  co_await m_tasks.guard(m_session.pageMeasurements().removeMeasurement(session->draft.uid));
  dropNoteDraft(m_session.providers(), session->draft);
  m_session.providers().measurementNoteEditor.set(std::nullopt);
  m_session.canvas().clearDraggingPointData();
}

void CanvasEditorHandlers::discard() {
  CanvasProviders &providers = m_session.providers();
  // Runs before the edited measurement is cleared, as that value is what tells whether there is a
  // draft to drop.
  if (providers.editingMeasurement.value())
    m_session.canvas().discardDraft();
  providers.editingMeasurement.set(std::nullopt);
  m_session.pageMeasurements().setMeasurementSheetMode(MeasurementSheetMode::viewing);
  providers.draggableSheetMode.set(MeasurementSheetMode::viewing);
  m_session.history().clear();
  m_session.localUndoRedo().clear();
}

void CanvasEditorHandlers::editMeasurement(const CanvasMeasurement &measurement) {
  CanvasProviders &providers = m_session.providers();
  if (measurement.measurementType == CanvasMeasurmentType::note) {
    // The session starts with two equal copies and is not new, so saving a note that has a uid
    // takes the update path.
    providers.measurementNoteEditor.set(MeasurementNoteEditorSession{measurement, measurement,
                                                                     false});
    m_session.pageMeasurements().setMeasurementSheetMode(MeasurementSheetMode::viewing);
    return;
  }
  providers.editingMeasurement.set(measurement);
  m_session.pageMeasurements().setMeasurementSheetMode(MeasurementSheetMode::editing);
}

// A panel left holding a removed measurement would save a shape no longer on the page.
QCoro::Task<void> CanvasEditorHandlers::deleteMeasurement(CanvasMeasurement measurement) {
  CanvasProviders &providers = m_session.providers();
  // Kept apart from the providers, whose values are cleared below while the uid is still needed
  // for the later checks and the removal.
  const QString uid = measurement.uid;
  if (const auto &editing = providers.editingMeasurement.value(); editing && editing->uid == uid) {
    providers.editingMeasurement.set(std::nullopt);
    m_session.pageMeasurements().setMeasurementSheetMode(MeasurementSheetMode::viewing);
  }
  if (const auto &label = providers.measurementLabelEditor.value();
      label && label->original.uid == uid)
    cancelLabelEditor();
  if (const auto &note = providers.measurementNoteEditor.value(); note && note->draft.uid == uid)
    cancelNoteEditor();
  // The last step: no member is used once the wait is over.
  co_await m_session.pageMeasurements().removeMeasurement(uid);
}

} // namespace tavrin
