// Lending the live canvas to off-screen renders: an export or a preview makes each page the open
// page, loads its picture and measurements and paints it, then the canvas goes back to what the
// user had. Borrows wait in one queue so that no two ever interleave.
#pragma once

#include "canvas/model/canvas_state.h"
#include "canvas/model/file_processing_notifier.h"
#include "domain/image_background.h"
#include "domain/project.h"
#include "domain/project_page.h"

#include <QObject>
#include <QSizeF>
#include <QTransform>

#include "support/coro.h"

#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace tavrin {

// The picture the canvas holds and the page it belongs to.
struct LoadedPicture {
  std::optional<ImageBackground> background;
  std::optional<QString> sourcePageId;
};

// The canvas as the user sees it now.
struct CanvasViewSnapshot {
  LoadedPicture picture;
  CanvasState state;
  std::optional<ProjectPage> activePage;
  PageOrientation orientation;        // how the shown picture lies against the stored page
  std::optional<QSizeF> viewportSize; // none until the viewer has a positive size
  QTransform matrix;                  // canvas units to viewport pixels
};

// The canvas operations a borrow uses.
class CanvasBorrow {
public:
  virtual ~CanvasBorrow() = default;
  // Remembers the open project, page and page index, the canvas state and drawing history, the
  // view transform and the initial-fit flag.
  virtual void keep() = 0;
  // Makes `page` of `project` the open page on an empty canvas and awaits its picture.
  virtual QCoro::Task<LoadedPicture> loadPage(Project project, ProjectPage page) = 0;
  // Puts stored measurements on the canvas.
  virtual void apply(const std::vector<CanvasMeasurement> &measurements,
                     const std::optional<Scale> &scale, MeasurementSystem system) = 0;
  virtual CanvasState state() const = 0;
  // Puts back what `keep` remembered.
  virtual QCoro::Task<void> restore() = 0;

  virtual CanvasViewSnapshot snapshot() const = 0;
  // The page's measurements in the local store.
  virtual QCoro::Task<std::vector<CanvasMeasurement>>
  loadPersistedMeasurementsForPage(QString pageId) = 0;
};

// A borrow's place in the line; `ready` is emitted once, when its turn comes.
class CanvasBorrowTurn : public QObject {
  Q_OBJECT
public:
  bool isReady = false;
signals:
  void ready();
};

// One line of borrows over one canvas. The canvas is kept before the first borrow of a run and
// restored once the last has left, so a borrow that waited never sees another's page.
class CanvasBorrowQueue : public QObject {
  Q_OBJECT
public:
  explicit CanvasBorrowQueue(CanvasBorrow &canvas, QObject *parent = nullptr)
      : QObject(parent), m_canvas(canvas) {}

  CanvasBorrow &canvas() const { return m_canvas; }
  // Completes when every earlier borrow has left.
  QCoro::Task<void> enter();
  // Ends the current borrow; restores the canvas when no other waits. Never throws.
  QCoro::Task<void> leave();
  // A borrow runs or waits, or the canvas is being put back.
  bool isBusy() const { return !m_line.empty() || m_restoring; }
  // Completes once the queue is not busy; borrows nothing.
  QCoro::Task<void> waitIdle();

private:
  // Started from the event loop, not inside the clean-up of the borrow that left.
  static void start(const std::shared_ptr<CanvasBorrowTurn> &turn);

  CanvasBorrow &m_canvas;
  std::deque<std::shared_ptr<CanvasBorrowTurn>> m_line; // the front one runs
  std::vector<std::shared_ptr<CanvasBorrowTurn>> m_idleWaiters;
  bool m_kept = false;
  bool m_restoring = false;
};

} // namespace tavrin
