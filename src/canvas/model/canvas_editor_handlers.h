// What every canvas screen does when the label or note editor saves, cancels or deletes, when
// the save panel discards its draft, and when a measurement is edited or removed from a list.
#pragma once

#include "domain/canvas_measurement.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace tavrin {

class CanvasSession;

class CanvasEditorHandlers {
public:
  // `screenAlive` turns false once the screen is gone: a write that completes later leaves the
  // session alone. The session outlives the handlers.
  CanvasEditorHandlers(CanvasSession &session, std::function<bool()> screenAlive);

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
  bool alive() const { return !m_screenAlive || m_screenAlive(); }

  CanvasSession &m_session;
  std::function<bool()> m_screenAlive;
};

} // namespace tavrin
