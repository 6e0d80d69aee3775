/*
 * Builds the page lists on the repository fixture and supplies the steps tests share: seeding or
 * touching a stored page, then driving the lists to a settled state. Waiting uses waitUntil for
 * pulls and the virtual clock for debounced rebuilds. Teardown drops the lists before it waits for
 * the engine.
 */
#include "projects_fixture.h"

#include "support/task_scope.h"

#include <QCoreApplication>

namespace tavrin::test {

// The counter and the error are written when the task ends, so both must outlive it; tests wait
// for the count before their locals go.
QCoro::Task<void> track(QCoro::Task<void> task, int *finished, std::exception_ptr *error) {
  try {
    co_await std::move(task);
  } catch (const OwnerGone &) {
    // Its owner went while it waited: it ends, as detached work does, with no failure.
  } catch (...) {
    if (error)
      *error = std::current_exception();
  }
  // Reached after success and failure alike, so a count shows that the task ended, not that it
  // succeeded.
  ++*finished;
}

// projectActive is declared before pageLists, so it is already built when it is passed here.
ProjectsFixture::ProjectsFixture()
    : pageLists(std::make_unique<ProjectPagesControllers>(
          ProjectPagesServices{*db, *engine, timers, projectActive})) {}

ProjectsFixture::~ProjectsFixture() {
  pageLists.reset();
  // Pulls the lists started hold the engine.
  waitUntil([&] { return !engine->isWorking(); });
}

PageEntity ProjectsFixture::seedPage(const QString &projectId, const QString &pageId,
                                     std::optional<int64_t> pdfPageIndex, DateTime createdAt) {
  PageEntity row;
  row.uid = pageId;
  row.projectUID = projectId;
  row.name = "Page " + pageId;
  row.pdfPageIndex = pdfPageIndex;
  row.createdAt = createdAt;
  db->writeTxn([&] { db->pageEntitys().put(row); });
  return row;
}

void ProjectsFixture::touchPage(const QString &pageId) {
  // value throws if the page was never stored.
  PageEntity row = db->pageEntitys().getByKey(pageId).value();
  row.name += "+";
  db->writeTxn([&] { db->pageEntitys().put(row); });
}

void ProjectsFixture::loaded(ProjectPagesController &list) {
  ASSERT_TRUE(waitUntil([&] { return !list.state().isLoading; }));
  rebuilt();
}

void ProjectsFixture::rebuilt() {
  // Events come first because they start the debounce; advancing the clock before them would leave
  // the rebuild waiting.
  QCoreApplication::processEvents();
  clock.advance(ProjectPagesController::kRebuildDebounce);
}

std::vector<QString> ProjectsFixture::uids(const std::vector<ProjectPage> &pages) {
  std::vector<QString> ids;
  for (const ProjectPage &page : pages)
    ids.push_back(page.uid);
  return ids;
}

} // namespace tavrin::test
