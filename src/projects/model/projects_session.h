// The signed-in user's projects feature: the repository over the local store and the cloud, the
// project list and search, the page lists, the open-project controller and the controllers of
// the create-project and add-page sheets. The session is built once the sync engine exists;
// until then the scope that holds it answers nothing.
#pragma once

#include "domain/user_preferences.h"
#include "projects/model/open_page.h"
#include "projects/model/open_page_ports.h"
#include "projects/model/project_state.h"
#include "support/clock.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tavrin {

class AddPageController;
class CloudApp;
class ConnectivityCheck;
class CreateProjectController;
class FilePickerService;
class LocalDatabase;
class LocalFileService;
class PageStore;
class PdfRasterService;
class ProjectLocalController;
class ProjectPagesControllers;
class ProjectRepo;
class ProjectRepository;
class ProjectSearchLocalNotifier;
class ProjectsListController;
class SnackbarService;
class SyncEngine;

// What the session uses; all must outlive it.
struct ProjectsSessionServices {
  LocalDatabase &db;
  CloudApp &app;
  ConnectivityCheck &connectivity;
  SyncEngine &engine;
  QString filesDirectory; // where imported originals and page images are written
  ProjectActiveHolder &projectActive;
  OpenPage &openPage;
  OpenPageCanvas &canvas;
  PageGeometrySource &geometry;
  SnackbarService &snackbar;
  FilePickerService &picker;
  std::function<UserPreferences()> preferences; // the signed-in user's, when a project is made
  Clock &clock = Clock::system();
  TimerFactory &timers = TimerFactory::system();
};

class ProjectsSession {
public:
  explicit ProjectsSession(ProjectsSessionServices services);
  ~ProjectsSession();
  ProjectsSession(const ProjectsSession &) = delete;
  ProjectsSession &operator=(const ProjectsSession &) = delete;

  ProjectRepo &repo() const { return *m_repo; }
  ProjectsListController &list() const { return *m_list; }
  ProjectSearchLocalNotifier &search() const { return *m_search; }
  ProjectPagesControllers &pageLists() const { return *m_pageLists; }
  ProjectLocalController &controller() const { return *m_controller; }
  CreateProjectController &createProject() const { return *m_create; }
  AddPageController &addPage() const { return *m_addPage; }
  // The page writes of the open page's canvas, which is built after this session and ends
  // before it.
  PageStore &pageStore() const { return *m_pageStore; }
  const ProjectsSessionServices &services() const { return m_services; }

private:
  ProjectsSessionServices m_services;
  std::unique_ptr<LocalFileService> m_files;
  std::unique_ptr<PdfRasterService> m_raster;
  std::unique_ptr<ProjectRepo> m_repo;
  std::unique_ptr<ProjectRepository> m_cloudSearch;
  std::unique_ptr<ProjectPagesControllers> m_pageLists;
  std::unique_ptr<ProjectsListController> m_list;
  std::unique_ptr<ProjectSearchLocalNotifier> m_search;
  std::unique_ptr<ProjectLocalController> m_controller;
  std::unique_ptr<CreateProjectController> m_create;
  std::unique_ptr<AddPageController> m_addPage;
  std::unique_ptr<PageStore> m_pageStore;
};

// Holds the user's session once it is built; the screens and ports wait for `ready`.
class ProjectsScope : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;
  ~ProjectsScope() override;

  // Builds the session; a second call does nothing.
  void start(ProjectsSessionServices services);
  // Null until started.
  ProjectsSession *session() const { return m_session.get(); }
  // The open project and page, from the scope's start: the session and the canvas share them.
  OpenProjectPage &open() { return m_open; }
  // Runs `action` now when the session is ready, else once it is (while `context` lives).
  void whenReady(QObject *context, std::function<void()> action);

signals:
  void ready();
  // The session is about to go: whatever shows it lets go now.
  void closing();

private:
  OpenProjectPage m_open;
  std::unique_ptr<ProjectsSession> m_session;
};

// Stands in while no canvas shows the open page: nothing is drawn, busy or loaded.
class NoOpenPage final : public OpenPageCanvas, public PageGeometrySource {
public:
  void applyProjectMeasurements(const std::vector<CanvasMeasurement> &,
                                const std::optional<Scale> &, MeasurementSystem) override {}
  void clearCanvas() override {}
  bool isBusy() const override { return false; }
  void dropEntriesForPage(const QString &) override {}
  QCoro::Task<void> clearMeasurementsFromOutside(ProjectPage page) override;
  std::optional<LoadedPageGeometry> loadedGeometry() const override { return std::nullopt; }
  void markPageGeometryStored(const QString &) override {}
};

// The canvas as the projects session sees it: the session is built before the canvas, which
// attaches itself here while it lives; until then, and after, it answers as NoOpenPage.
class OpenPageCanvasSlot final : public OpenPageCanvas, public PageGeometrySource {
public:
  // `canvas` and `geometry` must stay until detach.
  void attach(OpenPageCanvas &canvas, PageGeometrySource &geometry) {
    m_canvas = &canvas;
    m_geometry = &geometry;
  }
  void detach() { attach(m_none, m_none); }

  void applyProjectMeasurements(const std::vector<CanvasMeasurement> &measurements,
                                const std::optional<Scale> &scale,
                                MeasurementSystem system) override {
    m_canvas->applyProjectMeasurements(measurements, scale, system);
  }
  void clearCanvas() override { m_canvas->clearCanvas(); }
  bool isBusy() const override { return m_canvas->isBusy(); }
  void dropEntriesForPage(const QString &pageId) override { m_canvas->dropEntriesForPage(pageId); }
  QCoro::Task<void> clearMeasurementsFromOutside(ProjectPage page) override {
    return m_canvas->clearMeasurementsFromOutside(std::move(page));
  }
  std::optional<LoadedPageGeometry> loadedGeometry() const override {
    return m_geometry->loadedGeometry();
  }
  void markPageGeometryStored(const QString &pageId) override {
    m_geometry->markPageGeometryStored(pageId);
  }

private:
  NoOpenPage m_none;
  OpenPageCanvas *m_canvas = &m_none;
  PageGeometrySource *m_geometry = &m_none;
};

} // namespace tavrin
