// The user's projects as the screens list them: a live window of the stored projects, newest
// first, each with up to three preview pages and a page count that leaves out pages waiting to
// be deleted. Rebuilt 120 ms after the last change of the stored projects or pages.
#pragma once

#include "domain/project.h"
#include "storage/local_database.h"

#include <QObject>
#include <QString>

#include "support/coro.h"
#include "support/task_scope.h"

#include <memory>
#include <optional>
#include <vector>

namespace tavrin {

class SingleShotTimer;
class SyncEngine;
class TimerFactory;

struct ProjectsListState {
  std::vector<Project> projects; // in display order
  bool isLoading = false;        // a load-more runs
  bool hasMore = true;           // more live projects are stored than the window holds

  ProjectsListState copyWith(bool loading,
                             std::optional<std::vector<Project>> newProjects = std::nullopt,
                             std::optional<bool> more = std::nullopt) const {
    return {newProjects ? std::move(*newProjects) : projects, loading, more.value_or(hasMore)};
  }
  bool operator==(const ProjectsListState &) const = default;
};

// The projects of `rows` as the list shows them: previews filled to three from the project's
// newest live pages (skipping pages deleted or waiting for deletion) and ordered like the page
// list, the effective page count, demo projects first.
std::vector<Project> listedProjects(LocalDatabase &db, const std::vector<ProjectEntity> &rows);

class ProjectsListController : public QObject {
  Q_OBJECT
public:
  static constexpr int kWindowStep = 20;
  static constexpr std::chrono::milliseconds kRebuildDebounce{120};

  ProjectsListController(LocalDatabase &db, SyncEngine &engine, TimerFactory &timers,
                         QObject *parent = nullptr);
  ~ProjectsListController() override;

  const ProjectsListState &state() const { return m_state; }
  int windowSize() const { return m_window; }

  // Pulls from the cloud, then watches the first window again.
  QCoro::Task<void> refreshProjects(bool force = false);
  // Fetches one page of project changes and widens the window; nothing while one runs or when
  // there is no more.
  QCoro::Task<void> loadMoreProjects();
  // The stored live project, listed as the list shows it, also when it lies outside the
  // window; none when absent or deleted.
  std::optional<Project> fetchProjectById(const QString &projectId) const;

signals:
  void stateChanged();

private:
  void attachWatchers();
  void rebuild();
  void setState(ProjectsListState state);

  LocalDatabase &m_db;
  SyncEngine &m_engine;
  int m_window = kWindowStep;
  std::unique_ptr<QueryWatcher<ProjectEntity>> m_projectWatcher;
  std::unique_ptr<CollectionWatcher> m_pageWatcher;
  std::unique_ptr<SingleShotTimer> m_debounce; // shared by both watchers
  bool m_resetLoadingOnRebuild = true;
  ProjectsListState m_state;
  TaskScope m_tasks; // last: it ends first
};

} // namespace tavrin
