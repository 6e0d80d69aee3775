/*
 * Keeps undo and redo entries in two stacks, newest at the back, and signals after changing them.
 * It applies no entry itself: the caller peeks, then commits with an entry for the opposite stack.
 */
#include "canvas/model/undo_redo_measurements_notifier.h"

#include <algorithm>

namespace tavrin {

void UndoRedoMeasurementsNotifier::push(MeasurementsUndoEntry entry) {
  m_state.undoStack.push_back(std::move(entry));
  // One removal is enough, as a push adds one entry. Commits need no trimming: they keep the
  // combined count, and a push leaves the redo stack empty.
  if (m_state.undoStack.size() > kMaxEntries)
    m_state.undoStack.erase(m_state.undoStack.begin());
  m_state.redoStack.clear();
  emit stateChanged();
}

std::optional<MeasurementsUndoEntry> UndoRedoMeasurementsNotifier::peekUndo() const {
  if (m_state.undoStack.empty())
    return std::nullopt;
  return m_state.undoStack.back();
}

std::optional<MeasurementsUndoEntry> UndoRedoMeasurementsNotifier::peekRedo() const {
  if (m_state.redoStack.empty())
    return std::nullopt;
  return m_state.redoStack.back();
}

namespace {

// The source stack must not be empty, since back() and pop_back() need an element; peek before
// committing.
MeasurementsUndoEntry moveNewest(std::vector<MeasurementsUndoEntry> &from,
                                 std::vector<MeasurementsUndoEntry> &to,
                                 MeasurementsUndoEntry current) {
  MeasurementsUndoEntry taken = std::move(from.back());
  from.pop_back();
  to.push_back(std::move(current));
  return taken;
}

} // namespace

// The passed entry becomes the newest redo entry, so a following redo starts from it.
MeasurementsUndoEntry UndoRedoMeasurementsNotifier::commitUndo(MeasurementsUndoEntry current) {
  auto taken = moveNewest(m_state.undoStack, m_state.redoStack, std::move(current));
  emit stateChanged();
  return taken;
}

MeasurementsUndoEntry UndoRedoMeasurementsNotifier::commitRedo(MeasurementsUndoEntry current) {
  auto taken = moveNewest(m_state.redoStack, m_state.undoStack, std::move(current));
  emit stateChanged();
  return taken;
}

void UndoRedoMeasurementsNotifier::popLastUndo() {
  if (m_state.undoStack.empty())
    return;
  m_state.undoStack.pop_back();
  emit stateChanged();
}

void UndoRedoMeasurementsNotifier::dropEntriesForPage(const QString &pageId) {
  const auto ofPage = [&](const MeasurementsUndoEntry &entry) { return entry.pageId == pageId; };
  std::erase_if(m_state.undoStack, ofPage);
  std::erase_if(m_state.redoStack, ofPage);
  // Signals even when no entry belonged to the page, unlike popLastUndo, which stays silent when
  // empty.
  emit stateChanged();
}

void UndoRedoMeasurementsNotifier::clear() {
  m_state = {};
  emit stateChanged();
}

} // namespace tavrin
