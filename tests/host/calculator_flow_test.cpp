// The calculator through the application's own wiring, on the embedded cloud: a project imported
// from plan-set-3.pdf with a measured run, priced on the desktop (the price still there after a
// restart) and on phones and tablets.
#include "real_app.h"

#include "app/model/app_container.h"
#include "app/ui/app_theme.h"
#include "app/ui/layout_spec_scope.h"
#include "app/ui/screen_registry.h"
#include "calculator/ui/calculator_screen.h"
#include "calculator/ui/calculator_screen_desktop.h"
#include "calculator/ui/calculator_screen_touch.h"
#include "calculator/ui/calculator_table.h"
#include "calculator/ui/totals_bar.h"
#include "calculator/ui/volume_calculator_screen.h"
#include "canvas/model/canvas_providers.h"
#include "projects/model/project_pages_controller.h"
#include "projects/model/project_state.h"
#include "projects/model/projects_list_controller.h"
#include "projects/model/projects_session.h"
#include "sync/project_repo.h"
#include "test_support.h"
#include "widget_grab.h"

#include <QDir>
#include <QFile>
#include <QVBoxLayout>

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

// A project imported from plan-set-3.pdf whose first page holds a 40 ft run "run-1"; the page
// as stored.
std::pair<Project, ProjectPage> seedWarehouse(ProjectsSession &projects) {
  QFile file(QDir(TAVRIN_PLANS_DIR).filePath("plan-set-3.pdf"));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  runTask(projects.repo().createProject("", MeasurementSystem::imperial, "Warehouse",
                                        file.readAll(), "pdf", ProjectFileType::pdf,
                                        file.fileName()));
  Project project;
  EXPECT_TRUE(RealApp::pumpUntil([&] {
    for (const Project &shown : projects.list().state().projects)
      if (shown.name == "Warehouse")
        project = shown;
    return !project.uid.isEmpty() && projects.pageLists().of(project.uid).state().pages.size() == 3;
  }));
  if (project.uid.isEmpty())
    return {};
  ProjectPage page = projects.pageLists().of(project.uid).state().pages.front();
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
  runTask(projects.repo().updateProjectPageMeasurements(page));
  return {project, page};
}

TEST(CalculatorFlow, ARunIsPricedInTheTableAndKeepsItsPriceAfterARestart) {
  RealApp app;
  app.signUp();
  ProjectsSession *projects = sessionOf(app);
  ASSERT_NE(projects, nullptr);
  const auto seeded = seedWarehouse(*projects);
  const Project &project = seeded.first;
  ASSERT_FALSE(project.uid.isEmpty());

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

// Phones and tablets price the open page: a price edit keeps the single-page table, and the
// volume calculator shows the run.
TEST(CalculatorFlow, PhonesAndTabletsPriceTheOpenPageOnOneTable) {
  MobileTarget target;
  RealApp app;
  app.signUp();
  ProjectsSession *projects = sessionOf(app);
  ASSERT_NE(projects, nullptr);
  const auto seeded = seedWarehouse(*projects);
  const Project &project = seeded.first;
  ASSERT_FALSE(project.uid.isEmpty());
  CanvasProviders &canvas = app.container().userScope()->get<CanvasProviders>();
  canvas.activePage.set(seeded.second);

  QWidget window;
  auto *layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  std::unique_ptr<QWidget> built = calculatorOf(app, project);
  ASSERT_NE(built, nullptr);
  layout->addWidget(new LayoutSpecScope(built.release()));
  window.resize(390, 844);
  window.show();
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    auto *phone = window.findChild<CalculatorScreenMobile *>();
    return phone && phone->table()->tableModel().rowOf("run-1") >= 0;
  }));
  CalculatorTable *table = window.findChild<CalculatorScreenMobile *>()->table();
  const int row = table->tableModel().rowOf("run-1");
  table->commitCell(table->tableModel().index(row, CalculatorTableModel::cost), "2.5");
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    const auto &lines = window.findChild<CalculatorScreenMobile *>()->totalsBar()->lines();
    return !lines.empty() && lines.front().second == "100.00";
  }));
  RealApp::settle();
  EXPECT_FALSE(table->tableModel().grouped());
  for (const CalculatorTableRow &line : table->tableModel().rows())
    EXPECT_NE(line.kind, CalculatorTableRow::Kind::pageHeader);

  const struct {
    QSize size;
    const char *name;
  } sizes[] = {{{390, 844}, "phone"}, {{1024, 1366}, "tablet"}};
  for (const auto &size : sizes) {
    window.resize(size.size);
    canvas.calculatorMode.set(CalculatorMode::pricing);
    RealApp::settle();
    for (const bool dark : {false, true}) {
      (dark ? AppTheme::dark() : AppTheme::light()).apply();
      const QString suffix = QString("%1_%2").arg(size.name, dark ? "dark" : "light");
      canvas.calculatorMode.set(CalculatorMode::pricing);
      RealApp::settle();
      EXPECT_GT(grabToPng(window, "calculator_flow_pricing_" + suffix).colours, 8);
      canvas.calculatorMode.set(CalculatorMode::volume);
      ASSERT_TRUE(RealApp::pumpUntil([&] {
        auto *volume = window.findChild<VolumeCalculatorScreenTouch *>();
        return volume && !volume->showsEmptyState();
      }));
      RealApp::settle();
      EXPECT_GT(grabToPng(window, "calculator_flow_volume_" + suffix).colours, 8);
    }
    AppTheme::light().apply();
  }
  EXPECT_NE(window.findChild<VolumeCalculatorScreenTablet *>(), nullptr);
}

} // namespace
} // namespace tavrin::test
