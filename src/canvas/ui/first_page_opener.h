// Opening a project on the desktop opens a page: once the project's page list has loaded, its
// first page becomes the open page unless the open page is already one of its pages.
#pragma once

#include "domain/project.h"
#include "domain/project_page.h"
#include "projects/model/project_pages_controller.h"

#include <QString>

#include <optional>

class QObject;

namespace tavrin {

class ActiveSelection;
class ProjectsScope;

// The page to open for the project `projectId`: none while its list loads, when it has no pages,
// or when the open page is one of its listed pages; otherwise its first page.
std::optional<ProjectPage> firstPageToOpen(const ProjectPagesState &pages, const QString &projectId,
                                           const std::optional<ProjectPage> &openPage);

// While `owner` lives, watches the page list of `project` and, after the event loop turns, makes
// the page firstPageToOpen names the open page of `selection` (the project first when another
// project is open, so the list carries its measurement system).
void openFirstPageWhenListed(QObject &owner, ProjectsScope &projects, ActiveSelection &selection,
                             const Project &project);

} // namespace tavrin
