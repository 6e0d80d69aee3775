// The page sidebar's rules: which rows are expanded, which measurements a row shows, which
// pages cannot open, and which page opens by itself.
#pragma once

#include "domain/canvas_measurement.h"
#include "domain/project_page.h"
#include "projects/model/project_pages_controller.h"

#include <QString>

#include <optional>
#include <set>
#include <vector>

namespace tavrin {

// The expanded rows after a build: the current set when it belongs to `projectUid`, else none;
// plus the open page when it is one of the project's, else the first page.
std::set<QString> nextCanvasSidebarExpandedPageIds(const std::optional<ProjectPage> &activePage,
                                                   const std::set<QString> &expanded,
                                                   const std::vector<ProjectPage> &pages,
                                                   const std::optional<QString> &expandedProjectUid,
                                                   const QString &projectUid);

// A row's measurements: its own, else the open page's when it is the open page, else none.
std::vector<CanvasMeasurement>
resolveCanvasSidebarMeasurements(const std::optional<ProjectPage> &activePage,
                                 const ProjectPage &page);

// True when neither a local file nor a server copy can be found.
bool isMissingSource(const ProjectPage &page);

// Same page of the same project.
bool isSamePage(const ProjectPage &a, const ProjectPage &b);

// The page to open by itself for the project `projectId`: none while its list loads, when it has
// no pages, or when the open page is one of its listed pages; otherwise its first page.
std::optional<ProjectPage> firstPageToOpen(const ProjectPagesState &pages, const QString &projectId,
                                           const std::optional<ProjectPage> &openPage);

// The index of `page` in `pages` by uid, -1 when absent.
int pageIndexIn(const std::vector<ProjectPage> &pages, const QString &pageId);

} // namespace tavrin
