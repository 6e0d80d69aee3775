// The desktop calculator through the application's own wiring, on the embedded cloud: a project
// imported from plan-set-3.pdf with a measured run, its calculator section priced in the table,
// and the price still there after a restart.
#include "real_app.h"

#include "app/model/app_container.h"
#include "app/ui/screen_registry.h"
#include "calculator/ui/calculator_screen.h"
#include "calculator/ui/calculator_screen_desktop.h"
#include "calculator/ui/calculator_table.h"
#include "calculator/ui/totals_bar.h"
#include "projects/model/project_pages_controller.h"
#include "projects/model/project_state.h"
#include "projects/model/projects_list_controller.h"
#include "projects/model/projects_session.h"
#include "sync/project_repo.h"
#include "test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace tavrin::test {
namespace {

// The calculator screen of `project` as the calculator route builds it.
std::unique_ptr<QWidget> calculatorOf(RealApp &app, const Project &project) {
  app.container().userScope()->get<ProjectActiveHolder>().set(project);
  const RouteContext context{"/calculator", {}, {}, &app.container(), &app.router()};
  return std::unique_ptr<QWidget>(
      app.container().get<ScreenRegistry>().build("CalculatorScreen", context, {}));
}

ProjectsSession *sessionOf(RealApp &app) {
  ProjectsSession *session = nullptr;
  RealApp::pumpUntil([&] {
    AppContainer *scope = app.container().userScope();
    auto *projects = scope ? scope->find<ProjectsScope>() : nullptr;
    session = projects ? projects->session() : nullptr;
    return session != nullptr;
  });
  return session;
}

TEST(CalculatorFlow, ARunIsPricedInTheTableAndKeepsItsPriceAfterARestart) {
  RealApp app;
  app.signUp();
  ProjectsSession *projects = sessionOf(app);
  ASSERT_NE(projects, nullptr);
  QFile file(QDir(TAVRIN_PLANS_DIR).filePath("plan-set-3.pdf"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  runTask(projects->repo().createProject("", MeasurementSystem::imperial, "Warehouse",
                                         file.readAll(), "pdf", ProjectFileType::pdf,
                                         file.fileName()));
  Project project;
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    for (const Project &shown : projects->list().state().projects)
      if (shown.name == "Warehouse")
        project = shown;
    return !project.uid.isEmpty() &&
           projects->pageLists().of(project.uid).state().pages.size() == 3;
  }));

  ProjectPage page = projects->pageLists().of(project.uid).state().pages.front();
  CanvasMeasurement run;
  run.uid = "run-1";
  run.fileId = page.uid;
  run.label = "Footing";
  run.measurementType = CanvasMeasurmentType::linearMeasurement;
  run.points = {{300, 300}, {900, 300}};
  run.pointCount = 2;
  run.linearDistance = 40;
  page.measurements = {run};
  page.measurementsCount = 1;
  runTask(projects->repo().updateProjectPageMeasurements(page));

  {
    std::unique_ptr<QWidget> screen = calculatorOf(app, project);
    ASSERT_NE(screen, nullptr);
    screen->resize(1280, 820);
    screen->show();
    CalculatorScreenDesktop *desktop = screen->findChild<CalculatorScreenDesktop *>();
    ASSERT_NE(desktop, nullptr);
    CalculatorTable *table = desktop->table();
    ASSERT_TRUE(RealApp::pumpUntil([&] { return table->tableModel().rowOf("run-1") >= 0; }));
    const int row = table->tableModel().rowOf("run-1");
    EXPECT_EQ(table->tableModel().index(row, CalculatorTableModel::qty).data().toString(), "40.00");
    table->commitCell(table->tableModel().index(row, CalculatorTableModel::cost), "2.5");
    EXPECT_TRUE(
        RealApp::pumpUntil([&] { return desktop->totalsBar()->totals().grandTotal == 100; }));
  }

  app.restart();
  projects = sessionOf(app);
  ASSERT_NE(projects, nullptr);
  ASSERT_TRUE(RealApp::pumpUntil(
      [&] { return projects->pageLists().of(project.uid).state().pages.size() == 3; }));
  std::unique_ptr<QWidget> screen = calculatorOf(app, project);
  ASSERT_NE(screen, nullptr);
  CalculatorScreenDesktop *desktop = screen->findChild<CalculatorScreenDesktop *>();
  ASSERT_NE(desktop, nullptr);
  EXPECT_TRUE(RealApp::pumpUntil([&] { return desktop->totalsBar()->totals().grandTotal == 100; }));
}

} // namespace
} // namespace tavrin::test
