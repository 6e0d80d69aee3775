// The phone canvas through the application's own wiring: a project imported from a plan image
// opens on a 390 × 844 phone, a count is placed with the sheet held at the tool panel's size,
// saved from the sheet, and the pill opens the page's calculator.
#include "real_app.h"

#include "app/model/app_container.h"
#include "app/model/app_router.h"
#include "app/model/router_names.h"
#include "app/ui/primary_button.h"
#include "canvas/model/canvas_providers.h"
#include "canvas/ui/calculator_pill.h"
#include "canvas/ui/canvas_measure_tool_panel.h"
#include "canvas/ui/canvas_screen_mobile.h"
#include "canvas/ui/measurements_list_view.h"
#include "canvas/ui/phone_bottom_sheet.h"
#include "canvas/ui/save_measurement_view.h"
#include "canvas/ui/scale_toolbar_row.h"
#include "domain/canvas_screen_args.h"
#include "host/root_window.h"
#include "projects/model/project_pages_controller.h"
#include "projects/model/projects_list_controller.h"
#include "projects/model/projects_session.h"
#include "shared/ui/toolbar_button.h"
#include "sync/project_repo.h"
#include "test_support.h"
#include "widget_grab.h"

#include <QDir>
#include <QFile>
#include <QPushButton>

#include <gtest/gtest.h>

namespace tavrin::test {
namespace {

// Drives one running application through the whole phone path, each step waiting for a visible
// state before the next click. Sign-up yields the user's scope, whose projects session creates the
// project and lists its page. The page is then opened in the canvas providers and routed to. From
// there the test works through the screen's own widgets, and the sheet's current content widget
// tells it which stage has been reached. The steps cannot be reordered, since each one uses what
// the last one left on screen.
TEST(PhoneCanvasFlow, APageIsOpenedCountedSavedAndPriced) {
  MobileTarget target;
  // The platform defaults to currentTargetPlatform(), read as this constructor runs, so the target
  // has to be in place before it.
  RealApp app;
  app.window().resize(390, 844);
  RealApp::settle();
  app.signUp();
  ProjectsSession *projects = nullptr;
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    AppContainer *scope = app.container().userScope();
    auto *found = scope ? scope->find<ProjectsScope>() : nullptr;
    projects = found ? found->session() : nullptr;
    return projects != nullptr;
  }));
  QFile plan(QDir(TAVRIN_PLANS_DIR).filePath("plan-page.png"));
  ASSERT_TRUE(plan.open(QIODevice::ReadOnly));
  runTask(projects->repo().createProject("", MeasurementSystem::imperial, "Shed", plan.readAll(),
                                         "png", ProjectFileType::image, plan.fileName()));
  Project project;
  // Creating the project does not mean its page is listed yet. The wait requires a non-empty page
  // list because front() is called on it next.
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    for (const Project &shown : projects->list().state().projects)
      if (shown.name == "Shed")
        project = shown;
    return !project.uid.isEmpty() && !projects->pageLists().of(project.uid).state().pages.empty();
  }));
  const ProjectPage page = projects->pageLists().of(project.uid).state().pages.front();
  // As the project screens do: the page is the open page before the canvas shows.
  CanvasProviders &canvas = app.container().userScope()->get<CanvasProviders>();
  canvas.openPage.open(page);
  app.router().go(projectCanvasHomePath(project.uid), CanvasScreenArgs{project.name, page});
  CanvasScreenMobile *screen = nullptr;
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    screen = app.findShown<CanvasScreenMobile>();
    return screen != nullptr;
  })) << app.router().current().location.toStdString();
  ASSERT_TRUE(RealApp::pumpUntil([&] { return canvas.isInitialTransformed.value(); }));
  RealApp::settle();
  EXPECT_DOUBLE_EQ(screen->sheet()->extent(), 0.2);
  grabToPng(app.window(), "phone_canvas_flow_opened");

  RealApp::click(screen->toolRow()->button(CanvasMeasurmentType::countMarker));
  // Compared exactly, so a height passed on the way, such as 0.22, does not end the wait.
  ASSERT_TRUE(RealApp::pumpUntil([&] { return screen->sheet()->extent() == 0.24; }));
  auto *panel = qobject_cast<CanvasMeasureToolPanel *>(screen->sheetContentWidget());
  ASSERT_NE(panel, nullptr);
  RealApp::click(panel->primaryButton());
  RealApp::settle();
  grabToPng(app.window(), "phone_canvas_flow_counting");
  RealApp::click(panel->doneButton());
  ASSERT_TRUE(RealApp::pumpUntil(
      [&] { return screen->sheetContent() == PhoneSheetContent::saveMeasurement; }));
  // The sheet opens tall enough for the whole editor: Save shows without a drag.
  SaveMeasurementView *editor = nullptr;
  // The editor is looked up again on every turn, and a sliding sheet does not count. Save must lie
  // wholly inside the window: with a height of 48 and its top at 800 it would reach 848, past the
  // 844 available, and the wait would go on.
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    editor = qobject_cast<SaveMeasurementView *>(screen->sheetContentWidget());
    if (!editor || screen->sheet()->isAnimating())
      return false;
    const QWidget *save = editor->saveButton();
    return app.window().rect().contains(
        QRect(save->mapTo(&app.window(), QPoint(0, 0)), save->size()));
  }));
  grabToPng(app.window(), "phone_canvas_flow_saving");
  RealApp::click(editor->saveButton());
  // The sheet must have swapped the editor for the list, and the list must hold exactly the one
  // count just saved.
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    auto *list = qobject_cast<MeasurementsListView *>(screen->sheetContentWidget());
    return list && list->measurements().size() == 1;
  }));
  grabToPng(app.window(), "phone_canvas_flow_listed");

  RealApp::click(screen->calculatorPill());
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    return app.router().current().location == calculatorNativePath(project.uid, page.uid);
  })) << app.router().current().location.toStdString();
}

} // namespace
} // namespace tavrin::test
