// For the host tests of the canvas: a signed-up user's canvas and projects in the running
// application, and projects made from the plan fixtures as an import makes them.
#pragma once

#include "app/model/app_container.h"
#include "canvas/model/canvas_scope.h"
#include "canvas/model/canvas_session.h"
#include "cloud/cloud_app.h"
#include "fake_snackbar.h"
#include "host/root_window.h"
#include "host_fixture.h"
#include "projects/model/project_pages_controller.h"
#include "projects/model/projects_session.h"
#include "storage/local_database_provider.h"
#include "storage/outbox_task_entity.h"
#include "storage/page_entity.h"
#include "storage/project_entity.h"
#include "storage/record_mappers.h"
#include "sync/project_repo.h"
#include "test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace tavrin::test {

// The signed-up user's scope, canvas session and projects session.
struct CanvasFlow {
  CanvasFlow(AppContainer &c, LocalDatabase &d) : container(c), db(d) {}
  AppContainer &container;
  LocalDatabase &db;
  FakeSnackbar snackbar;
  AppContainer &scope() { return *container.userScope(); }
  CanvasSession &session() { return *scope().get<CanvasScope>().session(); }
  ProjectsSession &projects() { return *scope().get<ProjectsScope>().session(); }

  // Waits until `pageId` is open with its picture loaded.
  bool pageShown(const QString &pageId) {
    return pumpUntil([&] {
      const auto &open = session().providers().activePage.value();
      const auto &files = session().fileProcessing().state();
      return open && open->uid == pageId && files.background && files.sourcePageId == pageId &&
             !files.isLoading;
    });
  }
  // The measurements stored for `pageId`.
  std::vector<CanvasMeasurement> stored(const QString &pageId) {
    const auto row = db.pageEntitys().getByKey(pageId);
    return row ? PageEntityMapper::toRemote(*row).measurements : std::vector<CanvasMeasurement>{};
  }
};

// Signs "ann@example.com" up and waits for the user's projects and canvas.
template <typename Flow> std::unique_ptr<Flow> startCanvasFlow(RootWindow &window) {
  AppContainer &container = window.container();
  runTask(container.get<CloudApp>().auth().signUp("ann@example.com", "secret-pass"));
  LocalDatabase &db = *runTask(container.get<LocalDatabaseProvider>().database());
  EXPECT_TRUE(pumpUntil([&] {
    AppContainer *scope = container.userScope();
    return scope && scope->find<ProjectsScope>() && scope->find<ProjectsScope>()->session() &&
           scope->find<CanvasScope>() && scope->find<CanvasScope>()->session();
  }));
  return std::make_unique<Flow>(container, db);
}

inline bool outboxDrained(LocalDatabase &db) {
  for (const OutboxTaskEntity &task : db.outboxTaskEntitys().query().findAll())
    if (task.status == OutboxTaskStatus::pending || task.status == OutboxTaskStatus::processing)
      return false;
  return true;
}

// Waits until the cloud has the three pages of project `uid` and its page list holds them at the
// cloud's versions.
inline void waitUntilSynced(ProjectsSession &projects, LocalDatabase &db, const QString &uid) {
  EXPECT_TRUE(test::pumpUntil([&] {
    if (!outboxDrained(db))
      return false;
    int synced = 0;
    for (const PageEntity &page : db.pageEntitys().query().findAll())
      if (page.projectUID == uid && page.syncState == SyncState::synced)
        ++synced;
    return synced == 3;
  }));
  // The uploads left the local rows at the cloud's versions; the page list opens them there.
  EXPECT_TRUE(test::pumpUntil([&] {
    const ProjectPagesState &list = projects.pageLists().of(uid).state();
    if (list.isLoading || list.pages.size() != 3)
      return false;
    for (const ProjectPage &page : list.pages) {
      const auto row = db.pageEntitys().getByKey(page.uid);
      if (!row || row->serverVersion != page.version)
        return false;
    }
    return outboxDrained(db);
  }));
}

// Makes a project from plan-set-3.pdf as an import does and waits until the cloud has its
// pages; `missing` adds a local page whose file is gone. Answers the project's uid.
inline QString makeProject(ProjectsSession &projects, LocalDatabase &db, const QString &name,
                           bool missing) {
  QFile file(QDir(TAVRIN_PLANS_DIR).filePath("plan-set-3.pdf"));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  test::runTask(projects.repo().createProject("", MeasurementSystem::imperial, name, file.readAll(),
                                              "pdf", ProjectFileType::pdf, file.fileName()));
  QString uid;
  for (const ProjectEntity &project : db.projectEntitys().query().findAll())
    if (project.name == name)
      uid = project.uid;
  waitUntilSynced(projects, db, uid);
  if (missing) {
    PageEntity page;
    page.uid = uid + "-lost";
    page.projectUID = uid;
    page.name = "Sheet lost";
    page.type = "pdf";
    page.localPath = "/no/such/plan.pdf";
    page.pdfPageIndex = 4;
    db.writeTxn([&] { db.pageEntitys().put(page); });
  }
  return uid;
}

} // namespace tavrin::test
