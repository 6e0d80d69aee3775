#include "app/model/canvas_project_gate_model.h"

namespace tavrin {
namespace {

const QString kProjectNotFound = "Project not found or access denied.";
const QString kPageNotFound = "Page not found or access denied.";

bool sameOptional(const std::optional<QString> &a, const std::optional<QString> &b) {
  return a.value_or("") == b.value_or("");
}

} // namespace

bool isIncompletePage(const ProjectPage &page) {
  return page.measurementsCount > 0 && page.measurements.empty();
}

CanvasProjectGateModel::CanvasProjectGateModel(ProjectLookup &projects, PageLookup &pages,
                                               ActiveSelection &selection, QObject *parent)
    : QObject(parent), m_projects(projects), m_pages(pages), m_selection(selection) {
  for (QObject *source : std::initializer_list<QObject *>{&projects, &pages, &selection})
    connect(source, SIGNAL(changed()), this, SIGNAL(changed()));
}

CanvasProjectGateModel::~CanvasProjectGateModel() = default;

void CanvasProjectGateModel::setArgs(CanvasGateArgs args) {
  const bool pageChanged = !sameOptional(args.pageId, m_args.pageId);
  const bool projectChanged = !sameOptional(args.projectId, m_args.projectId) ||
                              args.initialProject != m_args.initialProject ||
                              args.initialPage != m_args.initialPage;
  m_args = std::move(args);
  if (pageChanged) {
    m_pageError.clear();
    m_pageLoading = false;
    m_lastPageLoadKey.clear();
    m_retryAfterList = false;
    m_storedPage.reset();
  }
  if (projectChanged)
    loadProject();
  emit changed();
}

QCoro::Task<void> CanvasProjectGateModel::loadProject() {
  const QString id = m_args.projectId.value_or("");
  if (m_args.initialProject || id.isEmpty())
    co_return;
  const auto active = m_selection.activeProject();
  if ((active && active->uid == id) || m_projects.listedProject(id))
    co_return;
  m_projectLoading = true;
  m_projectError.clear();
  m_fetchedProject.reset();
  std::optional<Project> fetched;
  try {
    fetched = co_await m_tasks.guard(m_projects.fetchProjectById(id));
  } catch (const OwnerGone &) {
    co_return;
  } catch (const std::exception &) {
    // Counts as not found: the error screen says so.
  }
  m_projectLoading = false;
  if (fetched)
    m_fetchedProject = fetched;
  else
    m_projectError = kProjectNotFound;
  emit changed();
}

CanvasProjectGateModel::Result CanvasProjectGateModel::evaluate() {
  if (m_args.initialProject)
    return resolveFor(*m_args.initialProject);
  const QString id = m_args.projectId.value_or("");
  if (id.isEmpty())
    return {Kind::error, "Invalid project link.", {}, {}};
  if (const auto active = m_selection.activeProject(); active && active->uid == id)
    return resolveFor(*active);
  if (const auto listed = m_projects.listedProject(id))
    return resolveFor(*listed);
  if (m_fetchedProject && m_fetchedProject->uid == id)
    return resolveFor(*m_fetchedProject);
  if (m_projectLoading || m_projects.isListLoading())
    return {Kind::loading, {}, {}, {}};
  return {Kind::error, m_projectError.isEmpty() ? kProjectNotFound : m_projectError, {}, {}};
}

CanvasProjectGateModel::Result CanvasProjectGateModel::resolveFor(const Project &project) {
  const QString pageId = m_args.pageId.value_or("");
  // The open page stands in only for a page of this project.
  auto active = m_selection.activePage();
  if (active && active->projectUID != project.uid)
    active.reset();
  // Only the stored page is shown and edited. A preview or the page a navigation hands over
  // carries no measurements, and a save from it would delete the stored ones.
  std::optional<ProjectPage> page;
  if (pageId.isEmpty()) {
    page = active;
  } else if ((page = m_pages.listedPage(project.uid, pageId))) {
    m_storedPage = page;
  } else if (m_storedPage && m_storedPage->uid == pageId &&
             m_storedPage->projectUID == project.uid) {
    // A page list being rebuilt may miss the page for a moment: the stored page seen last stands.
    page = m_storedPage;
  }
  if (page && isIncompletePage(*page) && active && active->uid == page->uid &&
      !isIncompletePage(*active))
    page = active;

  const QString loadKey = project.uid + "::" + pageId;
  if (m_retryAfterList && !m_pages.isListLoading(project.uid)) {
    m_retryAfterList = false;
    m_lastPageLoadKey.clear();
  }
  const bool wanting = !pageId.isEmpty() && (!page || isIncompletePage(*page));
  if (wanting && m_pageError.isEmpty() && !m_pageLoading && m_lastPageLoadKey != loadKey) {
    // Queued on this model: its going drops the call.
    QMetaObject::invokeMethod(
        this, [this, projectId = project.uid, pageId] { ensurePageLoaded(projectId, pageId); },
        Qt::QueuedConnection);
  }
  if (pageId.isEmpty() && !m_args.pageOptional)
    return {Kind::error, "Invalid page link.", project, {}};
  if (!pageId.isEmpty()) {
    if (!m_pageError.isEmpty())
      return {Kind::error, m_pageError, project, {}};
    // An incomplete page is shown once its load has answered, whatever the store holds.
    const bool answered = m_lastPageLoadKey == loadKey && !m_pageLoading && !m_retryAfterList;
    if (!page || (isIncompletePage(*page) && !answered))
      return {Kind::loading, {}, project, {}};
  }
  syncActiveProject(project, page);
  return {Kind::ready, {}, project, page};
}

QCoro::Task<void> CanvasProjectGateModel::ensurePageLoaded(QString projectId, QString pageId) {
  if (pageId.isEmpty() || pageId != m_args.pageId.value_or(""))
    co_return;
  if (const auto listed = m_pages.listedPage(projectId, pageId); listed && !isIncompletePage(*listed))
    co_return;
  // One fetch per project and page: a page stored without its measurements would otherwise be
  // fetched again after every evaluation, forever.
  const QString key = projectId + "::" + pageId;
  if (key == m_lastPageLoadKey)
    co_return;
  m_lastPageLoadKey = key;
  m_pageLoading = true;
  m_pageError.clear();
  ++m_pageFetches;
  std::optional<ProjectPage> page;
  try {
    page = co_await m_tasks.guard(m_pages.fetchPageById(projectId, pageId));
  } catch (const OwnerGone &) {
    co_return;
  } catch (const std::exception &) {
    // Counts as not found: the error screen says so.
  }
  // Routed to another page meanwhile: this answer is for nobody.
  if (key != m_lastPageLoadKey)
    co_return;
  m_pageLoading = false;
  if (page)
    m_pages.upsertPageInState(projectId, *page);
  else if (m_pages.isListLoading(projectId))
    m_retryAfterList = true; // the page may still arrive with the list
  else if (!m_pages.listedPage(projectId, pageId))
    m_pageError = kPageNotFound;
  emit changed();
}

void CanvasProjectGateModel::syncActiveProject(const Project &project,
                                               const std::optional<ProjectPage> &page) {
  const auto activeProject = m_selection.activeProject();
  const auto activePage = m_selection.activePage();
  const bool projectChange = !activeProject || activeProject->uid != project.uid;
  // The routed page is handed to the selection once: a screen that switches pages itself
  // afterwards is not switched back.
  const QString routedKey = page ? project.uid + "::" + page->uid : QString();
  const bool newlyRouted = routedKey != m_syncedPageKey;
  m_syncedPageKey = routedKey;
  // The stored page replaces a stand-in the navigation made active under the same id.
  const bool pageChange = page && newlyRouted && activePage != page;
  const bool clearPage = !page && activePage && activePage->projectUID != project.uid;
  const bool resetIndex =
      !page && (projectChange || clearPage) && m_selection.currentPageIndex() != -1;
  if (!projectChange && !pageChange && !clearPage && !resetIndex)
    return;
  // Queued on this model: its going drops the call.
  QMetaObject::invokeMethod(
      this,
      [this, project, page, projectChange, clearPage, resetIndex] {
        if (projectChange)
          m_selection.setActiveProject(project);
        if (page)
          m_selection.setActivePage(page);
        else if (clearPage)
          m_selection.setActivePage(std::nullopt);
        if (resetIndex)
          m_selection.setCurrentPageIndex(-1);
      },
      Qt::QueuedConnection);
}

} // namespace tavrin
