/*
 * Fills a user scope with the projects session, its lookups, search, sync commands and selection,
 * and registers the builder that does so. The open project, page and page index live in the
 * session's OpenProjectPage; the selection holds a reference to it and forwards reads and writes.
 * The canvas side is a slot created empty here, so the session can be given its open page and
 * geometry source before a canvas exists. The session starts once the sync engine is there, at
 * once or on engineCreated.
 */
#include "projects/ui/projects_scope.h"

#include "accounts/model/preferences_local_notifier.h"
#include "app/model/app_container.h"
#include "app/model/canvas_project_gate_model.h"
#include "app/model/file_picker_service.h"
#include "app/model/snackbar_service.h"
#include "app/model/sync_startup.h"
#include "cloud/cloud_app.h"
#include "projects/model/project_state.h"
#include "projects/model/projects_ports.h"
#include "projects/model/projects_session.h"

namespace tavrin {
namespace {

void buildUserScope(AppContainer &scope, const QString &filesDirectory) {
  auto &projects = scope.emplace<ProjectsScope>();
  OpenProjectPage &open = projects.open();
  // Exposed rather than emplaced, because the holder belongs to projects: a separate one would not
  // follow the session's open project.
  scope.expose<ProjectActiveHolder>(open.project);
  // The canvas, built after this session, attaches itself here.
  auto &slot = scope.emplace<OpenPageCanvasSlot>();
  // Both roles point at the same slot, so whatever attaches to it later serves the session without
  // the session being started again.
  OpenPageCanvas *openPage = &slot;
  PageGeometrySource *geometry = &slot;

  scope.expose<ProjectLookup>(scope.emplace<ProjectsLookup>(projects));
  scope.expose<PageLookup>(scope.emplace<ProjectsPageLookup>(projects));
  scope.expose<ProjectSearchPort>(scope.emplace<ProjectsSearch>(projects));
  scope.expose<ActiveSelection>(scope.emplace<ProjectsActiveSelection>(open));

  auto &startup = scope.get<AppSyncStartup>();
  // Created before the session may have started, so these commands can exist in the scope while
  // the engine does not.
  scope.expose<SyncCommands>(scope.emplace<ProjectsSyncCommands>(startup, projects));
  const PreferencesLocalNotifier *preferences = scope.find<PreferencesLocalNotifier>();
  // May run after this function returns: the pointers and the directory are copied, while the
  // references name objects of the scope.
  const auto start = [&scope, &startup, &projects, &open, openPage, geometry, preferences,
                      filesDirectory] {
    // Needs an existing engine and database, as both are dereferenced. Without a notifier, the
    // preferences callback returns default UserPreferences.
    projects.start(ProjectsSessionServices{
        *startup.database(), scope.get<CloudApp>(), startup.connectivity(), *startup.engine(),
        filesDirectory, open.project, open.page, *openPage, *geometry, scope.get<SnackbarService>(),
        scope.get<FilePickerService>(),
        [preferences] { return preferences ? preferences->state() : UserPreferences{}; }});
  };
  // Either branch leads to one start: the connection ends after its first signal, and also if
  // projects is destroyed before.
  if (startup.engine())
    start();
  else
    QObject::connect(&startup, &AppSyncStartup::engineCreated, &projects, start,
                     Qt::SingleShotConnection);
}

} // namespace

ProjectsActiveSelection::ProjectsActiveSelection(OpenProjectPage &open, QObject *parent)
    : ActiveSelection(parent), m_open(open) {
  connect(&m_open.project, &StateHolderSignals::changed, this, &ActiveSelection::changed);
  // The page is wrapped, so its change signal comes from the inner holder, unlike the project and
  // the index, which are holders themselves.
  connect(&m_open.page.holder(), &StateHolderSignals::changed, this, &ActiveSelection::changed);
  connect(&m_open.pageIndex, &StateHolderSignals::changed, this, &ActiveSelection::changed);
}

std::optional<Project> ProjectsActiveSelection::activeProject() const {
  return m_open.project.value();
}

std::optional<ProjectPage> ProjectsActiveSelection::activePage() const {
  return m_open.page.page();
}

int ProjectsActiveSelection::currentPageIndex() const { return m_open.pageIndex.value(); }

void ProjectsActiveSelection::setActiveProject(const Project &project) {
  m_open.project.set(project);
}

// Goes through open() of the page wrapper instead of setting its holder directly; an empty page is
// passed on the same way.
void ProjectsActiveSelection::setActivePage(const std::optional<ProjectPage> &page) {
  m_open.page.open(page);
}

void ProjectsActiveSelection::setCurrentPageIndex(int index) { m_open.pageIndex.set(index); }

void addProjectServices(AppContainer &container, const QString &filesDirectory) {
  // The directory is copied into the builder, since it runs later, when the caller's string may be
  // gone.
  container.addUserScopeBuilder([filesDirectory](AppContainer &scope, const QString &) {
    buildUserScope(scope, filesDirectory);
  });
}

} // namespace tavrin
