/*
 * Turns stored project rows into the state the project screens read. Two database watchers start
 * one shared timer, and its timeout runs rebuild(), which maps the watched rows through
 * listedProjects() and publishes the result with stateChanged. Refreshing and loading more never
 * put projects into the state themselves: they wait for the sync engine, change the window size
 * and attach new watchers, leaving the projects to a rebuild.
 */
#include "projects/model/projects_list_controller.h"

#include "projects/model/error_text.h"
#include "projects/model/project_pages_controller.h"
#include "projects/model/projects_log.h"
#include "storage/local_queries.h"
#include "storage/record_mappers.h"
#include "support/clock.h"
#include "sync/project_rows.h"
#include "sync/sync_engine.h"

#include <QDebug>

#include <algorithm>

namespace tavrin {

namespace {

QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// A line of the list's own category, under the logger's name for it.
void listLog(const QString &message) {
  qCDebug(lcProjectsList).noquote() << "[LOCAL_LIST] " + message;
}

// Awaits a pull; a failure is only logged, as the stored projects still show.
template <typename T> QCoro::Task<void> logFailure(QCoro::Task<T> pull, QString prefix) {
  // `prefix` is taken by value so that the coroutine still owns it after the pull has suspended.
  try {
    co_await std::move(pull);
  } catch (...) {
    listLog(prefix + errorTextOf(std::current_exception()));
  }
}

// The case of the ending does not matter, so "Plan.PDF" is a pdf; a path with another ending, or
// an empty one, counts as an image.
ProjectFileType inferFileType(const QString &path) {
  return path.toLower().endsWith(".pdf") ? ProjectFileType::pdf : ProjectFileType::image;
}

// A preview whose page is not stored here: what the entry itself tells.
ProjectPage pageFromPreview(const PagePreviewEmb &preview, const QString &projectId,
                            MeasurementSystem system) {
  ProjectPage page = PagePreviewEmbMapper::toRemote(preview, projectId);
  page.type = inferFileType(preview.serverPath);
  page.sizeInBytes = 0;
  page.measurementSystem = system;
  return page;
}

// A lookup by uid alone can hit a row that is deleted or belongs to another project, so both are
// checked.
bool isLiveRowOf(const PageEntity &row, const QString &projectId) {
  return !row.isDeleted && row.projectUID == projectId;
}

// Page rows as previews need them.
QHash<QString, PageEntity> lightPages(LocalDatabase &db, const std::vector<QString> &uids) {
  QHash<QString, PageEntity> pages;
  if (uids.empty())
    return pages;
  // Pages read this way carry no measurements or calculator entries. The hash drops the query's
  // order, so callers must look pages up by uid.
  for (PageEntity &row :
       pagesByUids(db, uids).without("measurements").without("calculatorEntries").findAll())
    pages.insert(row.uid, std::move(row));
  return pages;
}

int64_t effectiveTotalPages(LocalDatabase &db, const ProjectEntity &row,
                            const std::vector<QString> &pending) {
  // Pending ids are counted against the live pages, so an id that is no longer live is not
  // subtracted: 5 live pages and 2 pending ids, one of them already deleted, give 4. A result of 0
  // falls back to the row's own count, held at zero or above: with no stored pages, 7 stays 7 and
  // -1 becomes 0.
  int64_t live = livePagesOfProject(db, row.uid).count();
  if (!pending.empty())
    live -= livePagesOfProject(db, row.uid).filter(textAnyOf("uid", pending)).count();
  if (live != 0)
    return live;
  return std::max<int64_t>(row.totalPages, 0);
}

} // namespace

std::vector<Project> listedProjects(LocalDatabase &db, const std::vector<ProjectEntity> &rows) {
  // Loaded once for all rows, so that the loop does not look up each project's previews
  // separately.
  const PreviewLookup lookup = PreviewLookup::load(db, rows);
  std::vector<std::vector<PagePreviewEmb>> previews;
  previews.reserve(rows.size());
  // Pages that filled a preview list are read in one query.
  std::vector<QString> fillIds;
  for (const ProjectEntity &row : rows) {
    previews.push_back(sanitizePreviews(db, row.uid, row.pagesPreview, &lookup));
    for (const PagePreviewEmb &preview : previews.back()) {
      // A preview missing from the row's own list was added by sanitizePreviews(), so its page is
      // collected for the extra query.
      const bool given = std::any_of(row.pagesPreview.begin(), row.pagesPreview.end(),
                                     [&](const PagePreviewEmb &p) { return p.uid == preview.uid; });
      if (!given)
        fillIds.push_back(preview.uid);
    }
  }
  const QHash<QString, PageEntity> filled = lightPages(db, fillIds);

  std::vector<Project> projects;
  projects.reserve(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const ProjectEntity &row = rows[i];
    const MeasurementSystem system = measurementSystemFromString(row.measurementSystem);
    std::vector<ProjectPage> pages;
    for (const PagePreviewEmb &preview : previews[i]) {
      const PageEntity *stored = nullptr;
      // The row's own previews are found in the lookup, the added ones in `filled`. A preview
      // found in neither still becomes a page, built from its entry alone.
      if (const auto it = lookup.pagesByUid.constFind(preview.uid);
          it != lookup.pagesByUid.cend() && isLiveRowOf(*it, row.uid))
        stored = &*it;
      else if (const auto fill = filled.constFind(preview.uid); fill != filled.cend())
        stored = &*fill;
      if (!stored) {
        pages.push_back(pageFromPreview(preview, row.uid, system));
        continue;
      }
      ProjectPage page = PageEntityMapper::toRemote(*stored);
      // The units come from the project's row, whichever way the page was found.
      page.measurementSystem = system;
      pages.push_back(std::move(page));
    }
    std::sort(pages.begin(), pages.end(), pageComparator);
    const std::vector<QString> pending = pagesPendingDeletion(db, row.uid);
    const int64_t total = effectiveTotalPages(db, row, pending);
    listLog("[LocalList][Rebuild] project=" + row.uid +
            " preview=" + QString::number(pages.size()) + " total=" + QString::number(total) +
            " raw=" + QString::number(row.totalPages));
    projects.push_back(
        ProjectEntityMapper::toRemote(row, std::move(pages)).copyWith({.totalPages = total}));
  }
  return pinDemoProjectsFirst(std::move(projects));
}

ProjectsListController::ProjectsListController(LocalDatabase &db, SyncEngine &engine,
                                               TimerFactory &timers, QObject *parent)
    : QObject(parent), m_db(db), m_engine(engine),
      m_debounce(timers.createTimer([this] { rebuild(); })) {
  listLog("[LocalList] _init → attach watchers");
  // Needs m_debounce, which the initializer list has already created: the watchers' handler starts
  // it.
  attachWatchers();
}

ProjectsListController::~ProjectsListController() { listLog("[LocalList] dispose()"); }

void ProjectsListController::attachWatchers() {
  // Replacing a watcher destroys the old one and its connections, so a repeated call does not
  // leave two watchers reporting the same change.
  m_projectWatcher.reset(liveProjectsNewestFirst(m_db, m_window).watch(nullptr, true));
  listLog("[LocalList] attach project watcher (limit=" + QString::number(m_window) + ")");
  m_pageWatcher.reset(m_db.pageEntitys().watchLazy(nullptr));
  const auto debounce = [this] { m_debounce->start(kRebuildDebounce); };
  connect(m_projectWatcher.get(), &DatabaseWatcher::changed, this, debounce);
  connect(m_pageWatcher.get(), &DatabaseWatcher::changed, this, debounce);
}

void ProjectsListController::rebuild() {
  // Counted without the window, so that it can be compared with it: at a window of 20, 20 live
  // projects give hasMore false and 21 give true.
  const int64_t live = liveProjectsNewestFirst(m_db).count();
  std::vector<Project> projects = listedProjects(m_db, m_projectWatcher->results());
  // Loading ends only when the flag is set, at the start or after a load-more has widened the
  // window. A rebuild caused by rows arriving during the fetch keeps isLoading as it is.
  const bool loading = m_resetLoadingOnRebuild ? false : m_state.isLoading;
  m_resetLoadingOnRebuild = false;
  setState(m_state.copyWith(loading, std::move(projects), live > m_window));
  listLog("[LocalList] state → projects=" + QString::number(m_state.projects.size()) +
          " hasMore=" + flag(m_state.hasMore) + " isLoading=" + flag(m_state.isLoading));
}

void ProjectsListController::setState(ProjectsListState state) {
  // Stored before the signal, since listeners read the new values through state().
  m_state = std::move(state);
  emit stateChanged();
}

QCoro::Task<void> ProjectsListController::refreshProjects(bool force) {
  listLog("[LocalList] refreshProjects(force=" + flag(force) + ")");
  qCDebug(lcProjects).noquote() << "[LocalList][UI] refresh requested force=" + flag(force);
  co_await m_tasks.guard(
      logFailure(m_engine.pullFromServer(force), "[LocalList] refreshProjects pull error: "));
  // Reached after a failed pull too, as logFailure() swallows the error. A window widened to 60
  // shrinks back to 20 here.
  m_window = kWindowStep;
  attachWatchers();
}

QCoro::Task<void> ProjectsListController::loadMoreProjects() {
  if (m_state.isLoading || !m_state.hasMore) {
    listLog("[LocalList] loadMore aborted: isLoading=" + flag(m_state.isLoading) +
            " hasMore=" + flag(m_state.hasMore));
    co_return;
  }
  // Set before the first wait, so a second call made meanwhile stops at the check above. The
  // projects and hasMore stay as they are.
  setState(m_state.copyWith(true));
  co_await m_tasks.guard(
      logFailure(m_engine.fetchProjectDeltas(kWindowStep), "[LocalList] loadMore delta error: "));
  // Grows even when the fetch failed, so projects already stored beyond the old window still come
  // into view.
  m_window += kWindowStep;
  listLog("[LocalList] loadMore → new limit=" + QString::number(m_window));
  // Set only now, so a rebuild of the old window cannot end the loading early.
  m_resetLoadingOnRebuild = true;
  attachWatchers();
}

std::optional<Project> ProjectsListController::fetchProjectById(const QString &projectId) const {
  const std::optional<ProjectEntity> row = m_db.projectEntitys().getByKey(projectId);
  if (!row || row->isDeleted)
    return std::nullopt;
  // One row in gives one project out, so front() has an element.
  return listedProjects(m_db, {*row}).front();
}

} // namespace tavrin
