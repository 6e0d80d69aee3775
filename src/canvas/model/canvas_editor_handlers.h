// What every canvas screen does when the label or note editor saves, cancels or deletes, when
// the save panel discards its draft, and when a measurement is edited or removed from a list.
#pragma once

#include "domain/canvas_measurement.h"
#include "support/task_scope.h"

namespace tavrin {

class CanvasSession;

class CanvasEditorHandlers {
public:
  // The screen that holds the handlers holds them for its life: a write that completes after the
  // screen or the session went leaves both alone.
  explicit CanvasEditorHandlers(CanvasSession &session);

  void updateLabelEditorDraft(const CanvasMeasurement &draft);
  // A failed write throws and leaves the session open.
  QCoro::Task<void> saveLabelEditor();
  void cancelLabelEditor();

  void updateNoteEditorDraft(const CanvasMeasurement &draft);
  QCoro::Task<void> saveNoteEditor();
  void cancelNoteEditor();
  QCoro::Task<void> deleteNoteEditor();

  // Drops the draft, returns the sheet to viewing and empties both histories.
  void discard();

  // From a list: a note opens its editor; another measurement opens the save panel.
  void editMeasurement(const CanvasMeasurement &measurement);
  // Removes the measurement from the open page; a panel or editor holding it closes first.
  QCoro::Task<void> deleteMeasurement(CanvasMeasurement measurement);

private:
  CanvasSession &m_session;
  TaskScope m_tasks;
};

} // namespace tavrin
