/*
 * Steps through snapshots with two stacks around one current state: undo and redo each move
 * current onto the opposite stack and take the newest entry from their own. The snapshots are
 * moved between the stacks, and the caller gets a copy of the new current.
 */
#include "canvas/model/local_undo_redo_notifier.h"

#include "canvas/model/canvas_log.h"

namespace tavrin {

void LocalUndoRedoNotifier::push(CanvasState snapshot) {
  // The old current is saved even on the first push, so a fresh history can be undone to a default
  // CanvasState. It must be moved out before the next line overwrites it.
  m_state.undoList.push_back(std::move(m_state.current));
  m_state.current = std::move(snapshot);
  m_state.redoList.clear();
  emit stateChanged();
}

std::optional<CanvasState> LocalUndoRedoNotifier::undo() {
  if (m_state.undoList.empty())
    return std::nullopt;
  // Current goes to the redo stack before it is replaced; otherwise the step could not be redone.
  m_state.redoList.push_back(std::move(m_state.current));
  m_state.current = std::move(m_state.undoList.back());
  m_state.undoList.pop_back();
  emit stateChanged();
  return m_state.current;
}

std::optional<CanvasState> LocalUndoRedoNotifier::redo() {
  if (m_state.redoList.empty()) {
    qCDebug(lcCanvas) << "redo() -> no redo available.";
    return std::nullopt;
  }
  m_state.undoList.push_back(std::move(m_state.current));
  m_state.current = std::move(m_state.redoList.back());
  m_state.redoList.pop_back();
  emit stateChanged();
  return m_state.current;
}

void LocalUndoRedoNotifier::restore(LocalUndoRedoState state) {
  m_state = std::move(state);
  emit stateChanged();
}

void LocalUndoRedoNotifier::clear() {
  m_state = {};
  emit stateChanged();
}

} // namespace tavrin
