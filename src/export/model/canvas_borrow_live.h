// CanvasBorrow over the signed-in user's canvas session and the open project.
#pragma once

#include "canvas/model/local_undo_redo_notifier.h"
#include "export/model/canvas_borrow.h"
#include "projects/model/project_state.h"

namespace tavrin {

class CanvasSession;

// Both references are stored without ownership, so the borrow must be destroyed before either of
// them goes away.
class LiveCanvasBorrow final : public CanvasBorrow {
public:
  // Both outlive the borrow.
  LiveCanvasBorrow(CanvasSession &session, ProjectActiveHolder &projectActive)
      : m_session(session), m_projectActive(projectActive) {}

  void keep() override;
  // Project and page come by value because a coroutine can suspend after the caller's own
  // arguments are gone.
  QCoro::Task<LoadedPicture> loadPage(Project project, ProjectPage page) override;
  void apply(const std::vector<CanvasMeasurement> &measurements, const std::optional<Scale> &scale,
             MeasurementSystem system) override;
  CanvasState state() const override;
  QCoro::Task<void> restore() override;
  CanvasViewSnapshot snapshot() const override;
  QCoro::Task<std::vector<CanvasMeasurement>>
  loadPersistedMeasurementsForPage(QString pageId) override;

private:
  // The members are values rather than references into the session, and those that may be absent
  // are optionals.
  struct Kept {
    std::optional<Project> project;
    std::optional<ProjectPage> page;
    // -1 matches no page, so a Kept that was never filled cannot be taken for one on page 0.
    int pageIndex = -1;
    FileConversionState picture; // the picture as shown, turns included
    CanvasState state;
    LocalUndoRedoState history;
    QTransform matrix;
    bool initialTransformed = false;
  };

  CanvasSession &m_session;
  ProjectActiveHolder &m_projectActive;
  Kept m_kept;
};

} // namespace tavrin
