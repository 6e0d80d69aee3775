/*
 * Answers the sidebar's questions from the pages passed in, keeping no state, so the caller must
 * hold on to the returned set for the next build. Pages are matched by uid, and `isSamePage` also
 * compares the project. Only `isMissingSource` looks outside its arguments, at the file system.
 */
#include "canvas/model/canvas_sidebar_rules.h"

#include <QFileInfo>

namespace tavrin {

std::set<QString> nextCanvasSidebarExpandedPageIds(const std::optional<ProjectPage> &activePage,
                                                   const std::set<QString> &expanded,
                                                   const std::vector<ProjectPage> &pages,
                                                   const std::optional<QString> &expandedProjectUid,
                                                   const QString &projectUid) {
  std::set<QString> next;
  // An unset `expandedProjectUid` equals no project, so the set then starts empty.
  if (expandedProjectUid == projectUid)
    next = expanded;
  QString target;
  if (activePage && activePage->projectUID == projectUid)
    target = activePage->uid;
  else if (!pages.empty())
    target = pages.front().uid;
  // Empty when the project has no pages and none of its pages is open.
  if (!target.isEmpty())
    next.insert(target);
  return next;
}

std::vector<CanvasMeasurement>
resolveCanvasSidebarMeasurements(const std::optional<ProjectPage> &activePage,
                                 const ProjectPage &page) {
  if (!page.measurements.empty())
    return page.measurements;
  if (activePage && isSamePage(*activePage, page))
    return activePage->measurements;
  return {};
}

bool isMissingSource(const ProjectPage &page) {
  const QString local = page.localPath.trimmed();
  // A folder at that path does not count as a local copy.
  const bool hasLocal = !local.isEmpty() && QFileInfo(local).isFile();
  return !hasLocal && page.serverPath.trimmed().isEmpty();
}

bool isSamePage(const ProjectPage &a, const ProjectPage &b) {
  return a.uid == b.uid && a.projectUID == b.projectUID;
}

std::optional<ProjectPage> firstPageToOpen(const ProjectPagesState &pages, const QString &projectId,
                                           const std::optional<ProjectPage> &openPage) {
  if (pages.isLoading || pages.pages.empty())
    return std::nullopt;
  // An open page that is no longer listed does not count, so the first page is opened instead.
  if (openPage && openPage->projectUID == projectId &&
      pageIndexIn(pages.pages, openPage->uid) >= 0)
    return std::nullopt;
  return pages.pages.front();
}

int pageIndexIn(const std::vector<ProjectPage> &pages, const QString &pageId) {
  for (std::size_t i = 0; i < pages.size(); ++i)
    if (pages[i].uid == pageId)
      return int(i);
  return -1;
}

} // namespace tavrin
