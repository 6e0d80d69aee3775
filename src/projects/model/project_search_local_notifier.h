// The search screen's state: the typed text, a status filter and a sort option. The cloud is
// asked when the device is online, the local store otherwise; the local store also answers
// whenever the cloud answers nothing or fails.
#pragma once

#include "domain/project.h"
#include "sync/project_search.h"

#include <QObject>
#include <QString>

#include "support/coro.h"
#include "support/task_scope.h"

#include <memory>
#include <optional>
#include <vector>

namespace tavrin {

class ConnectivityCheck;
class ProjectRepo;
class SingleShotTimer;
class TimerFactory;

// "SortOption.name", "SortOption.newest", "SortOption.oldest".
QString sortOptionText(SortOption option);

struct ProjectSearchState {
  std::vector<Project> allProjects;      // the unfiltered base
  std::vector<Project> filteredProjects; // what the screen shows
  QString searchQuery;
  std::optional<ProjectStatus> statusFilter;
  SortOption sortOption = SortOption::newest;
  bool isLoading = false;
  std::optional<QString> error;
  bool filtersApplied = false;

  // An empty field keeps the current value, except that `error` is always replaced;
  // `statusFilter` holding none clears the filter.
  struct Changes {
    std::optional<std::vector<Project>> allProjects;
    std::optional<std::vector<Project>> filteredProjects;
    std::optional<QString> searchQuery;
    std::optional<std::optional<ProjectStatus>> statusFilter;
    std::optional<SortOption> sortOption;
    std::optional<bool> isLoading;
    std::optional<QString> error;
    std::optional<bool> filtersApplied;
  };
  ProjectSearchState copyWith(Changes changes) const;
  bool operator==(const ProjectSearchState &) const = default;
};

// What the search uses; all must outlive it.
struct ProjectSearchServices {
  ProjectRepo &repo;        // the local search
  ProjectRepository &cloud; // the cloud search
  ConnectivityCheck &connectivity;
  TimerFactory &timers;
};

class ProjectSearchLocalNotifier : public QObject {
  Q_OBJECT
public:
  static constexpr std::chrono::milliseconds kTypingDebounce{200};

  explicit ProjectSearchLocalNotifier(ProjectSearchServices services, QObject *parent = nullptr);
  ~ProjectSearchLocalNotifier() override;

  const ProjectSearchState &state() const { return m_state; }

  // Resets the search to the full local list.
  void onScreenOpened();
  // Records the text; 200 ms after the last keystroke marks whether filters apply and, offline,
  // shows the local result.
  void onChangeText(const QString &text);
  QCoro::Task<void> onSubmit(QString text);
  // Record the choice only.
  void setStatusFilter(std::optional<ProjectStatus> status);
  void setSortOption(SortOption option);
  QCoro::Task<void> applyFilters();
  void resetFilters();
  void initializeProjects(std::vector<Project> projects);

signals:
  void stateChanged();

private:
  QCoro::Task<void> typed();
  QCoro::Task<void> loadProjects();
  QCoro::Task<bool> isOnline();
  std::vector<Project> localSearch() const;
  // A query, a status or a sort other than newest.
  bool filtersInUse() const;
  // A submit or applied filters end the typing pause: their search is the one that publishes.
  void supersedeTyping();
  // Starts a search step: any step begun earlier publishes nothing more.
  int beginStep() { return ++m_step; }
  void setState(ProjectSearchState state);

  ProjectSearchServices m_services;
  std::unique_ptr<SingleShotTimer> m_typingTimer;
  int m_step = 0;
  ProjectSearchState m_state;
  TaskScope m_tasks; // last: it ends first
};

} // namespace tavrin
