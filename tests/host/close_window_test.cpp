// Closing the application's window through the real wiring: a save already started reaches the
// local database however soon after it the window closes, and a measurement being drawn is not
// dropped without asking.
#include "real_app.h"
#include "warehouse_project.h"

#include "app/model/app_container.h"
#include "app/model/app_router.h"
#include "app/model/connectivity_service.h"
#include "app/model/router_names.h"
#include "app/ui/confirmation_dialog.h"
#include "canvas/model/canvas_local_notifier.h"
#include "canvas/model/canvas_scope.h"
#include "canvas/ui/canvas_bottom_toolbar_desktop.h"
#include "canvas/ui/canvas_screen_desktop.h"
#include "canvas/ui/canvas_widget_desktop.h"
#include "canvas/ui/save_measurement_side_panel_web.h"
#include "host/root_window.h"
#include "storage/local_database_provider.h"
#include "storage/record_mappers.h"

#include <QDeadlineTimer>
#include <QPushButton>

#include <gtest/gtest.h>

namespace tavrin::test {
namespace {

class CloseWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    app.signUp();
    ProjectsSession *projects = sessionOf(app);
    ASSERT_NE(projects, nullptr);
    project = importWarehouseWithARun(*projects);
    ASSERT_FALSE(project.uid.isEmpty());
    pageId = projects->pageLists().of(project.uid).state().pages.front().uid;
  }

  CanvasSession &canvas() { return *app.container().userScope()->get<CanvasScope>().session(); }

  // The warehouse's first page on the desktop canvas, calibrated, with the Linear tool chosen.
  CanvasScreenDesktop *openCanvas() {
    app.awaitProjectsScreen();
    app.router().go(projectCanvasHomePath(project.uid), project);
    CanvasScreenDesktop *screen = nullptr;
    const bool shown = RealApp::pumpUntil([&] {
      screen = app.findShown<CanvasScreenDesktop>();
      const auto &open = canvas().providers().activePage.value();
      const auto &files = canvas().fileProcessing().state();
      return screen && open && open->uid == pageId && files.background && !files.isLoading;
    });
    EXPECT_TRUE(shown);
    if (!shown)
      return nullptr;
    canvas().canvas().applyDirectUniformScale(Scale{.uniformFactor = 0.05}, QSizeF(2592, 1728),
                                              "1:48");
    screen->toolbar()->handleSelect(CanvasMeasurmentType::linearMeasurement);
    return screen;
  }

  // Away from the directional pad over the canvas.
  void clickPoints(CanvasScreenDesktop &screen, const std::vector<QPoint> &points) {
    for (const QPoint &point : points)
      RealApp::click(screen.canvasWidget()->canvas(), point);
  }

  // The measurements stored for the page, read from the database as it is now.
  size_t storedMeasurements() {
    LocalDatabase &db =
        *runTask(app.container().get<LocalDatabaseProvider>().database());
    const auto row = db.pageEntitys().getByKey(pageId);
    return row ? PageEntityMapper::toRemote(*row).measurements.size() : 0;
  }

  ConfirmationDialog *question() {
    ConfirmationDialog *dialog = nullptr;
    RealApp::pumpUntil([&] { return (dialog = app.findShown<ConfirmationDialog>()) != nullptr; });
    return dialog;
  }

  RealApp app;
  Project project;
  QString pageId;
};

// The events of `ms` milliseconds run, as they would between a click and the next.
void runFor(int ms) {
  const QDeadlineTimer until(ms);
  do
    QCoreApplication::processEvents(QEventLoop::AllEvents, int(until.remainingTime()));
  while (!until.hasExpired());
}

TEST_F(CloseWindowTest, AMeasurementSavedJustBeforeTheCloseIsStoredAfterARestart) {
  size_t expected = storedMeasurements();
  for (const int delay : {0, 20, 50}) {
    SCOPED_TRACE(delay);
    CanvasScreenDesktop *screen = openCanvas();
    ASSERT_NE(screen, nullptr);
    clickPoints(*screen, {{300, 200}, {500, 260}});
    RealApp::click(screen->canvasWidget()->canvas(), {400, 200}, Qt::RightButton);
    auto *done = screen->canvasWidget()->doneMenu()->findChild<QPushButton *>("canvasDoneButton");
    ASSERT_TRUE(RealApp::pumpUntil([&] { return done && done->isVisible(); }));
    RealApp::click(done);
    SaveMeasurementSidePanelWeb *panel = nullptr;
    ASSERT_TRUE(RealApp::pumpUntil([&] {
      panel = qobject_cast<SaveMeasurementSidePanelWeb *>(screen->floatingPanel());
      return panel && panel->saveButton()->isVisible();
    }));
    // The kept connectivity answer is gone, as after a network change or 30 s: the save asks anew
    // before it writes.
    app.container().get<ConnectivityService>().networkChanged(true);
    RealApp::click(panel->saveButton());
    runFor(delay);
    app.window().close();
    EXPECT_FALSE(app.window().isVisible()) << "the close asked instead of closing";
    app.restart();
    ++expected;
    EXPECT_EQ(storedMeasurements(), expected);
  }
}

TEST_F(CloseWindowTest, ACloseWhileALineIsDrawnAsksFirst) {
  const size_t before = storedMeasurements();
  CanvasScreenDesktop *screen = openCanvas();
  ASSERT_NE(screen, nullptr);
  clickPoints(*screen, {{300, 200}, {500, 260}, {400, 340}});
  ASSERT_EQ(canvas().canvas().state().currentLinePoints.size(), 3u);

  // Going back keeps the window and the line.
  app.window().close();
  ConfirmationDialog *dialog = question();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(app.window().isVisible());
  RealApp::click(dialog->findChild<QPushButton *>("cancelButton"));
  EXPECT_TRUE(RealApp::pumpUntil([&] { return !app.findShown<ConfirmationDialog>(); }));
  EXPECT_TRUE(app.window().isVisible());
  EXPECT_EQ(canvas().canvas().state().currentLinePoints.size(), 3u);

  // Discarding closes it, and nothing of the line is stored.
  app.window().close();
  dialog = question();
  ASSERT_NE(dialog, nullptr);
  RealApp::click(dialog->confirmButton());
  EXPECT_TRUE(RealApp::pumpUntil([&] { return !app.window().isVisible(); }));
  app.restart();
  EXPECT_EQ(storedMeasurements(), before);
}

} // namespace
} // namespace tavrin::test
