// The page history: one entry per change of a page's measurements, holding the list as it was
// before. Entries carry their page, so the history survives page switches. At most 50 entries.
#pragma once

#include "domain/canvas_measurement.h"
#include "domain/scale.h"

#include <QObject>
#include <QString>

#include <optional>
#include <vector>

namespace tavrin {

struct MeasurementsUndoEntry {
  QString pageId;
  QString projectId;
  std::vector<CanvasMeasurement> measurements;
  std::optional<Scale> scale;

  MeasurementsUndoEntry withMeasurements(std::vector<CanvasMeasurement> list,
                                         std::optional<Scale> newScale) const {
    return {pageId, projectId, std::move(list), std::move(newScale)};
  }
  bool operator==(const MeasurementsUndoEntry &) const = default;
};

struct UndoRedoMeasurementsState {
  std::vector<MeasurementsUndoEntry> undoStack; // newest last
  std::vector<MeasurementsUndoEntry> redoStack; // newest last
};

class UndoRedoMeasurementsNotifier : public QObject {
  Q_OBJECT
public:
  static constexpr std::size_t kMaxEntries = 50;

  using QObject::QObject;

  const UndoRedoMeasurementsState &state() const { return m_state; }

  // Drops the oldest entry past 50 and empties the redo stack.
  void push(MeasurementsUndoEntry entry);
  std::optional<MeasurementsUndoEntry> peekUndo() const;
  std::optional<MeasurementsUndoEntry> peekRedo() const;
  // Takes the newest undo entry and puts `current` (the page as it is now) on the redo stack.
  MeasurementsUndoEntry commitUndo(MeasurementsUndoEntry current);
  MeasurementsUndoEntry commitRedo(MeasurementsUndoEntry current);
  void popLastUndo();
  void dropEntriesForPage(const QString &pageId);
  void clear();

signals:
  void stateChanged();

private:
  UndoRedoMeasurementsState m_state;
};

} // namespace tavrin
