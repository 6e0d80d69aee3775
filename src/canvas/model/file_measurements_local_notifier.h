// The gateway for every change to the open page's saved measurements: each change is applied
// to the open page, written through the page store, and pushed back into the canvas. Also undo
// and redo over the page history and the renaming and removal of measurement parts.
#pragma once

#include "canvas/model/canvas_providers.h"
#include "canvas/model/page_measurements.h"
#include "canvas/model/undo_redo_measurements_notifier.h"
#include "geometry/linear_polyline.h"
#include "support/task_scope.h"
#include "sync/measurement_edit.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace tavrin {

class CanvasNotifierMobile;
class Clock;
class ConnectivityCheck;
class PageStore;
class SnackbarService;

// The page itself when it holds a measurement with that uid, else a copy with it appended.
ProjectPage ensureMeasurementPresentOnPage(const ProjectPage &page,
                                           const CanvasMeasurement &measurement);

class FileMeasurementsLocalNotifier : public QObject, public PageMeasurements {
  Q_OBJECT
public:
  struct Services {
    CanvasProviders &providers;
    CanvasNotifierMobile &canvas;
    UndoRedoMeasurementsNotifier &history;
    PageStore &pageStore;
    Clock &clock;
    SnackbarService &snackbar;
    ConnectivityCheck &connectivity;
  };

  explicit FileMeasurementsLocalNotifier(Services services, QObject *parent = nullptr);

  // A copy of the open page's measurements after each change, as shown (see
  // PageMeasurements).
  const std::vector<CanvasMeasurement> &state() const { return m_state; }

  // Throws std::logic_error without an open page. The uid is the current time in milliseconds,
  // raised above the last one given out.
  QCoro::Task<CanvasMeasurement> addMeasurement(CanvasMeasurement measurement) override;
  QCoro::Task<void> updateMeasurement(CanvasMeasurement measurement) override;
  QCoro::Task<void> removeMeasurement(QString uid);
  QCoro::Task<void> clearAllMeasurements();
  QCoro::Task<void> clearMeasurementsFromOutside(ProjectPage page);
  // Empties the list and the page history.
  void clear();
  // Reordering, of the measurements as shown; written in the background without a history step.
  void replaceAllMeasurements(std::vector<CanvasMeasurement> measurements);
  // Moves the open page's measurement at `oldIndex` to before the one at `newIndex` (see
  // reorderedMeasurements) and stores the order without a history step; a failed write throws.
  QCoro::Task<void> reorderMeasurements(int oldIndex, int newIndex);
  void setMeasurementSheetMode(MeasurementSheetMode mode) override;
  QCoro::Task<void> undo();
  QCoro::Task<void> redo();
  QCoro::Task<PartChangeOutcome> renameMeasurementPart(QString measurementUid, QString name,
                                                       QString pageId, QString partId,
                                                       QString projectId);
  QCoro::Task<PartChangeOutcome> removeMeasurementPart(QString measurementUid, QString pageId,
                                                       QString partId, QString projectId);

signals:
  void stateChanged();

private:
  void setList(std::vector<CanvasMeasurement> list);
  void recordStep(const ProjectPage &page);
  void refreshFromOpenPage();
  // Shows an edit (`shown`: the measurement as shown) of the open page, which was `before`, on
  // the canvas and in the list without taking the page again; an added measurement takes the
  // place of its `draft`.
  void show(const MeasurementEdit &shown, const CanvasMeasurement &draft,
            const ProjectPage &before);
  // Hands `edit` of the open page `page` (as it was) to the page store, which puts it on the
  // open page, shows it here as `shown` (see show) and waits for the write.
  QCoro::Task<void> persist(ProjectPage page, MeasurementEdit edit, MeasurementEdit shown,
                            CanvasMeasurement draft, QString reason, bool popUndoOnError,
                            bool suppressStaleErrors);
  QCoro::Task<void> replayAdd(CanvasMeasurement stored);
  QCoro::Task<std::optional<ProjectPage>> resolvePage(QString pageId, QString projectId);
  // Writes `measurements` as the list of `page` (as one edit when they are one edit of it),
  // publishes the page as the list now holds it and, when open, refreshes the open page, the
  // canvas and this list from it. Returns the written page.
  QCoro::Task<ProjectPage> writePage(ProjectPage page, std::vector<CanvasMeasurement> measurements,
                                     QString reason);
  QCoro::Task<void> step(bool undo);
  QCoro::Task<PartChangeOutcome> commitPartChange(ProjectPage page,
                                                  std::vector<CanvasMeasurement> changed,
                                                  CanvasMeasurement updated, QString partId,
                                                  std::optional<QString> newName, QString reason);
  QString nextUid();

  Services m_services;
  std::vector<CanvasMeasurement> m_state;
  int64_t m_lastUid = 0;
  TaskScope m_tasks; // last: its waits stop before the list goes
};

} // namespace tavrin
