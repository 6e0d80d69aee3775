// The projects feature behind the application's ports: the project and page lookups of the
// canvas gate, the search of the desktop header and the canvas tab bar's sync. Each answers
// nothing until the user's session is ready, then follows its controllers.
#pragma once

#include "app/model/canvas_project_gate_model.h"
#include "app/model/desktop_shell_ports.h"
#include "app/model/project_search_port.h"
#include "support/task_scope.h"

namespace tavrin {

class AppSyncStartup;
class ProjectsScope;
class ProjectsSession;

class ProjectsLookup final : public ProjectLookup {
  Q_OBJECT
public:
  explicit ProjectsLookup(ProjectsScope &scope, QObject *parent = nullptr);

  std::optional<Project> listedProject(const QString &projectId) const override;
  // True until the session is ready, then while the list loads more.
  bool isListLoading() const override;
  QCoro::Task<std::optional<Project>> fetchProjectById(QString projectId) override;

private:
  void attach();
  ProjectsScope &m_scope;
};

class ProjectsPageLookup final : public PageLookup {
  Q_OBJECT
public:
  explicit ProjectsPageLookup(ProjectsScope &scope, QObject *parent = nullptr);

  std::optional<ProjectPage> listedPage(const QString &projectId,
                                        const QString &pageId) const override;
  bool isListLoading(const QString &projectId) const override;
  QCoro::Task<std::optional<ProjectPage>> fetchPageById(QString projectId, QString pageId) override;
  void upsertPageInState(const QString &projectId, const ProjectPage &page) override;

private:
  void attach();
  // The project's page list, created on first use and followed from then on.
  class ProjectPagesController *list(const QString &projectId) const;
  ProjectsScope &m_scope;
};

class ProjectsSearch final : public ProjectSearchPort {
  Q_OBJECT
public:
  explicit ProjectsSearch(ProjectsScope &scope, QObject *parent = nullptr);

  ProjectSearchResults state() const override;
  void onScreenOpened() override;
  void onChangeText(const QString &text) override;
  QCoro::Task<void> onSubmit(QString text) override;
  void resetFilters() override;

private:
  void attach();
  ProjectsScope &m_scope;
};

// A pull forced through the sync engine, then the open page read again from the local store, so
// that what other devices sent shows on it. Before the engine or the session exists, nothing.
class ProjectsSyncCommands final : public SyncCommands {
public:
  ProjectsSyncCommands(AppSyncStartup &startup, ProjectsScope &scope);

  QCoro::Task<void> pullFromServer(bool force) override;
  QCoro::Task<std::optional<ProjectPage>> refreshActivePageFromStore(QString reason) override;

private:
  AppSyncStartup &m_startup;
  ProjectsScope &m_scope;
  TaskScope m_tasks;
};

} // namespace tavrin
