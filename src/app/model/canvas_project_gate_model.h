// What stands in front of the canvas and calculator screens: it finds the routed project and
// page (from the navigation, the open project, the project list, or by loading them), tells
// loading from failure, and makes them the application's active project and page.
#pragma once

#include "domain/project.h"
#include "domain/project_page.h"

#include <QObject>
#include <QString>

#include "support/coro.h"
#include "support/task_scope.h"
#include <QCoro/QCoroFwd>

#include <memory>
#include <optional>

namespace tavrin {

// The project list (the projects feature implements it).
class ProjectLookup : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;
  virtual std::optional<Project> listedProject(const QString &projectId) const = 0;
  virtual bool isListLoading() const = 0;
  // None when the project does not exist or is not the user's.
  virtual QCoro::Task<std::optional<Project>> fetchProjectById(QString projectId) = 0;

signals:
  void changed();
};

// The page lists of projects (the projects feature implements it).
class PageLookup : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;
  virtual std::optional<ProjectPage> listedPage(const QString &projectId,
                                                const QString &pageId) const = 0;
  virtual bool isListLoading(const QString &projectId) const = 0;
  virtual QCoro::Task<std::optional<ProjectPage>> fetchPageById(QString projectId,
                                                                QString pageId) = 0;
  virtual void upsertPageInState(const QString &projectId, const ProjectPage &page) = 0;

signals:
  void changed();
};

// The open project and page (the canvas feature implements it).
class ActiveSelection : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;
  virtual std::optional<Project> activeProject() const = 0;
  virtual std::optional<ProjectPage> activePage() const = 0;
  virtual int currentPageIndex() const = 0;
  virtual void setActiveProject(const Project &project) = 0;
  virtual void setActivePage(const std::optional<ProjectPage> &page) = 0;
  virtual void setCurrentPageIndex(int index) = 0;

signals:
  void changed();
};

// A page that reports measurements but carries none was stored without them.
bool isIncompletePage(const ProjectPage &page);

struct CanvasGateArgs {
  std::optional<QString> projectId;
  std::optional<QString> pageId;
  std::optional<Project> initialProject;
  std::optional<ProjectPage> initialPage;
  bool pageOptional = false; // the calculator opens without a page
};

class CanvasProjectGateModel : public QObject {
  Q_OBJECT
public:
  enum class Kind { loading, error, ready };
  struct Result {
    Kind kind = Kind::loading;
    QString error;
    std::optional<Project> project;
    std::optional<ProjectPage> page;
  };

  CanvasProjectGateModel(ProjectLookup &projects, PageLookup &pages, ActiveSelection &selection,
                         QObject *parent = nullptr);
  ~CanvasProjectGateModel() override;

  // New route arguments: loads the project when needed; a new page id forgets page errors.
  void setArgs(CanvasGateArgs args);
  // What to show now. Side effects it calls for (a page load, the active selection) run on a
  // queued call, never inside it.
  Result evaluate();

  int pageFetches() const { return m_pageFetches; }

signals:
  // Something the result depends on changed.
  void changed();

private:
  Result resolveFor(const Project &project);
  QCoro::Task<void> loadProject();
  QCoro::Task<void> ensurePageLoaded(QString projectId, QString pageId);
  void syncActiveProject(const Project &project, const std::optional<ProjectPage> &page);

  ProjectLookup &m_projects;
  PageLookup &m_pages;
  ActiveSelection &m_selection;
  CanvasGateArgs m_args;
  bool m_projectLoading = false;
  std::optional<Project> m_fetchedProject;
  QString m_projectError;
  bool m_pageLoading = false;
  QString m_pageError;
  QString m_lastPageLoadKey;
  bool m_retryAfterList = false; // a load found nothing while the page list was loading
  std::optional<ProjectPage> m_storedPage; // the routed page as the page list last held it
  QString m_syncedPageKey;       // the routed page last handed to the selection
  int m_pageFetches = 0;
  TaskScope m_tasks; // last: a fetch that ends after the model went touches nothing of it
};

} // namespace tavrin
