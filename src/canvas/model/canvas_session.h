// The signed-in user's canvas: the notifiers of the open page (drawing, page list, picture and
// the two histories) wired to the open project, and the opening of a page. It is built once the
// projects session runs and writes through that session's page store; it ends first.
#pragma once

#include "canvas/model/canvas_page_opener.h"
#include "canvas/model/canvas_providers.h"
#include "canvas/model/canvas_state.h"
#include "canvas/model/file_processing_notifier.h"
#include "domain/project.h"
#include "projects/model/open_page_ports.h"
#include "projects/model/page_store.h"
#include "support/task_scope.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <functional>
#include <memory>

namespace tavrin {

class CanvasLocalNotifier;
class Clock;
class ConnectivityCheck;
class FileMeasurementsLocalNotifier;
class LocalDatabase;
class LocalUndoRedoNotifier;
class PdfPageRenderer;
class RandomSource;
class SnackbarService;
class UndoRedoMeasurementsNotifier;

// What the session uses; all must outlive it.
struct CanvasSessionServices {
  LocalDatabase &db;
  PdfPageRenderer &renderer;
  CanvasProviders &providers;
  PageStore &pageStore;
  SnackbarService &snackbar;
  ConnectivityCheck &connectivity;
  MeasurementSystem measurementSystem; // the user's preferred one
  FileProcessingNotifier::Options fileOptions;
  Clock &clock;
  RandomSource &random;
};

class CanvasSession final : public OpenPageCanvas, public PageGeometrySource {
public:
  explicit CanvasSession(CanvasSessionServices services);
  ~CanvasSession() override;
  CanvasSession(const CanvasSession &) = delete;
  CanvasSession &operator=(const CanvasSession &) = delete;

  CanvasLocalNotifier &canvas() const { return *m_canvas; }
  FileMeasurementsLocalNotifier &pageMeasurements() const { return *m_pageMeasurements; }
  FileProcessingNotifier &fileProcessing() const { return *m_fileProcessing; }
  LocalUndoRedoNotifier &localUndoRedo() const { return *m_localUndoRedo; }
  UndoRedoMeasurementsNotifier &history() const { return *m_history; }
  CanvasProviders &providers() const { return m_services.providers; }

  // Every opening of a page goes through this.
  CanvasPageOpener &pageOpener() const { return *m_opener; }
  // Shows `page` of `project` in the screen's order of steps (see CanvasPageOpener).
  QCoro::Task<void> openPage(Project project, ProjectPage page, PageOpenHooks hooks);
  QCoro::Task<void> openPage(Project project, ProjectPage page,
                             std::function<QCoro::Task<void>(ProjectPage)> checkPageOnOpen,
                             std::function<int(const ProjectPage &)> pageIndex);
  // Leaving the canvas: no open page, an empty canvas and picture, page index -1.
  void closePage();
  // How many pages screens opened so far; a screen closes the page only while its opening is
  // the last one.
  int openings() const { return m_screenOpenings; }
  // A screen takes over the open page as it is (the canvas in another form replacing the one
  // that opened it): counts as an opening, so the screen replaced leaves the page open.
  // Answers the new count.
  int takeOverPage() { return ++m_screenOpenings; }
  // Ends with the session: work of the session, and of owners inside it, stops at its next wait.
  const TaskScope &tasks() const { return m_tasks; }
  TaskScope::Lifetime lifetime() const { return m_tasks.lifetime(); }

  // OpenPageCanvas
  void applyProjectMeasurements(const std::vector<CanvasMeasurement> &measurements,
                                const std::optional<Scale> &scale,
                                MeasurementSystem system) override;
  void clearCanvas() override;
  // A shape is being drawn or a count placed, or a measurement, label or note editor is open.
  bool isBusy() const override;
  // What a close would drop (see holdsUnsavedWork).
  bool holdsUnsavedWork() const;
  void dropEntriesForPage(const QString &pageId) override;
  QCoro::Task<void> clearMeasurementsFromOutside(ProjectPage page) override;

  // PageGeometrySource
  std::optional<LoadedPageGeometry> loadedGeometry() const override;
  void markPageGeometryStored(const QString &pageId) override;

private:
  CanvasSessionServices m_services;
  std::unique_ptr<LocalUndoRedoNotifier> m_localUndoRedo;
  std::unique_ptr<UndoRedoMeasurementsNotifier> m_history;
  std::unique_ptr<CanvasLocalNotifier> m_canvas;
  std::unique_ptr<FileProcessingNotifier> m_fileProcessing;
  std::unique_ptr<FileMeasurementsLocalNotifier> m_pageMeasurements;
  std::unique_ptr<CanvasPageOpener> m_opener;
  int m_screenOpenings = 0;
  TaskScope m_tasks; // last: it ends first
};

// The busy rule of the open page's canvas, as CanvasSession answers it: a shape in progress, or
// a measurement, label or note editor open.
bool isCanvasBusy(const CanvasState &state, const CanvasProviders &providers);
// Something unsaved is being drawn or edited: points of a line or an area placed, dots of a count
// being placed, or the save panel, a label or a note editor open without its write under way.
bool holdsUnsavedWork(const CanvasState &state, const CanvasProviders &providers);

} // namespace tavrin
