/*
 * Follows one project's page list and, whenever it changes or is replaced, queues a check that may
 * select the first page. firstPageToOpen makes the decision without side effects, and
 * selectFirstPage applies it to the selection. The watch starts once the projects scope is ready
 * and ends when the scope closes or the owner is destroyed. The scope and the selection are held
 * by reference, so they must stay alive as long as the watch.
 */
#include "canvas/ui/first_page_opener.h"

#include "app/model/canvas_project_gate_model.h"
#include "projects/model/projects_session.h"

#include <QObject>

#include <memory>

namespace tavrin {
namespace {

// Selects the first page now when the rule names one.
void selectFirstPage(ProjectPagesControllers &lists, ActiveSelection &selection,
                     const Project &project) {
  if (!firstPageToOpen(lists.of(project.uid).state(), project.uid, selection.activePage()))
    return;
  if (const auto active = selection.activeProject(); !active || active->uid != project.uid)
    selection.setActiveProject(project); // may replace the list; its load calls again
  // Looked up afresh, because the first answer may come from a list that setActiveProject has
  // since replaced.
  const auto page = firstPageToOpen(lists.of(project.uid).state(), project.uid,
                                    selection.activePage());
  if (!page)
    return;
  selection.setActivePage(page);
  selection.setCurrentPageIndex(0);
}

} // namespace

std::optional<ProjectPage> firstPageToOpen(const ProjectPagesState &pages, const QString &projectId,
                                           const std::optional<ProjectPage> &openPage) {
  if (pages.isLoading || pages.pages.empty())
    return std::nullopt;
  // An open page of this project that is no longer listed does not count, and the first page takes
  // its place.
  if (openPage && openPage->projectUID == projectId) {
    for (const ProjectPage &listed : pages.pages)
      if (listed.uid == openPage->uid)
        return std::nullopt;
  }
  return pages.pages.front();
}

void openFirstPageWhenListed(QObject &owner, ProjectsScope &projects, ActiveSelection &selection,
                             const Project &project) {
  projects.whenReady(&owner, [&owner, &projects, &selection, project] {
    ProjectPagesControllers &lists = projects.session()->pageLists();
    // Holds every connection, so all go when the session closes; a selection already queued
    // then does nothing.
    auto *watch = new QObject(&owner);
    // Shared, since queued calls hold their own copy of the pointer and must see the change;
    // deleteLater keeps `watch` alive until the event loop reaches it.
    auto open = std::make_shared<bool>(true);
    QObject::connect(&projects, &ProjectsScope::closing, watch, [watch, open] {
      *open = false;
      watch->deleteLater();
    });
    // Queued, so the selection changes after the emitting controller has finished its signal. If
    // several checks pile up, the later ones find the opened page listed and return.
    const auto schedule = [watch, open, &lists, &selection, project] {
      QMetaObject::invokeMethod(
          watch,
          [open, &lists, &selection, project] {
            if (*open)
              selectFirstPage(lists, selection, project);
          },
          Qt::QueuedConnection);
    };
    const auto follow = [watch, &lists, project, schedule] {
      QObject::connect(&lists.of(project.uid), &ProjectPagesController::stateChanged, watch,
                       schedule);
    };
    QObject::connect(&lists, &ProjectPagesControllers::replaced, watch,
                     [project, follow, schedule](const QString &projectId) {
                       if (projectId != project.uid)
                         return;
                       // The connection was to the old controller. The new one needs its own, and
                       // a check in case it has loaded already.
                       follow();
                       schedule();
                     });
    follow();
    // The list may have loaded before the watch began, and then no signal would follow.
    schedule();
  });
}

} // namespace tavrin
