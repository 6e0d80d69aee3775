// Projects made from the plan fixtures as an import makes them, for the host tests.
#pragma once

#include "host_fixture.h"
#include "projects/model/project_pages_controller.h"
#include "projects/model/projects_session.h"
#include "storage/local_database_provider.h"
#include "storage/outbox_task_entity.h"
#include "storage/page_entity.h"
#include "storage/project_entity.h"
#include "sync/project_repo.h"
#include "test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace tavrin::test {

inline bool outboxDrained(LocalDatabase &db) {
  for (const OutboxTaskEntity &task : db.outboxTaskEntitys().query().findAll())
    if (task.status == OutboxTaskStatus::pending || task.status == OutboxTaskStatus::processing)
      return false;
  return true;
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
