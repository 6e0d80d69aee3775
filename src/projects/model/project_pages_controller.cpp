/*
 * Keeps the shown page list of a project in step with the local store, and works out whether a
 * project's source must be picked again. A database watcher reports a change, a short timer
 * gathers a burst of changes, and the rebuild then reads the rows, reuses measurements that have
 * not changed, sorts the pages and publishes one new state. A pull hands no pages back here: what
 * it stores reaches the list through the watcher. The shown pages and the digests of their
 * measurements must change together, since the digests decide what the next rebuild may reuse.
 */
#include "projects/model/project_pages_controller.h"

#include "app/model/logger.h"
#include "projects/model/error_text.h"
#include "projects/model/projects_log.h"
#include "storage/local_queries.h"
#include "storage/record_mappers.h"
#include "support/clock.h"
#include "sync/project_rows.h"
#include "sync/sync_engine.h"

#include <QDebug>

#include <algorithm>

namespace tavrin {

ProjectPagesState ProjectPagesState::copyWith(std::optional<std::vector<ProjectPage>> newPages,
                                              std::optional<bool> loading,
                                              std::optional<bool> more) const {
  // Given pages are moved in (a conditional expression of them and the kept ones would copy).
  std::vector<ProjectPage> next;
  if (newPages)
    next = std::move(*newPages);
  else
    next = pages;
  // The values follow the field order of the struct, so a field added or moved there must be
  // matched here. The closing nullopt drops any earlier error.
  return {std::move(next), loading.value_or(isLoading), more.value_or(hasMore), std::nullopt};
}

bool pageComparator(const ProjectPage &a, const ProjectPage &b) {
  // Indexes 2, none and 0 sort as 0, 2, none, because the missing one compares as 1048576.
  const int64_t ia = a.pdfPageIndex.value_or(ProjectPagesController::kMissingPdfPageIndex);
  const int64_t ib = b.pdfPageIndex.value_or(ProjectPagesController::kMissingPdfPageIndex);
  if (ia != ib)
    return ia < ib;
  if (a.createdAt != b.createdAt)
    return a.createdAt < b.createdAt;
  // std::sort does not keep the order of equal elements, so the uid settles ties that could
  // otherwise change places between rebuilds.
  return a.uid < b.uid;
}

ProjectPagesController::ProjectPagesController(ProjectPagesServices services, QString projectId,
                                               QObject *parent)
    : QObject(parent), m_db(services.db), m_engine(services.engine),
      m_projectActive(services.projectActive), m_projectId(std::move(projectId)),
      m_rebuildTimer(services.timers.createTimer([this] { rebuild(); })) {
  qCDebug(lcProjects).noquote() << "[Pages][Init] project=" + m_projectId + " → attach watcher";
  // Attached before the pull starts, so stored pages can show while the pull is still running and
  // the rows it writes are noticed.
  attachWatcher();
  pullAtStart();
}

ProjectPagesController::~ProjectPagesController() = default;

namespace {

// Pulls the project's page changes; a failure is only logged, as the stored pages still show.
QCoro::Task<void> pullPageDeltas(SyncEngine &engine, QString projectId, QString failure) {
  try {
    // The strings are taken by value because they must live in the coroutine's frame across this
    // wait.
    co_await engine.fetchPageDeltas(projectId, true);
  } catch (...) {
    qCDebug(lcProjects).noquote() << failure + errorTextOf(std::current_exception());
  }
}

} // namespace

QCoro::Task<void> ProjectPagesController::pullAtStart() {
  co_await m_tasks.guard(pullPageDeltas(m_engine, m_projectId,
                                        "[Pages][Init] project=" + m_projectId + " delta error: "));
  // Set after a failed pull too, since pullPageDeltas swallows the error. A rebuild that runs
  // before this point publishes its pages with isLoading still true; the line below then clears
  // the flag and keeps those pages.
  m_initialLoadDone = true;
  setState(m_state.copyWith(std::nullopt, false));
}

QCoro::Task<void> ProjectPagesController::refresh() {
  setState(m_state.copyWith(std::nullopt, true));
  Logger::log("GENERAL", "[Pages][Refresh] project=" + m_projectId);
  co_await m_tasks.guard(pullPageDeltas(m_engine, m_projectId, "[Pages][Refresh] delta error: "));
  // A pull that changed no row gives the old watcher nothing to report, so a new one is attached
  // to bring the rebuild that ends the loading state.
  attachWatcher();
}

void ProjectPagesController::attachWatcher() {
  // Replacing the watcher destroys the old one and its connection with it, so a change is not
  // reported twice. Measurements are left out to keep the watched rows light; rebuild fetches them
  // separately.
  m_watcher.reset(
      livePagesOfProject(m_db, m_projectId).without("measurements").watch(nullptr, true));
  // Each change starts the wait again: changes at 0, 50 and 100 ms lead to one rebuild at about
  // 220 ms.
  connect(m_watcher.get(), &DatabaseWatcher::changed, this,
          [this] { m_rebuildTimer->start(kRebuildDebounce); });
}

void ProjectPagesController::rebuild() {
  // The pages without their measurements, then whole only those whose stored measurements
  // changed since they were shown: after a save the list reads and converts one page's
  // measurements again, and takes every other page's from what it showed.
  std::vector<PageEntity> rows = m_watcher->results();
  const std::vector<QString> pending = pagesPendingDeletion(m_db, m_projectId);
  if (!pending.empty())
    std::erase_if(rows, [&](const PageEntity &row) {
      return row.isDeleted || std::find(pending.begin(), pending.end(), row.uid) != pending.end();
    });
  const QHash<QString, uint64_t> digests =
      livePagesOfProject(m_db, m_projectId).storedDigests("measurements");
  // Taken before the shown measurements are moved: a rebuild that fails part way leaves the next
  // one to read every page whole.
  const std::map<QString, uint64_t> shownDigests = std::exchange(m_shownDigests, {});
  // The pointers reach into m_state.pages, so the state must not be replaced until their
  // measurements have been moved out below.
  std::map<QString, std::vector<CanvasMeasurement> *> unchanged;
  for (ProjectPage &page : m_state.pages) {
    const auto shown = shownDigests.find(page.uid);
    const auto digest = digests.find(page.uid);
    // With shown digests A=7 and B=7 and stored digests A=7 and B=9, A is kept and B is read
    // again. A page with no digest on either side, such as one just put in by upsertPageInState,
    // counts as changed.
    if (shown != shownDigests.end() && digest != digests.end() && *digest == shown->second)
      unchanged.emplace(page.uid, &page.measurements);
  }
  std::vector<QString> changed;
  for (const PageEntity &row : rows)
    if (!unchanged.contains(row.uid))
      changed.push_back(row.uid);
  std::map<QString, PageEntity> whole;
  // When nothing changed, the costly read of whole rows is skipped altogether.
  if (!changed.empty())
    for (PageEntity &row : pagesByUids(m_db, changed).findAll())
      whole.emplace(row.uid, std::move(row));

  std::vector<ProjectPage> pages;
  pages.reserve(rows.size());
  std::map<QString, uint64_t> nowShown;
  // Walks the filtered rows and not the two maps, so a page whose deletion is queued stays out
  // even if its measurements could be reused.
  for (PageEntity &row : rows) {
    ProjectPage page;
    if (const auto kept = unchanged.find(row.uid); kept != unchanged.end()) {
      // The light row supplies fresh values for the other fields; its measurements were not read,
      // so the shown ones are put in after the conversion.
      page = PageEntityMapper::toRemote(row);
      page.measurements = std::move(*kept->second);
      nowShown.emplace(row.uid, digests.value(row.uid));
    } else if (const auto read = whole.find(row.uid); read != whole.end()) {
      // The digest recorded below comes from this same row and not from the earlier digest query,
      // so it belongs to the text converted here even if a save fell between the two reads.
      page = PageEntityMapper::toRemote(read->second);
      // Measurements whose text carries its digest are taken again while it stays.
      if (const stored::StoredJson *text = read->second.measurements.stored())
        nowShown.emplace(row.uid, text->digest);
    } else {
      continue; // its measurements cannot be read: left out, as a list leaves out such a row
    }
    pages.push_back(normalizePage(std::move(page)));
  }
  // Stored only once every page has been converted; until then the map is empty and nothing would
  // be reused.
  m_shownDigests = std::move(nowShown);
  std::sort(pages.begin(), pages.end(), pageComparator);

  // The stored count only feeds the trace.
  const std::vector<QString> pendingNow = pagesPendingDeletion(m_db, m_projectId);
  const int64_t live = livePagesOfProject(m_db, m_projectId).count();
  // Counts only queued pages that are still live. With 10 live pages and 3 queued, one of them
  // already gone, 2 are leaving and the total is 8.
  const int64_t leaving =
      pendingNow.empty()
          ? 0
          : livePagesOfProject(m_db, m_projectId).filter(textAnyOf("uid", pendingNow)).count();
  // The two counts come from separate queries, so the difference is held at zero or above.
  const int64_t total = std::clamp<int64_t>(live - leaving, 0, int64_t{1} << 31);
  Logger::log("GENERAL", "[Pages][Rebuild] project=" + m_projectId + " local=" +
                             QString::number(pages.size()) + " total=" + QString::number(total) +
                             " pend=" + QString::number(pendingNow.size()));

  // The list stays in the loading state until the first pull has ended, however many rebuilds come
  // before that.
  setState(m_state.copyWith(std::move(pages), !m_initialLoadDone, false));
  Logger::log("GENERAL", "[PagesState] project=" + m_projectId +
                             " isLoading=" + (m_state.isLoading ? "true" : "false") +
                             " pages=" + QString::number(m_state.pages.size()));
}

ProjectPage ProjectPagesController::normalizePage(ProjectPage page) const {
  const std::optional<Project> &open = m_projectActive.value();
  // The open project's system overrides the one stored with the page, in the returned copy only.
  // Pages of a project that is not open keep their own.
  if (open && open->uid == m_projectId && open->measurementSystem != page.measurementSystem)
    page.measurementSystem = open->measurementSystem;
  return page;
}

std::optional<ProjectPage> ProjectPagesController::fetchPageById(const QString &pageId) const {
  // Reads the store and not the shown list, and does not look at queued deletions, so it can
  // return a page that the list leaves out.
  const std::optional<PageEntity> row =
      livePagesOfProject(m_db, m_projectId).filter(textEqualTo("uid", pageId)).findFirst();
  if (!row)
    return std::nullopt;
  return normalizePage(PageEntityMapper::toRemote(*row));
}

void ProjectPagesController::upsertPageInState(const ProjectPage &page) {
  // Its measurements may not be the stored ones: the next rebuild reads them.
  m_shownDigests.erase(page.uid);
  // Works on a copy and publishes it whole. Nothing is written to the store, so the next rebuild
  // replaces this page with whatever is stored.
  std::vector<ProjectPage> pages = m_state.pages;
  ProjectPage normalized = normalizePage(page);
  const auto same = std::find_if(pages.begin(), pages.end(),
                                 [&](const ProjectPage &p) { return p.uid == normalized.uid; });
  if (same != pages.end())
    *same = std::move(normalized);
  else
    pages.push_back(std::move(normalized));
  std::sort(pages.begin(), pages.end(), pageComparator);
  setState(m_state.copyWith(std::move(pages)));
}

void ProjectPagesController::replaceMeasurementSystemInState(MeasurementSystem system) {
  std::vector<ProjectPage> pages = m_state.pages;
  for (ProjectPage &page : pages) {
    page.measurementSystem = system;
    // While this project is open, its own system wins over the one passed in.
    page = normalizePage(std::move(page));
  }
  setState(m_state.copyWith(std::move(pages)));
}

void ProjectPagesController::setState(ProjectPagesState state) {
  // Assigned before the signal, so a listener that calls state() sees the new value.
  m_state = std::move(state);
  emit stateChanged();
}

ProjectPagesControllers::ProjectPagesControllers(ProjectPagesServices services, QObject *parent)
    : QObject(parent), m_services(services) {
  // The members of services are references, so this is the address of the holder itself and
  // outlasts the parameter.
  connect(&services.projectActive, &StateHolderSignals::changed, this,
          &ProjectPagesControllers::projectActiveChanged);
}

ProjectPagesControllers::~ProjectPagesControllers() = default;

ProjectPagesController &ProjectPagesControllers::of(const QString &projectId) {
  Entry &entry = m_entries[projectId];
  if (!entry.controller) {
    // Recorded together with the new list, as projectActiveChanged compares against it to decide
    // whether the list is out of date.
    entry.openSystem = openSystemFor(projectId);
    entry.controller = std::make_unique<ProjectPagesController>(m_services, projectId);
  }
  return *entry.controller;
}

std::optional<MeasurementSystem>
ProjectPagesControllers::openSystemFor(const QString &projectId) const {
  const std::optional<Project> &open = m_services.projectActive.value();
  if (open && open->uid == projectId)
    return open->measurementSystem;
  return std::nullopt;
}

void ProjectPagesControllers::projectActiveChanged() {
  std::vector<QString> recreated;
  for (auto &[projectId, entry] : m_entries) {
    const std::optional<MeasurementSystem> system = openSystemFor(projectId);
    // Opening a project turns its entry from none to a system, and opening another turns it back,
    // so both cases recreate the list. A change to the open project that leaves its system alone
    // recreates nothing.
    if (system == entry.openSystem)
      continue;
    entry.openSystem = system;
    entry.controller = std::make_unique<ProjectPagesController>(m_services, projectId);
    recreated.push_back(projectId);
  }
  // Signalled after the loop, when every entry is up to date: a listener may call `of`, which can
  // add to the map being walked.
  for (const QString &projectId : recreated)
    emit replaced(projectId);
}

ProjectNeedsRecovery::ProjectNeedsRecovery(LocalDatabase &db, QString projectId, QObject *parent)
    : QObject(parent), m_db(db), m_projectId(std::move(projectId)) {
  m_watchers.emplace_back(
      livePagesOfProject(m_db, m_projectId).without("measurements").watch(nullptr, true));
  m_watchers.emplace_back(outboxTasksOfProject(m_db, m_projectId).watch(nullptr, true));
  m_watchers.emplace_back(
      m_db.projectEntitys().where(textEqualTo("uid", m_projectId)).watch(nullptr, true));
  // The result depends on all three queries, so a change in any one recomputes the whole of it.
  for (const auto &watcher : m_watchers)
    connect(watcher.get(), &DatabaseWatcher::changed, this, &ProjectNeedsRecovery::recompute);
}

ProjectNeedsRecovery::~ProjectNeedsRecovery() = default;

void ProjectNeedsRecovery::recompute() {
  RecoverUiState state;
  try {
    const std::optional<ProjectEntity> project = m_db.projectEntitys().getByKey(m_projectId);
    const int64_t missing = missingSourcePagesOfProject(m_db, m_projectId).count();
    // Only tasks being processed count; an upload still waiting in the outbox does not make the
    // project recovering.
    const int64_t running = outboxTasksOfProject(m_db, m_projectId)
                                .filter((enumEqualTo("type", OutboxTaskType::uploadOriginal) ||
                                         enumEqualTo("type", OutboxTaskType::addPage)) &&
                                        enumEqualTo("status", OutboxTaskStatus::processing))
                                .count();
    // With 2 pages missing and 1 upload running, the state is recovering and asks for nothing.
    // Once no upload runs and pages are still missing, it needs recovery. A project row that is
    // absent leaves only the missing pages to decide.
    state.needsRecovery =
        running == 0 &&
        (missing > 0 || (project && project->syncState == SyncState::missingSource));
    state.recovering = running > 0;
  } catch (const std::exception &error) {
    qCDebug(lcProjects).noquote() << "[Recover] project=" + m_projectId +
                                         " state failed: " + QString::fromUtf8(error.what());
    // A failed read keeps the last known state and emits nothing.
    return;
  }
  m_latest = state;
  emit emitted(state);
}

} // namespace tavrin
