// The live page list of one project as the screens show it, the family that keeps one list per
// project, and whether a project's original file must be picked again.
#pragma once

#include "domain/project_page.h"
#include "projects/model/project_state.h"
#include "storage/local_database.h"

#include <QObject>
#include <QString>

#include "support/task_scope.h"

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace tavrin {

class SingleShotTimer;
class SyncEngine;
class TimerFactory;

struct ProjectPagesState {
  std::vector<ProjectPage> pages;
  bool isLoading = true;
  bool hasMore = true;
  std::optional<QString> error; // never set by the controller

  // Keeps what is not given; the new state has no error.
  ProjectPagesState copyWith(std::optional<std::vector<ProjectPage>> newPages,
                             std::optional<bool> loading = std::nullopt,
                             std::optional<bool> more = std::nullopt) const;
  bool operator==(const ProjectPagesState &) const = default;
};

// Page order: by PDF page index (a page without one after every page with one), then by
// creation time, then by uid.
bool pageComparator(const ProjectPage &a, const ProjectPage &b);

// What the page lists use; all must outlive them.
struct ProjectPagesServices {
  LocalDatabase &db;
  SyncEngine &engine;
  TimerFactory &timers;
  const ProjectActiveHolder &projectActive;
};

// Every live page of one project except those whose deletion is queued, in page order, each
// carrying the open project's measurement system when this project is open. Rebuilt 120 ms
// after the last change of the stored pages; pulls the project's page changes at start and on
// `refresh`.
class ProjectPagesController : public QObject {
  Q_OBJECT
public:
  static constexpr std::chrono::milliseconds kRebuildDebounce{120};
  // A page without a PDF page index sorts as this index.
  static constexpr int64_t kMissingPdfPageIndex = int64_t{1} << 20;

  ProjectPagesController(ProjectPagesServices services, QString projectId,
                         QObject *parent = nullptr);
  ~ProjectPagesController() override;

  const QString &projectId() const { return m_projectId; }
  const ProjectPagesState &state() const { return m_state; }

  // Pulls the project's page changes, then rebuilds; loading until that rebuild.
  QCoro::Task<void> refresh();
  // Every page is loaded at once, so there is never more to load.
  void loadMore() {}
  // The stored live page of this project with that id, normalised; none when absent.
  std::optional<ProjectPage> fetchPageById(const QString &pageId) const;
  // Puts the page in place of the listed page with its uid (else adds it) and re-sorts.
  void upsertPageInState(const ProjectPage &page);
  // Gives every listed page `system`.
  void replaceMeasurementSystemInState(MeasurementSystem system);

signals:
  void stateChanged();

private:
  QCoro::Task<void> pullAtStart();
  void attachWatcher();
  void rebuild();
  ProjectPage normalizePage(ProjectPage page) const;
  void setState(ProjectPagesState state);

  LocalDatabase &m_db;
  SyncEngine &m_engine;
  const ProjectActiveHolder &m_projectActive;
  const QString m_projectId;
  std::unique_ptr<QueryWatcher<PageEntity>> m_watcher;
  std::unique_ptr<SingleShotTimer> m_rebuildTimer;
  bool m_initialLoadDone = false;
  ProjectPagesState m_state;
  // By page uid, the digest of the stored text the shown measurements came from: a rebuild
  // reads and converts again only the measurements whose text changed.
  std::map<QString, uint64_t> m_shownDigests;
  TaskScope m_tasks; // last: the pulls stop before anything else goes
};

// One page list per project id, kept while the family lives. A project's list is recreated when
// the open project's measurement system for it changes (the system when the open project is this
// one, none otherwise); `replaced` then tells the holders of the old one.
class ProjectPagesControllers : public QObject {
  Q_OBJECT
public:
  explicit ProjectPagesControllers(ProjectPagesServices services, QObject *parent = nullptr);
  ~ProjectPagesControllers() override;

  // The project's list, created on first use. Do not keep the reference past a `replaced`.
  ProjectPagesController &of(const QString &projectId);

signals:
  void replaced(const QString &projectId);

private:
  struct Entry {
    std::optional<MeasurementSystem> openSystem;
    std::unique_ptr<ProjectPagesController> controller;
  };
  std::optional<MeasurementSystem> openSystemFor(const QString &projectId) const;
  void projectActiveChanged();

  ProjectPagesServices m_services;
  std::map<QString, Entry> m_entries;
};

// Whether a project needs its original file picked again, and whether an upload of a source or
// page is being sent.
struct RecoverUiState {
  bool needsRecovery = false;
  bool recovering = false;
  bool operator==(const RecoverUiState &) const = default;
};

// The recovery state of one project, recomputed whenever its live pages, its outbox tasks or its
// row change; the first value comes from the event loop after construction.
class ProjectNeedsRecovery : public QObject {
  Q_OBJECT
public:
  ProjectNeedsRecovery(LocalDatabase &db, QString projectId, QObject *parent = nullptr);
  ~ProjectNeedsRecovery() override;

  // None until the first recompute.
  const std::optional<RecoverUiState> &latest() const { return m_latest; }

signals:
  void emitted(tavrin::RecoverUiState state);

private:
  void recompute();

  LocalDatabase &m_db;
  const QString m_projectId;
  std::vector<std::unique_ptr<DatabaseWatcher>> m_watchers;
  std::optional<RecoverUiState> m_latest;
};

} // namespace tavrin
