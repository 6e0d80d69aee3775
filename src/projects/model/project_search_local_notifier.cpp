/*
 * Runs the project search: user input changes one state object, and a search fills its filtered
 * list from the cloud or the local store. Typing waits for a pause, while a submit or applied
 * filters cancel that pause and search at once. Work that waits takes a step number first and
 * compares it after each wait, so that an answer overtaken by a newer step is dropped. Changes to
 * the state go through a copy that is then published with a signal.
 */
#include "projects/model/project_search_local_notifier.h"

#include "projects/model/error_text.h"
#include "projects/model/projects_log.h"
#include "support/clock.h"
#include "sync/connectivity_check.h"
#include "sync/project_repo.h"

#include <QDebug>

namespace tavrin {

namespace {

QString statusText(const std::optional<ProjectStatus> &status) {
  return status ? projectStatusDisplayText(*status) : QStringLiteral("null");
}

} // namespace

QString sortOptionText(SortOption option) { return "SortOption." + sortOptionName(option); }

ProjectSearchState ProjectSearchState::copyWith(Changes changes) const {
  ProjectSearchState next = *this;
  if (changes.allProjects)
    next.allProjects = std::move(*changes.allProjects);
  if (changes.filteredProjects)
    next.filteredProjects = std::move(*changes.filteredProjects);
  if (changes.searchQuery)
    next.searchQuery = std::move(*changes.searchQuery);
  // The outer optional says whether the filter was given, the inner one is the filter itself, so
  // an inner none clears it.
  if (changes.statusFilter)
    next.statusFilter = *changes.statusFilter;
  if (changes.sortOption)
    next.sortOption = *changes.sortOption;
  if (changes.isLoading)
    next.isLoading = *changes.isLoading;
  // Replaced without a check, so any change that names no error, even a typed letter, clears the
  // last one.
  next.error = std::move(changes.error);
  if (changes.filtersApplied)
    next.filtersApplied = *changes.filtersApplied;
  return next;
}

ProjectSearchLocalNotifier::ProjectSearchLocalNotifier(ProjectSearchServices services,
                                                       QObject *parent)
    : QObject(parent), m_services(services),
      m_typingTimer(services.timers.createTimer([this] { typed(); })) {}

ProjectSearchLocalNotifier::~ProjectSearchLocalNotifier() = default;

void ProjectSearchLocalNotifier::setState(ProjectSearchState state) {
  m_state = std::move(state);
  emit stateChanged();
}

std::vector<Project> ProjectSearchLocalNotifier::localSearch() const {
  return m_services.repo.searchProjects(m_state.statusFilter, m_state.searchQuery,
                                        m_state.sortOption);
}

QCoro::Task<bool> ProjectSearchLocalNotifier::isOnline() {
  try {
    co_return co_await m_services.connectivity.isOnline();
  } catch (...) {
    qCDebug(lcProjects).noquote() << "[Net] connectivity check failed: " +
                                         errorTextOf(std::current_exception());
    // A failed check counts as offline, which sends the search to the local store.
    co_return false;
  }
}

void ProjectSearchLocalNotifier::onScreenOpened() {
  qCDebug(lcProjects).noquote() << "[SearchState] onScreenOpened()";
  // Makes a search still waiting for its answer drop it, so it cannot overwrite the fresh list.
  beginStep();
  // Starts from a default state and not from a copy, which clears the text, the filter and the
  // sort as well.
  ProjectSearchState next;
  try {
    m_services.repo.debugExplainSearch({}, std::nullopt, SortOption::newest);
    std::vector<Project> base =
        m_services.repo.searchProjects(std::nullopt, {}, SortOption::newest);
    qCDebug(lcProjects).noquote() << "[SearchState] hydrate base non-deleted=" +
                                         QString::number(base.size());
    // Copied before the move on the next line; the other way round the base list would be left
    // without its projects.
    next.allProjects = base;
    next.filteredProjects = std::move(base);
  } catch (...) {
    // The local database failed to answer (damaged, unreadable): an empty list with the error.
    next.error = errorTextOf(std::current_exception());
    qCDebug(lcProjects).noquote() << "[SearchState] hydrate failed: " + *next.error;
  }
  setState(std::move(next));
}

void ProjectSearchLocalNotifier::onChangeText(const QString &text) {
  setState(m_state.copyWith({.searchQuery = text}));
  m_typingTimer->start(kTypingDebounce);
}

QCoro::Task<void> ProjectSearchLocalNotifier::typed() {
  const int step = beginStep();
  const bool online = co_await m_tasks.guard(isOnline());
  // Another step, such as a submit, began during the connectivity check and now owns the result.
  if (step != m_step)
    co_return;
  setState(m_state.copyWith({.filtersApplied = filtersInUse()}));
  if (online)
    co_return; // the cloud is asked on submit
  setState(m_state.copyWith({.filteredProjects = localSearch(), .isLoading = false}));
}

bool ProjectSearchLocalNotifier::filtersInUse() const {
  // A query of spaces alone counts as no query.
  return !m_state.searchQuery.trimmed().isEmpty() || m_state.statusFilter ||
         m_state.sortOption != SortOption::newest;
}

void ProjectSearchLocalNotifier::supersedeTyping() {
  // A pause that ended later would start a step of its own and drop this search's answer.
  if (!m_typingTimer->isActive())
    return;
  m_typingTimer->stop();
  // The cancelled pause would have set this mark, and loadProjects reads it, so it is set here
  // instead.
  setState(m_state.copyWith({.filtersApplied = filtersInUse()}));
}

QCoro::Task<void> ProjectSearchLocalNotifier::onSubmit(QString text) {
  setState(m_state.copyWith({.searchQuery = text}));
  // Must follow the line that stores the text, because filtersInUse judges the query held in the
  // state.
  supersedeTyping();
  // This answer only feeds the trace; loadProjects makes its own check before choosing where to
  // search.
  const bool online = co_await m_tasks.guard(isOnline());
  qCDebug(lcProjects).noquote() << "[SearchState][Submit] q=\"" + text +
                                       "\" status=" + statusText(m_state.statusFilter) +
                                       " sort=" + sortOptionText(m_state.sortOption) +
                                       " connectivity=" + (online ? "ONLINE" : "OFFLINE");
  co_await m_tasks.guard(loadProjects());
  qCDebug(lcProjects).noquote() << "[SearchState][Submit] result.count=" +
                                       QString::number(m_state.filteredProjects.size());
  // For an empty result the local query is explained with the same text, filter and sort, to help
  // trace why nothing matched.
  if (m_state.filteredProjects.empty())
    m_services.repo.debugExplainSearch(m_state.searchQuery, m_state.statusFilter,
                                       m_state.sortOption);
}

void ProjectSearchLocalNotifier::setStatusFilter(std::optional<ProjectStatus> status) {
  // Passing none clears the filter: it arrives as a given change that holds no status. No step
  // begins, so a running search goes on.
  setState(m_state.copyWith({.statusFilter = status}));
}

void ProjectSearchLocalNotifier::setSortOption(SortOption option) {
  setState(m_state.copyWith({.sortOption = option}));
}

QCoro::Task<void> ProjectSearchLocalNotifier::applyFilters() {
  supersedeTyping();
  // Marked as applied even when every choice is at its default, so loadProjects runs a real search
  // and does not take its shortcut to the full list.
  setState(m_state.copyWith({.isLoading = true, .filtersApplied = true}));
  co_await loadProjects();
}

void ProjectSearchLocalNotifier::resetFilters() {
  beginStep();
  // The typed empty optional is needed for the status: a plain nullopt would mean "not given" and
  // keep the old filter.
  setState(m_state.copyWith({.filteredProjects = m_state.allProjects,
                             .searchQuery = QString(),
                             .statusFilter = std::optional<ProjectStatus>(),
                             .sortOption = SortOption::newest,
                             .isLoading = false,
                             .filtersApplied = false}));
}

void ProjectSearchLocalNotifier::initializeProjects(std::vector<Project> projects) {
  beginStep();
  // Replaces the base that resetFilters and the unfiltered search show. The text, status and sort
  // stay as they were.
  setState(m_state.copyWith(
      {.allProjects = projects, .filteredProjects = projects, .filtersApplied = false}));
}

QCoro::Task<void> ProjectSearchLocalNotifier::loadProjects() {
  const int step = beginStep();
  // Copied before any wait: setStatusFilter and setSortOption begin no step, so the state may
  // change while this search is still the latest. The cloud query and the trace keep the values
  // from the start.
  const QString query = m_state.searchQuery;
  const std::optional<ProjectStatus> status = m_state.statusFilter;
  const SortOption sort = m_state.sortOption;
  // With nothing to filter by, the base list is shown without a connectivity check or a query.
  if (!m_state.filtersApplied && query.trimmed().isEmpty() && !status &&
      sort == SortOption::newest) {
    qCDebug(lcProjects).noquote() << "[SearchState][_load] noFilters → show all (" +
                                         QString::number(m_state.allProjects.size()) + ")";
    setState(m_state.copyWith({.filteredProjects = m_state.allProjects, .isLoading = false}));
    co_return;
  }
  const QString described =
      "q=\"" + query + "\" status=" + statusText(status) + " sort=" + sortOptionText(sort);
  std::exception_ptr error;
  try {
    const bool online = co_await m_tasks.guard(isOnline());
    // Checked before anything is published, as a newer search may have begun during the wait.
    if (step != m_step)
      co_return;
    if (!online) {
      qCDebug(lcProjects).noquote()
          << "[SearchState][_load] OFFLINE(verified) → local query " + described;
      std::vector<Project> local = localSearch();
      qCDebug(lcProjects).noquote()
          << "[SearchState][_load] local.count=" + QString::number(local.size());
      setState(m_state.copyWith({.filteredProjects = std::move(local), .isLoading = false}));
      co_return;
    }
    // Set only on the cloud path, where there is a wait to show; the local query answers within
    // the same call.
    setState(m_state.copyWith({.isLoading = true}));
    qCDebug(lcProjects).noquote() << "[SearchState][_load] ONLINE(verified) → remote query " +
                                         described;
    std::vector<Project> remote =
        co_await m_tasks.guard(m_services.cloud.searchProjects(query, status, sort));
    // Only the latest search publishes.
    if (step != m_step)
      co_return;
    qCDebug(lcProjects).noquote() << "[SearchState][_load] remote.count=" +
                                         QString::number(remote.size());
    if (remote.empty()) {
      remote = localSearch();
      qCDebug(lcProjects).noquote() << "[SearchState][_load] remote empty → local fallback count=" +
                                           QString::number(remote.size());
    }
    setState(m_state.copyWith({.filteredProjects = std::move(remote), .isLoading = false}));
    co_return;
  } catch (const OwnerGone &) {
    // Must come before the catch-all, which would take it for a failed search and go on to use
    // this object.
    throw;
  } catch (...) {
    // Kept so that the local fallback runs after the handler has ended.
    error = std::current_exception();
  }
  // A failure of an overtaken search is dropped just like its answer, so its error text does not
  // appear over newer results.
  if (step != m_step)
    co_return;
  const QString text = errorTextOf(error);
  qCDebug(lcProjects).noquote() << "[SearchState][_load][ERR] " + text + " → fallback to local";
  std::vector<Project> local = localSearch();
  qCDebug(lcProjects).noquote() << "[SearchState][_load] fallback local.count=" +
                                       QString::number(local.size());
  // Publishes the local projects together with the error, so the screen can show both. The
  // successful paths name no error and so clear an older one.
  setState(
      m_state.copyWith({.filteredProjects = std::move(local), .isLoading = false, .error = text}));
}

} // namespace tavrin
