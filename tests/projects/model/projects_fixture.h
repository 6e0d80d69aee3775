// The projects controllers on the project repository fixture: the open project, the page lists
// and helpers to seed pages and let the lists rebuild on virtual time.
#pragma once

#include "project_repo_fixture.h"

#include "projects/model/project_pages_controller.h"
#include "projects/model/project_state.h"

namespace tavrin::test {

// Awaits `task`, then counts it in `finished` and keeps its failure in `error` (when given); an
// end because its owner went (OwnerGone) is none.
QCoro::Task<void> track(QCoro::Task<void> task, int *finished, std::exception_ptr *error = nullptr);

class ProjectsFixture : public ProjectRepoFixture {
protected:
  ProjectsFixture();
  ~ProjectsFixture() override;

  // A local page row (not in the cloud) with the given place in its source.
  PageEntity seedPage(const QString &projectId, const QString &pageId,
                      std::optional<int64_t> pdfPageIndex, DateTime createdAt);
  // A change of the stored page that the lists see.
  void touchPage(const QString &pageId);
  // Waits for the list's first pull, then lets its rebuild fire.
  void loaded(ProjectPagesController &list);
  // Lets pending watcher events arrive and the debounced rebuilds fire.
  void rebuilt();
  static std::vector<QString> uids(const std::vector<ProjectPage> &pages);

  ProjectActiveHolder projectActive;
  std::unique_ptr<ProjectPagesControllers> pageLists;
};

} // namespace tavrin::test
