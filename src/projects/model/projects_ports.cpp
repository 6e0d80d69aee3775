/*
 * Adapts the application's ports to the controllers of the user's session. The lookups and the
 * search hand attach() to the scope, which runs it once the session exists; it connects a
 * controller's signal to the port's own and emits that once. Calls made earlier get an empty
 * answer or do nothing, and the loading queries of the two lookups answer true. The sync commands
 * send no signals and look for the engine or the session at each call.
 */
#include "projects/model/projects_ports.h"

#include "app/model/sync_startup.h"
#include "projects/model/project_local_controller.h"
#include "projects/model/project_pages_controller.h"
#include "projects/model/project_search_local_notifier.h"
#include "projects/model/projects_list_controller.h"
#include "projects/model/projects_session.h"
#include "sync/sync_engine.h"

namespace tavrin {

ProjectsLookup::ProjectsLookup(ProjectsScope &scope, QObject *parent)
    : ProjectLookup(parent), m_scope(scope) {
  // With the session already there, attach() runs inside this constructor, before anyone can have
  // connected to `changed`; readers then get their answer from the first call.
  m_scope.whenReady(this, [this] { attach(); });
}

void ProjectsLookup::attach() {
  connect(&m_scope.session()->list(), &ProjectsListController::stateChanged, this,
          &ProjectLookup::changed);
  // Answers given before the session existed are out of date now, so readers are told to ask
  // again.
  emit changed();
}

std::optional<Project> ProjectsLookup::listedProject(const QString &projectId) const {
  const ProjectsSession *session = m_scope.session();
  if (!session)
    return std::nullopt;
  // Searches only the projects in the list's window. A stored project outside it gives none here
  // but is found by fetchProjectById().
  for (const Project &project : session->list().state().projects)
    if (project.uid == projectId)
      return project;
  return std::nullopt;
}

bool ProjectsLookup::isListLoading() const {
  const ProjectsSession *session = m_scope.session();
  // A missing session counts as loading, so none from listedProject() does not yet mean that the
  // project is absent.
  return !session || session->list().state().isLoading;
}

QCoro::Task<std::optional<Project>> ProjectsLookup::fetchProjectById(QString projectId) {
  // Nothing is awaited: the answer comes straight from the local store.
  const ProjectsSession *session = m_scope.session();
  co_return session ? session->list().fetchProjectById(projectId) : std::nullopt;
}

ProjectsPageLookup::ProjectsPageLookup(ProjectsScope &scope, QObject *parent)
    : PageLookup(parent), m_scope(scope) {
  m_scope.whenReady(this, [this] { attach(); });
}

void ProjectsPageLookup::attach() {
  // list() connects to single controllers, so when one is replaced readers must ask again, and
  // that call follows the new one.
  connect(&m_scope.session()->pageLists(), &ProjectPagesControllers::replaced, this,
          &PageLookup::changed);
  emit changed();
}

ProjectPagesController *ProjectsPageLookup::list(const QString &projectId) const {
  const ProjectsSession *session = m_scope.session();
  if (!session)
    return nullptr;
  ProjectPagesController &controller = session->pageLists().of(projectId);
  // Every lookup passes through here, often for the same controller. Without the unique connection
  // each call would add another, and one state change would emit `changed` many times.
  connect(&controller, &ProjectPagesController::stateChanged, this, &PageLookup::changed,
          Qt::UniqueConnection);
  return &controller;
}

std::optional<ProjectPage> ProjectsPageLookup::listedPage(const QString &projectId,
                                                          const QString &pageId) const {
  // Reading through list() also starts following the project's page list, so a caller that gets
  // none hears of later changes.
  const ProjectPagesController *controller = list(projectId);
  if (!controller)
    return std::nullopt;
  for (const ProjectPage &page : controller->state().pages)
    if (page.uid == pageId)
      return page;
  return std::nullopt;
}

bool ProjectsPageLookup::isListLoading(const QString &projectId) const {
  const ProjectPagesController *controller = list(projectId);
  return !controller || controller->state().isLoading;
}

QCoro::Task<std::optional<ProjectPage>> ProjectsPageLookup::fetchPageById(QString projectId,
                                                                          QString pageId) {
  const ProjectPagesController *controller = list(projectId);
  co_return controller ? controller->fetchPageById(pageId) : std::nullopt;
}

void ProjectsPageLookup::upsertPageInState(const QString &projectId, const ProjectPage &page) {
  // Before the session exists there is no list to update, and the page is dropped.
  if (ProjectPagesController *controller = list(projectId))
    controller->upsertPageInState(page);
}

ProjectsSearch::ProjectsSearch(ProjectsScope &scope, QObject *parent)
    : ProjectSearchPort(parent), m_scope(scope) {
  m_scope.whenReady(this, [this] { attach(); });
}

void ProjectsSearch::attach() {
  connect(&m_scope.session()->search(), &ProjectSearchLocalNotifier::stateChanged, this,
          &ProjectSearchPort::stateChanged);
  emit stateChanged();
}

ProjectSearchResults ProjectsSearch::state() const {
  const ProjectsSession *session = m_scope.session();
  if (!session)
    return {};
  // The reference is only read to fill the result, which takes the loading flag and the filtered
  // projects.
  const ProjectSearchState &state = session->search().state();
  return {state.isLoading, state.filteredProjects};
}

void ProjectsSearch::onScreenOpened() {
  if (const ProjectsSession *session = m_scope.session())
    session->search().onScreenOpened();
}

void ProjectsSearch::onChangeText(const QString &text) {
  if (const ProjectsSession *session = m_scope.session())
    session->search().onChangeText(text);
}

// `text` is taken by value because the coroutine must keep it while the search is awaited.
QCoro::Task<void> ProjectsSearch::onSubmit(QString text) {
  if (const ProjectsSession *session = m_scope.session())
    co_await session->search().onSubmit(text);
}

void ProjectsSearch::resetFilters() {
  if (const ProjectsSession *session = m_scope.session())
    session->search().resetFilters();
}

ProjectsSyncCommands::ProjectsSyncCommands(AppSyncStartup &startup, ProjectsScope &scope)
    : m_startup(startup), m_scope(scope) {}

QCoro::Task<void> ProjectsSyncCommands::pullFromServer(bool force) {
  // The engine comes from the startup, not the session, so a pull can run before the session is
  // built. Without an engine the task just completes.
  if (SyncEngine *engine = m_startup.engine())
    co_await m_tasks.guard(engine->pullFromServer(force));
}

QCoro::Task<std::optional<ProjectPage>>
ProjectsSyncCommands::refreshActivePageFromStore(QString reason) {
  const ProjectsSession *session = m_scope.session();
  // Without a session the caller gets no page.
  co_return session ? session->controller().refreshActivePageFromStore(reason) : std::nullopt;
}

} // namespace tavrin
