// The canvas through the application's own wiring: a page of a stored project opened on the
// user's canvas, a line drawn with the mouse, and the line there again after a restart.
#include "accounts/model/auth_controller.h"
#include "app/model/app_container.h"
#include "app/model/app_environment.h"
#include "app/model/snackbar_service.h"
#include "app/ui/app_theme.h"
#include "canvas/model/canvas_local_notifier.h"
#include "canvas/model/canvas_scope.h"
#include "canvas/ui/canvas_screen_desktop.h"
#include "canvas/ui/canvas_widget_desktop.h"
#include "canvas/ui/interactive_canvas.h"
#include "cloud/cloud_app.h"
#include "host/root_window.h"
#include "host/tavrin_app.h"
#include "host_fixture.h"
#include "projects/model/project_local_controller.h"
#include "projects/model/project_pages_controller.h"
#include "projects/model/projects_session.h"
#include "storage/local_database_provider.h"
#include "storage/page_entity.h"
#include "storage/project_entity.h"
#include "storage/record_mappers.h"
#include "test_support.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using test::pumpUntil;

// The user's projects and canvas sessions, once both are built.
struct UserSessions {
  ProjectsSession *projects = nullptr;
  CanvasSession *canvas = nullptr;
};

// Each level is looked up on its own and may be absent, so a container without a user scope gives
// two nulls, and a missing projects or canvas scope gives a null for that one only. This lets
// callers poll it before the sessions exist.
UserSessions sessionsOf(AppContainer &container) {
  AppContainer *scope = container.userScope();
  if (!scope)
    return {};
  auto *projects = scope->find<ProjectsScope>();
  auto *canvas = scope->find<CanvasScope>();
  return {projects ? projects->session() : nullptr, canvas ? canvas->session() : nullptr};
}

// Waits for the user's sessions, then shows page "g1" of project "p1" on the desktop canvas
// screen, fitted; null when the sessions never came.
std::unique_ptr<CanvasScreenDesktop> showStoredPage(AppContainer &container, LocalDatabase &db) {
  // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value;
  // after a timeout the null check below ends the function.
  EXPECT_TRUE(pumpUntil([&] {
    const UserSessions s = sessionsOf(container);
    return s.projects && s.canvas;
  }));
  const UserSessions sessions = sessionsOf(container);
  if (!sessions.canvas)
    return nullptr;
  // The row is dereferenced without a check, so page "g1" must already be in the database when
  // this is called.
  const ProjectPage page = PageEntityMapper::toRemote(*db.pageEntitys().getByKey("g1"));
  auto screen = std::make_unique<CanvasScreenDesktop>(
      container.userScope()->get<CanvasScope>(), sessions.projects, nullptr, nullptr,
      container.userScope()->get<SnackbarService>(), Project{.uid = "p1"}, page);
  // Both runs use this one size. The page is fitted to the view, so a different size in the second
  // run would move the line away from the positions it was clicked at.
  screen->resize(1200, 800);
  screen->show();
  // Clicks and position checks go through the view transform, so the screen is handed back only
  // once the background is loaded and the initial transform is set.
  EXPECT_TRUE(pumpUntil([&] {
    return sessions.canvas->fileProcessing().state().background &&
           sessions.canvas->providers().isInitialTransformed.value();
  }));
  return screen;
}

// Takes a position in the target's own coordinates. The release reports no buttons held, since
// Qt's buttons value describes the state after the event, and sendEvent returns only when the
// widget has handled it.
void click(QWidget *target, QPointF at) {
  for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &event);
  }
}

class CanvasHostTest : public test::HostTest {
protected:
  // Page 1 of plan-set-3.pdf in project "p1", stored as an import leaves it.
  static void storePlanPage(LocalDatabase &db) {
    ProjectEntity project;
    project.uid = "p1";
    project.name = "Warehouse";
    project.measurementSystem = "imperial";
    PageEntity page;
    page.uid = "g1";
    page.projectUID = "p1";
    page.name = "Sheet 1";
    page.type = "pdf";
    page.localPath = QDir(TAVRIN_PLANS_DIR).filePath("plan-set-3.pdf");
    page.pdfPageIndex = 1;
    // PDF points are 72 to the inch, so 2592 by 1728 is a sheet of 36 by 24 inches.
    page.pdfPageWidthPts = 2592;
    page.pdfPageHeightPts = 1728;
    db.writeTxn([&] {
      db.projectEntitys().put(project);
      db.pageEntitys().put(page);
    });
  }
};

// Runs the application twice on one environment, swapping only the exec callback, so what the
// second run finds must have been kept by the first.
TEST_F(CanvasHostTest, ALineDrawnOnAPageIsThereAfterARestart) {
  HostEnvironment env = environment();
  env.exec = [](RootWindow &window) {
    AppContainer &container = window.container();
    AppTheme::light().apply();
    // The second run never signs in, so it reaches the user's sessions only if this sign-in
    // outlives the first run.
    test::runTask(container.get<CloudApp>().auth().signUp("ann@example.com", "secret-pass"));
    LocalDatabase &db = *test::runTask(container.get<LocalDatabaseProvider>().database());
    storePlanPage(db);
    const auto screen = showStoredPage(container, db);
    if (!screen)
      return 1;
    CanvasLocalNotifier &canvas = sessionsOf(container).canvas->canvas();
    // The mode is set before the clicks so that they place the two ends of a line.
    canvas.setMode(CanvasMeasurmentType::linearMeasurement);
    QWidget *view = screen->canvasWidget()->canvas();
    click(view, {300, 300});
    click(view, {700, 420});
    canvas.setMode(CanvasMeasurmentType::idle); // finishes the line and saves it
    // Polls the stored row, not the canvas state, because the next run reads from the database;
    // returning earlier could end the run before the save is done.
    EXPECT_TRUE(pumpUntil([&] {
      const auto row = db.pageEntitys().getByKey("g1");
      return row && PageEntityMapper::toRemote(*row).measurements.size() == 1;
    }));
    return 0;
  };
  // ASSERT, since the second run has nothing to open if this one failed.
  ASSERT_EQ(runTavrin({"tavrin"}, env), 0);

  env.exec = [](RootWindow &window) {
    AppContainer &container = window.container();
    LocalDatabase &db = *test::runTask(container.get<LocalDatabaseProvider>().database());
    const auto screen = showStoredPage(container, db);
    if (!screen)
      return 1;
    CanvasLocalNotifier &canvas = sessionsOf(container).canvas->canvas();
    const auto &lines = canvas.state().allLinearLines;
    EXPECT_EQ(lines.size(), 1u);
    // The size check above does not stop the test, so this guard keeps lines[0] from being read on
    // an empty list.
    if (lines.size() == 1) {
      const QTransform view = canvas.transformationController().value();
      // Stored points are mapped back to view positions and compared by |dx| + |dy|, with up to 1
      // allowed: a point landing at (300.4, 299.8) is off by 0.6 and passes.
      EXPECT_NEAR((view.map(lines[0].points[0]) - QPointF(300, 300)).manhattanLength(), 0, 1);
      EXPECT_NEAR((view.map(lines[0].points[1]) - QPointF(700, 420)).manhattanLength(), 0, 1);
    }
    return 0;
  };
  EXPECT_EQ(runTavrin({"tavrin"}, env), 0);
  EXPECT_TRUE(fatal.isEmpty()) << fatal.toStdString();
}

} // namespace
} // namespace tavrin
