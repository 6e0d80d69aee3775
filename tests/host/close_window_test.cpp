// Closing the application's window through the real wiring: a save already started reaches the
// local database however soon after it the window closes, a measurement being drawn or an editor
// holding unsaved text is not dropped without asking, and nothing saved makes the close ask.
#include "real_app.h"
#include "sidebar_row_menu.h"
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
#include "canvas/ui/measurement_label_side_panel.h"
#include "canvas/ui/save_measurement_side_panel_web.h"
#include "cloud_server/cloud_server.h"
#include "host/cloud_backend.h"
#include "host/root_window.h"
#include "projects/model/project_local_controller.h"
#include "shared/ui/toolbar_button.h"
#include "storage/local_database_provider.h"
#include "storage/record_mappers.h"
#include "sync/project_rows.h"

#include <QDeadlineTimer>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>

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

  // The page's stored measurements, read from the database as it is now.
  std::vector<CanvasMeasurement> stored() {
    LocalDatabase &db = *runTask(app.container().get<LocalDatabaseProvider>().database());
    const auto row = db.pageEntitys().getByKey(pageId);
    return row ? PageEntityMapper::toRemote(*row).measurements : std::vector<CanvasMeasurement>{};
  }

  // Done from the canvas's right-click menu, then Save in the save panel.
  void finishAndSave(CanvasScreenDesktop &screen) {
    RealApp::click(screen.canvasWidget()->canvas(), {400, 150}, Qt::RightButton);
    auto *done = screen.canvasWidget()->doneMenu()->findChild<QPushButton *>("canvasDoneButton");
    ASSERT_TRUE(RealApp::pumpUntil([&] { return done && done->isVisible(); }));
    RealApp::click(done);
    SaveMeasurementSidePanelWeb *panel = nullptr;
    ASSERT_TRUE(RealApp::pumpUntil([&] {
      panel = qobject_cast<SaveMeasurementSidePanelWeb *>(screen.floatingPanel());
      return panel && panel->saveButton()->isVisible();
    }));
    RealApp::click(panel->saveButton());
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

TEST_F(CloseWindowTest, CountsSavedInARowReadTheirOwnDotsAndTheCloseThenAsksNothing) {
  CanvasScreenDesktop *screen = openCanvas();
  ASSERT_NE(screen, nullptr);
  int x = 200;
  for (const int dots : {2, 2, 1}) {
    RealApp::click(screen->toolbar()->button(CanvasMeasurmentType::countMarker));
    for (int i = 0; i < dots; ++i, x += 60)
      RealApp::click(screen->canvasWidget()->canvas(), {x, 300});
    finishAndSave(*screen);
    ASSERT_TRUE(RealApp::pumpUntil([&] { return screen->floatingPanel() == nullptr; }));
  }
  std::vector<int> counted;
  for (const CanvasMeasurement &m : stored())
    if (m.measurementType == CanvasMeasurmentType::countMarker)
      counted.push_back(int(m.points.size()));
  EXPECT_EQ(counted, (std::vector<int>{2, 2, 1}));

  app.window().close();
  EXPECT_FALSE(app.window().isVisible()) << "the close asked although everything is saved";
}

// A label being edited while another save runs: the close asks for it; once its Save is
// pressed, its write waits behind that save for the network, and the close keeps both.
TEST_F(CloseWindowTest, ALabelEditedWhileAnotherSaveRunsIsAskedForThenKeptOnceSaved) {
  // The import has reached the cloud and the scale is set: the next save is sent at once.
  LocalDatabase &db = *runTask(app.container().get<LocalDatabaseProvider>().database());
  ASSERT_TRUE(RealApp::pumpUntil([&] { return !hasOpenTasksForPage(db, pageId); }));
  CanvasScreenDesktop *screen = openCanvas();
  ASSERT_NE(screen, nullptr);
  ProjectLocalController &controller = sessionOf(app)->controller();
  ASSERT_TRUE(RealApp::pumpUntil([&] { return !controller.savesRunning(); }));
  const size_t before = storedMeasurements();
  // Another save that takes its time: a line whose send the cloud holds back.
  CloudServer &server = *app.container().get<CloudBackend>().embeddedServer();
  server.injectFault({"/v1/functions/", scaled(std::chrono::seconds(8))});
  clickPoints(*screen, {{300, 200}, {500, 260}});
  finishAndSave(*screen);

  // The run's label, from its row's menu, with text typed and not saved.
  MeasurementListItem *row = rowOf(*screen, "run-1");
  ASSERT_NE(row, nullptr);
  chooseFromRowMenu(*row, "Adjust Label", Choice::pointer);
  MeasurementLabelSidePanel *label = nullptr;
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    label = qobject_cast<MeasurementLabelSidePanel *>(screen->floatingPanel());
    return label && label->labelField()->isVisible();
  }));
  RealApp::click(label->labelField());
  label->labelField()->end(false);
  RealApp::type(" west", RealApp::Pace::person);
  ASSERT_TRUE(controller.savesRunning()) << "the line's save ended already";

  app.window().close();
  ConfirmationDialog *dialog = question();
  ASSERT_NE(dialog, nullptr) << "the close did not ask for the label being edited";
  RealApp::click(dialog->findChild<QPushButton *>("cancelButton"));
  ASSERT_TRUE(RealApp::pumpUntil([&] { return !app.findShown<ConfirmationDialog>(); }));
  ASSERT_TRUE(app.window().isVisible());

  QPushButton *save = nullptr;
  for (auto *button : label->findChildren<QPushButton *>())
    if (button->text() == "Save")
      save = button;
  ASSERT_NE(save, nullptr);
  RealApp::click(save);
  ASSERT_TRUE(controller.savesRunning()) << "the line's save ended already";
  app.window().close();
  EXPECT_FALSE(app.window().isVisible()) << "the close asked although the label's Save was pressed";
  app.restart();
  const std::vector<CanvasMeasurement> kept = stored();
  EXPECT_EQ(kept.size(), before + 1) << "the line";
  const auto run = std::find_if(kept.begin(), kept.end(),
                                [](const CanvasMeasurement &m) { return m.uid == "run-1"; });
  ASSERT_NE(run, kept.end());
  EXPECT_EQ(run->label, "Footing west");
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
