// Edits made while a standalone cloud process is stopped reach it, with no user action, once it
// is started again on the same port and data folder; the network interface stays up throughout.
#include "cloud_process.h"
#include "real_app.h"

#include "app/model/app_container.h"
#include "app/model/sync_startup.h"
#include "cloud/cloud_app.h"
#include "projects/model/projects_session.h"
#include "storage/local_database.h"
#include "storage/local_queries.h"
#include "storage/record_mappers.h"
#include "sync/firebase_paths.h"
#include "sync/project_repo.h"
#include "sync/sync_engine.h"
#include "test_support.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tavrin::test {
namespace {

using namespace std::chrono_literals;

// Checks that the sync engine recovers from a cloud outage by itself. A project is created and
// fully synced, the cloud is stopped, and three edits go into the local database and its outbox.
// Once the engine has met the outage the cloud returns, and the test only pumps events until the
// outbox is done. It then reads the documents back from the server.
const QString kPlan = QString(TAVRIN_PLANS_DIR) + "/plan-set-3.pdf";

TEST(ReconnectTest, EditsMadeWhileTheCloudIsStoppedReachItWhenItIsBack) {
  QTemporaryDir cloudData;
  ASSERT_TRUE(cloudData.isValid());
  CloudProcess cloud(cloudData.path());
  cloud.start();
  // A fatal failure inside start() returns only from start(), so the test has to stop itself here.
  if (testing::Test::HasFatalFailure())
    return;

  RealApp app({}, {"tavrin", "--cloud-url", cloud.url()});
  const QString uid = app.signUp();
  ProjectsSession *session = nullptr;
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    AppContainer *scope = app.container().userScope();
    session = scope ? scope->get<ProjectsScope>().session() : nullptr;
    return session != nullptr;
  }));
  ProjectRepo &repo = session->repo();
  LocalDatabase &db = *app.container().get<AppSyncStartup>().database();

  QFile plan(kPlan);
  ASSERT_TRUE(plan.open(QIODevice::ReadOnly));
  runTask(repo.createProject("", MeasurementSystem::imperial, "Warehouse", plan.readAll(), "pdf",
                             ProjectFileType::pdf, kPlan));
  const auto projectRow = [&] { return db.projectEntitys().query().findFirst(); };
  const auto pageRow = [&](const QString &projectId) {
    return pagesOfProject(db, projectId).findFirst();
  };
  // Every queued write the server has acknowledged.
  const auto outboxDone = [&] {
    // An empty outbox would satisfy the equality as 0 == 0, hence the first condition. With three
    // rows and two done, the answer is false.
    return db.outboxTaskEntitys().count() > 0 &&
           db.outboxTaskEntitys().count() ==
               outboxTasksWithStatus(db, OutboxTaskStatus::done).count();
  };
  // The import's own writes must be finished before the cloud stops, so that what waits afterwards
  // comes from the edits.
  ASSERT_TRUE(RealApp::pumpUntil(outboxDone));
  const ProjectEntity project = projectRow().value();
  const PageEntity page = pageRow(project.uid).value();

  cloud.stop();
  runTask(repo.updateProjectName(project.uid, "Renamed", "", MeasurementSystem::imperial));
  // The row is read again, so the status change carries the new name and not the one in the
  // earlier copy.
  runTask(repo.updateProjectStatus(ProjectEntityMapper::toRemote(projectRow().value(), {}),
                                   ProjectStatus::completed));
  runTask(repo.updateProjectPageName(page.uid, project.uid, "Ground floor"));
  const QString edits[] = {"updateProject:" + project.uid, "updateProjectStatus:" + project.uid,
                           "updatePageName:" + page.uid};
  for (const QString &key : edits) { // kept, waiting for the cloud
    const auto task = db.outboxTaskEntitys().getByKey(key);
    ASSERT_TRUE(task.has_value()) << key.toStdString();
    EXPECT_NE(task->status, OutboxTaskStatus::done) << key.toStdString();
  }
  EXPECT_EQ(projectRow()->name, "Renamed");
  // The engine has tried the cloud: a row is out, or the engine waits to try again. Nothing
  // but the engine itself sends them afterwards.
  SyncEngine &engine = *app.container().get<AppSyncStartup>().engine();
  // Restarting the cloud too early could let the edits through on their first attempt, leaving the
  // recovery untested. Either the first edit is being sent, or the engine is idle with a probe or
  // retry timer armed and no wake due.
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    const auto first = db.outboxTaskEntitys().getByKey(edits[0]);
    return (first && first->status == OutboxTaskStatus::processing) ||
           ((engine.cloudProbeArmed() || engine.retryTimerArmed()) && !engine.isWorking() &&
            !engine.wakeDue());
  }));

  cloud.start();
  if (testing::Test::HasFatalFailure())
    return;
  QElapsedTimer back;
  back.start();
  // The 10 s bound replaces the usual 90 s, so a slow recovery fails too. A miss does not end the
  // test: the documents below are still compared.
  EXPECT_TRUE(RealApp::pumpUntil(outboxDone, 10s))
      << "still waiting after " << back.elapsed() << " ms";

  CloudDocumentStore &documents = app.container().get<CloudApp>().documents();
  // Source::server asks for the cloud's copy, since the local rows already showed the edits during
  // the outage.
  const CloudDocumentSnapshot storedProject =
      runTask(documents.get(FirebasePaths::projectDoc(uid, project.uid), Source::server));
  EXPECT_EQ(storedProject.data.value("name", ""), "Renamed");
  EXPECT_EQ(storedProject.data.value("status", ""), "Completed");
  const CloudDocumentSnapshot storedPage = runTask(
      documents.get(FirebasePaths::fileDoc(uid, project.uid, page.uid), Source::server));
  EXPECT_EQ(storedPage.data.value("name", ""), "Ground floor");
}

} // namespace
} // namespace tavrin::test
