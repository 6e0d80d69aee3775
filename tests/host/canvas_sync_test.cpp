// Two devices of one user on one cloud: a measurement saved on one reaches the other's open page
// when its canvas tab bar's "Sync from cloud" is pressed, with no page switch.
#include "real_app.h"
#include "warehouse_project.h"

#include "app/model/app_container.h"
#include "app/model/app_router.h"
#include "app/model/router_names.h"
#include "app/model/sync_startup.h"
#include "app/ui/desktop_shell.h"
#include "app/ui/nav_tabs_bar.h"
#include "canvas/model/canvas_local_notifier.h"
#include "canvas/model/canvas_providers.h"
#include "canvas/model/canvas_scope.h"
#include "canvas/model/canvas_session.h"
#include "domain/canvas_screen_args.h"
#include "harness/cloud_harness.h"
#include "host/root_window.h"
#include "storage/local_database.h"
#include "storage/local_queries.h"

#include <QToolButton>

#include <gtest/gtest.h>

namespace tavrin::test {
namespace {

// Compares all outbox tasks with those marked done, so one task in any other state keeps it false.
// An empty outbox gives 0 == 0 and counts as sent, so the change must be queued before this is
// polled.
bool outboxSent(RealApp &app) {
  LocalDatabase &db = *app.container().get<AppSyncStartup>().database();
  return db.outboxTaskEntitys().count() ==
         outboxTasksWithStatus(db, OutboxTaskStatus::done).count();
}

// Reads the live canvas state rather than the database, so true means the open canvas itself holds
// the measurement.
bool canvasShows(RealApp &app, const QString &measurementId) {
  CanvasSession &session = *app.container().userScope()->get<CanvasScope>().session();
  for (const CanvasMeasurement &line : session.canvas().state().allLinearLines)
    if (line.uid == measurementId)
      return true;
  return false;
}

TEST(CanvasSync, SyncFromCloudShowsAnotherDevicesNewMeasurementOnTheOpenPage) {
  CloudHarness cloud;
  const QStringList arguments{"tavrin", "--cloud-url",
                              QString::fromStdString(cloud.server().baseUrl())};
  RealApp first({}, arguments);
  first.signUp();
  ProjectsSession *firstProjects = sessionOf(first);
  ASSERT_NE(firstProjects, nullptr);
  const Project project = importWarehouseWithARun(*firstProjects);
  ASSERT_FALSE(project.uid.isEmpty());
  // The second device can only fetch what has reached the cloud, so the import must be sent before
  // it signs in.
  ASSERT_TRUE(RealApp::pumpUntil([&] { return outboxSent(first); }));

  // The second device opens the page with its one run.
  RealApp second({}, arguments);
  second.signIn("ann@example.com", "secret-pass");
  ProjectsSession *secondProjects = sessionOf(second);
  ASSERT_NE(secondProjects, nullptr);
  ASSERT_EQ(warehouseOf(*secondProjects).uid, project.uid);
  ProjectPage page;
  // The lambda assigns page on each try, so after success it holds the copy that already has its
  // one measurement.
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    page = secondProjects->pageLists().of(project.uid).state().pages.front();
    return page.measurements.size() == 1;
  }));
  second.container().userScope()->get<CanvasProviders>().openPage.open(page);
  second.router().go(projectCanvasHomePath(project.uid), CanvasScreenArgs{project.name, page});
  // Seeing "run-1" first proves the page is open before the wall exists, so "run-2" cannot arrive
  // with the opening.
  ASSERT_TRUE(RealApp::pumpUntil([&] { return canvasShows(second, "run-1"); }));

  // The first device adds a wall on the same page.
  ProjectPage edited = firstProjects->pageLists().of(project.uid).state().pages.front();
  // Copying the existing run fills in the remaining fields; the uid must change because
  // canvasShows matches on it.
  CanvasMeasurement wall = edited.measurements.front();
  wall.uid = "run-2";
  wall.label = "Wall";
  wall.points = {{300, 500}, {900, 500}};
  edited.measurements.push_back(wall);
  // The count is a separate field and is kept in step with the list by hand: one run plus the wall
  // makes 2.
  edited.measurementsCount = 2;
  runTask(firstProjects->repo().updateProjectPageMeasurements(edited));
  // Without this wait the button could be pressed before the cloud has the wall, and the pull
  // would bring nothing new.
  ASSERT_TRUE(RealApp::pumpUntil([&] { return outboxSent(first); }));

  // The second device's canvas tab bar fetches it.
  QToolButton *sync = nullptr;
  // The shell, its tabs and the button are looked up afresh on each try, as any of them may not be
  // there yet.
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    auto *shell = second.window().findChild<DesktopShell *>();
    sync = shell && shell->tabs() ? shell->tabs()->findChild<QToolButton *>("syncButton") : nullptr;
    return sync && sync->isVisible();
  }));
  // A disabled button ignores clicks, so this separates a button that cannot be pressed from a
  // sync that brings nothing.
  ASSERT_TRUE(sync->isEnabled());
  RealApp::click(sync);
  EXPECT_TRUE(RealApp::pumpUntil([&] { return canvasShows(second, "run-2"); }));
  // The pull must add the wall without dropping the run that was already shown.
  EXPECT_TRUE(canvasShows(second, "run-1"));
  // The active page is held apart from the canvas state, so it is checked too: both measurements
  // must be in it.
  const auto &open = second.container().userScope()->get<CanvasProviders>().activePage.value();
  ASSERT_TRUE(open.has_value());
  EXPECT_EQ(open->measurements.size(), 2u);
  // The button comes back once the pull is over.
  EXPECT_TRUE(RealApp::pumpUntil([&] {
    // Finds the button again instead of reusing sync, so the check holds even if the bar has
    // replaced it meanwhile.
    auto *shell = second.window().findChild<DesktopShell *>();
    auto *shown = shell->tabs()->findChild<QToolButton *>("syncButton");
    return shown && shown->isEnabled();
  }));
}

} // namespace
} // namespace tavrin::test
