/*
 * Builds the projects feature in dependency order and keeps it in a scope that others can wait on.
 * ProjectsScope::start() creates the one session and then emits `ready`, which runs the actions
 * queued by whenReady().
 */
#include "projects/model/projects_session.h"

#include "projects/model/file_sheets.h"
#include "projects/model/page_store.h"
#include "projects/model/project_local_controller.h"
#include "projects/model/project_pages_controller.h"
#include "projects/model/project_search_local_notifier.h"
#include "projects/model/projects_list_controller.h"
#include "storage/local_file_service.h"
#include "storage/pdf_raster_service.h"
#include "sync/project_repo.h"
#include "sync/project_search.h"

namespace tavrin {

ProjectsSession::ProjectsSession(ProjectsSessionServices s)
    : m_services(s), m_files(
          std::make_unique<LocalFileService>([directory = s.filesDirectory] { return directory; })),
      m_raster(std::make_unique<PdfRasterService>()) {
  // Built before the search, the open-project controller and the sheet controllers, which all take
  // it by reference. The members are declared in this order too, so destruction runs backwards and
  // users go before what they use.
  m_repo = std::make_unique<ProjectRepo>(
      ProjectRepoServices{s.db, s.app, s.connectivity, s.engine, *m_files, *m_raster, s.clock});
  m_cloudSearch = std::make_unique<ProjectRepository>(s.app);
  m_pageLists = std::make_unique<ProjectPagesControllers>(
      ProjectPagesServices{s.db, s.engine, s.timers, s.projectActive});
  m_list = std::make_unique<ProjectsListController>(s.db, s.engine, s.timers);
  m_search = std::make_unique<ProjectSearchLocalNotifier>(
      ProjectSearchServices{*m_repo, *m_cloudSearch, s.connectivity, s.timers});
  m_controller = std::make_unique<ProjectLocalController>(
      ProjectLocalServices{s.db, *m_repo, *m_pageLists, s.projectActive, s.openPage, s.canvas,
                           s.geometry, s.snackbar, s.picker, s.clock});
  m_create = std::make_unique<CreateProjectController>(*m_repo, s.picker, s.preferences);
  m_addPage = std::make_unique<AddPageController>(*m_repo, s.picker);
  m_pageStore = std::make_unique<ControllerPageStore>(*m_controller, *m_pageLists);
}

// Defined here because the header only forward-declares the types that the unique pointers delete.
ProjectsSession::~ProjectsSession() = default;

// Emitted while m_session still exists, so listeners can still reach the session to let go of it.
ProjectsScope::~ProjectsScope() { emit closing(); }

void ProjectsScope::start(ProjectsSessionServices services) {
  if (m_session)
    return;
  // Set before `ready`, as the waiting actions use session() without a null check.
  m_session = std::make_unique<ProjectsSession>(std::move(services));
  emit ready();
}

void ProjectsScope::whenReady(QObject *context, std::function<void()> action) {
  if (m_session)
    action();
  else
    connect(this, &ProjectsScope::ready, context, std::move(action), Qt::SingleShotConnection);
}

QCoro::Task<void> NoOpenPage::clearMeasurementsFromOutside(ProjectPage) { co_return; }

} // namespace tavrin
