/*
 * Adds a builder that fills a user scope with the open project, lookups, search and selection,
 * then starts the projects session there. A canvas, open page or geometry source already in the
 * scope is reused; what is missing is created first. The session and the selection work on the
 * same holders, so a project or page set through one is what the other reads. Starting needs the
 * sync engine, so it happens at once when the engine exists and otherwise on engineCreated.
 */
#include "projects/ui/projects_providers.h"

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

// The open project with the canvas's open page and page index.
class ProjectsActiveSelection final : public ActiveSelection {
public:
  ProjectsActiveSelection(ProjectActiveHolder &project, CanvasProviders &canvas)
      : m_project(project), m_canvas(canvas) {
    // Three holders feed one signal, so setting project, page and index in turn can signal between
    // the steps, when a listener reads new and old values together.
    connect(&m_project, &StateHolderSignals::changed, this, &ActiveSelection::changed);
    connect(&m_canvas.activePage, &StateHolderSignals::changed, this, &ActiveSelection::changed);
    connect(&m_canvas.currentPageIndex, &StateHolderSignals::changed, this,
            &ActiveSelection::changed);
  }
  std::optional<Project> activeProject() const override { return m_project.value(); }
  std::optional<ProjectPage> activePage() const override { return m_canvas.activePage.value(); }
  int currentPageIndex() const override { return m_canvas.currentPageIndex.value(); }
  void setActiveProject(const Project &project) override { m_project.set(project); }
  void setActivePage(const std::optional<ProjectPage> &page) override {
    m_canvas.activePage.set(page);
  }
  void setCurrentPageIndex(int index) override { m_canvas.currentPageIndex.set(index); }

private:
  ProjectActiveHolder &m_project;
  CanvasProviders &m_canvas;
};

void buildUserScope(AppContainer &scope, const QString &filesDirectory) {
  auto *canvas = scope.find<CanvasProviders>();
  // Sharing the scope's existing canvas matters: a second CanvasProviders would leave the
  // selection on a page the canvas does not follow.
  if (!canvas)
    canvas = &scope.emplace<CanvasProviders>();
  auto &projectActive = scope.emplace<ProjectActiveHolder>();
  auto *openPage = scope.find<OpenPageCanvas>();
  auto *geometry = scope.find<PageGeometrySource>();
  // One NoOpenPage fills whichever role is missing. With an open page but no geometry source,
  // openPage stays as found and geometry alone points at it.
  if (!openPage || !geometry) {
    auto &none = scope.emplace<NoOpenPage>();
    openPage = openPage ? openPage : &none;
    geometry = geometry ? geometry : &none;
  }

  auto &projects = scope.emplace<ProjectsScope>();
  scope.expose<ProjectLookup>(scope.emplace<ProjectsLookup>(projects));
  scope.expose<PageLookup>(scope.emplace<ProjectsPageLookup>(projects));
  scope.expose<ProjectSearchPort>(scope.emplace<ProjectsSearch>(projects));
  scope.expose<ActiveSelection>(scope.emplace<ProjectsActiveSelection>(projectActive, *canvas));

  auto &startup = scope.get<AppSyncStartup>();
  const PreferencesLocalNotifier *preferences = scope.find<PreferencesLocalNotifier>();
  // This may run after the function has returned, so the pointers and filesDirectory are captured
  // by value; the captured references name objects, not locals.
  const auto start = [&scope, &startup, &projects, &projectActive, canvas, openPage, geometry,
                      preferences, filesDirectory] {
    // The database and engine are dereferenced here, which is why start must not run before the
    // engine exists. Preferences are read anew at each call, with defaults when the scope has no
    // notifier.
    projects.start(ProjectsSessionServices{
        *startup.database(), scope.get<CloudApp>(), startup.connectivity(), *startup.engine(),
        filesDirectory, projectActive, canvas->activePage, *openPage, *geometry,
        scope.get<SnackbarService>(), scope.get<FilePickerService>(),
        [preferences] { return preferences ? preferences->state() : UserPreferences{}; }});
  };
  // The single-shot connection keeps a repeated engineCreated from starting the session twice, and
  // having projects as its context drops it if that object goes first.
  if (startup.engine())
    start();
  else
    QObject::connect(&startup, &AppSyncStartup::engineCreated, &projects, start,
                     Qt::SingleShotConnection);
}

} // namespace

void addProjectServices(AppContainer &container, const QString &filesDirectory) {
  container.addUserScopeBuilder([filesDirectory](AppContainer &scope, const QString &) {
    buildUserScope(scope, filesDirectory);
  });
}

} // namespace tavrin
