// Internals of the project repository, shared by its source files. Locals of its coroutines
// are never const: GCC 12 can destroy const ones too early.
#pragma once

#include "sync/owner_gone.h"
#include "sync/project_repo.h"

#include <QHash>

#include <exception>
#include <functional>

namespace tavrin {

void repoTrace(const QString &line);
DateTime plusMilliseconds(const DateTime &time, int64_t ms);
// The preview of `pageId` on the project row; null when it shows none.
PagePreviewEmb *previewFor(ProjectEntity &project, const QString &pageId);

// An error a cloud write failed with, sorted by what the repository does about it.
struct ProjectRepo::Failure {
  std::exception_ptr error;
  std::optional<VersionedSyncErrorReason> versioned; // none for other errors

  static std::optional<Failure> of(std::exception_ptr error);
  // The VersionedSyncException's message; empty for other errors.
  QString message() const;
};

enum class ProjectRepo::ChangeStep { apply, queue, revert };

// One change of a page's own fields sent through applyPageMutation. `apply` writes the new
// values, `restore` the kept ones, onto the page row and onto its preview; either may be null.
struct ProjectRepo::PageWrite {
  QString pageId;
  QString projectId;
  QString key;
  OutboxTaskType type;
  Map payload = Map::object();
  int64_t pageBase = 0;
  std::function<void(PageEntity *, PagePreviewEmb *)> apply;
  std::function<void(PageEntity *, PagePreviewEmb *)> restore;
};

// One change of a project's own fields sent through applyProjectMutation.
struct ProjectRepo::ProjectEdit {
  QString projectId;
  QString key;
  Map payload = Map::object();
  int64_t base = 0;
  std::function<void(ProjectEntity &)> apply;
  std::function<void(ProjectEntity &)> restore;
  // A rename also sets every live page's measurement system; the kept one per page id.
  std::optional<QString> pageSystem;
  QHash<QString, QString> keptPageSystems;
};

} // namespace tavrin
