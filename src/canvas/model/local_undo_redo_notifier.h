// The in-drawing history: snapshots of the canvas state pushed after each drawing step, so the
// steps of a shape being drawn can be undone and redone. No size limit.
#pragma once

#include "canvas/model/canvas_state.h"

#include <QObject>

#include <optional>
#include <vector>

namespace tavrin {

struct LocalUndoRedoState {
  CanvasState current;
  std::vector<CanvasState> undoList; // newest last
  std::vector<CanvasState> redoList; // newest last
};

class LocalUndoRedoNotifier : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;

  const LocalUndoRedoState &state() const { return m_state; }

  // `snapshot` becomes current; the previous current can be undone to; redo is emptied.
  void push(CanvasState snapshot);
  // The snapshot stepped to, or none at the end of the history.
  std::optional<CanvasState> undo();
  std::optional<CanvasState> redo();
  void clear();
  // Puts back a history kept earlier, as it was.
  void restore(LocalUndoRedoState state);

signals:
  void stateChanged();

private:
  LocalUndoRedoState m_state;
};

} // namespace tavrin
