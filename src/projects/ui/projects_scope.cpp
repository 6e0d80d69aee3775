#include "projects/ui/projects_scope.h"

#include "accounts/model/preferences_local_notifier.h"
#include "app/model/app_container.h"
#include "app/model/canvas_project_gate_model.h"
#include "app/model/file_picker_service.h"
#include "app/model/snackbar_service.h"
#include "app/model/sync_startup.h"
#include "canvas/model/canvas_providers.h"
#include "cloud/cloud_app.h"
#include "projects/model/project_state.h"
#include "projects/model/projects_ports.h"
#include "projects/model/projects_session.h"

namespace tavrin {
namespace {

void buildUserScope(AppContainer &scope, const QString &filesDirectory) {
  auto *canvas = scope.find<CanvasProviders>();
  if (!canvas)
    canvas = &scope.emplace<CanvasProviders>();
  auto &projectActive = scope.emplace<ProjectActiveHolder>();
  // The canvas, built after this session, attaches itself here.
  auto &slot = scope.emplace<OpenPageCanvasSlot>();
  OpenPageCanvas *openPage = &slot;
  PageGeometrySource *geometry = &slot;

  auto &projects = scope.emplace<ProjectsScope>();
  scope.expose<ProjectLookup>(scope.emplace<ProjectsLookup>(projects));
  scope.expose<PageLookup>(scope.emplace<ProjectsPageLookup>(projects));
  scope.expose<ProjectSearchPort>(scope.emplace<ProjectsSearch>(projects));
  scope.expose<ActiveSelection>(scope.emplace<ProjectsActiveSelection>(projectActive, *canvas));

  auto &startup = scope.get<AppSyncStartup>();
  scope.expose<SyncCommands>(scope.emplace<ProjectsSyncCommands>(startup, projects));
  const PreferencesLocalNotifier *preferences = scope.find<PreferencesLocalNotifier>();
  const auto start = [&scope, &startup, &projects, &projectActive, canvas, openPage, geometry,
                      preferences, filesDirectory] {
    projects.start(ProjectsSessionServices{
        *startup.database(), scope.get<CloudApp>(), startup.connectivity(), *startup.engine(),
        filesDirectory, projectActive, canvas->openPage, *openPage, *geometry,
        scope.get<SnackbarService>(), scope.get<FilePickerService>(),
        [preferences] { return preferences ? preferences->state() : UserPreferences{}; }});
  };
  if (startup.engine())
    start();
  else
    QObject::connect(&startup, &AppSyncStartup::engineCreated, &projects, start,
                     Qt::SingleShotConnection);
}

} // namespace

ProjectsActiveSelection::ProjectsActiveSelection(ProjectActiveHolder &project,
                                                 CanvasProviders &canvas, QObject *parent)
    : ActiveSelection(parent), m_project(project), m_canvas(canvas) {
  connect(&m_project, &StateHolderSignals::changed, this, &ActiveSelection::changed);
  connect(&m_canvas.activePage, &StateHolderSignals::changed, this, &ActiveSelection::changed);
  connect(&m_canvas.currentPageIndex, &StateHolderSignals::changed, this,
          &ActiveSelection::changed);
}

std::optional<Project> ProjectsActiveSelection::activeProject() const { return m_project.value(); }

std::optional<ProjectPage> ProjectsActiveSelection::activePage() const {
  return m_canvas.activePage.value();
}

int ProjectsActiveSelection::currentPageIndex() const { return m_canvas.currentPageIndex.value(); }

void ProjectsActiveSelection::setActiveProject(const Project &project) { m_project.set(project); }

void ProjectsActiveSelection::setActivePage(const std::optional<ProjectPage> &page) {
  m_canvas.openPage.open(page);
}

void ProjectsActiveSelection::setCurrentPageIndex(int index) {
  m_canvas.currentPageIndex.set(index);
}

void addProjectServices(AppContainer &container, const QString &filesDirectory) {
  container.addUserScopeBuilder([filesDirectory](AppContainer &scope, const QString &) {
    buildUserScope(scope, filesDirectory);
  });
}

} // namespace tavrin
